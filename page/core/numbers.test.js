import { test } from 'node:test';
import assert from 'node:assert/strict';
import { overallCompletion, percentIsSet, priorityName } from './numbers.js';

test('overall completion is the rounded mean of known rolled-up values', () => {
  const of = (...values) => values.map((v) => ({ kind: 'task', effectiveProgressPercent: v }));
  const cases = [
    [[], 0],
    [of(null, null), 0],
    [of(50, 75), 63],
    [of(33, 33, 34), 33],
    [of(100, 0, null), 50],
    [of(100, null), 100],
    [of(100, 0), 50],
    [of('40', 'x', ''), 40],
    [[{ kind: 'task' }, { kind: 'task', effectiveProgressPercent: 20 }], 20],
  ];
  for (const [items, want] of cases) {
    assert.equal(overallCompletion(items), want, JSON.stringify(items));
  }
});

test('percentIsSet accepts only usable numbers', () => {
  const cases = [
    [0, true],
    [62.5, true],
    ['40', true],
    [null, false],
    [undefined, false],
    ['', false],
    ['  ', false],
    ['abc', false],
    [NaN, false],
    [Infinity, false],
    [true, false],
    [[5], false],
  ];
  for (const [value, want] of cases) assert.equal(percentIsSet(value), want, String(value));
});

test('priority names', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 9, -1, 1.5, '3', null].map(priorityName), [
    'Lowest',
    'Low',
    'Normal',
    'High',
    'Highest',
    '',
    '',
    '',
    'High',
    '',
  ]);
});
