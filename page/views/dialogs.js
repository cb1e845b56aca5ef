// Every dialog of the page, drawn from its state object as a native modal <dialog>. The texts
// that depend on counts (move and delete copies, the delete-category button) are pure helpers
// so the task controller builds the same words when a dialog opens.
import { descendantCount, linkedBelow } from '../model/attach.js';
import { escapeHtml } from './parts/escape.js';
import { renderKeyboardMap } from './keyboard-map.js';
import { renderIconPicker } from './parts/icon-picker.js';
import { lineIcon } from './parts/icons.js';
import { taskIcon } from './parts/task-icon.js';
import { plural } from './parts/text.js';

export const BOARD_NAME_MAX = 120;
export const CATEGORY_NAME_MAX = 80;
export const TASK_TITLE_MAX = 500;

const quoted = (name) => `“${name}”`;
const disabledIf = (flag) => (flag ? ' disabled' : '');
const subtasksPhrase = (n) => (n > 0 ? ` with its ${plural(n, 'subtask')}` : '');

export function moveCopy(item, items) {
  const n = descendantCount(items, item.itemId);
  const top = item.parentId ? ' It becomes a top-level task there.' : '';
  return `Moves "${item.titleMarkdown ?? ''}"${subtasksPhrase(n)}.${top}`;
}

export function deleteCopy(item, items) {
  const n = descendantCount(items, item.itemId);
  const linked = linkedBelow(items, item.itemId) ? ' Linked ElvoList items stay in ElvoList.' : '';
  return `"${item.titleMarkdown ?? ''}" will be removed from this board${subtasksPhrase(n)}.${linked}`;
}

export function categoryWork(dialog) {
  const parts = [];
  if (dialog.taskCount > 0) parts.push(plural(dialog.taskCount, 'task'));
  if (dialog.noteCount > 0) parts.push(plural(dialog.noteCount, 'note'));
  return parts.join(' and ');
}

export function deleteCategoryLabel(dialog) {
  if (dialog.taskCount > 0) return `Move ${plural(dialog.taskCount, 'task')} and delete`;
  if (dialog.noteCount > 0) return `Move ${plural(dialog.noteCount, 'note')} and delete`;
  return 'Delete category';
}

// The toast after a category was deleted, naming where its work went when it went somewhere.
export function deleteCategoryToast(dialog, targetName) {
  const moved = dialog.taskCount > 0 || dialog.noteCount > 0;
  if (!moved || !targetName) return `Deleted ${quoted(dialog.name)}`;
  const what = dialog.taskCount > 0 ? plural(dialog.taskCount, 'task') : plural(dialog.noteCount, 'note');
  return `Deleted ${quoted(dialog.name)}; ${what} moved to ${quoted(targetName)}`;
}

function frame(name, heading, body, dialog, foot, { wide = false } = {}) {
  const footer = foot
    ? '<div class="dialog-foot"><button type="button" class="btn" data-action="close-dialog">Cancel</button>' +
      `<button type="submit" class="btn ${foot.danger ? 'btn-danger' : 'btn-primary'}"${disabledIf(foot.disabled || dialog.busy)}>` +
      `${escapeHtml(foot.label)}</button></div>`
    : '';
  return (
    `<dialog id="${name}" class="dlg${wide ? ' dialog-wide' : ''}" aria-labelledby="${name}-h">` +
    `<form method="dialog" data-form="${name}" novalidate${dialog.busy ? ' aria-busy="true"' : ''}>` +
    `<div class="dialog-head"><h2 id="${name}-h">${escapeHtml(heading)}</h2>` +
    `<button type="button" class="btn btn-icon btn-quiet" data-action="close-dialog" aria-label="Close">${lineIcon('close', 20)}</button></div>` +
    `<div class="dlg-body">${body}</div>` +
    `<p class="dlg-error error-line" role="alert">${escapeHtml(dialog.error || '')}</p>` +
    `${footer}</form></dialog>`
  );
}

function textField({ id, label, name, value = '', max, focus = false, note = '', dlg = '' }) {
  return (
    `<div class="field"><label for="${id}">${label}${note ? ` <small class="muted">${note}</small>` : ''}</label>` +
    `<input id="${id}"${name ? ` name="${name}"` : ''}${dlg ? ` data-dlg="${dlg}"` : ''} maxlength="${max}" required ` +
    `autocomplete="off" value="${escapeHtml(value)}"${focus ? ' autofocus' : ''}></div>`
  );
}

function select({ id, label, dlg, options, value, disabled = false, focus = false, note = '', hint = '' }) {
  const opts = options
    .map(
      (o) =>
        `<option value="${escapeHtml(o.value)}"${String(o.value) === String(value ?? '') ? ' selected' : ''}>${escapeHtml(o.label)}</option>`,
    )
    .join('');
  return (
    `<div class="field"><label for="${id}">${label}${note ? ` <small class="muted">${note}</small>` : ''}</label>` +
    `<select id="${id}" data-dlg="${dlg}"${disabledIf(disabled)}${focus ? ' autofocus' : ''}${hint ? ` aria-describedby="${id}-hint"` : ''}>${opts}</select>` +
    (hint ? `<small class="hint" id="${id}-hint">${escapeHtml(hint)}</small>` : '') +
    '</div>'
  );
}

const candidatesListed = (dialog) => Array.isArray(dialog.candidates) && dialog.candidates.length > 0;

function candidateField(dialog, focus) {
  const c = dialog.candidates;
  if (c === null || c === undefined) return '<p class="muted">Loading ElvoList items</p>';
  if (!Array.isArray(c)) return '<p class="muted">ElvoList items could not be loaded.</p>';
  if (!c.length) return '<p class="muted">There are no unlinked ElvoList items you can edit.</p>';
  const options = c.map((t) => ({ value: t.todoId, label: `${t.title ?? ''}${t.completed ? ' (done)' : ''}` }));
  return select({ id: 'dlg-todo', label: 'ElvoList item', dlg: 'todoId', options, value: dialog.todoId, focus });
}

// What is typed lives in the state (data-dlg), so a redraw (busy, a refusal) keeps it.
export function renderNewBoardDialog(dialog) {
  const body =
    textField({
      id: 'dlg-board-name',
      label: 'Name',
      name: 'title',
      dlg: 'title',
      value: dialog.title ?? '',
      max: BOARD_NAME_MAX,
      focus: true,
    }) +
    '<div class="field"><label for="dlg-board-description">Description <small class="muted">(optional)</small></label>' +
    `<textarea id="dlg-board-description" name="description" data-dlg="description" rows="3">${escapeHtml(dialog.description ?? '')}</textarea></div>`;
  return frame('dlg-new-board', 'New board', body, dialog, { label: 'Create board' });
}

const NBSP = '\u00a0';

export function parentLabel(option) {
  const depth = option.depth || 0;
  return `${NBSP.repeat(depth * 2)}${depth > 0 ? '└ ' : ''}${option.item?.titleMarkdown ?? ''}`;
}

function iconRow(dialog, ctx) {
  if (dialog.source === 'elvo') return '';
  if (dialog.parentId) return '<p class="hint">Subtasks do not have an icon.</p>';
  if (!ctx.caps?.icons) return '';
  const preview =
    taskIcon(dialog.icon, 36, ctx.iconSrc) || '<span class="ticon ticon-empty" style="width:36px;height:36px"></span>';
  const picker = dialog.pickerOpen
    ? `<div class="dlg-picker">${renderIconPicker({ ...(dialog.picker || {}), current: dialog.icon || null }, ctx)}</div>`
    : '';
  return (
    `<div class="dlg-icon-row">${preview}<span class="dlg-icon-label">Icon <small class="muted">(optional)</small></span>` +
    `<button type="button" class="btn btn-small btn-quiet" data-action="toggle-icon-picker" aria-expanded="${Boolean(dialog.pickerOpen)}">Change icon</button>` +
    `</div>${picker}`
  );
}

export function renderAddTaskDialog(dialog, ctx = {}) {
  const heading = dialog.subtask ? 'Add subtask' : 'Add task';
  const elvo = dialog.source === 'elvo';
  const source = dialog.subtask
    ? ''
    : '<div class="seg" role="radiogroup" aria-label="Where the task comes from">' +
      [
        ['new', 'New task'],
        ['elvo', 'Add from ElvoList'],
      ]
        .map(([value, label]) => {
          const on = (dialog.source || 'new') === value;
          return `<button type="button" role="radio" aria-checked="${on}" class="seg-btn${on ? ' is-on' : ''}" data-action="dlg-source" data-source="${value}">${label}</button>`;
        })
        .join('') +
      '</div>';
  const what = elvo
    ? candidateField(dialog, true)
    : textField({
        id: 'dlg-title',
        label: 'Title',
        dlg: 'title',
        value: dialog.title,
        max: TASK_TITLE_MAX,
        focus: true,
      });
  const categories = (dialog.categories || []).map((c) => ({ value: c.categoryId, label: c.name }));
  const parents = [{ value: '', label: 'None (top-level task)' }].concat(
    (dialog.parents || []).map((p) => ({ value: p.item?.itemId, label: parentLabel(p) })),
  );
  const body =
    source +
    what +
    select({
      id: 'dlg-category',
      label: 'Category',
      dlg: 'categoryId',
      options: categories,
      value: dialog.categoryId,
      disabled: dialog.parentLocked,
    }) +
    select({
      id: 'dlg-parent',
      label: 'Parent task',
      note: '(optional)',
      dlg: 'parentId',
      options: parents,
      value: dialog.parentId || '',
      disabled: dialog.parentLocked,
      hint: dialog.parentLocked
        ? 'This task will be a subtask of the one you chose.'
        : 'Choose a parent to add a subtask.',
    }) +
    iconRow(dialog, ctx);
  return frame('dlg-add-task', heading, body, dialog, { label: heading, disabled: elvo && !candidatesListed(dialog) });
}

export function renderLinkDialog(dialog) {
  const body =
    '<p>Completing either one completes the other. Reopening one does not reopen the other.</p>' +
    candidateField(dialog, true);
  return frame('dlg-link-elvo', 'Link ElvoList item', body, dialog, {
    label: 'Link item',
    disabled: !candidatesListed(dialog),
  });
}

export function renderMoveDialog(dialog) {
  const boards = (dialog.boards || []).map((b) => ({
    value: b.boardId,
    label: `${b.title ?? ''}${String(b.boardId) === String(dialog.currentBoardId) ? ' (this board)' : ''}`,
  }));
  const categories = dialog.categories || [];
  const categoryField = categories.length
    ? select({
        id: 'dlg-move-category',
        label: 'Category',
        dlg: 'categoryId',
        options: categories.map((c) => ({ value: c.categoryId, label: c.name })),
        value: dialog.categoryId,
      })
    : select({
        id: 'dlg-move-category',
        label: 'Category',
        dlg: 'categoryId',
        options: [{ value: '', label: 'This board has no categories yet' }],
        value: '',
        disabled: true,
      });
  const body =
    `<p>${escapeHtml(dialog.copy)}</p>` +
    select({ id: 'dlg-board', label: 'Board', dlg: 'boardId', options: boards, value: dialog.boardId, focus: true }) +
    categoryField;
  return frame('dlg-move', 'Move to another board', body, dialog, { label: 'Move task', disabled: !categories.length });
}

export function renderDeleteDialog(dialog) {
  return frame('dlg-delete', 'Delete task', `<p>${escapeHtml(dialog.copy)}</p>`, dialog, {
    label: 'Delete task',
    danger: true,
  });
}

export function renderNewCategoryDialog(dialog) {
  const body = textField({
    id: 'dlg-category-name',
    label: 'Name',
    name: 'name',
    value: dialog.typed ?? '',
    max: CATEGORY_NAME_MAX,
    focus: true,
  });
  return frame('dlg-new-category', 'New category', body, dialog, { label: 'Add category' });
}

export function renderRenameCategoryDialog(dialog) {
  const body = textField({
    id: 'dlg-category-rename',
    label: 'Name',
    name: 'name',
    value: dialog.typed ?? dialog.name,
    max: CATEGORY_NAME_MAX,
    focus: true,
  });
  return frame('dlg-rename-category', 'Rename category', body, dialog, { label: 'Save name' });
}

export function renderDeleteCategoryDialog(dialog) {
  const what = categoryWork(dialog);
  const others = dialog.others || [];
  const body = what
    ? `<p>${escapeHtml(`${quoted(dialog.name)} has ${what}. Choose where they go; the category is then deleted.`)}</p>` +
      select({
        id: 'dlg-move-to',
        label: 'Move to',
        dlg: 'moveTo',
        options: others.map((c) => ({ value: c.categoryId, label: c.name })),
        value: dialog.moveTo,
        focus: true,
      })
    : `<p>${escapeHtml(`Delete ${quoted(dialog.name)}? This cannot be undone.`)}</p>`;
  const stuck = Boolean(what) && (!dialog.moveTo || !others.length);
  return frame('dlg-delete-category', 'Delete category', body, dialog, {
    label: deleteCategoryLabel(dialog),
    danger: true,
    disabled: stuck,
  });
}

export function renderRenameBoardDialog(dialog) {
  const body = textField({
    id: 'dlg-board-title',
    label: 'Name',
    name: 'title',
    value: dialog.typed ?? dialog.title,
    max: BOARD_NAME_MAX,
    focus: true,
  });
  return frame('dlg-rename-board', 'Rename board', body, dialog, { label: 'Save name' });
}

export function renderArchiveBoardDialog(dialog) {
  const body = `<p>${escapeHtml(
    `${dialog.title ?? ''} will become read only and move to Archived boards on Home. A moderator can restore it at any time.`,
  )}</p>`;
  return frame('dlg-archive-board', 'Archive board', body, dialog, { label: 'Archive board', danger: true });
}

export function renderIconDialog(dialog, ctx = {}) {
  const picker = { recent: dialog.recent, busy: dialog.busy, error: dialog.error, current: dialog.current || null };
  // The picker shows its own error line, so the frame's stays empty.
  return frame('dlg-icon', 'Task icon', renderIconPicker(picker, ctx), { ...dialog, error: '', busy: false }, null, {
    wide: true,
  });
}

export const USER_NAME_MAX = 150;
const ROLE_OPTIONS = [
  { value: 'member', label: 'Member' },
  { value: 'moderator', label: 'Moderator' },
];

export function renderAddPersonDialog(dialog) {
  const body =
    `<p>${escapeHtml(`They see ${dialog.title ?? 'the board'} and its work at their next refresh.`)}</p>` +
    textField({
      id: 'dlg-person-name',
      label: 'User name',
      name: 'account',
      value: dialog.account ?? '',
      max: USER_NAME_MAX,
      focus: true,
    }) +
    '<div class="field"><label for="dlg-person-role">Role</label><select id="dlg-person-role" name="role">' +
    ROLE_OPTIONS.map(
      (o) =>
        `<option value="${o.value}"${o.value === (dialog.role || 'member') ? ' selected' : ''}>${o.label}</option>`,
    ).join('') +
    '</select><small class="hint">Moderators may rename and archive the board, see Team and Reports, and change who is on it.</small></div>';
  return frame('dlg-add-person', 'Add person', body, dialog, { label: 'Add person' });
}

export function renderRemovePersonDialog(dialog) {
  const body = `<p>${escapeHtml(
    `${quoted(dialog.account ?? '')} will no longer see ${dialog.title ?? 'this board'}. The work they did stays on the board.`,
  )}</p>`;
  return frame('dlg-remove-person', 'Remove from board', body, dialog, { label: 'Remove person', danger: true });
}

const RENDERERS = {
  'new-board': renderNewBoardDialog,
  'add-task': renderAddTaskDialog,
  'link-elvo': renderLinkDialog,
  move: renderMoveDialog,
  delete: renderDeleteDialog,
  'new-category': renderNewCategoryDialog,
  'rename-category': renderRenameCategoryDialog,
  'delete-category': renderDeleteCategoryDialog,
  'rename-board': renderRenameBoardDialog,
  'archive-board': renderArchiveBoardDialog,
  icon: renderIconDialog,
  keys: renderKeyboardMap,
  'add-person': renderAddPersonDialog,
  'remove-person': renderRemovePersonDialog,
};

export function renderDialog(dialog, ctx = {}) {
  const render = dialog && RENDERERS[dialog.kind];
  return render ? render(dialog, ctx) : '';
}
