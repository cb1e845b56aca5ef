// The keyboard map: the single-key shortcuts of the page and the sheet that lists every shortcut.
// A shortcut never fires while the person types in a field, holds Ctrl, Alt or Cmd, or has a
// dialog or menu open, so a key always means what it says where the person is.
import { isInactive } from '../core/boards.js';
import { isNote } from '../core/items.js';
import { STATUS_ORDER, statusLabel } from '../core/statuses.js';
import { boardById, findItem } from '../data/store.js';
import { lineIcon } from './parts/icons.js';
import { fillAll, fillBetween, isFilling } from './progressive.js';

export const FLAGGED_TEXT = 'Flagged';
export const UNFLAGGED_TEXT = 'Flag removed';
export const FLAG_CONFLICT_TEXT = 'The flag changed elsewhere. Try again.';

// What the sheet lists, by place; each key is written as the person presses it.
export const SHORTCUT_GROUPS = Object.freeze([
  {
    heading: 'Anywhere',
    rows: [
      [['?'], 'Show these shortcuts'],
      [['/'], 'Find a board or task'],
      [['Ctrl', 'K'], 'Find a board or task'],
      [['Esc'], 'Clear the search, close a menu or close the task'],
    ],
  },
  {
    heading: 'Boards and Home',
    rows: [
      [['J'], 'Next card or row'],
      [['K'], 'Previous card or row'],
      [['Enter'], 'Open the task or board'],
      [['N'], 'Add a task to the category you are in'],
      [['F'], 'Flag or unflag the task'],
      [['Alt', '←'], 'Move a category left (Columns)'],
      [['Alt', '→'], 'Move a category right (Columns)'],
      [['Alt', '↑'], 'Move a category up (List)'],
      [['Alt', '↓'], 'Move a category down (List)'],
    ],
  },
  {
    heading: 'In a task',
    rows: [
      [['E'], 'Edit the title'],
      [['F'], 'Flag or unflag the task'],
      [['1', '–', '9'], 'Pick a status: ' + STATUS_ORDER.map((key, i) => `${i + 1} ${statusLabel(key)}`).join(', ')],
      [['↑', '↓'], 'Move through a menu or the status list'],
      [['Esc'], 'Close the task'],
    ],
  },
]);

// The values of aria-keyshortcuts, one place for the markup that announces them.
export const KEYS = Object.freeze({
  map: '?',
  search: '/ Control+K',
  page: 'J K Enter',
  addTask: 'N',
  title: 'E',
  flag: 'F',
  statuses: STATUS_ORDER.map((_, i) => String(i + 1)).join(' '),
  close: 'Escape',
});

export const statusKey = (status) => String(STATUS_ORDER.indexOf(status) + 1);

const keyCaps = (keys) =>
  keys.map((key) => (key === '–' ? '<span class="kbd-to">to</span>' : `<kbd>${key}</kbd>`)).join('');

export function renderKeyboardMap() {
  const groups = SHORTCUT_GROUPS.map(
    (group) =>
      `<section class="kbd-group"><h3>${group.heading}</h3><dl>` +
      group.rows
        .map(([keys, text]) => `<div class="kbd-row"><dt>${keyCaps(keys)}</dt><dd>${text}</dd></div>`)
        .join('') +
      '</dl></section>',
  ).join('');
  return (
    '<dialog id="dlg-keys" class="dlg dialog-wide dlg-keys" aria-labelledby="dlg-keys-h">' +
    '<div class="dialog-head"><h2 id="dlg-keys-h">Keyboard shortcuts</h2>' +
    `<button type="button" class="btn btn-icon btn-quiet" data-action="close-dialog" aria-label="Close">${lineIcon('close', 20)}</button></div>` +
    `<div class="dlg-body kbd-groups">${groups}</div></dialog>`
  );
}

// Whether the focus is in a field the person types into.
export const isTyping = (el) => Boolean(el && (el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName)));

// What J and K step through: every card and row on the page, in the order they are drawn.
const STEPS = '.task-card, .sub-row, .note-row, .lrow, .strip-cell, .stack-row, .att-row, .board-row';

// A card or row is reached through its title link; an entry that is itself a link, directly.
const focusTarget = (el) => (el.tagName === 'A' ? el : (el.querySelector(':scope > a, :scope > * > a, a') ?? el));

// `env`: document, store, handlers (the controller's), taskUi, actions, afterPaint.
export function createKeyboardMap(env) {
  const { document: doc, store, handlers, taskUi, actions } = env;
  const state = store.state;
  const afterPaint = env.afterPaint ?? ((work) => setTimeout(work, 0));
  const page = () => doc.getElementById('page');

  const shownSteps = (root) => [...root.querySelectorAll(STEPS)].filter((el) => el.getClientRects().length > 0);

  // The steps on the page, once what lies between the focus and the next step `by` (1 or -1)
  // away is written: a board of thousands of cards writes the part a step goes into, not all.
  function steps(by) {
    const root = page();
    if (!root) return [];
    const list = shownSteps(root);
    if (!isFilling(root)) return list;
    const at = list.indexOf(doc.activeElement?.closest?.(STEPS));
    // With nothing focused, J goes to the first step and K to the last.
    if (at < 0 && by < 0) fillAll(root);
    else if (at < 0) fillBetween(root, list[0] ?? null, null, false);
    else fillBetween(root, list[at], list[at + by] ?? null, by > 0);
    return shownSteps(root);
  }

  function step(by) {
    const list = steps(by);
    if (!list.length) return;
    const active = doc.activeElement;
    const at = list.indexOf(active?.closest?.(STEPS));
    const next = at < 0 ? (by > 0 ? 0 : list.length - 1) : Math.min(list.length - 1, Math.max(0, at + by));
    const target = focusTarget(list[next]);
    target.focus({ preventScroll: true });
    target.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }

  // The task the focus is on (a card or row), else the open one.
  function focusedTask() {
    const el = doc.activeElement?.closest?.('[data-action="open-task"][data-item]');
    if (el && page()?.contains(el)) return findItem(state, el.dataset.item) ?? null;
    return taskUi.currentItem?.() ?? null;
  }

  const writable = (item) => Boolean(item) && !isNote(item) && !isInactive(boardById(state, item.boardId));

  function addTask() {
    const route = state.route;
    if (route?.level !== 'board' || (route.tab && route.tab !== 'work') || !handlers['add-task']) return;
    if (isInactive(boardById(state, route.boardId))) return;
    const holder = doc.activeElement?.closest?.('[data-category]');
    const category =
      holder && page()?.contains(holder) ? holder.dataset.category : (focusedTask()?.categoryId ?? route.category);
    return handlers['add-task']({
      category: category === undefined || category === null ? undefined : String(category),
    });
  }

  function editTitle() {
    const focusTitle = () => {
      const input = doc.getElementById('insp-title');
      if (!input || input.disabled) return;
      input.focus();
      input.select();
    };
    const el = doc.activeElement?.closest?.('[data-action="open-task"][data-item]');
    if (el && page()?.contains(el) && handlers['open-task'] && el.dataset.item !== String(state.route?.taskId ?? '')) {
      handlers['open-task']({ ...el.dataset });
      afterPaint(focusTitle);
      return;
    }
    focusTitle();
  }

  async function flag() {
    const item = focusedTask();
    if (!writable(item)) return;
    // In the open task the box shows what the person sees, edits included.
    const box = taskUi.currentItem?.() === item ? doc.getElementById('insp-flag') : null;
    const next = box ? !box.checked : item.flagged !== true;
    const outcome = await actions.patchItem(item, { flagged: next });
    if (outcome?.conflict) {
      actions.toast(FLAG_CONFLICT_TEXT);
      return;
    }
    if (box) box.checked = next;
    actions.toast(next ? FLAGGED_TEXT : UNFLAGGED_TEXT);
  }

  function pickStatus(digit) {
    const item = taskUi.currentItem?.();
    const status = STATUS_ORDER[digit - 1];
    if (!status || !writable(item) || !handlers['pick-status']) return;
    handlers['pick-status']({ status });
  }

  const ACTIONS = {
    '?': () => store.set('ui', { dialog: { kind: 'keys' }, menu: null }),
    j: () => step(1),
    k: () => step(-1),
    n: addTask,
    e: editTitle,
    f: flag,
  };

  // Answers the promise of the shortcut the key stands for, or null when the key is not one here.
  function key(event) {
    if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return null;
    if (isTyping(doc.activeElement) || state.ui.dialog || state.ui.menu || state.needsSignIn) return null;
    const name = event.key.length === 1 ? event.key.toLowerCase() : '';
    if (event.shiftKey && event.key !== '?') return null;
    if (/^[1-9]$/.test(name)) return Promise.resolve(pickStatus(Number(name)));
    const run = ACTIONS[event.key === '?' ? '?' : name];
    return run ? Promise.resolve().then(run) : null;
  }

  return { key };
}
