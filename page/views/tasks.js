// The task controller: opening and closing a task, the inspector panel, field edits kept as
// drafts (typing never redraws the form), save and discard, the status pick, the ElvoList
// link, task icons, and the dialogs of views/task-dialogs.js.
import { isInactive } from '../core/boards.js';
import { percentIsSet } from '../core/numbers.js';
import { sameId } from '../core/records.js';
import { byWorkState } from '../core/statuses.js';
import { canManage } from '../model/attach.js';
import { capabilities } from '../model/server.js';
import { formValues, isDirty, saveDraft } from '../data/editor.js';
import { deleteMessage, uploadMessage } from '../data/icons.js';
import { boardRoute } from '../data/router.js';
import { boardById, categoriesOf, findItem, itemsOf } from '../data/store.js';
import { dueText, renderDeletedTask, renderInspector, renderInspectorPage, renderMissingTask } from './inspector.js';
import { forget as forgetMarkup, paint as paintRegion } from './paint.js';
import { focusMade } from './focus-made.js';
import { createTaskDialogs } from './task-dialogs.js';

export const NO_CHANGES = 'No changes to save';
export const SAVED = 'Saved';
export const SAVED_LINKED = 'Saved in Track and ElvoList';
export const DISCARDED = 'Edits discarded';
export const UNLINKED = 'ElvoList link removed';
export const ICON_CHANGED = 'Icon changed';
export const ICON_REMOVED = 'Icon removed';
export const ICON_CONFLICT = 'The icon changed elsewhere. It has been reloaded; choose again.';

const clampPercent = (value) => Math.min(100, Math.max(0, Math.round(Number(value))));

// The value a field edit puts into the draft; `committed` is a change event, not typing.
export function fieldValue(field, el, committed) {
  switch (field) {
    case 'percentComplete':
      if (el.value === '' || !Number.isFinite(Number(el.value))) return '';
      return committed ? clampPercent(el.value) : Number(el.value);
    case 'priority':
      return Number(el.value);
    case 'flagged':
      return Boolean(el.checked);
    default:
      return el.value;
  }
}

// Where unticking "Not set" starts: the task's own figure, else its rolled-up one, else 0.
export function percentStart(item) {
  if (percentIsSet(item.percentComplete)) return clampPercent(item.percentComplete);
  if (percentIsSet(item.effectiveProgressPercent)) return clampPercent(item.effectiveProgressPercent);
  return 0;
}

export function createTaskUi(env) {
  const {
    document: doc,
    store,
    router,
    items: actions,
    drafts,
    iconSrc,
    base = '',
    now = () => Date.now(),
    panel,
    paint = (element, markup) => paintRegion(doc, element, markup),
    forget = forgetMarkup,
    clearSearch = () => {},
    afterPaint = (work) => setTimeout(work, 0),
    drawOverlay = () => {},
    redrawPage = () => {},
  } = env;
  const state = store.state;
  // Icon actions travel with the item actions unless given apart.
  const icons = env.icons ?? actions;
  const conflicts = new Map();
  const activity = new Map();
  // Tasks whose last save failed because Track was offline.
  const unsent = new Set();
  // Tasks whose notes the person opened for editing (notes read rendered otherwise).
  const editingNotes = new Set();
  let enteredByPush = false;
  let focusedItem = null;
  // The open task as last seen, for when it is deleted elsewhere while it holds a draft.
  let lastOpen = null;

  const toast = (text) => actions.toast(text);
  const caps = typeof env.caps === 'function' ? env.caps : () => capabilities(state.boards, state.missing);
  const docked = () => state.ui.mode === 'docked';

  function taskRoute() {
    const route = state.route;
    return route && route.level === 'board' && route.taskId ? route : null;
  }

  function currentItem() {
    const route = taskRoute();
    if (!route) return null;
    const item = itemsOf(state, route.boardId).find((i) => sameId(i.itemId, route.taskId)) || null;
    if (item) lastOpen = item;
    return item;
  }

  const lastSeen = (itemId) => (lastOpen && sameId(lastOpen.itemId, itemId) ? lastOpen : null);

  // A task that is nowhere in what Track holds and still has a draft was deleted under it: the
  // typed text stays on screen. Otherwise the plain "not found".
  function missingMarkup(route, mode) {
    const fields = drafts.get(route.taskId)?.fields ?? {};
    if (Object.keys(fields).length && !findItem(state, route.taskId)) return renderDeletedTask(fields, { mode });
    return renderMissingTask({ mode });
  }

  const drawTask = () => (docked() ? redrawPage() : draw());

  function activityFor(item) {
    const id = String(item.itemId);
    const key = `${item.entityRevision ?? ''}|${item.updatedAt ?? ''}`;
    const previous = activity.get(id);
    if (previous && previous.key === key) return previous;
    if (!caps().activity) {
      const entry = { key, unavailable: true, events: [] };
      activity.set(id, entry);
      return entry;
    }
    const entry = { key, loading: true, events: previous?.events || [], error: null };
    activity.set(id, entry);
    const settle = (next) => {
      if (activity.get(id) !== entry) return;
      activity.set(id, { key, ...next });
      if (sameId(currentItem()?.itemId, id)) drawTask();
    };
    actions.itemActivity(item.itemId).then(
      (events) => settle(events === null ? { unavailable: true, events: [] } : { loading: false, events }),
      (error) => settle({ loading: false, events: [], error }),
    );
    return entry;
  }

  function inspectorModel(item) {
    const board = boardById(state, item.boardId) || null;
    const list = itemsOf(state, item.boardId);
    return {
      item,
      board,
      items: list,
      category: categoriesOf(state, item.boardId).find((c) => sameId(c.categoryId, item.categoryId)) || null,
      children: byWorkState(list.filter((i) => sameId(i.parentId, item.itemId))),
      values: formValues(item, drafts),
      dirty: isDirty(item, drafts),
      notesEditing:
        editingNotes.has(String(item.itemId)) || 'descriptionMarkdown' in (drafts.get(item.itemId)?.fields ?? {}),
      unsent: unsent.has(String(item.itemId)) && !state.offline && isDirty(item, drafts),
      stale: drafts.state(item) === 'stale',
      conflict: conflicts.get(String(item.itemId)) || null,
      readOnly: isInactive(board),
      canManage: canManage(item, state.account, board),
      activity: activityFor(item),
      caps: caps(),
      now: now(),
    };
  }

  function inspectorCtx() {
    const route = state.route;
    return {
      base,
      iconSrc,
      menu: state.ui.menu,
      layoutParam: route.layout ?? null,
      category: route.category ?? null,
      mode: state.ui.mode,
      caps: caps(),
    };
  }

  function draw() {
    const route = taskRoute();
    if (docked() || !route) {
      if (panel.innerHTML) {
        panel.innerHTML = '';
        forget(panel);
      }
      if (docked() && route) redrawPage();
      return;
    }
    const item = currentItem();
    let markup = '';
    if (item) markup = renderInspector(inspectorModel(item), inspectorCtx());
    else if (state.loadedBoards.has(String(route.boardId))) markup = missingMarkup(route, state.ui.mode);
    const changed = paint(panel, markup);
    showDirty(item);
    const caption = doc.querySelector('.caption');
    panel.style.setProperty('--insp-top', `${caption ? Math.round(caption.getBoundingClientRect().bottom) : 0}px`);
    if (changed && markup && !sameId(focusedItem, route.taskId)) {
      focusedItem = route.taskId;
      doc.getElementById('inspector')?.focus({ preventScroll: true });
    }
  }

  function pageMarkup() {
    const route = taskRoute();
    if (!route) return '';
    const item = currentItem();
    return item ? renderInspectorPage(inspectorModel(item), inspectorCtx()) : missingMarkup(route, 'docked');
  }

  function focusOpener(itemId) {
    const opener = [...doc.querySelectorAll('[data-action="open-task"]')].find((el) => sameId(el.dataset.item, itemId));
    if (!opener) return;
    const target = opener.tagName === 'A' ? opener : opener.querySelector('a') || opener;
    target.focus({ preventScroll: true });
  }

  function routeChanged() {
    const route = taskRoute();
    if (!route) {
      enteredByPush = false;
      if (focusedItem !== null) {
        const last = focusedItem;
        focusedItem = null;
        afterPaint(() => focusOpener(last));
      }
    } else if (docked()) {
      focusedItem = route.taskId;
    }
  }

  // "Unsaved changes" follows the drafts as they are typed, outside the painter, which keeps a
  // part whose markup did not change: after a save the foot's markup is the one from before the
  // typing, so each drawing of the task puts the mark back in line too.
  function showDirty(item = currentItem()) {
    const mark = doc.getElementById('insp-dirty');
    if (mark && item) mark.hidden = !isDirty(item, drafts);
  }

  function keep(item, field, value) {
    drafts.keep(item, field, value);
    conflicts.delete(String(item.itemId));
    showDirty(item);
  }

  function onField(el, event) {
    const item = currentItem();
    const field = el?.dataset?.field;
    if (!item || !field) return;
    const committed = event?.type === 'change';
    if (field === 'percentNotSet') {
      const input = doc.getElementById('insp-percent');
      const box = input?.closest('.insp-percent-box');
      if (el.checked) {
        if (input) {
          input.value = '';
          input.disabled = true;
        }
        box?.classList.add('is-off');
        keep(item, 'percentComplete', '');
      } else {
        const start = percentStart(item);
        if (input) {
          input.disabled = false;
          input.value = String(start);
        }
        box?.classList.remove('is-off');
        keep(item, 'percentComplete', start);
        input?.focus();
      }
      return;
    }
    const value = fieldValue(field, el, committed);
    if (field === 'percentComplete' && committed && value !== '') el.value = String(value);
    if (field === 'dueAt') {
      const text = dueText(el.value);
      const label = doc.getElementById('insp-due-text');
      if (label) label.textContent = text || 'No due date';
      el.closest('.due-field')?.classList.toggle('is-empty', !text);
    }
    keep(item, field, value);
  }

  async function save() {
    const item = currentItem();
    if (!item) return;
    const id = String(item.itemId);
    let outcome;
    try {
      outcome = await saveDraft(item, drafts, actions, (id) => findItem(state, id));
    } catch (error) {
      // The page goes offline with it; once it is back, the form says so.
      if (error?.offline) unsent.add(id);
      throw error;
    }
    if (outcome.state === 'saved' || outcome.state === 'conflict') unsent.delete(id);
    if (outcome.state === 'invalid') {
      toast(outcome.message);
      doc.getElementById('insp-title')?.focus();
    } else if (outcome.state === 'none') {
      toast(NO_CHANGES);
    } else if (outcome.state === 'conflict') {
      conflicts.set(id, { fields: outcome.fields, now: outcome.now });
      drawTask();
    } else if (outcome.state === 'saved') {
      conflicts.delete(id);
      editingNotes.delete(id);
      toast(outcome.linkedSaved ? SAVED_LINKED : SAVED);
      drawTask();
    }
  }

  function closeTask() {
    const route = taskRoute();
    if (!route) return;
    if (state.ui.menu) state.ui.menu = null;
    const target = boardRoute(route.boardId, { tab: 'work', layout: route.layout, category: route.category });
    if (enteredByPush) {
      enteredByPush = false;
      router.back(target);
    } else router.replace(target);
  }

  function openTask({ board, item } = {}) {
    if (!board || !item) return;
    clearSearch();
    const route = state.route;
    const sameBoard = route.level === 'board' && sameId(route.boardId, board);
    const target = boardRoute(board, {
      tab: 'work',
      layout: sameBoard ? route.layout : null,
      category: sameBoard ? route.category : null,
      taskId: item,
    });
    if (taskRoute()) router.replace(target);
    else {
      enteredByPush = true;
      router.push(target);
    }
  }

  // ---- icons ----

  const pickerOf = (d) => (d?.kind === 'icon' ? d : d?.kind === 'add-task' ? d.picker : null);

  function loadRecent(picker) {
    if (picker.asked) return;
    picker.asked = true;
    icons.recentIcons().then(
      (list) => {
        picker.recent = Array.isArray(list) ? list : [];
        if (state.ui.dialog) drawOverlay();
      },
      () => {
        picker.recent = 'error';
        if (state.ui.dialog) drawOverlay();
      },
    );
  }

  async function choose(icon) {
    const d = state.ui.dialog;
    if (d?.kind === 'add-task') {
      d.icon = icon;
      d.pickerOpen = false;
      drawOverlay();
      return;
    }
    if (d?.kind !== 'icon') return;
    const item = findItem(state, d.itemId);
    if (!item) return;
    const changes =
      icon === null
        ? { iconId: null, iconName: null }
        : icon.kind === 'image'
          ? { iconId: icon.iconId }
          : { iconName: icon.name };
    try {
      const outcome = await actions.patchItem(item, changes);
      if (outcome.conflict) {
        d.error = ICON_CONFLICT;
        d.current = findItem(state, d.itemId)?.icon || null;
      } else {
        if (state.ui.dialog === d) store.set('ui', { dialog: null });
        toast(icon === null ? ICON_REMOVED : ICON_CHANGED);
        return;
      }
    } catch (error) {
      d.error = uploadMessage(error);
    }
    if (state.ui.dialog === d) drawOverlay();
  }

  async function uploadFile(file) {
    const d = state.ui.dialog;
    const picker = pickerOf(d);
    if (!picker || !file) return;
    picker.busy = true;
    picker.error = '';
    drawOverlay();
    try {
      const uploaded = await icons.uploadIcon(file);
      picker.busy = false;
      if (Array.isArray(picker.recent) && !picker.recent.some((r) => sameId(r.iconId, uploaded.iconId))) {
        picker.recent = [uploaded, ...picker.recent];
      }
      await choose({ kind: 'image', iconId: uploaded.iconId, url: uploaded.url });
    } catch (error) {
      picker.busy = false;
      picker.error = uploadMessage(error);
      if (state.ui.dialog === d) drawOverlay();
    }
  }

  async function deleteIcon(iconId) {
    const d = state.ui.dialog;
    const picker = pickerOf(d);
    if (!picker) return;
    try {
      await icons.deleteIcon(iconId);
    } catch (error) {
      const message = deleteMessage(error);
      if (message) {
        picker.error = message;
        if (state.ui.dialog === d) drawOverlay();
        return;
      }
    }
    if (Array.isArray(picker.recent)) picker.recent = picker.recent.filter((r) => !sameId(r.iconId, iconId));
    picker.error = '';
    if (state.ui.dialog === d) drawOverlay();
  }

  function showPicker(target) {
    const input = target?.closest?.('.due-field')?.querySelector('input');
    if (!input || input.disabled) return;
    try {
      input.showPicker();
    } catch {
      // A refused picker leaves the field to typing.
    }
  }

  const dialogs = createTaskDialogs({
    store,
    router,
    actions,
    drafts,
    drawOverlay,
    currentItem,
    focusMade: (what) => focusMade(doc, afterPaint, what),
    lastSeen,
  });

  // Data attributes arrive as a dataset: data-icon-id is iconId.
  const handlers = {
    ...dialogs.handlers,
    'open-task': (data) => openTask(data),
    'close-task': () => closeTask(),
    'pick-status'({ status } = {}) {
      const item = currentItem();
      if (!item || !status) return;
      drafts.keep(item, 'status', status);
      conflicts.delete(String(item.itemId));
      // The redraw is done when `set` returns: the button takes the focus before the next key.
      store.set('ui', { menu: null });
      doc.getElementById('insp-status')?.focus();
    },
    'discard-task'() {
      const item = currentItem();
      const id = item?.itemId ?? taskRoute()?.taskId;
      if (id === undefined || id === null) return;
      drafts.clear(id);
      conflicts.delete(String(id));
      unsent.delete(String(id));
      editingNotes.delete(String(id));
      forget(docked() ? doc.getElementById('page') : panel);
      drawTask();
      toast(DISCARDED);
    },
    'edit-notes'() {
      const item = currentItem();
      if (!item) return;
      editingNotes.add(String(item.itemId));
      drawTask();
      afterPaint(() => {
        const notes = doc.getElementById('insp-notes');
        if (!notes) return;
        notes.focus();
        notes.setSelectionRange(notes.value.length, notes.value.length);
      });
    },
    async 'unlink-elvo'() {
      const item = currentItem();
      if (!item) return;
      await actions.unlinkElvoList(item);
      toast(UNLINKED);
    },
    'change-icon'() {
      const item = currentItem();
      if (!item) return;
      store.set('ui', {
        dialog: { kind: 'icon', itemId: item.itemId, recent: null, current: item.icon || null, busy: false, error: '' },
        menu: null,
      });
      loadRecent(state.ui.dialog);
    },
    'toggle-icon-picker'() {
      const d = state.ui.dialog;
      if (d?.kind !== 'add-task') return;
      d.pickerOpen = !d.pickerOpen;
      if (d.pickerOpen) loadRecent(d.picker);
      drawOverlay();
    },
    'pick-icon'({ iconId, iconUrl, iconName } = {}) {
      return choose(iconName ? { kind: 'builtin', name: iconName } : { kind: 'image', iconId, url: iconUrl });
    },
    'remove-icon': () => choose(null),
    'delete-icon': ({ iconId } = {}) => deleteIcon(iconId),
  };

  // A field's edit becomes its draft as it is typed and when it is committed; a dialog's field
  // goes into the open dialog.
  const values = { '[data-field]': onField, '[data-dlg]': (el) => dialogs.onDialogField(el) };

  const changes = {
    ...values,
    '[data-icon-file]': (el) => {
      const file = el.files?.[0];
      el.value = '';
      if (file) uploadFile(file);
    },
  };

  return {
    handlers,
    submits: { insp: () => save(), ...dialogs.submits },
    inputs: values,
    changes,
    draw,
    pageMarkup,
    showDirty,
    routeChanged,
    onField,
    save,
    taskRoute,
    currentItem,
    closeTask,
    uploadFile,
    showPicker,
  };
}
