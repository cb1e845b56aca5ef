import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newTrouble, noticeOf, troubleOf } from './news.js';

const THEN = Date.parse('2026-03-10T12:00:00.000Z');
const NOW = THEN + 5000;
const ME = { accountId: '7', name: 'Ann' };
const ann = { account: 'ann', override: '', accountId: '7' };
const bob = { account: 'bob', override: '', accountId: '8' };

const task = (itemId, fields = {}) => ({
  itemId,
  boardId: 'b1',
  kind: 'task',
  titleMarkdown: `Task ${itemId}`,
  status: 'todo',
  statusReason: '',
  dueAt: null,
  updatedAt: '2026-03-09T10:00:00.000Z',
  entityRevision: 1,
  updatedBy: bob,
  ...fields,
});
const board = (boardId, title = `Board ${boardId}`, more = {}) => ({ boardId, title, archivedAt: null, ...more });
const moved = (item, fields) => ({
  ...item,
  updatedAt: '2026-03-10T12:00:03.000Z',
  entityRevision: item.entityRevision + 1,
  ...fields,
});
const kinds = (news) =>
  news.map(({ board: b, entries }) => [b.boardId, entries.map((e) => `${e.item.itemId}:${e.kind}`)]);

function run(beforeItems, afterItems, { boards = [board('b1')], account = ME, then = THEN, now = NOW } = {}) {
  const map = (items) => new Map(Object.entries(items));
  return kinds(newTrouble({ before: map(beforeItems), after: map(afterItems), boards, then, now, account }));
}

test('trouble of an item: blocked, failed and overdue, never a note or stale work', () => {
  const past = '2026-03-10T11:00:00.000Z';
  const cases = [
    [task('a', { status: 'blocked', dueAt: past }), ['blocked', 'overdue']],
    [task('a', { status: 'failed', dueAt: past }), ['failed']],
    [task('a', { status: 'paused', dueAt: past }), ['overdue']],
    [task('a', { status: 'todo', updatedAt: '2025-01-01T00:00:00.000Z' }), []],
    [{ ...task('a', { status: 'blocked' }), kind: 'note' }, []],
    [null, []],
  ];
  for (const [item, want] of cases) assert.deepEqual(troubleOf(item, NOW), want);
});

test('what is new: a task that went into trouble, by someone else, or by time', () => {
  const a = task('a');
  const b = task('b', { status: 'blocked', statusReason: 'Waiting' });
  const c = task('c', { dueAt: new Date(THEN + 2000).toISOString() });
  const d = task('d', { status: 'blocked' });
  const news = run(
    { b1: [a, b, c, d] },
    { b1: [moved(a, { status: 'failed' }), b, c, moved(d, { status: 'failed' }), task('e', { status: 'blocked' })] },
  );
  // a failed, c fell due between the reads, d went from blocked to failed, e arrived blocked;
  // b was blocked already. Kinds in attention order, each in the board's order.
  assert.deepEqual(news, [['b1', ['e:blocked', 'a:failed', 'd:failed', 'c:overdue']]]);
});

test('nothing for the person’s own changes, an unchanged read, a new or archived board, or trouble that ended', () => {
  const a = task('a');
  const blocked = task('x', { status: 'blocked', dueAt: '2026-03-01T00:00:00.000Z' });
  const cases = [
    ['own change', { b1: [a] }, { b1: [moved(a, { status: 'blocked', updatedBy: ann })] }, {}],
    ['own new task', { b1: [] }, { b1: [task('n', { status: 'failed', updatedBy: ann })] }, {}],
    ['same read', { b1: [blocked] }, { b1: [blocked] }, {}],
    ['blocked to overdue', { b1: [blocked] }, { b1: [moved(blocked, { status: 'inprogress' })] }, {}],
    ['board not read before', {}, { b1: [task('n', { status: 'failed' })] }, {}],
    [
      'archived board',
      { b1: [a] },
      { b1: [moved(a, { status: 'failed' })] },
      { boards: [board('b1', 'Old', { archivedAt: '2026-03-01T00:00:00Z' })] },
    ],
    ['no boards named', { b1: [a] }, { b1: [moved(a, { status: 'failed' })] }, { boards: [] }],
  ];
  for (const [why, before, after, options] of cases) assert.deepEqual(run(before, after, options), [], why);
  // An agent under the person's account is not the person; without an account nothing is "own".
  const agent = { ...ann, override: 'deploy-bot' };
  assert.deepEqual(run({ b1: [a] }, { b1: [moved(a, { status: 'failed', updatedBy: agent })] }), [
    ['b1', ['a:failed']],
  ]);
  assert.deepEqual(run({ b1: [a] }, { b1: [moved(a, { status: 'failed', updatedBy: ann })] }, { account: null }), [
    ['b1', ['a:failed']],
  ]);
  // Time passing makes one's own task overdue all the same: nobody changed it.
  const soon = task('s', { updatedBy: ann, dueAt: new Date(THEN + 1000).toISOString() });
  assert.deepEqual(run({ b1: [soon] }, { b1: [soon] }), [['b1', ['s:overdue']]]);
  // A list the read did not bring anew is the very same list: time still counts, nothing else does.
  const kept = [soon, blocked, a];
  assert.deepEqual(run({ b1: kept }, { b1: kept }), [['b1', ['s:overdue']]]);
});

test('one notice per board: a single task by name, several summarised', () => {
  const b1 = board('b1', 'Website');
  const one = noticeOf(
    {
      board: b1,
      entries: [
        {
          item: task('a', { titleMarkdown: 'Deploy', status: 'blocked', statusReason: 'Waiting for API review' }),
          kind: 'blocked',
        },
      ],
    },
    NOW,
  );
  assert.deepEqual(one, {
    tag: 'board-b1',
    title: '“Deploy” is blocked',
    body: 'Website: Waiting for API review',
    boardId: 'b1',
    itemId: 'a',
  });
  const failed = noticeOf(
    { board: b1, entries: [{ item: task('f', { titleMarkdown: 'Tests', status: 'failed' }), kind: 'failed' }] },
    NOW,
  );
  assert.deepEqual([failed.title, failed.body], ['“Tests” failed', 'Website: No reason recorded']);
  const due = noticeOf(
    {
      board: b1,
      entries: [{ item: task('o', { titleMarkdown: 'Docs', dueAt: '2026-03-09T12:00:00.000Z' }), kind: 'overdue' }],
    },
    NOW,
  );
  assert.deepEqual([due.title, due.body], ['“Docs” is overdue', 'Website: Due yesterday']);

  const entries = ['blocked', 'failed', 'overdue', 'overdue', 'overdue'].map((kind, i) => ({
    item: task(`t${i}`, { titleMarkdown: `T${i}` }),
    kind,
  }));
  const many = noticeOf({ board: b1, entries }, NOW);
  assert.deepEqual(many, {
    tag: 'board-b1',
    title: '5 tasks need attention on “Website”',
    body: 'Blocked: T0\nFailed: T1\nOverdue: T2\nand 2 more',
    boardId: 'b1',
    itemId: null,
  });
  assert.equal(noticeOf({ board: b1, entries: entries.slice(0, 2) }, NOW).body, 'Blocked: T0\nFailed: T1');
});
