// The task inspector: one task's fields, ElvoList link, subtasks and activity, as a panel at
// the right edge (wide) or a page of its own (docked). Every editable control names its field
// in data-field so edits become drafts without the form being redrawn under the person's hands.
import { formatDueDate, localInputTime } from '../core/dates.js';
import { PRIORITY_NAMES } from '../core/numbers.js';
import { STATUS_ORDER, statusInfo } from '../core/statuses.js';
import { boardHref, taskHref } from '../data/router.js';
import { creatorOf, eventActor, eventText, initialOf } from '../model/actors.js';
import { updatedAgo } from '../model/attention.js';
import { canLink, subtaskBlock } from '../model/attach.js';
import { progressOf } from '../model/tree.js';
import { keyed, keyedGroup } from './keyed.js';
import { KEYS, statusKey } from './keyboard-map.js';
import { escapeHtml } from './parts/escape.js';
import { lineIcon } from './parts/icons.js';
import { renderNotes } from './parts/markdown.js';
import { avatar, whoLines } from './parts/people.js';
import { statusSymbol } from './parts/status.js';
import { taskIcon } from './parts/task-icon.js';
import { percentText } from './parts/text.js';

export const PRIORITIES = PRIORITY_NAMES;
export const ACTIVITY_LIMIT = 12;
const DEFAULT_CHOICES = [0, 1, 2, 3, 4];
const NOT_FOUND_TEXT = 'This task was not found. It may have been deleted or moved.';
const ARCHIVED_TEXT = 'This board is archived. Restore it to change anything on it.';
const STALE_TEXT = 'This task changed after you started editing. Your edits are kept; saving checks each field.';
export const UNSENT_TEXT = 'Your changes are not saved yet: Track was offline when you saved them.';
export const DELETED_TEXT = 'This task was deleted. What you typed is kept below: copy it, or add it as a new task.';
// The typed fields a deleted task's draft shows, with their labels.
const KEPT_FIELDS = [
  ['titleMarkdown', 'Title'],
  ['descriptionMarkdown', 'Notes'],
  ['statusReason', 'Status reason'],
];

const isTask = (item) => item?.kind !== 'note';
const disabledIf = (flag) => (flag ? ' disabled' : '');

function choiceOf(entry) {
  if (typeof entry === 'number') return { value: entry, label: PRIORITIES[entry] ?? String(entry) };
  if (Array.isArray(entry)) return { value: Number(entry[0]), label: String(entry[1]) };
  const value = Number(entry?.value ?? entry?.priority);
  return { value, label: entry?.label ?? PRIORITIES[value] ?? String(value) };
}

// The server's accepted priorities, plus the task's own when it lies outside them, so that
// opening a task never changes its priority.
export function priorityChoices(ctx, current) {
  const given = ctx?.caps?.priorities;
  let list = (Array.isArray(given) && given.length ? given : DEFAULT_CHOICES).map(choiceOf);
  const own = current === '' || current === null || current === undefined ? NaN : Number(current);
  if (Number.isInteger(own) && !list.some((c) => c.value === own)) {
    list = [...list, { value: own, label: PRIORITIES[own] ?? String(own) }].sort((a, b) => a.value - b.value);
  }
  return list;
}

export function conflictText(conflict) {
  const head = `${(conflict.fields || []).join(', ')} changed elsewhere.`;
  const now = (conflict.now || []).filter(Boolean);
  const holds = now.length ? ` It is now ${now.join('; ')}.` : '';
  return { head, rest: `${holds} Your edit is still here: save again to replace it, or discard.` };
}

function banners(model) {
  const out = [];
  if (model.readOnly) out.push(`<p class="banner banner-info" role="status">${ARCHIVED_TEXT}</p>`);
  if (model.conflict) {
    const { head, rest } = conflictText(model.conflict);
    out.push(`<p class="banner banner-warn" role="alert"><b>${escapeHtml(head)}</b>${escapeHtml(rest)}</p>`);
    return out.join('');
  }
  if (model.unsent) {
    out.push(
      `<div class="banner banner-warn insp-unsent" role="status"><span>${UNSENT_TEXT}</span>` +
        '<button type="submit" class="btn btn-small btn-primary">Save now</button></div>',
    );
  }
  if (model.stale) out.push(`<p class="banner banner-info" role="status">${STALE_TEXT}</p>`);
  return out.join('');
}

function moreMenu(model, ctx) {
  if (model.readOnly || !model.canManage) return '';
  const open = ctx.menu === 'task-more';
  const menu = open
    ? '<div class="menu menu-more" role="menu" aria-label="More actions">' +
      `<button type="button" role="menuitem" class="menu-item" data-action="move-task">${lineIcon('move', 18)}Move to another board</button>` +
      `<button type="button" role="menuitem" class="menu-item is-danger" data-action="delete-task">${lineIcon('trash', 18)}Delete</button>` +
      '</div>'
    : '';
  return (
    '<div class="menu-wrap menu-wrap-end insp-more-wrap">' +
    `<button type="button" id="insp-more" class="btn btn-icon btn-quiet" aria-label="More actions" aria-haspopup="menu" ` +
    `aria-expanded="${open}" data-action="toggle-menu" data-menu="task-more">${lineIcon('more', 20)}</button>${menu}</div>`
  );
}

function changeIconButton(model) {
  if (!isTask(model.item) || model.readOnly || !model.caps?.icons) return '';
  return '<button type="button" class="btn btn-small btn-quiet insp-change-icon" data-action="change-icon">Change icon</button>';
}

function titleInput(model) {
  return (
    '<label class="vh" for="insp-title">Title</label>' +
    `<input id="insp-title" class="insp-title-input" data-field="titleMarkdown" maxlength="500" autocomplete="off" aria-keyshortcuts="${KEYS.title}" ` +
    `value="${escapeHtml(model.values.titleMarkdown)}"${disabledIf(model.readOnly)}>`
  );
}

function createdBy(model) {
  const creator = creatorOf(model.item);
  return (
    `<div class="insp-created">${avatar(creator, 40)}<span class="insp-created-text"><span class="insp-created-label">Created by</span>` +
    `${whoLines(creator)}</span><span class="insp-updated muted">• Updated ${escapeHtml(updatedAgo(model.item.updatedAt, model.now))}</span></div>`
  );
}

function statusField(model, ctx) {
  const info = statusInfo(model.values.status);
  const open = ctx.menu === 'status' && !model.readOnly;
  const list = open
    ? '<div class="menu menu-status" role="listbox" aria-label="Status">' +
      STATUS_ORDER.map((key) => {
        const s = statusInfo(key);
        const on = key === info.key;
        return (
          `<button type="button" role="option" class="menu-item${on ? ' is-current' : ''}" aria-selected="${on}" ` +
          `data-action="pick-status" data-status="${key}" aria-keyshortcuts="${statusKey(key)}">${statusSymbol(key, 22)}<span>${s.label}</span>` +
          `${on ? lineIcon('check', 18, 'menu-check') : ''}</button>`
        );
      }).join('') +
      '</div>'
    : '';
  return (
    '<div class="field insp-field"><span class="field-label" id="insp-status-label">Status</span><div class="menu-wrap">' +
    `<button type="button" id="insp-status" class="insp-status tint-${info.tone}" aria-haspopup="listbox" aria-expanded="${open}" ` +
    `aria-labelledby="insp-status-label insp-status" aria-keyshortcuts="${KEYS.statuses}" data-action="toggle-menu" data-menu="status"${disabledIf(model.readOnly)}>` +
    `${statusSymbol(info.key, 22)}<span class="insp-status-label">${info.label}</span>${lineIcon('chevronDown', 16)}</button>` +
    `${list}</div></div>`
  );
}

function percentField(model) {
  const value = model.values.percentComplete;
  const notSet = value === '' || value === null || value === undefined;
  return (
    '<div class="field insp-field"><label for="insp-percent">Percent complete</label><div class="insp-percent-row">' +
    `<span class="insp-percent-box${notSet ? ' is-off' : ''}"><input id="insp-percent" type="number" min="0" max="100" step="1" ` +
    `inputmode="numeric" data-field="percentComplete" value="${notSet ? '' : escapeHtml(value)}"${disabledIf(notSet || model.readOnly)}>` +
    '<span class="insp-percent-sign" aria-hidden="true">%</span></span>' +
    `<label class="check"><input type="checkbox" id="insp-notset" data-field="percentNotSet"${notSet ? ' checked' : ''}` +
    `${disabledIf(model.readOnly)}>Not set</label></div></div>`
  );
}

export function dueText(localValue) {
  const ms = localValue ? localInputTime(localValue) : null;
  return ms === null ? '' : formatDueDate(ms);
}

function dueField(model) {
  const value = model.values.dueAt || '';
  const text = dueText(value);
  return (
    '<div class="field insp-field"><label for="insp-due">Due date</label>' +
    `<div class="due-field${text ? '' : ' is-empty'}">${lineIcon('calendar', 20)}` +
    `<span class="due-text" id="insp-due-text">${text ? escapeHtml(text) : 'No due date'}</span>` +
    `<input id="insp-due" class="due-input" type="datetime-local" data-field="dueAt" value="${escapeHtml(value)}"${disabledIf(model.readOnly)}>` +
    '</div></div>'
  );
}

function priorityField(model, ctx) {
  const current = model.values.priority;
  const options = priorityChoices({ caps: ctx.caps || model.caps }, current)
    .map(
      (c) =>
        `<option value="${c.value}"${String(c.value) === String(current) ? ' selected' : ''}>${escapeHtml(c.label)}</option>`,
    )
    .join('');
  return (
    '<div class="field insp-field"><label for="insp-priority">Priority</label><div class="select-wrap insp-priority">' +
    `${lineIcon('flag', 18, 'priority-flag')}<select id="insp-priority" data-field="priority"${disabledIf(model.readOnly)}>${options}</select>` +
    `${lineIcon('chevronDown', 16, 'select-chevron')}</div></div>`
  );
}

function reasonField(model) {
  return (
    '<div class="field"><label for="insp-reason">Status reason</label>' +
    `<input id="insp-reason" data-field="statusReason" maxlength="500" autocomplete="off" placeholder="Why is this paused, blocked or failed?" ` +
    `value="${escapeHtml(model.values.statusReason)}"${disabledIf(model.readOnly)}></div>`
  );
}

// Notes read as written (rendered) until the person edits them; an edit in progress, empty notes
// on a board that takes changes, and the editor itself show the text as typed.
function notesField(model) {
  const text = String(model.values.descriptionMarkdown ?? '');
  if (!model.notesEditing && (model.readOnly || text.trim() !== '')) {
    const edit = model.readOnly
      ? ''
      : `<button type="button" class="btn btn-small btn-quiet" data-action="edit-notes">${lineIcon('edit', 16)}Edit notes</button>`;
    return (
      `<div class="field insp-notes-read"><div class="insp-notes-head"><span class="field-label" id="insp-notes-label">Notes</span>${edit}</div>` +
      `<div class="insp-notes-view" role="group" aria-labelledby="insp-notes-label">${renderNotes(text) || '<p class="muted">No notes</p>'}</div></div>`
    );
  }
  return (
    '<div class="field"><label for="insp-notes">Notes</label>' +
    `<textarea id="insp-notes" data-field="descriptionMarkdown" rows="4"${disabledIf(model.readOnly)}>${escapeHtml(model.values.descriptionMarkdown)}</textarea></div>`
  );
}

function flagField(model) {
  return (
    `<label class="check insp-flag"><input type="checkbox" id="insp-flag" data-field="flagged"${model.values.flagged ? ' checked' : ''}` +
    `${disabledIf(model.readOnly)} aria-keyshortcuts="${KEYS.flag}">Flag this item</label>`
  );
}

function elvoSection(model) {
  const { item, items, readOnly } = model;
  let body = '';
  if (item.elvoListLinked) {
    body =
      `<div class="insp-link-row">${lineIcon('link', 20)}<span class="insp-link-text"><b>Linked to an ElvoList item</b>` +
      '<small class="muted">Completion syncs both ways</small></span>' +
      (readOnly
        ? ''
        : '<button type="button" class="btn btn-small btn-quiet" data-action="unlink-elvo">Unlink</button>') +
      '</div>';
  } else if (!readOnly && canLink(item, items)) {
    body = `<button type="button" class="btn" data-action="link-elvo">${lineIcon('external', 20)}Link ElvoList item</button>`;
  }
  return body ? `<section class="insp-section"><h3>ElvoList link</h3>${body}</section>` : '';
}

function subtaskSection(model, ctx) {
  const { item, children, readOnly } = model;
  const rows = (children || []).map((child) => {
    const icon = child.kind === 'note' ? lineIcon('file', 20) : statusSymbol(child.status, 22);
    const pct = child.kind === 'note' ? '' : percentText(progressOf(child, model.items));
    const boardId = child.boardId ?? model.board?.boardId;
    return (
      `<li><a class="insp-sub" href="${escapeHtml(taskHref(boardId, child.itemId, ctx.base))}" data-action="open-task" ` +
      `data-board="${escapeHtml(boardId)}" data-item="${escapeHtml(child.itemId)}">${icon}` +
      `<span class="insp-sub-title">${escapeHtml(child.titleMarkdown)}</span><span class="insp-sub-pct">${pct}</span>` +
      `${lineIcon('chevron', 16)}</a></li>`
    );
  });
  const list = rows.length ? `<ul class="insp-subs">${rows.join('')}</ul>` : '<p class="muted">No subtasks yet</p>';
  let add = '';
  if (!readOnly) {
    const block = subtaskBlock(item);
    add = block
      ? `<p class="muted">${escapeHtml(block)}</p>`
      : `<button type="button" class="btn btn-quiet" data-action="add-subtask">${lineIcon('plus', 18)}Add subtask</button>`;
  }
  return `<section class="insp-section"><h3>Subtasks</h3>${list}${add}</section>`;
}

function eventRow(event, now) {
  const who = eventActor(event);
  const person =
    who.kind === 'person'
      ? `${avatar(who.actor, 32)}${whoLines(who.actor)}`
      : `<span class="badge-letter" aria-hidden="true">${escapeHtml(initialOf(who.name))}</span><b>${escapeHtml(who.name)}</b>`;
  return (
    `<li class="insp-event">${person}<span class="insp-event-text">` +
    `<span>• ${escapeHtml(eventText(event))}</span> <span class="muted">• ${escapeHtml(updatedAgo(event.at, now))}</span></span></li>`
  );
}

export function activityBody(activity, caps, now) {
  if (caps && caps.activity === false) return '<p class="muted">Activity is not available on this server yet.</p>';
  const a = activity || null;
  if (a?.unavailable || a?.status === 'unavailable')
    return '<p class="muted">Activity is not available on this server yet.</p>';
  if (a?.error) return '<p class="muted">Activity could not be loaded.</p>';
  if (!a || (a.loading && !(a.events && a.events.length))) return '<p class="muted">Loading activity</p>';
  const events = a.events || [];
  if (!events.length) return '<p class="muted">No activity recorded yet.</p>';
  return `<ul class="insp-events">${events
    .slice(0, ACTIVITY_LIMIT)
    .map((e) => eventRow(e, now))
    .join('')}</ul>`;
}

function parentLink(model, ctx) {
  const { item, items } = model;
  if (!item.parentId) return '';
  const parent = (items || []).find((i) => String(i.itemId) === String(item.parentId));
  if (!parent) return '';
  const boardId = parent.boardId ?? model.board?.boardId;
  return (
    `<p class="insp-parent">Subtask of <a href="${escapeHtml(taskHref(boardId, parent.itemId, ctx.base))}" data-action="open-task" ` +
    `data-board="${escapeHtml(boardId)}" data-item="${escapeHtml(parent.itemId)}">${escapeHtml(parent.titleMarkdown)}</a></p>`
  );
}

// Every piece of the form is a keyed part named after the task, so a redraw rewrites only the
// pieces that changed, and another task never takes over this one's fields.
function body(model, ctx, layout) {
  const task = isTask(model.item);
  const k = (name) => `insp:${escapeHtml(model.item.itemId)}:${name}`;
  const top =
    layout === 'page'
      ? `<div class="insp-top${model.item.icon ? ' has-icon' : ''}">${taskIcon(model.item.icon, 56, ctx.iconSrc)}` +
        `<div class="insp-top-main">${titleInput(model)}${changeIconButton(model)}${createdBy(model)}</div></div>`
      : `<div class="insp-top">${titleInput(model)}${createdBy(model)}</div>`;
  const fields = task
    ? `<div class="insp-grid">${keyed(k('status'), statusField(model, ctx))}${keyed(k('percent'), percentField(model))}` +
      `${keyed(k('due'), dueField(model))}${keyed(k('priority'), priorityField(model, ctx))}</div>` +
      keyed(k('reason'), reasonField(model))
    : '';
  return (
    `<div class="insp-body" data-keep-scroll="inspector">${keyedGroup(k('banners'), banners(model))}` +
    `${keyedGroup(k('parent'), parentLink(model, ctx))}${keyed(k('top'), top)}` +
    fields +
    keyed(k('notes'), notesField(model)) +
    (task
      ? keyed(k('flag'), flagField(model)) +
        keyedGroup(k('elvo'), elvoSection(model)) +
        keyed(k('subtasks'), subtaskSection(model, ctx))
      : '') +
    keyed(
      k('activity'),
      `<section class="insp-section"><h3>Activity</h3>${activityBody(model.activity, model.caps || ctx.caps, model.now)}</section>`,
    ) +
    '</div>'
  );
}

function foot(model) {
  if (model.readOnly) return '';
  return keyed(
    `insp:${escapeHtml(model.item.itemId)}:foot`,
    '<div class="insp-foot">' +
      `<span id="insp-dirty" class="insp-dirty"${model.dirty ? '' : ' hidden'}>Unsaved changes</span>` +
      '<button type="submit" id="insp-save" class="btn btn-primary">Save changes</button>' +
      '<button type="button" id="insp-discard" class="btn" data-action="discard-task">Discard</button></div>',
  );
}

function form(model, ctx, layout) {
  return `<form class="insp-form" data-form="insp" novalidate>${body(model, ctx, layout)}${foot(model)}</form>`;
}

const titleOf = (item) => String(item?.titleMarkdown ?? '');

export function renderInspector(model, ctx = {}) {
  const { item } = model;
  const id = escapeHtml(item.itemId);
  const head = keyed(
    `insp:${id}:head`,
    `<div class="insp-head">${taskIcon(item.icon, 30, ctx.iconSrc)}` +
      `<h2 class="insp-heading">${escapeHtml(titleOf(item))}</h2>${changeIconButton(model)}${moreMenu(model, ctx)}` +
      `<button type="button" class="btn btn-icon btn-quiet" data-action="close-task" aria-label="Close" aria-keyshortcuts="${KEYS.close}">${lineIcon('close', 20)}</button></div>`,
  );
  return keyed(
    `insp:${id}`,
    `<aside id="inspector" class="insp insp-panel" role="dialog" aria-modal="false" aria-label="${escapeHtml(`Task: ${titleOf(item)}`)}" ` +
      `tabindex="-1" data-item="${id}">${head}${form(model, ctx, 'panel')}</aside>`,
  );
}

export function renderInspectorPage(model, ctx = {}) {
  const { item, board, category } = model;
  const boardId = board?.boardId ?? item.boardId;
  const back = category ? `Back to ${category.name}` : 'Back';
  const crumbs =
    `<a href="${escapeHtml(ctx.base || '')}" data-action="go-home">Home</a><span aria-hidden="true">/</span>` +
    `<a href="${escapeHtml(boardHref(boardId, ctx.base, { category: category?.categoryId }))}" data-action="open-board" data-board="${escapeHtml(boardId)}"` +
    `${category ? ` data-category="${escapeHtml(category.categoryId)}"` : ''}>${escapeHtml(board?.title ?? '')}</a>` +
    (category
      ? `<span aria-hidden="true">/</span><a href="${escapeHtml(boardHref(boardId, ctx.base, { category: category.categoryId }))}" data-action="open-board" ` +
        `data-board="${escapeHtml(boardId)}" data-category="${escapeHtml(category.categoryId)}">${escapeHtml(category.name)}</a>`
      : '');
  const id = escapeHtml(item.itemId);
  const head = keyed(
    `insp:${id}:head`,
    '<div class="insp-back">' +
      `<button type="button" class="btn btn-link" data-action="close-task">${lineIcon('arrowLeft', 22)}<b>${escapeHtml(back)}</b></button>` +
      `<span class="spacer"></span>${moreMenu(model, ctx)}</div>`,
  );
  return keyed(
    `insp:${id}`,
    `<section id="inspector" class="insp insp-page" aria-label="${escapeHtml(`Task: ${titleOf(item)}`)}" tabindex="-1" ` +
      `data-item="${id}">${head}<nav class="insp-trail" aria-label="Where this task is">${crumbs}</nav>${form(model, ctx, 'page')}</section>`,
  );
}

function missingFrame(ctx, body) {
  const page = ctx.mode === 'docked';
  return (
    `<aside id="inspector" class="insp ${page ? 'insp-page' : 'insp-panel'} insp-missing" aria-label="Task" tabindex="-1">` +
    '<div class="insp-head"><small class="insp-kicker">Task</small><span class="spacer"></span>' +
    `<button type="button" class="btn btn-icon btn-quiet" data-action="close-task" aria-label="Close">${lineIcon('close', 20)}</button></div>` +
    `<div class="insp-body">${body}</div></aside>`
  );
}

export function renderMissingTask(ctx = {}) {
  return missingFrame(ctx, `<p class="banner banner-info" role="status">${NOT_FOUND_TEXT}</p>`);
}

// A task deleted elsewhere while it held a draft: the typed text stays on screen, read only so
// it can be selected and copied, with the offer to add it as a new task or let it go.
export function renderDeletedTask(fields, ctx = {}) {
  const kept = KEPT_FIELDS.filter(([name]) => String(fields?.[name] ?? '') !== '')
    .map(
      ([name, label]) =>
        `<div class="field"><label for="insp-kept-${name}">${label}</label>` +
        `<textarea id="insp-kept-${name}" class="insp-kept" readonly rows="${name === 'descriptionMarkdown' ? 4 : 2}">` +
        `${escapeHtml(fields[name])}</textarea></div>`,
    )
    .join('');
  return missingFrame(
    ctx,
    `<p class="banner banner-warn" role="alert">${DELETED_TEXT}</p>${kept}` +
      '<div class="insp-kept-actions"><button type="button" class="btn btn-primary" data-action="readd-task">Add as a new task</button>' +
      '<button type="button" class="btn" data-action="discard-task">Discard</button></div>',
  );
}
