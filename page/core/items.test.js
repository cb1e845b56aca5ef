import { test } from 'node:test';
import assert from 'node:assert/strict';
import { subtreeIds } from './items.js';

const task = (itemId, status, extra = {}) => ({ itemId, kind: 'task', status, ...extra });
const note = (itemId, extra = {}) => ({ itemId, kind: 'note', status: 'todo', ...extra });

test('subtree ids are breadth first and survive a malformed cycle', () => {
  const items = [
    task('a', 'todo'),
    task('b', 'todo', { parentId: 'a' }),
    note('c', { parentId: 'a' }),
    task('d', 'todo', { parentId: 'b' }),
    task('e', 'todo', { parentId: 'c' }),
  ];
  assert.deepEqual(subtreeIds(items, 'a'), ['a', 'b', 'c', 'd', 'e']);
  assert.deepEqual(subtreeIds(items, 'd'), ['d']);
  assert.deepEqual(subtreeIds(items, 'zz'), ['zz']);
  const cyclic = [task('p', 'todo', { parentId: 'q' }), task('q', 'todo', { parentId: 'p' })];
  assert.deepEqual(subtreeIds(cyclic, 'p'), ['p', 'q']);
  assert.deepEqual(subtreeIds([task(7, 'todo', { parentId: 6 })], '6'), ['6', '7']);
});
