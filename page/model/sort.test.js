import assert from 'node:assert/strict';
import { test } from 'node:test';
import { sortKey, sortTree } from './sort.js';

const node = (itemId, fields = {}, children = []) => ({
  item: { itemId, kind: 'task', status: 'todo', priority: 2, dueAt: null, ...fields },
  depth: 0,
  children,
});
const ids = (nodes) => nodes.map((n) => n.item.itemId);

test('priority order: highest first, ties by due date then server order, finished work still last', () => {
  const roots = [
    node('normal'),
    node('done-highest', { status: 'done', priority: 4 }),
    node('high-late', { priority: 3, dueAt: '2026-05-01T00:00:00Z' }),
    node('note', { kind: 'note', priority: 4 }),
    node('high-soon', { priority: 3, dueAt: '2026-04-01T00:00:00Z' }),
    node('none', { priority: null }),
    node('paused-highest', { status: 'paused', priority: 4 }),
    node('lowest', { priority: 0 }),
    node('highest', { priority: '4' }),
  ];
  assert.deepEqual(ids(sortTree(roots, 'priority')), [
    'highest',
    'high-soon',
    'high-late',
    'normal',
    'none',
    'lowest',
    'note',
    'paused-highest',
    'done-highest',
  ]);
});

test('due order: earliest first, undated and notes last, ties by priority; every level sorted, input kept', () => {
  const kids = [node('k-late', { dueAt: '2026-06-01T00:00:00Z' }), node('k-soon', { dueAt: '2026-01-01T00:00:00Z' })];
  const roots = [
    node('undated'),
    node('late', { dueAt: '2026-05-01T00:00:00Z' }, kids),
    node('soon-low', { dueAt: '2026-04-01T00:00:00Z', priority: 1 }),
    node('soon-high', { dueAt: '2026-04-01T00:00:00Z', priority: 3 }),
    node('unreadable', { dueAt: 'not a date' }),
    node('failed-soon', { status: 'failed', dueAt: '2026-01-01T00:00:00Z' }),
  ];
  const before = JSON.stringify(roots);
  const sorted = sortTree(roots, 'due');
  assert.deepEqual(ids(sorted), ['failed-soon', 'soon-high', 'soon-low', 'late', 'undated', 'unreadable']);
  assert.deepEqual(ids(sorted.find((n) => n.item.itemId === 'late').children), ['k-soon', 'k-late']);
  assert.equal(JSON.stringify(roots), before);
});

test('the work order and unknown keys leave the server order alone', () => {
  const roots = [node('b', { priority: 0 }), node('a', { priority: 4 })];
  assert.equal(sortTree(roots, 'work'), roots);
  assert.equal(sortTree(roots, 'size'), roots);
  for (const [value, want] of [
    ['priority', 'priority'],
    ['due', 'due'],
    ['work', 'work'],
    ['', 'work'],
    [null, 'work'],
    ['Priority', 'work'],
  ]) {
    assert.equal(sortKey(value), want);
  }
});
