// Tasks and notes, and the parent links that make subtasks of them.
import { field, idOf, isRecord, listOf } from './records.js';

export const TASK_KIND = 'task';
export const NOTE_KIND = 'note';

export const hasParent = (item) => idOf(field(item, 'parentId')) !== '';

export const isNote = (item) => field(item, 'kind') === NOTE_KIND;

export const tasksOnly = (items) => listOf(items).filter((item) => !isNote(item));

// Breadth first: the id, its children in list order, their children, and so on.
export function subtreeIds(items, itemId) {
  const children = childrenById(items);
  const root = idOf(itemId);
  const ids = [root];
  const seen = new Set(ids);
  for (let i = 0; i < ids.length; i += 1) {
    for (const child of children.get(ids[i]) ?? []) {
      const id = idOf(field(child, 'itemId'));
      // A malformed parent cycle must not loop forever.
      if (seen.has(id)) continue;
      seen.add(id);
      ids.push(id);
    }
  }
  return ids;
}

// Map from a parent id to its children, in list order.
export function childrenById(items) {
  const children = new Map();
  for (const item of listOf(items)) {
    if (!isRecord(item) || !hasParent(item)) continue;
    const parent = idOf(item.parentId);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(item);
  }
  return children;
}
