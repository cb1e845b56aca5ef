import { DAY_MS, timeOf } from '../core/dates.js';
import { statusInfo } from '../core/statuses.js';
import { boardHref, taskHref } from '../data/router.js';
import { attentionDetail, dayMonth, dueWords, exactTime, freshness } from '../model/attention.js';
import { keyed } from './keyed.js';
import { escapeHtml } from './parts/escape.js';
import { lineIcon } from './parts/icons.js';
import { taskMarks } from './parts/marks.js';
import { whoInline } from './parts/people.js';
import { statusSymbol } from './parts/status.js';
import { taskIcon } from './parts/task-icon.js';
import { BULLET, lowerFirst } from './parts/text.js';
import { later } from './progressive.js';

export const ATTENTION_LIMIT = 4;
export const ATTENTION_LIMIT_DOCKED = 3;
export const KIND_LABELS = Object.freeze({
  blocked: 'Blocked',
  failed: 'Failed',
  overdue: 'Overdue',
  stale: 'Stale',
  paused: 'Paused',
});
const ROW_COUNTS = ['inprogress', 'blocked', 'failed', 'done'];
const COUNT_LABELS = { inprogress: 'In progress', blocked: 'Blocked', failed: 'Failed', done: 'Done' };

export const attentionLimit = (mode) => (mode === 'docked' ? ATTENTION_LIMIT_DOCKED : ATTENTION_LIMIT);

// Overdue and Stale are conditions, not statuses, so they get functional marks, never a status.
export function kindSymbol(kind, px = 22) {
  if (kind === 'overdue') return `<span class="kmark kmark-overdue">${lineIcon('clock', px)}</span>`;
  if (kind === 'stale') return `<span class="kmark kmark-stale">${lineIcon('refresh', px)}</span>`;
  return statusSymbol(kind, px);
}

export const boardIdOf = (entry) => entry.board?.boardId ?? entry.item?.boardId ?? '';

function placeholderIcon(icon, px, src) {
  return (
    taskIcon(icon, px, src) ||
    `<span class="ticon ticon-empty" style="width:${px}px;height:${px}px">${lineIcon('file', 18)}</span>`
  );
}

function attentionRow(entry, ctx) {
  const item = entry.item || {};
  const boardId = boardIdOf(entry);
  const who = entry.by ? `${BULLET}${whoInline(entry.by)}` : '';
  const detail = lowerFirst(attentionDetail(entry, ctx.now));
  return (
    `<li><a class="att-row kind-${escapeHtml(entry.kind)}" href="${escapeHtml(taskHref(boardId, item.itemId, ctx.base))}" ` +
    `data-action="open-task" data-board="${escapeHtml(boardId)}" data-item="${escapeHtml(item.itemId)}">` +
    placeholderIcon(item.icon, 28, ctx.iconSrc) +
    '<span class="att-body"><span class="att-head">' +
    `${kindSymbol(entry.kind, 18)}<b class="kind-label">${KIND_LABELS[entry.kind] || ''}</b>${BULLET}` +
    `<span class="att-board">${escapeHtml(entry.board?.title)}</span>${who}</span>` +
    `<span class="att-line"><span class="att-title">${escapeHtml(item.titleMarkdown)}</span>${taskMarks(item)}: ${escapeHtml(detail)}</span></span>` +
    `${lineIcon('chevron', 18, 'chev')}</a></li>`
  );
}

function moreButton(total, limit, expanded) {
  if (total <= limit) return '';
  const text = expanded ? 'Show fewer' : `Show ${total - limit} more`;
  return `<button type="button" class="btn btn-link att-more" data-action="toggle-attention" aria-expanded="${expanded}">${text}</button>`;
}

export function renderAttention(entries = [], ctx = {}) {
  const head = '<h2 class="card-title att-title-head">Attention across all boards</h2>';
  if (entries.length === 0) {
    return `<section class="card attention" aria-label="Attention across all boards">${head}<p class="att-none">Nothing needs you.</p></section>`;
  }
  const limit = attentionLimit(ctx.mode);
  const shown = ctx.attentionAll ? entries : entries.slice(0, limit);
  return (
    `<section class="card attention" aria-label="Attention across all boards">${head}` +
    `<ul class="att-list">${shown.map((entry) => attentionRow(entry, ctx)).join('')}</ul>` +
    `${moreButton(entries.length, limit, Boolean(ctx.attentionAll))}</section>`
  );
}

function urgentText(row, now) {
  const item = row.item || {};
  const title = escapeHtml(item.titleMarkdown);
  if (row.kind === 'overdue') return `${title}: due ${escapeHtml(dueWords(item.dueAt, now))}`;
  if (row.kind === 'stale') {
    const at = timeOf(row.at);
    const days = at === null ? 3 : Math.max(3, Math.floor((timeOf(now) - at) / DAY_MS));
    return `${title}: no update for ${days} days`;
  }
  const reason = String(item.statusReason ?? '').trim();
  return reason ? `${title}: ${escapeHtml(lowerFirst(reason))}` : title;
}

function counts(summary) {
  return ROW_COUNTS.map((status) => {
    const n = summary.counts?.[status] ?? 0;
    return (
      `<span class="count text-${statusInfo(status).tone}${n === 0 ? ' is-zero' : ''}">${statusSymbol(status, 20)}` +
      `${COUNT_LABELS[status]}<b class="count-n">${n}</b></span>`
    );
  }).join('');
}

function boardRow(summary, ctx) {
  const board = summary.board;
  const fresh = freshness(board, summary.updatedAt, ctx.now);
  const pct = Number.isFinite(summary.progress) ? summary.progress : 0;
  const updated = fresh
    ? ` ${BULLET} <span class="br-updated${fresh.stale ? ' is-stale' : ''}" title="${escapeHtml(exactTime(fresh.at))}">${escapeHtml(fresh.label)}</span>`
    : '';
  const stale = fresh?.stale
    ? `<span class="br-stale">${lineIcon('refresh', 16)}Stale${fresh.archivesText ? ` ${BULLET} ${escapeHtml(fresh.archivesText)}` : ''}</span>`
    : '';
  const urgent = (summary.urgent || [])
    .map(
      (row) =>
        `<li class="urgent">${taskIcon(row.item?.icon, 22, ctx.iconSrc)}${kindSymbol(row.kind, 20)}` +
        `<span class="urgent-text">${urgentText(row, ctx.now)}</span>${taskMarks(row.item)}</li>`,
    )
    .join('');
  const id = escapeHtml(board.boardId);
  return keyed(
    `board:${id}`,
    `<a class="card board-row" href="${escapeHtml(boardHref(board.boardId, ctx.base))}" data-action="open-board" data-board="${id}">` +
      `<div class="br-main"><h2 class="br-title">${escapeHtml(board.title)}</h2>` +
      `<span class="br-progress"><b>${pct}%</b>${updated}</span>${stale}` +
      `<span class="bar" role="img" aria-label="${pct}% complete"><span style="width:${pct}%"></span></span></div>` +
      `<div class="br-counts">${counts(summary)}</div>` +
      (urgent ? `<ul class="br-urgent">${urgent}</ul>` : '') +
      `${lineIcon('chevron', 20, 'chev')}</a>`,
  );
}

// Many boards are written like a long board (see progressive): the rows that fill the first
// screen at once, the rest in parts as they come near. A row with its gap is about ROW_PX tall.
const ROW_PX = 128;
const FIRST_ROWS = 9;
const PART_ROWS = 14;

function boardRows(summaries, ctx) {
  let out = '';
  for (let at = 0; at < summaries.length; at += at === 0 ? FIRST_ROWS : PART_ROWS) {
    const part = summaries.slice(at, at + (at === 0 ? FIRST_ROWS : PART_ROWS));
    const rows = part.map((summary) => boardRow(summary, ctx)).join('');
    out += at === 0 ? rows : later(rows, ROW_PX * part.length);
  }
  return out;
}

export function archiveNote(board) {
  const at = timeOf(board.archivedAt);
  const date = at === null ? '' : dayMonth(at);
  if (!Object.hasOwn(board, 'archiveSource')) return `Archived, ${date}`;
  if (board.archiveSource === 'auto') return `Archived automatically, ${date}`;
  return `Archived by ${String(board.archivedByName || '').trim() || 'a moderator'}, ${date}`;
}

export function renderArchiveFold(archived = [], ctx = {}) {
  if (archived.length === 0) return '';
  const rows = archived.map((board) => {
    const id = escapeHtml(board.boardId);
    const restore =
      board.memberRole === 'moderator'
        ? `<button type="button" class="btn btn-small" data-action="restore-board" data-board="${id}">${lineIcon('restore', 16)}Restore</button>`
        : '';
    return (
      `<li class="arch-row"><a class="arch-link" href="${escapeHtml(boardHref(board.boardId, ctx.base))}" ` +
      `data-action="open-board" data-board="${id}"><span class="arch-title">${escapeHtml(board.title)}</span>` +
      `<small class="arch-note">${escapeHtml(archiveNote(board))}</small></a>${restore}</li>`
    );
  });
  return (
    `<details class="card fold" data-fold="archive"${ctx.archiveOpen ? ' open' : ''}>` +
    `<summary>Archived boards (${archived.length})${lineIcon('chevron', 18, 'chev')}</summary>` +
    `<ul class="arch-list">${rows.join('')}</ul></details>`
  );
}

function heading(ctx) {
  if (ctx.mode === 'docked') {
    return (
      '<div class="home-head"><h1 class="page-title">Home</h1>' +
      `<button type="button" class="btn btn-quiet" data-action="new-board">${lineIcon('plus', 18)}New board</button>` +
      `<p class="note">All active boards ${BULLET} Sorted by last updated</p></div>`
    );
  }
  return (
    '<div class="home-head"><div><h1 class="page-title">Your boards</h1><p class="note">Sorted by last updated</p></div>' +
    `<button type="button" class="btn btn-primary" data-action="new-board">${lineIcon('plus', 18)}New board</button></div>`
  );
}

const NO_BOARDS =
  '<div class="card empty-card"><h2>No boards yet</h2><p>A board holds categories, tasks and subtasks.</p>' +
  `<div><button type="button" class="btn btn-primary" data-action="new-board">${lineIcon('plus', 18)}New board</button></div></div>`;

export function renderHome(model = {}, ctx = {}) {
  const summaries = model.summaries || [];
  const boards = summaries.length ? `<div class="board-rows">${boardRows(summaries, ctx)}</div>` : NO_BOARDS;
  return (
    `<div class="home">${heading(ctx)}${keyed('attention', renderAttention(model.attention || [], ctx))}${boards}` +
    `${keyed('archive', renderArchiveFold(model.archived || [], ctx))}</div>`
  );
}
