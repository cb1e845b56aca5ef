// The List layout: a table of rows by category, subtasks indented under their task, each
// category's group folding on its own.
import { nowOf } from '../../core/dates.js';
import { isNote } from '../../core/items.js';
import { REASON_STATUSES } from '../../core/statuses.js';
import { creatorOf } from '../../model/actors.js';
import { updatedAgo, updatedAgoUntil } from '../../model/attention.js';
import { progressOf } from '../../model/tree.js';
import { keyed } from '../keyed.js';
import { escapeHtml } from '../parts/escape.js';
import { lineIcon } from '../parts/icons.js';
import { taskMarks } from '../parts/marks.js';
import { whoInline } from '../parts/people.js';
import { statusPill, statusSymbol } from '../parts/status.js';
import { taskIcon } from '../parts/task-icon.js';
import { percentText } from '../parts/text.js';
import { addTask, categoryMenu, countText, dragCat, dropCat, emptyText } from './category.js';
import { each, remembered } from './drawings.js';
import { FIRST_SCREEN_PX, inParts } from './in-parts.js';
import {
  busy,
  canDrag,
  idText,
  isSaving,
  isSelected,
  linkDeps,
  linkMark,
  marks,
  openAttrs,
  progressBar,
  reasonText,
  titleLink,
} from './item.js';

const MAX_DEPTH = 4;
// A List row is one line tall.
const ROW_PX = 46;

// The last drawing of each row (see remembered).
const rows = new WeakMap();

function flatten(nodes, out = []) {
  for (const node of nodes) {
    out.push(node);
    if (node.children?.length) flatten(node.children, out);
  }
  return out;
}

// What a row is drawn from besides the links (see linkDeps).
function rowDeps(node, ctx, out) {
  const item = node.item;
  out.push(item, node.depth, canDrag(item, ctx), isSelected(item, ctx), isSaving(item, ctx));
}

function rowOf(node, ctx) {
  const item = node.item;
  const now = nowOf(ctx.now);
  const deps = linkDeps(ctx);
  rowDeps(node, ctx, deps);
  return remembered(
    rows,
    item,
    now,
    deps,
    () => updatedAgoUntil(item.updatedAt, now),
    () => drawRow(node, ctx),
  );
}

function drawRow(node, ctx) {
  const item = node.item;
  const depth = Math.min(node.depth ?? 0, MAX_DEPTH);
  const note = isNote(item);
  const top = (node.depth ?? 0) === 0;
  const dragging = top && canDrag(item, ctx);
  const reason = note ? '' : reasonText(item);
  let work;
  let status = '';
  let progress = '';
  if (note) {
    work = `${lineIcon('file', 18)}${titleLink(item, ctx, 'row-title')}${linkMark(item)}`;
  } else {
    const lead = top
      ? taskIcon(item.icon, 24, ctx.iconSrc) || '<span class="ticon-gap"></span>'
      : statusSymbol(item.status, 24);
    work = `${lead}${titleLink(item, ctx, top ? 'row-title is-top' : 'row-title', dragging)}${taskMarks(item, { lowest: true })}${linkMark(item)}`;
    if (top || REASON_STATUSES.includes(item.status) || reason) {
      status = `${statusSymbol(item.status, 24)}${statusPill(item.status, 16)}${reason ? `<span class="reason">${escapeHtml(reason)}</span>` : ''}`;
    }
    const pct = percentText(progressOf(item));
    progress = top ? `<b class="pct">${pct}</b>${progressBar(item)}` : `<b class="pct">${pct}</b>`;
  }
  const cls = `lrow depth-${depth}${top ? '' : ' is-child'}${marks(item, ctx)}`;
  const drag = dragging ? ` draggable="true" data-drag-item="${escapeHtml(item.itemId)}"` : '';
  return keyed(
    `row:${escapeHtml(item.itemId)}`,
    `<div class="${cls}" role="row"${busy(item, ctx)} ${openAttrs(item)}${drag}>` +
      `<div class="lc lc-work" role="cell">${work}</div>` +
      `<div class="lc lc-status" role="cell">${status}</div>` +
      `<div class="lc lc-progress" role="cell">${progress}</div>` +
      `<div class="lc lc-updated" role="cell">${escapeHtml(updatedAgo(item.updatedAt, ctx.now))}</div>` +
      `<div class="lc lc-created" role="cell">${note ? '' : whoInline(creatorOf(item))}</div>` +
      `<div class="lc lc-chev" role="cell">${lineIcon('chevron', 16)}</div></div>`,
  );
}

// The rows of a group: at once while the list's first screen is not yet full, the rest later,
// each part in a box that skips layout while out of sight (one box instead of one per row).
// Answers the markup and how much of the first screen is left.
function rowsOf(nodes, ctx, room, categoryId) {
  // A part's box is named by its place, so rows moving between parts keep their elements.
  const box = (rows, height, n) =>
    keyed(
      `rows:${escapeHtml(categoryId)}:${n}`,
      `<div class="lrows-part" role="presentation" style="contain-intrinsic-size:auto ${height}px">${rows}</div>`,
    );
  const now = nowOf(ctx.now);
  const drawer = {
    kind: 'row',
    drawingOf: (node) => rowOf(node, ctx),
    depsOf: (node, out) => rowDeps(node, ctx, out),
    untilOf: (node) => updatedAgoUntil(node.item.updatedAt, now),
    heightOf: () => ROW_PX,
    shared: linkDeps(ctx),
    now,
  };
  const [out, shown] = inParts(flatten(nodes), drawer, room, { wrap: box, name: `rows:${escapeHtml(categoryId)}:` });
  return [out, Math.max(0, room - shown)];
}

export function renderList(groups, ctx) {
  const folded = ctx.collapsed || new Set();
  let room = FIRST_SCREEN_PX;
  const head =
    '<div class="list-head" role="row"><span role="columnheader" class="lc-work">Work</span>' +
    '<span role="columnheader" class="lc-status">Status</span><span role="columnheader" class="lc-progress">Progress</span>' +
    '<span role="columnheader" class="lc-updated">Updated</span><span role="columnheader" class="lc-created">Created by</span>' +
    '<span role="columnheader" class="lc-chev"></span></div>';
  const body = each(groups, (group, index) => {
    const id = idText(group.category.categoryId);
    const safe = escapeHtml(id);
    const isFolded = folded.has(id);
    // A row group holds rows only, so an empty category's sentence sits in a row of its own.
    let rows = `<div role="row"><div role="cell">${emptyText(group)}</div></div>`;
    if (group.roots.length && !isFolded) [rows, room] = rowsOf(group.roots, ctx, room, id);
    // The head and foot are rows of the table too, each one cell wide, so their buttons sit in
    // cells as a table's content must.
    const groupHead = keyed(
      `ghead:${safe}`,
      `<div class="lg-head" role="row"${dragCat(id, ctx)}><div class="lg-cell" role="cell">` +
        `<button type="button" class="lg-fold" data-action="toggle-group" data-category="${safe}" aria-expanded="${!isFolded}">` +
        `${lineIcon('chevronDown', 18, 'chev')}<span class="lg-name">${escapeHtml(group.category.name)}</span></button>` +
        (group.hiddenCount > 0 ? `<span class="count-line">${countText(group)}</span>` : '') +
        `<span class="spacer"></span>${categoryMenu(group, index, groups, ctx, true)}</div></div>`,
    );
    return keyed(
      `group:${safe}`,
      `<div class="list-group cat-drop" data-category="${safe}"${dropCat(ctx, 'y')}>${groupHead}` +
        (isFolded ? '' : `<div class="lg-rows" role="rowgroup">${rows}</div>`) +
        (isFolded || ctx.readOnly
          ? ''
          : `<div class="lg-foot" role="row"><div role="cell">${addTask(id, 'btn-link', 16)}</div></div>`) +
        '</div>',
    );
  });
  return `<div class="card list" role="table" aria-label="Work">${head}${body}</div>`;
}
