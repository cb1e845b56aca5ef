import { nowOf, timeOf } from '../core/dates.js';
import { isNote } from '../core/items.js';
import { REASON_STATUSES, isOverdue, statusInfo } from '../core/statuses.js';
import { creatorOf } from '../model/actors.js';
import { attentionDetail, dueWords, updatedAgo, updatedAgoUntil } from '../model/attention.js';
import { progressOf, representatives } from '../model/tree.js';
import { taskHref } from '../data/router.js';
import { KIND_LABELS, kindSymbol } from './home.js';
import { escapeHtml } from './parts/escape.js';
import { lineIcon } from './parts/icons.js';
import { taskMarks } from './parts/marks.js';
import { avatar, whoInline } from './parts/people.js';
import { statusPill, statusSymbol } from './parts/status.js';
import { taskIcon } from './parts/task-icon.js';
import { BULLET, lowerFirst, percentText, plural } from './parts/text.js';
import { keyed, keyedGroup } from './keyed.js';
import { KEYS } from './keyboard-map.js';
import { renderListSort } from './list-sort.js';
import { deferred } from './deferred.js';
import { later } from './progressive.js';

export const DOCKED_ATTENTION_LIMIT = 3;
const MAX_DEPTH = 4;

// The first part: the cards and rows that fill the first screen of each column, section or list,
// by their estimated height; the rest follows in parts of about PART_PX, each written when the
// person comes near it (see progressive). A List's and a section's first part is written at
// once; a column's first part too waits until the column is in view.
const FIRST_SCREEN_PX = 1100;
const PART_PX = 1800;
// A List row is one line tall; a card's height is estimated on the generous side, so that a
// restored scroll offset is never cut short before the card is written.
const ROW_PX = 46;
const CARD_PX = 200;
const TREE_ROW_PX = 72;

// Plain concatenation keeps the engine's string ropes, so the markup is flattened once, when it is
// written, instead of once per nesting level as nested joins would.
function each(list, draw) {
  let out = '';
  for (let i = 0; i < list.length; i += 1) out += draw(list[i], i);
  return out;
}

const idText = (value) => (value === null || value === undefined ? '' : String(value));

// ---- small pieces of one item ----

// Task links of one drawing differ only in their ids, so the route is formatted once per board
// with a marker where the item id goes (the router percent-encodes it as "%01").
const MARK = '\u0001';
function linkMaker(ctx) {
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

const itemHref = (item, ctx) => (ctx.links ?? linkMaker(ctx))(item);

const openAttrs = (item) =>
  `data-action="open-task" data-board="${escapeHtml(item.boardId)}" data-item="${escapeHtml(item.itemId)}"`;

const isSelected = (item, ctx) =>
  ctx.selectedId !== null && ctx.selectedId !== undefined && idText(item.itemId) === idText(ctx.selectedId);

function titleLink(item, ctx, cls, dragging) {
  return `<a class="${cls}" href="${itemHref(item, ctx)}"${dragging ? ' draggable="false"' : ''}>${escapeHtml(item.titleMarkdown)}</a>`;
}

function linkMark(item) {
  if (!item.elvoListLinked) return '';
  return `<span class="link-mark" title="Linked to ElvoList">${lineIcon('link', 15)}<span class="link-word">ElvoList</span></span>`;
}

export function reasonText(item) {
  if (!REASON_STATUSES.includes(item.status)) return '';
  return String(item.statusReason ?? '').trim();
}

function progressBar(item) {
  const pct = progressOf(item);
  const label = pct === null ? 'No percentage set' : `${pct}% complete`;
  const width = pct === null ? 0 : Math.min(100, Math.max(0, pct));
  return (
    `<span class="wbar tone-${statusInfo(item.status).tone}" role="img" aria-label="${label}">` +
    `<span style="width:${width}%"></span></span>`
  );
}

const updatedText = (item, now) => {
  const ago = updatedAgo(item.updatedAt, now);
  return ago ? `Updated ${ago}` : '';
};

// A change on its way to the server shows at once, marked as saving until the answer settles it;
// such an item cannot be dragged meanwhile.
const isSaving = (item, ctx) => Boolean(ctx.saving?.has(idText(item.itemId)));
// The classes after the element's own, and the busy state, of a card or row.
const marks = (item, ctx) => `${isSelected(item, ctx) ? ' is-selected' : ''}${isSaving(item, ctx) ? ' is-saving' : ''}`;
const busy = (item, ctx) => (isSaving(item, ctx) ? ' aria-busy="true"' : '');

const canDrag = (item, ctx) =>
  Boolean(ctx.canMoveTask && !isNote(item) && !item.parentId && !isSaving(item, ctx) && ctx.canMoveTask(item));

// ---- drawing a card or row again only when it would come out different ----
// A board of thousands of items is drawn again for every change, most of it the same as before.
// The last markup of each card and row is kept with all it was drawn from (the records of its
// tree, which of them are open or saving, whether it may be dragged, where its links lead) and
// the moment its relative times next move on; while all of that holds, it is used again.
const cards = new WeakMap();
const rows = new WeakMap();

// When an item's texts next read otherwise: its update time, and an overdue line (checked each
// minute once the task is overdue, since its words move on at midnight).
function textsUntil(item, now) {
  const until = updatedAgoUntil(item.updatedAt, now);
  const due = timeOf(item.dueAt);
  if (due === null) return until;
  return Math.min(until, due > now ? due : now + 60_000);
}

function sameDeps(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

// A card's or row's drawing: its `name`, unique to all it is drawn from, and its `markup`, drawn
// when first asked for, so a card that is only named in a later part (see deferred) costs no
// drawing. `deps` lists what the markup is drawn from and `untilOf()` when its texts move on
// from `from`, asked only when the drawing is next met.
let drawings = 0;
class Drawing {
  constructor(deps, from, untilOf, draw) {
    this.name = (drawings += 1).toString(36);
    this.deps = deps;
    this.from = from;
    this.until = null;
    this.untilOf = untilOf;
    this.draw = draw;
    this.text = null;
  }

  // Whether the drawing still stands for `deps` at `now`.
  holds(now, deps) {
    if (now < this.from || !sameDeps(this.deps, deps)) return false;
    this.until ??= this.untilOf();
    return now < this.until;
  }

  get markup() {
    if (this.text === null) {
      this.text = this.draw();
      // Reading a character makes the engine join the pieces once, so a board drawn again from
      // kept cards is a join of a few thousand strings rather than of every piece of every card.
      this.text.charCodeAt(0);
      this.draw = null;
    }
    return this.text;
  }
}

function remembered(cache, item, now, deps, untilOf, draw) {
  const kept = cache.get(item);
  if (kept?.holds(now, deps)) return kept;
  const drawing = new Drawing(deps, now, untilOf, draw);
  cache.set(item, drawing);
  return drawing;
}

const linkDeps = (ctx) => [ctx.base, ctx.layoutParam, ctx.category, ctx.iconSrc];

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

function noteCardOf(node, ctx) {
  const item = node.item;
  const deps = [...linkDeps(ctx), item, isSelected(item, ctx), isSaving(item, ctx)];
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
  const deps = [...linkDeps(ctx), canDrag(node.item, ctx)];
  const walk = (n) => {
    deps.push(n.item, isSelected(n.item, ctx), isSaving(n.item, ctx));
    for (const child of n.children ?? []) walk(child);
  };
  walk(node);
  const until = (n) =>
    (n.children ?? []).reduce((soonest, child) => Math.min(soonest, until(child)), textsUntil(n.item, now));
  return remembered(
    cards,
    node.item,
    now,
    deps,
    () => until(node),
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

// Where a later part may end: after an entry whose id, hashed, falls in its share of PART_PX,
// once the part holds a quarter of PART_PX (at three times PART_PX whatever comes). The bounds
// follow the entries, not their positions, so a task added, moved or removed changes its own
// part and leaves the others as they were written.
function hashOf(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; i += 1) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return h >>> 0;
}
function endsPart(id, height, partHeight) {
  if (partHeight >= PART_PX * 3) return true;
  if (partHeight < PART_PX / 4) return false;
  return hashOf(id) % 4096 < (4096 * height) / PART_PX;
}

// Every `data-item` of the nodes and their subtrees: what finding a task in a part looks for.
const itemsText = (nodes) =>
  each(nodes, (node) => `data-item="${escapeHtml(node.item.itemId)}"${itemsText(node.children ?? [])}`);

// Draws `entries` (tree nodes; `drawingOf` answers an entry's drawing, see remembered): at once
// while the height so far is under `firstPx`, then in later parts of about PART_PX each, drawn
// only when written (`wrap` may put each part in a box of its own, given the part's number,
// and `name` names what the wrap draws from). Answers the markup and the height drawn at once.
// With `firstLater`, the first screen is a later part too, written only when its box is in view
// (a column scrolled out of a wide board waits until it is seen).
function inParts(entries, drawingOf, heightOf, firstPx, { wrap = (part) => part, name = '', firstLater = false } = {}) {
  let out;
  let shown = 0;
  let i = 0;
  let count = 0;
  const laterPart = (from, to, height) => {
    const drawn = entries.slice(from, to).map((entry) => drawingOf(entry));
    const n = count++;
    const markup = () =>
      wrap(
        each(drawn, (drawing) => drawing.markup),
        height,
        n,
      );
    const nodes = entries.slice(from, to);
    return later(
      deferred(`${name}${n}:${height}:${drawn.map((d) => d.name).join('.')}`, markup, () => itemsText(nodes)),
      height,
    );
  };
  for (; i < entries.length && shown < firstPx; i += 1) shown += heightOf(entries[i]);
  if (firstLater) [out, shown] = [laterPart(0, i, shown), 0];
  else out = each(entries.slice(0, i), (entry) => drawingOf(entry).markup);
  while (i < entries.length) {
    const from = i;
    let height = 0;
    let ends = false;
    for (; i < entries.length && !ends; i += 1) {
      const own = heightOf(entries[i]);
      height += own;
      ends = endsPart(idText(entries[i].item.itemId), own, height);
    }
    out += laterPart(from, i, height);
  }
  return [out, shown];
}

function cardsOf(roots, ctx, firstLater = false) {
  return inParts(roots, (node) => entryOf(node, ctx), cardHeight, FIRST_SCREEN_PX, { firstLater })[0];
}

// ---- counts ----

export function countText(group) {
  const hidden = group.hiddenCount > 0 ? ` · ${group.hiddenCount} closed hidden` : '';
  return `${plural(group.taskCount ?? 0, 'task')}${hidden}`;
}

const emptyText = (group) => `<p class="empty-text">${group.hiddenCount > 0 ? 'Nothing open' : 'No tasks yet'}</p>`;

// ---- category menu ----

function deletable(group, groups, ctx) {
  return Boolean(ctx.deleteCategory && !ctx.readOnly && (group.empty || groups.length >= 2));
}

function categoryMenu(group, index, groups, ctx, vertical) {
  const id = idText(group.category.categoryId);
  const name = escapeHtml(group.category.name);
  const rename = Boolean(ctx.renameCategory);
  const move = Boolean(ctx.reorder && groups.length >= 2);
  const remove = deletable(group, groups, ctx);
  if (!rename && !move && !remove) return '';
  const menuName = `cat:${id}`;
  const open = ctx.menu === menuName;
  let entries = '';
  if (open) {
    const cat = `data-category="${escapeHtml(id)}"`;
    if (rename)
      entries += `<button type="button" class="menu-item" role="menuitem" data-action="rename-category" ${cat}>Rename…</button>`;
    if (rename && move) entries += '<div class="menu-rule" role="separator"></div>';
    if (move) {
      const [earlier, later] = vertical ? ['Move up', 'Move down'] : ['Move left', 'Move right'];
      const step = (to, label, disabled) =>
        `<button type="button" class="menu-item" role="menuitem" data-action="move-category" ${cat} data-to="${to}"${disabled ? ' disabled' : ''}>${label}</button>`;
      entries += step('earlier', earlier, index === 0) + step('later', later, index === groups.length - 1);
    }
    if (remove) {
      if (rename || move) entries += '<div class="menu-rule" role="separator"></div>';
      entries += `<button type="button" class="menu-item is-danger" role="menuitem" data-action="delete-category" ${cat}>Delete category…</button>`;
    }
  }
  return (
    `<div class="menu-wrap menu-wrap-end cat-menu" data-category="${escapeHtml(id)}">` +
    `<button type="button" class="btn btn-icon btn-quiet cat-menu-btn" aria-label="${name} actions" data-action="toggle-menu" ` +
    `data-menu="${escapeHtml(menuName)}" aria-haspopup="menu" aria-expanded="${open}">${lineIcon('more', 18)}</button>` +
    (open ? `<div class="menu menu-cat" role="menu" aria-label="${name}">${entries}</div>` : '') +
    '</div>'
  );
}

const dragCat = (id, ctx) => (ctx.reorder ? ` draggable="true" data-drag-cat="${escapeHtml(id)}"` : '');
const dropCat = (ctx, axis) => (ctx.reorder ? ` data-axis="${axis}"` : '');

const addTask = (id, cls, px) =>
  `<button type="button" class="btn add-task ${cls}" data-action="add-task" data-category="${escapeHtml(id)}" aria-keyshortcuts="${KEYS.addTask}">${lineIcon('plus', px)}Add task</button>`;

// ---- Columns ----

const activeCategory = (groups, ctx) =>
  groups.some((group) => idText(group.category.categoryId) === idText(ctx.category))
    ? idText(ctx.category)
    : idText(groups[0]?.category.categoryId);

export function renderSwitcher(groups, ctx) {
  const active = activeCategory(groups, ctx);
  const chips = groups.map((group) => {
    const id = idText(group.category.categoryId);
    const on = id === active;
    return (
      `<button type="button" class="chip${on ? ' is-active' : ''}" aria-pressed="${on}" data-action="pick-category" ` +
      `data-category="${escapeHtml(id)}"${dragCat(id, ctx)}${dropCat(ctx, 'x')}>${escapeHtml(group.category.name)}</button>`
    );
  });
  const add = ctx.readOnly
    ? ''
    : `<button type="button" class="chip chip-add" data-action="add-category">${lineIcon('plus', 16)}Category</button>`;
  return keyed('switcher', `<nav class="switcher" aria-label="Categories">${chips.join('')}${add}</nav>`);
}

function columns(groups, ctx) {
  const picked = idText(ctx.category);
  const cols = each(groups, (group, index) => {
    const id = idText(group.category.categoryId);
    const safe = escapeHtml(id);
    const head = keyed(
      `colhead:${safe}`,
      `<div class="col-head"${dragCat(id, ctx)}><div class="col-title"><h2>${escapeHtml(group.category.name)}</h2>` +
        `<span class="count-line">${countText(group)}</span></div>${categoryMenu(group, index, groups, ctx, false)}</div>`,
    );
    return keyed(
      `col:${safe}`,
      `<section class="column cat-drop${picked && id === picked ? ' is-picked' : ''}" id="col-${safe}" data-category="${safe}" ` +
        `aria-label="${escapeHtml(group.category.name)}"${dropCat(ctx, 'x')}>${head}` +
        `<div class="col-body" data-keep-scroll="col-${safe}">${group.roots.length ? cardsOf(group.roots, ctx, true) : emptyText(group)}</div>` +
        (ctx.readOnly ? '' : `<div class="col-foot">${addTask(id, 'add-task-col', 18)}</div>`) +
        '</section>',
    );
  });
  return `${renderSwitcher(groups, ctx)}<div class="columns" data-keep-scroll="columns">${cols}</div>`;
}

// ---- List ----

function flatten(nodes, out = []) {
  for (const node of nodes) {
    out.push(node);
    if (node.children?.length) flatten(node.children, out);
  }
  return out;
}

function rowOf(node, ctx) {
  const item = node.item;
  const now = nowOf(ctx.now);
  const deps = [...linkDeps(ctx), item, node.depth, canDrag(item, ctx), isSelected(item, ctx), isSaving(item, ctx)];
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
  const [out, shown] = inParts(
    flatten(nodes),
    (node) => rowOf(node, ctx),
    () => ROW_PX,
    room,
    {
      wrap: box,
      name: `rows:${escapeHtml(categoryId)}:`,
    },
  );
  return [out, Math.max(0, room - shown)];
}

function list(groups, ctx) {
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

// ---- Accordion (docked) ----

function accordion(groups, ctx) {
  const opened = ctx.opened || new Set();
  const sections = each(groups, (group, index) => {
    const id = idText(group.category.categoryId);
    const safe = escapeHtml(id);
    const open = opened.has(id);
    const body = open
      ? `<div class="acc-body">${group.roots.length ? cardsOf(group.roots, ctx) : emptyText(group)}` +
        `${ctx.readOnly ? '' : addTask(id, 'add-task-dashed', 18)}</div>`
      : '';
    const head = keyed(
      `acchead:${safe}`,
      `<div class="acc-head-row"><button type="button" class="acc-head" data-action="toggle-accordion" data-category="${safe}" aria-expanded="${open}">` +
        `${lineIcon('chevron', 20, 'chev')}<span class="acc-name">${escapeHtml(group.category.name)}</span>` +
        `<span class="acc-count">${countText(group)}</span></button>${categoryMenu(group, index, groups, ctx, true)}</div>`,
    );
    return keyed(
      `acc:${safe}`,
      `<section class="acc-section${open ? ' is-open' : ''}" data-category="${safe}">${head}${body}</section>`,
    );
  });
  return `<div class="accordion">${sections}</div>`;
}

// ---- attention strip ----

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

// ---- the tab ----

const NO_CATEGORIES = (readOnly) =>
  '<div class="card empty-card"><h2>No categories yet</h2><p>A category groups tasks, such as one product or one stage.</p>' +
  (readOnly
    ? ''
    : `<div><button type="button" class="btn btn-primary" data-action="add-category">${lineIcon('plus', 18)}Add category</button></div>`) +
  '</div>';

export function renderWork(model, options) {
  const ctx = { ...options, links: linkMaker(options) };
  const groups = model.groups || [];
  const strip = keyedGroup('strip', renderBoardAttention(model.attention || [], ctx));
  if (groups.length === 0) return `<div class="work">${strip}${NO_CATEGORIES(ctx.readOnly)}</div>`;
  const layout = ctx.mode === 'docked' ? 'accordion' : ctx.layout === 'list' ? 'list' : 'columns';
  const addCategory = ctx.readOnly
    ? ''
    : `<div class="add-cat-row"><button type="button" class="btn btn-link" data-action="add-category">${lineIcon('plus', 16)}Add category</button></div>`;
  let body;
  if (layout === 'columns') body = columns(groups, ctx);
  else if (layout === 'list') body = renderListSort(ctx.listSort) + list(groups, ctx) + addCategory;
  else body = accordion(groups, ctx) + addCategory;
  return `<div class="work work-${layout}">${strip}${body}</div>`;
}
