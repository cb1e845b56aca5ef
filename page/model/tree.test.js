import { test } from 'node:test';
import assert from 'node:assert/strict';
import { progressOf, buildTrees, workModel, hiddenByFilter, representatives } from './tree.js';

const NOW = Date.parse('2026-03-10T12:00:00.000Z');
const fresh = new Date(NOW - 3_600_000).toISOString();
const task = (itemId, status, extra = {}) => ({
  itemId,
  kind: 'task',
  status,
  categoryId: 'c1',
  parentId: null,
  updatedAt: fresh,
  ...extra,
});
const note = (itemId, extra = {}) => ({ ...task(itemId, 'todo', extra), kind: 'note' });

// A tree as nested [id, [children...]] pairs, for readable comparisons.
const shape = (nodes) => nodes.map((n) => (n.children.length ? [n.item.itemId, shape(n.children)] : n.item.itemId));
const depths = (nodes, out = []) => {
  for (const n of nodes) {
    out.push(`${n.item.itemId}:${n.depth}`);
    depths(n.children, out);
  }
  return out;
};

test('card percentage prefers the rolled-up field whenever it is sent', () => {
  const cases = [
    [{ effectiveProgressPercent: null, percentComplete: 100 }, null],
    [{ percentComplete: 100 }, 100],
    [{ effectiveProgressPercent: 62.5 }, 63],
    [{ effectiveProgressPercent: 62.4, percentComplete: 10 }, 62],
    [{ effectiveProgressPercent: '40' }, 40],
    [{ effectiveProgressPercent: 'abc' }, null],
    [{}, null],
    [null, null],
  ];
  for (const [item, want] of cases) assert.equal(progressOf(item), want, JSON.stringify(item));
});

test('trees: work-state order at every level, depths, categories and orphans', () => {
  const items = [
    task('P', 'inprogress'),
    task('A', 'done', { parentId: 'P' }),
    task('B', 'blocked', { parentId: 'P', categoryId: 'other' }),
    task('C', 'paused', { parentId: 'P' }),
    task('D', 'todo', { parentId: 'P' }),
    note('N', { parentId: 'D' }),
    task('Z', 'done'),
    task('Y', 'todo', { categoryId: 'c2' }),
    task('orphan', 'todo', { parentId: 'missing' }),
    task('cycle1', 'todo', { parentId: 'cycle2' }),
    task('cycle2', 'todo', { parentId: 'cycle1' }),
  ];
  const trees = buildTrees(items);
  assert.deepEqual([...trees.keys()], ['c1', 'c2']);
  assert.deepEqual(shape(trees.get('c1')), [['P', ['B', ['D', ['N']], 'C', 'A']], 'Z']);
  assert.deepEqual(depths(trees.get('c1')), ['P:0', 'B:1', 'D:1', 'N:2', 'C:1', 'A:1', 'Z:0']);
  assert.deepEqual(shape(trees.get('c2')), ['Y']);
  assert.equal(buildTrees(null).size, 0);
});

test('Hide completed prunes entirely finished branches only', () => {
  const items = [
    task('doneParent', 'done'),
    task('doneKid1', 'done', { parentId: 'doneParent' }),
    task('doneKid2', 'cancelled', { parentId: 'doneParent' }),
    task('open', 'todo'),
    task('openKidDone', 'done', { parentId: 'open' }),
    task('openKidOpen', 'failed', { parentId: 'open' }),
    task('closedWithOpen', 'skipped'),
    task('innerOpen', 'inprogress', { parentId: 'closedWithOpen' }),
    task('closedWithNote', 'abandoned'),
    note('innerNote', { parentId: 'closedWithNote' }),
  ];
  assert.deepEqual(shape(buildTrees(items, false).get('c1')), [
    ['open', ['openKidOpen']],
    ['closedWithOpen', ['innerOpen']],
    ['closedWithNote', ['innerNote']],
  ]);
  const shownAll = buildTrees(items, true).get('c1');
  assert.equal(shownAll.length, 4, 'the switch on shows everything');
});

test('work model groups: counts, hidden counts and emptiness', () => {
  const categories = [
    { categoryId: 'c1', name: 'Doing' },
    { categoryId: 'notes', name: 'Notes' },
    { categoryId: 'void', name: 'Empty' },
  ];
  const items = [
    task('doneTask', 'done'),
    task('doneSub1', 'done', { parentId: 'doneTask' }),
    task('doneSub2', 'done', { parentId: 'doneTask' }),
    task('todo', 'todo'),
    task('open', 'inprogress'),
    task('openDone', 'done', { parentId: 'open' }),
    task('openOpen', 'todo', { parentId: 'open' }),
    task('closedNote', 'done'),
    note('kept', { parentId: 'closedNote' }),
    note('n1', { categoryId: 'notes' }),
    task('stray', 'blocked', { categoryId: 'unlisted' }),
  ];
  const hide = workModel(categories, items, NOW, false);
  const [doing, notes, empty] = hide.groups;
  assert.deepEqual(shape(doing.roots), ['todo', ['open', ['openOpen']], ['closedNote', ['kept']]]);
  assert.equal(doing.taskCount, 3);
  assert.equal(doing.hiddenCount, 4, 'doneTask, its two subtasks and openDone; never the note');
  assert.deepEqual([notes.taskCount, notes.empty, notes.hiddenCount], [0, false, 0]);
  assert.deepEqual([empty.taskCount, empty.empty, empty.roots], [0, true, []]);
  assert.equal(hide.hidden, 4);
  assert.equal(hide.total, 9);
  assert.deepEqual(
    hide.attention.map((e) => e.item.itemId),
    ['stray'],
  );
  assert.equal(hide.attention[0].board, null);

  const show = workModel(categories, items, NOW);
  assert.equal(show.groups[0].taskCount, 4);
  assert.equal(show.groups[0].roots.length, 4);
  assert.equal(show.hidden, 0);
  assert.deepEqual(workModel(undefined, undefined, NOW), {
    groups: [],
    attention: [],
    total: 0,
    hidden: 0,
  });
});

test('hiddenByFilter answers for the filter alone', () => {
  const items = [
    task('open', 'todo'),
    task('doneSub', 'done', { parentId: 'open' }),
    task('closed', 'done'),
    task('underClosed', 'done', { parentId: 'closed' }),
    note('noteUnderDoneSub', { parentId: 'doneSub' }),
    task('orphan', 'done', { parentId: 'missing' }),
  ];
  const cases = [
    ['doneSub', false],
    ['noteUnderDoneSub', false],
    ['open', false],
    ['closed', true],
    ['underClosed', true],
    ['orphan', false],
    ['nowhere', false],
    [undefined, false],
  ];
  // A note keeps its closed parent visible; without the note the subtask is hidden.
  for (const [id, want] of cases) assert.equal(hiddenByFilter(items, id), want, String(id));
  assert.equal(hiddenByFilter(items.slice(0, 4), 'doneSub'), true);
});

test('representatives keep the first entry of each kind', () => {
  const e = (id, kind) => ({ id, kind });
  const cases = [
    [
      [e('X', 'blocked'), e('Y', 'blocked'), e('Z', 'overdue')],
      ['X', 'Z'],
    ],
    [
      [e('a', 'blocked'), e('b', 'failed'), e('c', 'overdue'), e('d', 'stale'), e('e', 'stale')],
      ['a', 'b', 'c', 'd'],
    ],
    [[], []],
    [null, []],
  ];
  for (const [entries, want] of cases) {
    assert.deepEqual(
      representatives(entries).map((x) => x.id),
      want,
    );
  }
});
