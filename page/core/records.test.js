import { test } from 'node:test';
import assert from 'node:assert/strict';
import { accountIdOf, sameId } from './records.js';

test('account ids', () => {
  assert.equal(accountIdOf({ accountId: 7 }), '7');
  assert.equal(accountIdOf({ id: 'u1' }), 'u1');
  assert.equal(accountIdOf({ accountId: 'a', id: 'b' }), 'a');
  assert.equal(accountIdOf(null), '');
});

test('sameId: a number and its text match; a missing id matches nothing, not even its own name', () => {
  const cases = [
    [7, '7', true],
    ['b1', 'b1', true],
    ['b1', 'b2', false],
    [null, null, false],
    [undefined, undefined, false],
    ['null', null, false],
    [undefined, 'undefined', false],
  ];
  for (const [a, b, same] of cases) assert.equal(sameId(a, b), same, `${a} ~ ${b}`);
});
