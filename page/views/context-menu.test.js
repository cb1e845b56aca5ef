import { test } from 'node:test';
import assert from 'node:assert/strict';
import '../shell/registry-menu.js';
import { itemsFor, titleOf } from './context-menu.js';

// Just enough of an element for the menu's act: a click counter, a title and a fold state.
function fakeElement({ title = '', text = '', expanded = null } = {}) {
  return {
    clicks: 0,
    textContent: text,
    click() {
      this.clicks += 1;
    },
    getAttribute: (name) => (name === 'aria-expanded' ? expanded : null),
    querySelector: () => (title ? { textContent: title } : null),
  };
}

const labels = (items) => items.map((i) => (i.separator ? '---' : i.label));

test('a task opens by clicking its element and copies its tidied title', () => {
  const copied = [];
  const element = fakeElement({ title: '  Ship\n   the   release ' });
  const items = itemsFor({ context: 'task', element }, { copy: (t) => copied.push(t) });
  assert.deepEqual(labels(items), ['Open task', '---', 'Copy title']);
  items[0].action();
  assert.equal(element.clicks, 1);
  items[2].action();
  assert.deepEqual(copied, ['Ship the release']);
  assert.equal(element.clicks, 1, 'copying does not click');
});

test('a group offers fold or unfold by its button state', () => {
  assert.deepEqual(labels(itemsFor({ context: 'group', element: fakeElement({ expanded: 'true' }) }, { copy() {} })), [
    'Fold this group',
  ]);
  const folded = fakeElement({ expanded: 'false' });
  const items = itemsFor({ context: 'group', element: folded }, { copy() {} });
  assert.deepEqual(labels(items), ['Unfold this group']);
  items[0].action();
  assert.equal(folded.clicks, 1);
});

test('no place, no items; a title falls back to the whole text', () => {
  assert.deepEqual(itemsFor(null, { copy() {} }), []);
  assert.equal(titleOf(fakeElement({ text: ' Board\tone ' })), 'Board one');
});
