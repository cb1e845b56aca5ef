// The pieces of one item that cards, List rows and the attention strip share: its link, its
// title, its marks and bar, and the states (open, saving, draggable) its drawing shows.
import { isNote } from '../../core/items.js';
import { REASON_STATUSES, statusInfo } from '../../core/statuses.js';
import { taskHref } from '../../data/router.js';
import { updatedAgo } from '../../model/attention.js';
import { progressOf } from '../../model/tree.js';
import { escapeHtml } from '../parts/escape.js';
import { lineIcon } from '../parts/icons.js';

export const idText = (value) => (value === null || value === undefined ? '' : String(value));

// Task links of one drawing differ only in their ids, so the route is formatted once per board
// with a marker where the item id goes (the router percent-encodes it as "%01").
const MARK = '\u0001';
export function linkMaker(ctx) {
  const shapes = new Map();
  return (item) => {
    const boardId = idText(item.boardId);
    let shape = shapes.get(boardId);
    if (!shape) {
      shape = escapeHtml(taskHref(boardId, MARK, ctx.base, { layout: ctx.layoutParam, category: ctx.category })).split(
        '%01',
      );
      shapes.set(boardId, shape);
    }
    return shape.length === 2 ? shape[0] + escapeHtml(encodeURIComponent(idText(item.itemId))) + shape[1] : '';
  };
}

export const itemHref = (item, ctx) => (ctx.links ?? linkMaker(ctx))(item);

export const openAttrs = (item) =>
  `data-action="open-task" data-board="${escapeHtml(item.boardId)}" data-item="${escapeHtml(item.itemId)}"`;

export const isSelected = (item, ctx) =>
  ctx.selectedId !== null && ctx.selectedId !== undefined && idText(item.itemId) === idText(ctx.selectedId);

export function titleLink(item, ctx, cls, dragging) {
  return `<a class="${cls}" href="${itemHref(item, ctx)}"${dragging ? ' draggable="false"' : ''}>${escapeHtml(item.titleMarkdown)}</a>`;
}

export function linkMark(item) {
  if (!item.elvoListLinked) return '';
  return `<span class="link-mark" title="Linked to ElvoList">${lineIcon('link', 15)}<span class="link-word">ElvoList</span></span>`;
}

export function reasonText(item) {
  if (!REASON_STATUSES.includes(item.status)) return '';
  return String(item.statusReason ?? '').trim();
}

export function progressBar(item) {
  const pct = progressOf(item);
  const label = pct === null ? 'No percentage set' : `${pct}% complete`;
  const width = pct === null ? 0 : Math.min(100, Math.max(0, pct));
  return (
    `<span class="wbar tone-${statusInfo(item.status).tone}" role="img" aria-label="${label}">` +
    `<span style="width:${width}%"></span></span>`
  );
}

export const updatedText = (item, now) => {
  const ago = updatedAgo(item.updatedAt, now);
  return ago ? `Updated ${ago}` : '';
};

// A change on its way to the server shows at once, marked as saving until the answer settles it;
// such an item cannot be dragged meanwhile.
export const isSaving = (item, ctx) => Boolean(ctx.saving?.has(idText(item.itemId)));
// The classes after the element's own, and the busy state, of a card or row.
export const marks = (item, ctx) =>
  `${isSelected(item, ctx) ? ' is-selected' : ''}${isSaving(item, ctx) ? ' is-saving' : ''}`;
export const busy = (item, ctx) => (isSaving(item, ctx) ? ' aria-busy="true"' : '');

export const canDrag = (item, ctx) =>
  Boolean(ctx.canMoveTask && !isNote(item) && !item.parentId && !isSaving(item, ctx) && ctx.canMoveTask(item));

// What every item's links and icons are drawn from: a kept drawing names them among its deps.
export const linkDeps = (ctx) => [ctx.base, ctx.layoutParam, ctx.category, ctx.iconSrc];
