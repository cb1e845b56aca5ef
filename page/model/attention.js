// What needs attention and how recent things are: recency down a subtree, the attention kinds and
// their order, board freshness, and the relative and exact time texts.
import { isInactive } from '../core/boards.js';
import { DAY_MS, MONTHS_SHORT, WEEKDAYS_SHORT, isTimeText, localParts, nowOf, timeOf } from '../core/dates.js';
import { childrenById, isNote } from '../core/items.js';
import { idOf, isRecord, listOf, textOf } from '../core/records.js';
import { STALE_STATUSES, isOverdue, statusOf } from '../core/statuses.js';
import { toActor } from './actors.js';

export const STALE_DAYS = 3;
export const STALE_MS = STALE_DAYS * DAY_MS;
export const ATTENTION_KINDS = Object.freeze(['blocked', 'failed', 'overdue', 'stale']);
export const NO_REASON = 'No reason recorded';

// The item's own change: its update time (else its creation time) and the actor of its last event.
function ownChange(item) {
  const own = isTimeText(item.updatedAt) ? item.updatedAt : item.createdAt;
  return { at: isTimeText(own) ? own : null, by: toActor(item.updatedBy) };
}

// A change's time for comparing: none counts as earlier than any.
const changeTime = (change) => timeOf(change.at) ?? -Infinity;

// Map from item id to {at, by}: the latest change anywhere in the item's subtree (on equal times
// the item itself, then its children in list order). Computed without recursion so that deep or
// malformed (cyclic) parent chains cannot break it. Changes are shared between the items they
// win for, never copied: none is changed after. `children`: the list's childrenById, when the
// caller already holds it.
export function recencyMap(items, children = childrenById(items)) {
  const list = listOf(items);
  const map = new Map();
  const visiting = new Set();
  // Each frame: the item, its id, its children, the latest change so far and its time.
  const open = (item, id) => {
    const entry = ownChange(item);
    return { id, kids: children.get(id) ?? [], next: 0, entry, at: changeTime(entry) };
  };
  for (const start of list) {
    const startId = idOf(start.itemId);
    if (map.has(startId)) continue;
    const stack = [open(start, startId)];
    visiting.add(startId);
    while (stack.length > 0) {
      const frame = stack[stack.length - 1];
      if (frame.next < frame.kids.length) {
        const child = frame.kids[frame.next];
        frame.next += 1;
        const childId = idOf(child.itemId);
        if (visiting.has(childId)) continue;
        let entry = map.get(childId);
        if (!entry && !children.has(childId)) {
          // A leaf (most items of a large board): its own change is its subtree's.
          entry = ownChange(child);
          map.set(childId, entry);
        } else if (!entry) {
          visiting.add(childId);
          stack.push(open(child, childId));
          continue;
        }
        const at = changeTime(entry);
        if (at > frame.at) {
          frame.entry = entry;
          frame.at = at;
        }
        continue;
      }
      stack.pop();
      visiting.delete(frame.id);
      map.set(frame.id, frame.entry);
      const parent = stack[stack.length - 1];
      if (parent && frame.at > parent.at) {
        parent.entry = frame.entry;
        parent.at = frame.at;
      }
    }
  }
  return map;
}

// Whether a task in a stale status has had no change in its subtree (`change`, its recency
// entry) for STALE_MS at `at`.
function staleAt(item, change, at) {
  if (!STALE_STATUSES.includes(statusOf(item))) return false;
  const changed = timeOf(change?.at) ?? timeOf(item.updatedAt);
  return changed !== null && at - changed >= STALE_MS;
}

const changeOf = (item, recency) => (recency instanceof Map ? recency.get(idOf(item.itemId)) : undefined);

export function isStale(item, recency, now) {
  if (!isRecord(item) || isNote(item)) return false;
  return staleAt(item, changeOf(item, recency), nowOf(now));
}

export function reasonOf(item) {
  const reason = isRecord(item) ? textOf(item.statusReason).trim() : '';
  return reason === '' ? NO_REASON : reason;
}

// The attention kind of a task (never a note) whose recency entry is `change`, at `at`.
function kindOf(item, change, at) {
  const status = statusOf(item);
  if (status === 'blocked' || status === 'failed') return status;
  if (isOverdue(item, at)) return 'overdue';
  if (staleAt(item, change, at)) return 'stale';
  return null;
}

export function attentionKind(item, recency, now) {
  if (!isRecord(item) || isNote(item)) return null;
  return kindOf(item, changeOf(item, recency), nowOf(now));
}

const kindPlace = (kind) => ATTENTION_KINDS.indexOf(kind);
const epochIfNone = (value) => timeOf(value) ?? 0;

// Within a kind: most overdue, longest idle, or most recently changed first.
function timeWithinKind(entry) {
  if (entry.kind === 'overdue') return epochIfNone(entry.item.dueAt);
  if (entry.kind === 'stale') return epochIfNone(entry.at);
  return -epochIfNone(entry.at);
}

// The attention entries of the items, in item order, each with its sort keys (read once rather
// than at every comparison): what attentionList sorts, and what Home joins across its boards.
// `boardOf` names an item's board; a caller that already holds the items' recency map passes
// it as `recency`.
export function attentionRows(items, now, boardOf, recency) {
  const at = nowOf(now);
  const list = listOf(items);
  if (!(recency instanceof Map)) recency = recencyMap(list);
  const rows = [];
  for (const item of list) {
    if (isNote(item)) continue;
    const change = recency.get(idOf(item.itemId));
    const kind = kindOf(item, change, at);
    if (!kind) continue;
    const flagged = kind === 'blocked' || kind === 'failed';
    const entry = {
      kind,
      item,
      board: (typeof boardOf === 'function' ? boardOf(item) : null) ?? null,
      at: change?.at ?? null,
      by: change?.by ?? null,
      reason: flagged ? reasonOf(item) : '',
      overdue: kind !== 'overdue' && isOverdue(item, at),
      stale: kind !== 'stale' && staleAt(item, change, at),
    };
    rows.push({ entry, place: kindPlace(kind), time: timeWithinKind(entry) });
  }
  return rows;
}

// Rows of attentionRows as entries in attention order: by kind, then most overdue, longest
// idle, or most recently changed first. Array sort is stable, so equal entries keep the rows'
// order.
export const inAttentionOrder = (rows) =>
  rows.sort((a, b) => a.place - b.place || a.time - b.time).map((row) => row.entry);

export const attentionList = (items, now, boardOf, recency) =>
  inAttentionOrder(attentionRows(items, now, boardOf, recency));

// One entry of each kind in turn, so a run of one kind cannot push the others out of a short list.
export function interleaveByKind(entries) {
  const list = listOf(entries);
  const queues = ATTENTION_KINDS.map(() => []);
  const unknown = [];
  for (const entry of list) (queues[kindPlace(entry.kind)] ?? unknown).push(entry);
  const out = [];
  for (let round = 0; out.length < list.length - unknown.length; round += 1) {
    for (const queue of queues) if (round < queue.length) out.push(queue[round]);
  }
  // Entries of no known kind are kept, at the end.
  return out.concat(unknown);
}

export function attentionDetail(entry, now) {
  if (!isRecord(entry)) return '';
  const item = isRecord(entry.item) ? entry.item : {};
  switch (entry.kind) {
    case 'blocked':
    case 'failed':
      return textOf(entry.reason) || reasonOf(item);
    case 'overdue': {
      const words = dueWords(item.dueAt, now);
      return words === '' ? 'Overdue' : `Due ${words}`;
    }
    case 'stale': {
      const at = timeOf(entry.at);
      const days = at === null ? STALE_DAYS : Math.floor((nowOf(now) - at) / DAY_MS);
      return `No update for ${Math.max(STALE_DAYS, days)} days`;
    }
    default:
      return '';
  }
}

const localMidnight = (ms) => {
  const p = localParts(ms);
  return new Date(p.year, p.month, p.day).getTime();
};

// "28 Oct": day number and short month in the person's own zone.
export function dayMonth(ms) {
  const p = localParts(ms);
  return `${p.day} ${MONTHS_SHORT[p.month]}`;
}

export function dueWords(value, now) {
  const due = timeOf(value);
  if (due === null) return '';
  // Rounding absorbs the 23- and 25-hour days at clock changes.
  const days = Math.round((localMidnight(due) - localMidnight(nowOf(now))) / DAY_MS);
  if (days === 0) return 'today';
  if (days === -1) return 'yesterday';
  if (days < -1) return `${-days} days ago`;
  return dayMonth(due);
}

// The moment at which `updatedAgo(value, now)` next reads otherwise (Infinity when it never
// will): the count it shows moves on at whole minutes, hours or days after the time.
export function updatedAgoUntil(value, now) {
  const at = timeOf(value);
  if (at === null) return Infinity;
  const age = Math.max(0, nowOf(now) - at);
  const step = age < 3_600_000 ? 60_000 : age < DAY_MS ? 3_600_000 : DAY_MS;
  return at + (Math.floor(age / step) + 1) * step;
}

export function updatedAgo(value, now) {
  const at = timeOf(value);
  if (at === null) return '';
  const minutes = Math.floor(Math.max(0, nowOf(now) - at) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? '1 day ago' : `${days} days ago`;
}

const pad2 = (n) => String(n).padStart(2, '0');

// "Thu 22 Oct 2026, 14:03" in the person's own zone.
export function exactTime(value) {
  const at = timeOf(value);
  if (at === null) return '';
  const p = localParts(at);
  const day = `${WEEKDAYS_SHORT[p.weekday]} ${p.day} ${MONTHS_SHORT[p.month]} ${p.year}`;
  return `${day}, ${pad2(p.hour)}:${pad2(p.minute)}`;
}

export function archivesText(days) {
  if (days === null || days === undefined) return '';
  if (days === 0) return 'Archives soon';
  return days === 1 ? 'Archives in 1 day' : `Archives in ${days} days`;
}

// How long ago a board changed, whether it is stale, and the countdown to automatic archiving.
export function freshness(board, updatedAt, now) {
  const at = timeOf(updatedAt);
  if (at === null) return null;
  const current = nowOf(now);
  const stale = Math.max(0, current - at) >= STALE_MS;
  const archiveAt = isRecord(board) && !isInactive(board) ? timeOf(board.archivesAt) : null;
  const archivesIn = stale && archiveAt !== null ? Math.max(0, Math.ceil((archiveAt - current) / DAY_MS)) : null;
  return {
    at: new Date(at).toISOString(),
    label: `Updated ${updatedAgo(at, current)}`,
    stale,
    archivesIn,
    archivesText: archivesText(archivesIn),
  };
}
