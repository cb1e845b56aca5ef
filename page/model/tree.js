// A board's Work tab as data: category trees of tasks, subtasks and notes, the Hide completed
// filter and what it hides, and the percentage a card shows.
import { childrenById, hasParent, isNote } from '../core/items.js';
import { numberOf, roundHalfUp } from '../core/numbers.js';
import { idOf, isRecord, listOf } from '../core/records.js';
import { byWorkState, isFinished, statusOf } from '../core/statuses.js';
import { attentionList, recencyMap } from './attention.js';

// A rolled-up null is an answer (e.g. a parent with unknown subtasks), never replaced by the
// typed number; only a server without the field at all falls back to it.
export function progressOf(item) {
  if (!isRecord(item)) return null;
  const rolledUp = 'effectiveProgressPercent' in item;
  const n = numberOf(rolledUp ? item.effectiveProgressPercent : item.percentComplete);
  return n === null ? null : roundHalfUp(n);
}

const isEntirelyFinished = (node) =>
  !isNote(node.item) && isFinished(statusOf(node.item)) && node.children.every(isEntirelyFinished);

// Top down: a kept node has its own children pruned in turn.
const prune = (nodes) =>
  nodes.filter((node) => !isEntirelyFinished(node)).map((node) => ({ ...node, children: prune(node.children) }));

const NO_CHILDREN = Object.freeze([]);

// Map from category id to the category's root nodes {item, depth, children}. `children`: the
// list's childrenById, when the caller already holds it.
export function buildTrees(items, showCompleted = true, children = childrenById(items)) {
  const list = listOf(items);
  const path = new Set();
  const build = (item, depth) => {
    const id = idOf(item.itemId);
    const kids = children.get(id);
    // Most items of a large board are leaves: they need no sorting of children, nor the path,
    // and share one empty list.
    if (!kids) return { item, depth, children: NO_CHILDREN };
    path.add(id);
    const nodes = [];
    // An id already on the path (duplicated ids) would otherwise nest without end.
    for (const kid of byWorkState(kids)) if (!path.has(idOf(kid.itemId))) nodes.push(build(kid, depth + 1));
    path.delete(id);
    return { item, depth, children: nodes };
  };
  const byCategory = new Map();
  for (const item of byWorkState(list)) {
    if (hasParent(item)) continue;
    const node = build(item, 0);
    if (showCompleted === false && isEntirelyFinished(node)) continue;
    const category = idOf(item.categoryId);
    const roots = byCategory.get(category);
    const kept = showCompleted === false ? { ...node, children: prune(node.children) } : node;
    if (roots) roots.push(kept);
    else byCategory.set(category, [kept]);
  }
  return byCategory;
}

function* walk(nodes) {
  for (const node of nodes) {
    yield node;
    yield* walk(node.children);
  }
}

const countTasks = (nodes = []) => [...walk(nodes)].filter((node) => !isNote(node.item)).length;

// What the Work tab draws from a board's items that does not depend on the time: its trees, per
// category counts and how recently each subtree changed. Item lists are never changed in place (every change makes a new list),
// so this is kept per list and worked out again only for a new one.
const shapes = new WeakMap();

function shapeOf(items, showAll) {
  const kept = Array.isArray(items) ? shapes.get(items) : undefined;
  const key = showAll ? 'all' : 'open';
  if (kept?.[key]) return kept[key];
  const list = listOf(items);
  const children = childrenById(list);
  const shown = buildTrees(list, showAll, children);
  const full = showAll ? shown : buildTrees(list, true, children);
  const byCategory = new Map();
  let total = 0;
  for (const item of list) {
    const id = idOf(item.categoryId);
    let counts = byCategory.get(id);
    if (!counts) byCategory.set(id, (counts = { any: 0, topTasks: 0 }));
    counts.any += 1;
    if (isNote(item)) continue;
    total += 1;
    if (!hasParent(item)) counts.topTasks += 1;
  }
  const shape = {
    list,
    shown,
    full,
    byCategory,
    total,
    recency: kept?.all?.recency ?? kept?.open?.recency ?? recencyMap(list, children),
  };
  if (Array.isArray(items)) shapes.set(items, { ...kept, [key]: shape });
  return shape;
}

export function workModel(categories, items, now, showCompleted = true) {
  const showAll = showCompleted !== false;
  const { list, shown, full, byCategory, total, recency } = shapeOf(items, showAll);
  const groups = listOf(categories).map((category) => {
    const id = idOf(category.categoryId);
    const roots = shown.get(id) ?? [];
    const counts = byCategory.get(id) ?? { any: 0, topTasks: 0 };
    return {
      category,
      roots,
      taskCount: showAll ? counts.topTasks : roots.filter((node) => !isNote(node.item)).length,
      hiddenCount: showAll ? 0 : countTasks(full.get(id)) - countTasks(roots),
      empty: counts.any === 0,
    };
  });
  return {
    groups,
    attention: attentionList(list, now, undefined, recency),
    total,
    hidden: groups.reduce((sum, group) => sum + group.hiddenCount, 0),
  };
}

const treeIds = (byCategory) =>
  new Set([...walk([...byCategory.values()].flat())].map((node) => idOf(node.item.itemId)));

// Whether Hide completed leaves the item off the board. An item that no tree reaches at all
// (its parent is missing) is not hidden by the filter, so turning the filter off would not help.
export function hiddenByFilter(items, itemId) {
  const id = idOf(itemId);
  const list = listOf(items);
  if (!list.some((item) => idOf(item.itemId) === id)) return false;
  const all = treeIds(buildTrees(list, true));
  return all.has(id) && !treeIds(buildTrees(list, false)).has(id);
}

// The first (most urgent) entry of each kind, in order of first appearance.
export function representatives(entries) {
  const seen = new Set();
  return listOf(entries).filter((entry) => {
    if (seen.has(entry.kind)) return false;
    seen.add(entry.kind);
    return true;
  });
}
