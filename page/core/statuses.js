// The nine statuses: their order, labels, tones and glyphs, the sets the rules name, and what an
// item's status says of it (open or finished, its place in the work order, overdue or not).
import { nowOf, timeOf } from './dates.js';
import { isNote, tasksOnly } from './items.js';
import { field, isRecord } from './records.js';

export const STATUS_ORDER = Object.freeze([
  'todo',
  'inprogress',
  'paused',
  'blocked',
  'done',
  'failed',
  'cancelled',
  'skipped',
  'abandoned',
]);

const statusEntry = (key, label, tone, base, mark, markTone) =>
  Object.freeze({ key, label, tone, glyph: Object.freeze({ base, mark, markTone }) });

export const STATUS = Object.freeze({
  todo: statusEntry('todo', 'To do', 'slate', 'outline', 'none', 'none'),
  inprogress: statusEntry('inprogress', 'In progress', 'blue', 'half', 'none', 'none'),
  paused: statusEntry('paused', 'Paused', 'amber', 'filled', 'bars', 'white'),
  blocked: statusEntry('blocked', 'Blocked', 'orange', 'outline', 'slash', 'status'),
  done: statusEntry('done', 'Done', 'green', 'filled', 'tick', 'white'),
  failed: statusEntry('failed', 'Failed', 'red', 'outline', 'cross', 'status'),
  cancelled: statusEntry('cancelled', 'Cancelled', 'violet', 'filled', 'minus', 'white'),
  skipped: statusEntry('skipped', 'Skipped', 'teal', 'filled', 'skip', 'white'),
  abandoned: statusEntry('abandoned', 'Abandoned', 'stone', 'dashed', 'fall', 'status'),
});

export const FINISHED_STATUSES = Object.freeze(['done', 'cancelled', 'skipped', 'abandoned']);
export const OPEN_STATUSES = Object.freeze(['todo', 'inprogress', 'paused', 'blocked', 'failed']);
export const TERMINAL_STATUSES = Object.freeze(['done', 'cancelled', 'skipped', 'abandoned', 'failed']);
export const STALE_STATUSES = Object.freeze(['todo', 'inprogress', 'paused', 'blocked']);
export const REASON_STATUSES = Object.freeze(['blocked', 'failed', 'paused', 'cancelled', 'skipped', 'abandoned']);

export const statusOf = (item) => field(item, 'status');

const inSet = (set, status) => typeof status === 'string' && set.includes(status);

export const isFinished = (status) => inSet(FINISHED_STATUSES, status);

export function statusInfo(status) {
  return typeof status === 'string' && Object.hasOwn(STATUS, status) ? STATUS[status] : STATUS.todo;
}

export const statusLabel = (status) => statusInfo(status).label;

export function workRank(item) {
  const status = statusOf(item);
  if (isFinished(status)) return 2;
  return status === 'paused' ? 1 : 0;
}

// Stable partition: open work first, paused next, finished last; the server's order stands within.
export function byWorkState(rows) {
  const open = [];
  const paused = [];
  const finished = [];
  if (Array.isArray(rows)) {
    for (const row of rows) {
      if (!isRecord(row)) continue;
      const rank = workRank(row);
      (rank === 0 ? open : rank === 1 ? paused : finished).push(row);
    }
  }
  return open.concat(paused, finished);
}

export const isActive = (item) => isRecord(item) && !isNote(item) && !isFinished(statusOf(item));

export function statusCounts(items) {
  const counts = Object.fromEntries(STATUS_ORDER.map((key) => [key, 0]));
  for (const item of tasksOnly(items)) {
    const status = statusOf(item);
    if (inSet(STATUS_ORDER, status)) counts[status] += 1;
  }
  return counts;
}

export function isOverdue(item, now) {
  const due = timeOf(field(item, 'dueAt'));
  if (due === null || inSet(TERMINAL_STATUSES, statusOf(item))) return false;
  return due < nowOf(now);
}

export function overdueItems(items, now) {
  const at = nowOf(now);
  return tasksOnly(items).filter((item) => isOverdue(item, at));
}
