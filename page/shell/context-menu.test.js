import { test } from 'node:test';
import assert from 'node:assert/strict';
import './context-menu.js';

const CM = globalThis.ContextMenu;
const SEP = { separator: true };

test('place keeps a menu inside the window', () => {
  const view = { width: 1280, height: 800 };
  const menu = { width: 220, height: 300 };
  const cases = [
    [
      { x: 100, y: 120 },
      { x: 100, y: 120 },
    ],
    [
      { x: 1200, y: 100 },
      { x: 980, y: 100 },
    ],
    [
      { x: 100, y: 700 },
      { x: 100, y: 400 },
    ],
    [
      { x: 2, y: 2 },
      { x: 4, y: 4 },
    ],
    [
      { x: 1279, y: 799 },
      { x: 1056, y: 496 },
    ],
    [
      { x: 10.6, y: 20.4 },
      { x: 11, y: 20 },
    ],
  ];
  for (const [at, want] of cases) assert.deepEqual(CM.place(menu, at, view), want, JSON.stringify(at));
  // A menu taller than the window sits at the top.
  assert.deepEqual(CM.place({ width: 220, height: 900 }, { x: 50, y: 300 }, view), { x: 50, y: 4 });
});

test('place opens a submenu beside its item, or on the left when there is no room', () => {
  const view = { width: 1280, height: 800 };
  const sub = { width: 200, height: 150 };
  assert.deepEqual(CM.place(sub, { left: 400, right: 620, top: 200 }, view), { x: 618, y: 196 });
  assert.deepEqual(CM.place(sub, { left: 1000, right: 1220, top: 200 }, view), { x: 802, y: 196 });
  assert.deepEqual(CM.place(sub, { left: 400, right: 620, top: 780 }, view).y, 646);
});

test('step wraps, skips separators and starts from either end', () => {
  const items = [{ label: 'A' }, SEP, { label: 'B', disabled: 'why' }, { label: 'C' }];
  const cases = [
    [-1, 1, 0],
    [-1, -1, 3],
    [0, 1, 2],
    [2, -1, 0],
    [3, 1, 0],
    [0, -1, 3],
    [items.length, -1, 3],
  ];
  for (const [from, delta, want] of cases) assert.equal(CM.step(items, from, delta), want, `${from} ${delta}`);
  assert.equal(CM.step([SEP], -1, 1), -1);
});

test('firstUsable prefers an enabled item, else the first one', () => {
  assert.equal(CM.firstUsable([{ label: 'A', disabled: 'x' }, SEP, { label: 'B' }]), 2);
  assert.equal(
    CM.firstUsable([
      { label: 'A', disabled: 'x' },
      { label: 'B', disabled: 'y' },
    ]),
    0,
  );
});

test('typing a letter moves to the next item starting with it', () => {
  const items = [{ label: 'Open task' }, SEP, { label: 'Copy title' }, { label: 'cut' }];
  assert.equal(CM.byLetter(items, 0, 'c'), 2);
  assert.equal(CM.byLetter(items, 2, 'C'), 3);
  assert.equal(CM.byLetter(items, 3, 'c'), 2);
  assert.equal(CM.byLetter(items, -1, 'o'), 0);
  assert.equal(CM.byLetter(items, 0, 'z'), -1);
});

test('shortcuts read as the keyboard does', () => {
  const cases = [
    ['Mod+X', false, 'Ctrl+X', 'Control+X'],
    ['Mod+X', true, '⌘X', 'Meta+X'],
    ['Mod+Shift+Delete', true, '⌘⇧⌫', 'Meta+Shift+Delete'],
    ['Ctrl+Alt+K', true, '⌃⌥K', 'Control+Alt+K'],
    ['Alt+Shift+F', false, 'Alt+Shift+F', 'Alt+Shift+F'],
    ['', false, '', ''],
  ];
  for (const [text, mac, label, aria] of cases) assert.deepEqual(CM.shortcut(text, mac), { label, aria }, text);
});

const input = (over = {}) => ({
  nodeType: 1,
  tagName: 'INPUT',
  type: 'text',
  value: 'hello world',
  selectionStart: 0,
  selectionEnd: 0,
  disabled: false,
  readOnly: false,
  ...over,
});

test('text items say why an item cannot be used', () => {
  const why = (field) =>
    CM.textItems(CM.textState(field)).map((i) => (i.separator ? '---' : `${i.label}:${i.disabled || 'ok'}`));
  assert.deepEqual(why(input()), [
    'Cut:Select some text to cut it.',
    'Copy:Select some text to copy it.',
    'Paste:ok',
    '---',
    'Select All:ok',
  ]);
  assert.deepEqual(why(input({ selectionEnd: 5 })).slice(0, 3), ['Cut:ok', 'Copy:ok', 'Paste:ok']);
  assert.deepEqual(why(input({ readOnly: true, selectionEnd: 5 })).slice(0, 3), [
    'Cut:This field cannot be edited.',
    'Copy:ok',
    'Paste:This field cannot be edited.',
  ]);
  assert.deepEqual(why(input({ type: 'password', selectionEnd: 5 })).slice(0, 3), [
    'Cut:A password is not copied out of its field.',
    'Copy:A password is not copied out of its field.',
    'Paste:ok',
  ]);
  assert.deepEqual(why(input({ disabled: true })).slice(0, 3), [
    'Cut:This field cannot be edited.',
    'Copy:Select some text to copy it.',
    'Paste:This field cannot be edited.',
  ]);
  const shortcuts = CM.textItems(CM.textState(input())).map((i) => i.shortcut || '');
  assert.deepEqual(shortcuts, ['Mod+X', 'Mod+C', 'Mod+V', '', 'Mod+A']);
});

test('editableFrom finds text fields only', () => {
  const parent = { nodeType: 1, tagName: 'DIV', isContentEditable: true, parentElement: null };
  const child = { nodeType: 1, tagName: 'B', isContentEditable: true, parentElement: parent };
  const cases = [
    [input({ type: 'search' }), true],
    [input({ type: 'checkbox' }), false],
    [input({ type: 'NUMBER' }), true],
    [{ nodeType: 1, tagName: 'TEXTAREA' }, true],
    [{ nodeType: 1, tagName: 'BUTTON', isContentEditable: false }, false],
    [null, false],
  ];
  for (const [el, want] of cases) assert.equal(CM.editableFrom(el) === el && el !== null, want, el && el.type);
  assert.equal(CM.editableFrom(child), parent, 'climbs to the editing host');
  assert.equal(CM.editableFrom({ nodeType: 3, parentElement: child }), parent, 'a text node counts as its parent');
});

test('tidy drops leading, doubled and trailing separators', () => {
  const a = { label: 'A' };
  const b = { label: 'B' };
  assert.deepEqual(CM.tidy([SEP, a, SEP, SEP, b, SEP]), [a, SEP, b]);
  assert.deepEqual(CM.tidy([SEP]), []);
});
