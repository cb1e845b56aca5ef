import assert from 'node:assert/strict';
import { test } from 'node:test';
import { rowFor } from './events.js';

// An element that matches exactly the selectors it is given.
const element = (...selectors) => ({ matches: (selector) => selectors.includes(selector) });

test('a control goes to the first row its selectors match, in the order the table was built', () => {
  const rows = { '[data-field]': 'field', '[data-dlg]': 'dialog', 'select[data-setting]': 'setting' };
  for (const [el, want] of [
    [element('select[data-setting]'), 'setting'],
    [element('[data-dlg]', '[data-field]'), 'field'],
    [element('#search'), null],
    // The target of a change on the document itself, or of a text node, has no `matches`.
    [{}, null],
    [null, null],
  ])
    assert.equal(rowFor(rows, el), want);
});
