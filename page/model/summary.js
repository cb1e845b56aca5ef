// What Home and the All boards menu show per board, which boards they show and in what order.
import { isInactive } from '../core/boards.js';
import { isTimeText, nowOf, timeOf } from '../core/dates.js';
import { isNote, tasksOnly } from '../core/items.js';
import { overallCompletion } from '../core/numbers.js';
import { idOf, isRecord, listOf } from '../core/records.js';
import { statusCounts, statusOf } from '../core/statuses.js';
import {
  attentionKind,
  attentionList,
  attentionRows,
  inAttentionOrder,
  interleaveByKind,
  recencyMap,
} from './attention.js';

// Unlike the attention order, Failed leads and Paused is added, so a lone pause still shows.
export const URGENT_ORDER = Object.freeze(['failed', 'blocked', 'overdue', 'paused', 'stale']);
export const URGENT_LIMIT = 2;

const epochIfNone = (value) => timeOf(value) ?? 0;

// The newest change among the items (notes included): {at, by}, or null when none has a time.
export function latestChange(items, recency) {
  let best = null;
  for (const entry of (recency instanceof Map ? recency : recencyMap(items)).values()) {
    if (entry.at === null) continue;
    if (best === null || timeOf(entry.at) > timeOf(best.at)) best = entry;
  }
  return best && { at: best.at, by: best.by };
}

export function boardUpdatedAt(board, items, recency) {
  const own = isRecord(board) ? board : {};
  if (isTimeText(own.lastChangeAt)) return own.lastChangeAt;
  const latest = latestChange(items, recency);
  if (latest) return latest.at;
  if (isTimeText(own.updatedAt)) return own.updatedAt;
  if (isTimeText(own.createdAt)) return own.createdAt;
  return null;
}

// `recency`: the items' recency map, when the caller already holds it.
export function urgentItems(items, now, limit = URGENT_LIMIT, recency) {
  const at = nowOf(now);
  const list = listOf(items);
  if (!(recency instanceof Map)) recency = recencyMap(list);
  const rows = [];
  for (const item of list) {
    if (isNote(item)) continue;
    const paused = statusOf(item) === 'paused' ? 'paused' : null;
    const kind = attentionKind(item, recency, at) ?? paused;
    if (!kind) continue;
    const change = recency.get(idOf(item.itemId)) ?? { at: null, by: null };
    // With its sort keys, read once rather than at every comparison.
    rows.push({
      row: { kind, item, at: change.at, by: change.by },
      place: URGENT_ORDER.indexOf(kind),
      time: epochIfNone(change.at),
    });
  }
  rows.sort((a, b) => a.place - b.place || b.time - a.time);
  const keep = Number.isInteger(limit) && limit >= 0 ? limit : URGENT_LIMIT;
  return rows.slice(0, keep).map(({ row }) => row);
}

export const inArchiveFold = (board) => isInactive(board);

// `recency`: the items' recency map, when the caller already holds it.
export function boardSummary(board, items, now, recency) {
  const at = nowOf(now);
  const all = listOf(items);
  const tasks = tasksOnly(all);
  // One recency map serves the last update, the urgent rows and the attention entries.
  if (!(recency instanceof Map)) recency = recencyMap(all);
  let attention = null;
  return {
    board,
    items: all,
    total: tasks.length,
    progress: overallCompletion(tasks),
    counts: statusCounts(tasks),
    updatedAt: boardUpdatedAt(board, all, recency),
    urgent: urgentItems(all, at, URGENT_LIMIT, recency),
    // Home shows one list across its boards, so a board's own is worked out only when read.
    get attention() {
      attention ??= attentionList(all, at, undefined, recency);
      return attention;
    },
  };
}

// Newest first by a time field; a missing time counts as the epoch; ties keep the given order.
const newestFirst = (rows, timeOfRow) =>
  [...rows].sort((a, b) => epochIfNone(timeOfRow(b)) - epochIfNone(timeOfRow(a)));

export const archivedRows = (boards) => newestFirst(listOf(boards), (board) => board.archivedAt);

function itemsFor(itemsByBoard, boardId) {
  const key = idOf(boardId);
  const items =
    itemsByBoard instanceof Map
      ? (itemsByBoard.get(key) ?? itemsByBoard.get(boardId))
      : isRecord(itemsByBoard) && Object.hasOwn(itemsByBoard, key)
        ? itemsByBoard[key]
        : undefined;
  return listOf(items);
}

export function homeModel(boards, itemsByBoard, now) {
  const at = nowOf(now);
  const all = listOf(boards);
  const active = all.filter((board) => !inArchiveFold(board));
  const byId = new Map();
  for (const board of all) if (!byId.has(idOf(board.boardId))) byId.set(idOf(board.boardId), board);
  const boardOf = (item) => byId.get(idOf(item.boardId)) ?? null;
  // Each board's recency map serves its summary and its share of Home's attention: a board's
  // subtrees never reach into another board.
  const rows = [];
  const summaries = active.map((board) => {
    const items = itemsFor(itemsByBoard, board.boardId);
    const own = recencyMap(items);
    for (const row of attentionRows(items, at, boardOf, own)) rows.push(row);
    return boardSummary(board, items, at, own);
  });
  const attention = inAttentionOrder(rows);
  return {
    summaries: newestFirst(summaries, (summary) => summary.updatedAt),
    attention: interleaveByKind(attention),
    archived: archivedRows(all.filter(inArchiveFold)),
  };
}
