// What may be attached to what, moved where and managed by whom. The server enforces all of it;
// the page applies the same rules first so that it offers only choices the server accepts.
import { isInactive } from '../core/boards.js';
import { TASK_KIND, childrenById, hasParent, subtreeIds } from '../core/items.js';
import { accountIdOf, idOf, isRecord, listOf } from '../core/records.js';
import { isFinished, statusOf } from '../core/statuses.js';

export const SUBTASK_NOTE = 'Notes cannot have subtasks.';
export const SUBTASK_LINKED = 'Unlink the ElvoList item to add subtasks.';
export const SUBTASK_FINISHED = 'Reopen this task to add a subtask.';

const isTask = (item) => isRecord(item) && item.kind === TASK_KIND;
const isLinked = (item) => isRecord(item) && item.elvoListLinked === true;

export const canBeParent = (item) => isTask(item) && !isLinked(item) && !isFinished(statusOf(item));

export const canAddSubtask = canBeParent;

export function subtaskBlock(item) {
  if (!isTask(item)) return SUBTASK_NOTE;
  if (isLinked(item)) return SUBTASK_LINKED;
  if (isFinished(statusOf(item))) return SUBTASK_FINISHED;
  return '';
}

export function hasSubtasks(item, items) {
  if (!isRecord(item)) return false;
  const id = idOf(item.itemId);
  return listOf(items).some((other) => isTask(other) && hasParent(other) && idOf(other.parentId) === id);
}

// Notes beneath a task do not stop it being linked; subtasks do.
export const canLink = (item, items) => isTask(item) && !isLinked(item) && !hasSubtasks(item, items);

// The possible parents in a category, depth first in the server's order, each {item, depth}.
// Children of a task that cannot take subtasks are still walked, so an open subtask under a
// closed task is offered.
export function parentOptions(items, categoryId) {
  const category = idOf(categoryId);
  const inCategory = listOf(items).filter((item) => idOf(item.categoryId) === category);
  const children = childrenById(inCategory);
  const options = [];
  const seen = new Set();
  const visit = (item, depth) => {
    const id = idOf(item.itemId);
    if (seen.has(id)) return;
    seen.add(id);
    if (canBeParent(item)) options.push({ item, depth });
    for (const child of children.get(id) ?? []) visit(child, depth + 1);
  };
  for (const item of inCategory) if (!hasParent(item)) visit(item, 0);
  return options;
}

export const descendantCount = (items, itemId) => subtreeIds(items, itemId).length - 1;

export function linkedBelow(items, itemId) {
  const ids = new Set(subtreeIds(items, itemId));
  return listOf(items).some((item) => ids.has(idOf(item.itemId)) && isLinked(item));
}

export const moveTargets = (boards) => listOf(boards).filter((board) => !isInactive(board));

// Move and Delete are for the creator and the board's moderators. When either id is unknown the
// control stays and the server decides, so a missing field never hides a permitted action.
export function canManage(item, account, board) {
  if (isRecord(board) && board.memberRole === 'moderator') return true;
  const mine = accountIdOf(account);
  const creator = isRecord(item) && isRecord(item.creator) ? idOf(item.creator.accountId) : '';
  if (mine === '' || creator === '') return true;
  return mine === creator;
}
