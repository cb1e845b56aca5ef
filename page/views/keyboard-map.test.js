import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createStore } from '../data/store.js';
import { KEYS, SHORTCUT_GROUPS, createKeyboardMap, renderKeyboardMap } from './keyboard-map.js';

// Just enough of a document: the focused element and the page region.
function fakeDoc(active = null) {
  return { activeElement: active, getElementById: () => null };
}

function setup({ active = null, open = null, ui = {} } = {}) {
  const store = createStore();
  store.state.route = { level: 'board', boardId: 'b1', tab: 'work', taskId: open?.itemId ?? null };
  store.state.boards = [{ boardId: 'b1', title: 'B', archivedAt: null }];
  Object.assign(store.state.ui, ui);
  const calls = [];
  const handlers = {
    'add-task': (data) => calls.push(['add-task', data]),
    'pick-status': (data) => calls.push(['pick-status', data]),
    'open-task': (data) => calls.push(['open-task', data]),
  };
  const taskUi = { currentItem: () => open };
  const keyboard = createKeyboardMap({
    document: fakeDoc(active),
    store,
    handlers,
    taskUi,
    actions: {},
    afterPaint: () => {},
  });
  return { keyboard, store, calls };
}

const press = (key, more = {}) => ({ key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...more });

test('no shortcut fires while typing, with Ctrl, Alt or Cmd, or with a dialog or menu open', async () => {
  const task = { itemId: 't1', boardId: 'b1', kind: 'task', status: 'todo' };
  const cases = [
    [{ active: { tagName: 'INPUT' } }, press('n')],
    [{ active: { tagName: 'TEXTAREA' } }, press('2')],
    [{ active: { tagName: 'SELECT' } }, press('?', { shiftKey: true })],
    [{ active: { tagName: 'DIV', isContentEditable: true } }, press('j')],
    [{}, press('n', { ctrlKey: true })],
    [{}, press('n', { altKey: true })],
    [{}, press('n', { metaKey: true })],
    [{}, press('N', { shiftKey: true })],
    [{ ui: { dialog: { kind: 'add-task' } } }, press('n')],
    [{ ui: { menu: 'account' } }, press('?', { shiftKey: true })],
    [{}, press('x')],
    [{}, press('Enter')],
  ];
  for (const [options, event] of cases) {
    const { keyboard, calls, store } = setup({ open: task, ...options });
    assert.equal(keyboard.key(event), null, JSON.stringify([options, event]));
    assert.deepEqual(calls, []);
    assert.equal(store.state.ui.dialog?.kind === 'keys', false);
  }
});

test('"?" opens the sheet; digits pick a status of the open task only; n adds in the route’s category', async () => {
  const { keyboard, store, calls } = setup({ ui: { menu: null } });
  await keyboard.key(press('?', { shiftKey: true }));
  assert.equal(store.state.ui.dialog.kind, 'keys');

  const open = { itemId: 't1', boardId: 'b1', kind: 'task', status: 'todo', categoryId: 'c2' };
  const withTask = setup({ open });
  await withTask.keyboard.key(press('4'));
  await withTask.keyboard.key(press('9'));
  await withTask.keyboard.key(press('n'));
  assert.deepEqual(withTask.calls, [
    ['pick-status', { status: 'blocked' }],
    ['pick-status', { status: 'abandoned' }],
    ['add-task', { category: 'c2' }],
  ]);

  const note = setup({ open: { ...open, kind: 'note' } });
  await note.keyboard.key(press('5'));
  const none = setup();
  await none.keyboard.key(press('5'));
  assert.deepEqual([...note.calls, ...none.calls], []);
  assert.deepEqual(calls, []);
});

test('the sheet lists every announced key', () => {
  const sheet = renderKeyboardMap();
  const shown = new Set([...sheet.matchAll(/<kbd>([^<]+)<\/kbd>/g)].map((m) => m[1]));
  const announced = Object.values(KEYS).flatMap((value) => value.split(' '));
  const asShown = { 'Control+K': 'K', Escape: 'Esc' };
  // The digits are one row: 1 to 9.
  const digits = /^[1-9]$/;
  for (const key of announced.filter((k) => !digits.test(k)))
    assert.ok(shown.has(asShown[key] ?? key), `${key} is not in the sheet`);
  assert.ok(
    shown.has('1') && shown.has('9') && sheet.includes('<kbd>1</kbd><span class="kbd-to">to</span><kbd>9</kbd>'),
  );
  assert.ok(sheet.includes('Keyboard shortcuts') && sheet.includes('data-action="close-dialog"'));
  assert.equal(SHORTCUT_GROUPS.length, 3);
});
