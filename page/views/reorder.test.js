import assert from 'node:assert/strict';
import { test } from 'node:test';
import { moveOrder, movedText } from './reorder.js';

test('moveOrder moves one step, to a side of a target, and reports no-ops as null', () => {
  const ids = ['a', 'b', 'c', 'd'];
  const cases = [
    [{ step: -1 }, 'c', ['a', 'c', 'b', 'd']],
    [{ step: 1 }, 'c', ['a', 'b', 'd', 'c']],
    [{ step: -1 }, 'a', null], // already first: clamped, nothing to send
    [{ step: 1 }, 'd', null],
    [{ target: 'a', side: 'before' }, 'd', ['d', 'a', 'b', 'c']],
    [{ target: 'a', side: 'after' }, 'd', ['a', 'd', 'b', 'c']],
    [{ target: 'c', side: 'before' }, 'b', null], // lands where it already is
    [{ target: 'c', side: 'after' }, 'b', ['a', 'c', 'b', 'd']],
    [{ target: 'zz', side: 'after' }, 'b', null],
    [{ step: 1 }, 'zz', null],
  ];
  for (const [how, moved, want] of cases) {
    assert.deepEqual(moveOrder(ids, moved, how), want, `${moved} ${JSON.stringify(how)}`);
  }
  assert.deepEqual(moveOrder([1, 2], 2, { step: -1 }), ['2', '1'], 'ids compare as text');
});

test('movedText names the direction by layout and falls back to "Category"', () => {
  assert.equal(movedText('Sales', -1, false), 'Sales moved left.');
  assert.equal(movedText('Sales', 1, false), 'Sales moved right.');
  assert.equal(movedText('Sales', -1, true), 'Sales moved up.');
  assert.equal(movedText('', 1, true), 'Category moved down.');
});
