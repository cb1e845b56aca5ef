// What each layout draws for a category: its count line, its menu, the marks that let it be
// dragged and dropped on, and its Add task button.
import { KEYS } from '../keyboard-map.js';
import { escapeHtml } from '../parts/escape.js';
import { lineIcon } from '../parts/icons.js';
import { plural } from '../parts/text.js';
import { idText } from './item.js';

// ---- counts ----

export function countText(group) {
  const hidden = group.hiddenCount > 0 ? ` · ${group.hiddenCount} closed hidden` : '';
  return `${plural(group.taskCount ?? 0, 'task')}${hidden}`;
}

export const emptyText = (group) =>
  `<p class="empty-text">${group.hiddenCount > 0 ? 'Nothing open' : 'No tasks yet'}</p>`;

// ---- category menu ----

function deletable(group, groups, ctx) {
  return Boolean(ctx.deleteCategory && !ctx.readOnly && (group.empty || groups.length >= 2));
}

export function categoryMenu(group, index, groups, ctx, vertical) {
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

export const dragCat = (id, ctx) => (ctx.reorder ? ` draggable="true" data-drag-cat="${escapeHtml(id)}"` : '');
export const dropCat = (ctx, axis) => (ctx.reorder ? ` data-axis="${axis}"` : '');

export const addTask = (id, cls, px) =>
  `<button type="button" class="btn add-task ${cls}" data-action="add-task" data-category="${escapeHtml(id)}" aria-keyshortcuts="${KEYS.addTask}">${lineIcon('plus', px)}Add task</button>`;
