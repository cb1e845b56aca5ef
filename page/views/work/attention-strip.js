// The board's attention strip: one cell per kind of trouble when wide, stacked rows when docked.
import { attentionDetail, updatedAgo } from '../../model/attention.js';
import { representatives } from '../../model/tree.js';
import { KIND_LABELS, kindSymbol } from '../home.js';
import { escapeHtml } from '../parts/escape.js';
import { lineIcon } from '../parts/icons.js';
import { taskMarks } from '../parts/marks.js';
import { whoInline } from '../parts/people.js';
import { taskIcon } from '../parts/task-icon.js';
import { BULLET, lowerFirst } from '../parts/text.js';
import { itemHref, openAttrs } from './item.js';

const DOCKED_ATTENTION_LIMIT = 3;

function detailText(entry, now) {
  const detail = lowerFirst(attentionDetail(entry, now));
  const ago = entry.at ? updatedAgo(entry.at, now) : '';
  return escapeHtml(detail) + (ago ? ` ${BULLET} Updated ${escapeHtml(ago)}` : '');
}

function entryAttrs(entry, ctx) {
  const item = entry.item || {};
  return `href="${itemHref(item, ctx)}" ${openAttrs(item)}`;
}

function stackRow(entry, ctx) {
  const item = entry.item || {};
  const who = entry.by ? `${whoInline(entry.by)} ${BULLET} ` : '';
  return (
    `<li><a class="stack-row kind-${escapeHtml(entry.kind)}" ${entryAttrs(entry, ctx)}>` +
    `${taskIcon(item.icon, 32, ctx.iconSrc)}${kindSymbol(entry.kind, 28)}` +
    `<span class="st-body"><span class="st-head"><b class="kind-label">${KIND_LABELS[entry.kind] || ''}</b>${BULLET}` +
    `<span class="st-title">${escapeHtml(item.titleMarkdown)}</span>${taskMarks(item)}</span>` +
    `<span class="st-detail">${who}${detailText(entry, ctx.now)}</span></span>${lineIcon('chevron', 18, 'chev')}</a></li>`
  );
}

function stripCell(entry, count, ctx) {
  const item = entry.item || {};
  const more = count > 1 ? `<span class="plus-chip">+${count - 1}</span>` : '';
  return (
    `<a class="strip-cell kind-${escapeHtml(entry.kind)}" ${entryAttrs(entry, ctx)}>${kindSymbol(entry.kind, 34)}` +
    `<span class="sc-body"><span class="sc-head"><b class="kind-label">${KIND_LABELS[entry.kind] || ''}</b>${BULLET}` +
    `<span class="sc-title">${escapeHtml(item.titleMarkdown)}</span>${taskMarks(item)}${more}</span>` +
    `<span class="sc-detail">${detailText(entry, ctx.now)}</span></span></a>`
  );
}

export function renderBoardAttention(entries = [], ctx = {}) {
  if (entries.length === 0) return '<p class="strip-none">Nothing needs you.</p>';
  const counts = {};
  for (const entry of entries) counts[entry.kind] = (counts[entry.kind] || 0) + 1;
  const expanded = Boolean(ctx.attentionAll);
  if (ctx.mode === 'docked') {
    const shown = expanded ? entries : entries.slice(0, DOCKED_ATTENTION_LIMIT);
    const beyond = entries.length - DOCKED_ATTENTION_LIMIT;
    const toggle =
      beyond > 0
        ? `<button type="button" class="btn btn-link" data-action="toggle-attention" aria-expanded="${expanded}">${expanded ? 'Show fewer' : `Show ${beyond} more`}</button>`
        : '';
    return (
      `<section class="strip-docked" aria-label="Needs attention"><h2>Needs attention (${entries.length})</h2>` +
      `<ul class="stack">${shown.map((entry) => stackRow(entry, ctx)).join('')}</ul>${toggle}</section>`
    );
  }
  const cells = representatives(entries);
  const count = entries.length === 1 ? '1 item needs attention' : `${entries.length} items need attention`;
  const toggle =
    entries.length > cells.length
      ? `<button type="button" class="btn btn-link" data-action="toggle-attention" aria-expanded="${expanded}">${expanded ? 'Show fewer' : `Show all ${entries.length}`}</button>`
      : '';
  const full = expanded ? `<ul class="stack">${entries.map((entry) => stackRow(entry, ctx)).join('')}</ul>` : '';
  return (
    `<section class="card strip" aria-label="Needs attention"><div class="strip-count"><b>${count}</b>${toggle}</div>` +
    `<div class="strip-cells">${cells.map((entry) => stripCell(entry, counts[entry.kind], ctx)).join('')}</div></section>${full}`
  );
}
