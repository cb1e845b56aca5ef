// The wide Columns layout: one column of cards per category, with the category switcher above.
import { keyed } from '../keyed.js';
import { escapeHtml } from '../parts/escape.js';
import { lineIcon } from '../parts/icons.js';
import { cardsOf } from './cards.js';
import { addTask, categoryMenu, countText, dragCat, dropCat, emptyText } from './category.js';
import { each } from './drawings.js';
import { idText } from './item.js';

const activeCategory = (groups, ctx) =>
  groups.some((group) => idText(group.category.categoryId) === idText(ctx.category))
    ? idText(ctx.category)
    : idText(groups[0]?.category.categoryId);

function renderSwitcher(groups, ctx) {
  const active = activeCategory(groups, ctx);
  const chips = groups.map((group) => {
    const id = idText(group.category.categoryId);
    const on = id === active;
    const name = escapeHtml(group.category.name);
    return (
      `<button type="button" class="chip${on ? ' is-active' : ''}" aria-pressed="${on}" data-action="pick-category" ` +
      `data-category="${escapeHtml(id)}" title="${name}"${dragCat(id, ctx)}${dropCat(ctx, 'x')}><span class="chip-name">${name}</span></button>`
    );
  });
  const add = ctx.readOnly
    ? ''
    : `<button type="button" class="chip chip-add" data-action="add-category">${lineIcon('plus', 16)}Category</button>`;
  return keyed('switcher', `<nav class="switcher" aria-label="Categories">${chips.join('')}${add}</nav>`);
}

export function renderColumns(groups, ctx) {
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
