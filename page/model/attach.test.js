import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  canBeParent,
  canAddSubtask,
  subtaskBlock,
  hasSubtasks,
  canLink,
  parentOptions,
  descendantCount,
  linkedBelow,
  moveTargets,
  canManage,
} from './attach.js';

const task = (itemId, status, extra = {}) => ({
  itemId,
  kind: 'task',
  status,
  categoryId: 'c1',
  parentId: null,
  ...extra,
});
const note = (itemId, extra = {}) => ({ ...task(itemId, 'todo', extra), kind: 'note' });

test('who may take a subtask, and why not', () => {
  const cases = [
    [task('t', 'todo'), ''],
    [task('t', 'failed'), ''],
    [task('t', 'blocked'), ''],
    [task('t', 'paused'), ''],
    [task('t', 'done'), 'Reopen this task to add a subtask.'],
    [task('t', 'abandoned'), 'Reopen this task to add a subtask.'],
    [task('t', 'blocked', { elvoListLinked: true }), 'Unlink the ElvoList item to add subtasks.'],
    [task('t', 'done', { elvoListLinked: true }), 'Unlink the ElvoList item to add subtasks.'],
    [note('n'), 'Notes cannot have subtasks.'],
    [{ status: 'todo' }, 'Notes cannot have subtasks.'],
    [null, 'Notes cannot have subtasks.'],
  ];
  for (const [item, why] of cases) {
    assert.equal(subtaskBlock(item), why, JSON.stringify(item));
    assert.equal(canBeParent(item), why === '');
    assert.equal(canAddSubtask(item), why === '');
  }
});

test('subtasks and links: notes beneath do not count', () => {
  const onlyNotes = task('a', 'todo');
  const withSub = task('b', 'todo');
  const items = [
    onlyNotes,
    note('an', { parentId: 'a' }),
    withSub,
    task('bs', 'done', { parentId: 'b' }),
    task('linked', 'todo', { elvoListLinked: true }),
  ];
  const cases = [
    [onlyNotes, false, true],
    [withSub, true, false],
    [items[4], false, false],
    [note('n'), false, false],
    [undefined, false, false],
  ];
  for (const [item, sub, link] of cases) {
    assert.equal(hasSubtasks(item, items), sub, JSON.stringify(item));
    assert.equal(canLink(item, items), link, JSON.stringify(item));
  }
  assert.equal(hasSubtasks(task(7, 'todo'), [task('x', 'todo', { parentId: '7' })]), true);
});

test('parent options: depth first in server order, this category only', () => {
  const items = [
    task('doneMain', 'done'),
    task('openSub', 'todo', { parentId: 'doneMain' }),
    note('noteMain'),
    task('deep', 'blocked', { parentId: 'openSub' }),
    task('other', 'todo', { categoryId: 'c2' }),
    task('crossSub', 'todo', { categoryId: 'c1', parentId: 'other' }),
    task('main2', 'inprogress'),
    task('linkedMain', 'todo', { elvoListLinked: true }),
    task('underLinked', 'todo', { parentId: 'linkedMain' }),
  ];
  const got = parentOptions(items, 'c1').map(({ item, depth }) => `${item.itemId}:${depth}`);
  assert.deepEqual(got, ['openSub:1', 'deep:2', 'main2:0', 'underLinked:1']);
  assert.deepEqual(
    parentOptions(items, 'c2').map((o) => o.item.itemId),
    ['other'],
  );
  assert.deepEqual(parentOptions(items, 'none'), []);
  assert.deepEqual(parentOptions(null, 'c1'), []);
});

test('beneath a task: how many, and whether any is linked', () => {
  const items = [
    task('t', 'todo'),
    task('s1', 'todo', { parentId: 't' }),
    task('s2', 'todo', { parentId: 't' }),
    note('n', { parentId: 's2', elvoListLinked: false }),
    task('other', 'todo', { elvoListLinked: true }),
    task('l', 'todo'),
    task('ls', 'done', { parentId: 'l', elvoListLinked: true }),
  ];
  assert.equal(descendantCount(items, 't'), 3);
  assert.equal(descendantCount(items, 's1'), 0);
  assert.equal(descendantCount(items, 'missing'), 0);
  assert.equal(linkedBelow(items, 't'), false);
  assert.equal(linkedBelow(items, 'l'), true);
  assert.equal(linkedBelow(items, 'other'), true);
  assert.equal(linkedBelow(items, 'missing'), false);
});

test('move targets exclude archived boards, in order', () => {
  const boards = [
    { boardId: 'a' },
    { boardId: 'b', archivedAt: '2026-01-01T00:00:00Z' },
    { boardId: 'c', archivedAt: null },
    null,
  ];
  assert.deepEqual(
    moveTargets(boards).map((b) => b.boardId),
    ['a', 'c'],
  );
  assert.deepEqual(moveTargets(undefined), []);
});

test('who may move and delete', () => {
  const byAnn = { creator: { account: 'Ann', accountId: 7 } };
  const member = { memberRole: 'member' };
  const cases = [
    [byAnn, { accountId: 8 }, member, false],
    [byAnn, { accountId: '7' }, member, true],
    [byAnn, { id: 7 }, member, true],
    [byAnn, { id: 9 }, member, false],
    [byAnn, { accountId: 8 }, { memberRole: 'moderator' }, true],
    [{ creator: { account: 'Ann' } }, { accountId: 8 }, member, true],
    [{ creator: { account: 'Ann', accountId: null } }, { accountId: 8 }, member, true],
    [{ createdBy: 'Ann' }, { accountId: 8 }, member, true],
    [byAnn, { accountId: '' }, member, true],
    [byAnn, null, null, true],
    [null, { accountId: 8 }, undefined, true],
  ];
  for (const [item, account, board, want] of cases) {
    assert.equal(canManage(item, account, board), want, JSON.stringify([item, account, board]));
  }
});
