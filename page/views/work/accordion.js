// The docked layout: an accordion of categories, each open section a stack of cards.
import { keyed } from '../keyed.js';
import { escapeHtml } from '../parts/escape.js';
import { lineIcon } from '../parts/icons.js';
import { cardsOf } from './cards.js';
import { addTask, categoryMenu, countText, emptyText } from './category.js';
import { each } from './drawings.js';
import { idText } from './item.js';

export function renderAccordion(groups, ctx) {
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
