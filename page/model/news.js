// New trouble: which tasks a read brought that newly need attention (Blocked, Failed or Overdue,
// by the attention rules), and the one notice per board that tells the person about them. Pure:
// the caller keeps what was shown before and when.
import { isInactive } from '../core/boards.js';
import { isNote } from '../core/items.js';
import { accountIdOf, isRecord, textOf } from '../core/records.js';
import { isOverdue, statusOf } from '../core/statuses.js';
import { attentionDetail } from './attention.js';

// Stale is left out: it comes from nobody doing anything, which is not news.
export const NEWS_KINDS = Object.freeze(['blocked', 'failed', 'overdue']);
export const NOTICE_LINES = 3;

// The kinds of trouble an item is in at `now`, in attention order.
export function troubleOf(item, now) {
  if (!isRecord(item) || isNote(item)) return [];
  const kinds = [];
  const status = statusOf(item);
  if (status === 'blocked') kinds.push('blocked');
  if (status === 'failed') kinds.push('failed');
  if (isOverdue(item, now)) kinds.push('overdue');
  return kinds;
}

// A change the person made themself, here or elsewhere; an agent working under their account
// (an override name) is not them.
function madeBy(item, accountId) {
  const by = item.updatedBy;
  if (!accountId || !isRecord(by) || textOf(by.override).trim() !== '') return false;
  return textOf(by.accountId ?? by.id) === accountId;
}

const changed = (was, item) => was.updatedAt !== item.updatedAt || was.entityRevision !== item.entityRevision;

/**
 * The tasks of `after` that are in a kind of trouble they were not in within `before`.
 * `before`, `after`: maps of board id to its items, as read at `then` and at `now`.
 * A board that was not in `before` (newly joined, or unread) is taken as it is, and an archived
 * board tells nothing. An item the person changed themself is left out. Answers
 * [{ board, entries: [{ item, kind }] }] in the order of `boards`, entries in attention order.
 */
export function newTrouble({ before, after, boards = [], then, now, account = null }) {
  if (!(before instanceof Map) || !(after instanceof Map)) return [];
  const me = accountIdOf(account);
  const news = [];
  for (const board of boards) {
    const id = String(board?.boardId ?? '');
    if (isInactive(board) || !before.has(id) || !after.has(id)) continue;
    const list = after.get(id) ?? [];
    // A list the read did not bring anew holds the same records, each its own earlier self (only
    // time can have put it in new trouble): no lookup of the earlier list is built for it.
    const earlier =
      list === before.get(id)
        ? null
        : new Map((before.get(id) ?? []).filter(isRecord).map((item) => [String(item.itemId), item]));
    const entries = [];
    for (const item of list) {
      const now_ = troubleOf(item, now);
      if (now_.length === 0) continue;
      const was = earlier ? earlier.get(String(item?.itemId)) : item;
      const had = was ? troubleOf(was, then) : [];
      const kind = now_.find((k) => !had.includes(k));
      if (!kind) continue;
      if ((!was || changed(was, item)) && madeBy(item, me)) continue;
      entries.push({ item, kind });
    }
    entries.sort((a, b) => NEWS_KINDS.indexOf(a.kind) - NEWS_KINDS.indexOf(b.kind));
    if (entries.length) news.push({ board, entries });
  }
  return news;
}

const HEADLINES = {
  blocked: (title) => `“${title}” is blocked`,
  failed: (title) => `“${title}” failed`,
  overdue: (title) => `“${title}” is overdue`,
};
const LABELS = { blocked: 'Blocked', failed: 'Failed', overdue: 'Overdue' };

const titleOf = (item) => textOf(item.titleMarkdown).trim() || 'Untitled task';

/**
 * The notice for one board's news: `tag` (one per board, so a later notice replaces an earlier
 * one), `title`, `body` and what activating it opens (`boardId`, and `itemId` for a single task).
 */
export function noticeOf({ board, entries }, now) {
  const boardId = String(board.boardId);
  const boardTitle = textOf(board.title).trim();
  const tag = `board-${boardId}`;
  if (entries.length === 1) {
    const { item, kind } = entries[0];
    const detail = attentionDetail({ kind, item }, now);
    return {
      tag,
      title: HEADLINES[kind](titleOf(item)),
      body: `${boardTitle}: ${detail}`,
      boardId,
      itemId: String(item.itemId),
    };
  }
  const lines = entries.slice(0, NOTICE_LINES).map(({ item, kind }) => `${LABELS[kind]}: ${titleOf(item)}`);
  const more = entries.length - NOTICE_LINES;
  if (more > 0) lines.push(`and ${more} more`);
  return {
    tag,
    title: `${entries.length} tasks need attention on “${boardTitle}”`,
    body: lines.join('\n'),
    boardId,
    itemId: null,
  };
}
