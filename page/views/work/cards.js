// Cards: a task's card with its subtasks and notes as a tree inside it, and a note's card of its
// own; the entries of Columns and of the docked accordion.
import { nowOf, timeOf } from '../../core/dates.js';
import { isNote } from '../../core/items.js';
import { isOverdue, statusInfo } from '../../core/statuses.js';
import { creatorOf } from '../../model/actors.js';
import { dueWords, updatedAgoUntil } from '../../model/attention.js';
import { progressOf } from '../../model/tree.js';
import { keyed } from '../keyed.js';
import { escapeHtml } from '../parts/escape.js';
import { lineIcon } from '../parts/icons.js';
import { taskMarks } from '../parts/marks.js';
import { avatar, whoInline } from '../parts/people.js';
import { statusPill, statusSymbol } from '../parts/status.js';
import { taskIcon } from '../parts/task-icon.js';
import { BULLET, percentText } from '../parts/text.js';
import { each, remembered } from './drawings.js';
import { FIRST_SCREEN_PX, inParts } from './in-parts.js';
import {
  busy,
  canDrag,
  isSaving,
  isSelected,
  linkDeps,
  linkMark,
  marks,
  openAttrs,
  progressBar,
  reasonText,
  titleLink,
  updatedText,
} from './item.js';

// A card's height is estimated on the generous side, so that a restored scroll offset is never
// cut short before the card is written.
const CARD_PX = 200;
const TREE_ROW_PX = 72;

// The last drawing of each card (see remembered).
const cards = new WeakMap();

// When an item's texts next read otherwise: its update time, and an overdue line (checked each
// minute once the task is overdue, since its words move on at midnight).
function textsUntil(item, now) {
  const until = updatedAgoUntil(item.updatedAt, now);
  const due = timeOf(item.dueAt);
  if (due === null) return until;
  return Math.min(until, due > now ? due : now + 60_000);
}

// ---- trees inside a card ----

function noteRow(node, ctx) {
  const item = node.item;
  return (
    `<div class="note-row${marks(item, ctx)}"${busy(item, ctx)} ${openAttrs(item)}>` +
    `${lineIcon('file', 18)}${titleLink(item, ctx, 'row-title')}</div>`
  );
}

function subRow(node, ctx) {
  const item = node.item;
  const reason = reasonText(item);
  const pct = percentText(progressOf(item));
  return (
    `<div class="sub-row${marks(item, ctx)}"${busy(item, ctx)} ${openAttrs(item)}>` +
    `${statusSymbol(item.status, 24)}<div class="sub-body">${titleLink(item, ctx, 'row-title')}${taskMarks(item)}` +
    `<div class="sub-meta">${avatar(creatorOf(item), 20)}${pct ? `<b class="pct">${pct}</b>` : ''}${BULLET}` +
    `${updatedText(item, ctx.now)}</div>` +
    `${reason ? `<p class="reason">${escapeHtml(reason)}</p>` : ''}</div>${linkMark(item)}</div>`
  );
}

function tree(nodes, ctx) {
  const rows = each(nodes, (node) => {
    const own = isNote(node.item) ? noteRow(node, ctx) : subRow(node, ctx);
    const children = node.children?.length ? tree(node.children, ctx) : '';
    return `<li>${own}${children}</li>`;
  });
  return `<ul class="tree">${rows}</ul>`;
}

// ---- cards ----

// A top-level entry of Columns and the accordion: a task's card, or a note's card of its own.
const entryOf = (node, ctx) => (isNote(node.item) ? noteCardOf(node, ctx) : cardOf(node, ctx));

// What an entry is drawn from besides the links (see linkDeps): a note's own record and states,
// a card's every record of its tree with theirs, and the tree's shape.
function entryDeps(node, ctx, out) {
  if (isNote(node.item)) {
    out.push(node.item, isSelected(node.item, ctx), isSaving(node.item, ctx));
    return;
  }
  out.push(canDrag(node.item, ctx));
  const walk = (n) => {
    out.push(n.item, n.children?.length ?? 0, isSelected(n.item, ctx), isSaving(n.item, ctx));
    for (const child of n.children ?? []) walk(child);
  };
  walk(node);
}

// When an entry's texts next move on: a note's never, a card's when any of its tree's do.
function entryUntil(node, now) {
  if (isNote(node.item)) return Infinity;
  const until = (n) =>
    (n.children ?? []).reduce((soonest, child) => Math.min(soonest, until(child)), textsUntil(n.item, now));
  return until(node);
}

function noteCardOf(node, ctx) {
  const item = node.item;
  const deps = linkDeps(ctx);
  entryDeps(node, ctx, deps);
  return remembered(
    cards,
    item,
    nowOf(ctx.now),
    deps,
    () => Infinity,
    () => keyed(`note:${escapeHtml(item.itemId)}`, `<ul class="notes"><li>${noteRow(node, ctx)}</li></ul>`),
  );
}

function cardOf(node, ctx) {
  const now = nowOf(ctx.now);
  const deps = linkDeps(ctx);
  entryDeps(node, ctx, deps);
  return remembered(
    cards,
    node.item,
    now,
    deps,
    () => entryUntil(node, now),
    () => drawCard(node, ctx),
  );
}

function drawCard(node, ctx) {
  const item = node.item;
  const info = statusInfo(item.status);
  const dragging = canDrag(item, ctx);
  const pct = percentText(progressOf(item));
  const reason = reasonText(item);
  const due = isOverdue(item, ctx.now)
    ? `<div class="tc-due">${lineIcon('clock', 18)}<span>Due ${escapeHtml(dueWords(item.dueAt, ctx.now))}</span></div>`
    : '';
  const creator = creatorOf(item);
  const icon = taskIcon(item.icon, 28, ctx.iconSrc);
  const drag = dragging ? ` draggable="true" data-drag-item="${escapeHtml(item.itemId)}"` : '';
  return keyed(
    `card:${escapeHtml(item.itemId)}`,
    `<article class="card task-card${marks(item, ctx)}"${busy(item, ctx)} data-status="${info.key}" ${openAttrs(item)}${drag}>` +
      `<div class="tc-main${icon ? '' : ' no-icon'}">${icon}${titleLink(item, ctx, 'tc-title', dragging)}` +
      `<span class="tc-pct">${taskMarks(item)}${pct}</span><span class="tc-status">${statusPill(item.status, 18)}</span></div>` +
      due +
      progressBar(item) +
      `<div class="tc-meta">${avatar(creator, 22)}${whoInline(creator)}${BULLET}${updatedText(item, ctx.now)}${linkMark(item)}</div>` +
      (reason ? `<p class="reason">${escapeHtml(reason)}</p>` : '') +
      (node.children?.length ? tree(node.children, ctx) : '') +
      '</article>',
  );
}

const treeSize = (nodes = []) => nodes.reduce((sum, node) => sum + 1 + treeSize(node.children), 0);
const cardHeight = (node) => CARD_PX + TREE_ROW_PX * treeSize(node.children);

export function cardsOf(roots, ctx, firstLater = false) {
  const now = nowOf(ctx.now);
  const drawer = {
    kind: 'card',
    drawingOf: (node) => entryOf(node, ctx),
    depsOf: (node, out) => entryDeps(node, ctx, out),
    untilOf: (node) => entryUntil(node, now),
    heightOf: cardHeight,
    shared: linkDeps(ctx),
    now,
  };
  return inParts(roots, drawer, FIRST_SCREEN_PX, { firstLater })[0];
}
