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

const later = (candidate, best) =>
  candidate.at !== null && (best.at === null || timeOf(candidate.at) > timeOf(best.at));

// Map from item id to {at, by}: the latest change anywhere in the item's subtree. Computed
// without recursion so that deep or malformed (cyclic) parent chains cannot break it.
export function recencyMap(items) {
  const list = listOf(items);
  const children = childrenById(list);
  const map = new Map();
  const visiting = new Set();
  for (const start of list) {
    if (map.has(idOf(start.itemId))) continue;
    const stack = [{ item: start, entry: ownChange(start), next: 0 }];
    visiting.add(idOf(start.itemId));
    while (stack.length > 0) {
      const frame = stack[stack.length - 1];
      const id = idOf(frame.item.itemId);
      const kids = children.get(id) ?? [];
      if (frame.next < kids.length) {
        const child = kids[frame.next];
        frame.next += 1;
        const childId = idOf(child.itemId);
        if (visiting.has(childId)) continue;
        const done = map.get(childId);
        if (done) {
          if (later(done, frame.entry)) frame.entry = { ...done };
        } else if (!children.has(childId)) {
          // A leaf (most items of a large board): its own change is its subtree's.
          const entry = ownChange(child);
          map.set(childId, entry);
          if (later(entry, frame.entry)) frame.entry = { ...entry };
        } else {
          visiting.add(childId);
          stack.push({ item: child, entry: ownChange(child), next: 0 });
        }
        continue;
      }
      stack.pop();
      visiting.delete(id);
      map.set(id, frame.entry);
      const parent = stack[stack.length - 1];
      if (parent && later(frame.entry, parent.entry)) parent.entry = { ...frame.entry };
    }
  }
  return map;
}

function recencyTime(item, recency) {
  const entry = recency instanceof Map ? recency.get(idOf(item.itemId)) : undefined;
  return timeOf(entry?.at) ?? timeOf(item.updatedAt);
}

export function isStale(item, recency, now) {
  if (!isRecord(item) || isNote(item) || !STALE_STATUSES.includes(statusOf(item))) return false;
  const at = recencyTime(item, recency);
  return at !== null && nowOf(now) - at >= STALE_MS;
}

export function reasonOf(item) {
  const reason = isRecord(item) ? textOf(item.statusReason).trim() : '';
  return reason === '' ? NO_REASON : reason;
}

export function attentionKind(item, recency, now) {
  if (!isRecord(item) || isNote(item)) return null;
  const status = statusOf(item);
  if (status === 'blocked' || status === 'failed') return status;
  if (isOverdue(item, now)) return 'overdue';
  if (isStale(item, recency, now)) return 'stale';
  return null;
}

const kindPlace = (kind) => ATTENTION_KINDS.indexOf(kind);
const epochIfNone = (value) => timeOf(value) ?? 0;

function compareWithinKind(a, b) {
  if (a.kind === 'overdue') return epochIfNone(a.item.dueAt) - epochIfNone(b.item.dueAt);
  if (a.kind === 'stale') return epochIfNone(a.at) - epochIfNone(b.at);
  return epochIfNone(b.at) - epochIfNone(a.at);
}

// Attention entries in attention order: by kind, then most overdue, longest idle, or most
// recently changed first. `boardOf` names an item's board; a caller that already holds the
// items' recency map passes it as `recency`.
export function attentionList(items, now, boardOf, recency) {
  const at = nowOf(now);
  const list = listOf(items);
  if (!(recency instanceof Map)) recency = recencyMap(list);
  const entries = [];
  for (const item of list) {
    const kind = attentionKind(item, recency, at);
    if (!kind) continue;
    const change = recency.get(idOf(item.itemId)) ?? { at: null, by: null };
    const flagged = kind === 'blocked' || kind === 'failed';
    entries.push({
      kind,
      item,
      board: (typeof boardOf === 'function' ? boardOf(item) : null) ?? null,
      at: change.at,
      by: change.by,
      reason: flagged ? reasonOf(item) : '',
      overdue: kind !== 'overdue' && isOverdue(item, at),
      stale: kind !== 'stale' && isStale(item, recency, at),
    });
  }
  // Array sort is stable, so equal entries keep the item order.
  return entries.sort((a, b) => kindPlace(a.kind) - kindPlace(b.kind) || compareWithinKind(a, b));
}

// One entry of each kind in turn, so a run of one kind cannot push the others out of a short list.
export function interleaveByKind(entries) {
  const list = listOf(entries);
  const queues = ATTENTION_KINDS.map((kind) => list.filter((entry) => entry.kind === kind));
  const out = [];
  while (queues.some((queue) => queue.length > 0)) {
    for (const queue of queues) if (queue.length > 0) out.push(queue.shift());
  }
  // Entries of no known kind are kept, at the end.
  return out.concat(list.filter((entry) => kindPlace(entry.kind) < 0));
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
