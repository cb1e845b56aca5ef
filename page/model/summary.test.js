import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  latestChange,
  boardUpdatedAt,
  urgentItems,
  inArchiveFold,
  boardSummary,
  homeModel,
  archivedRows,
} from './summary.js';

const NOW = Date.parse('2026-03-10T12:00:00.000Z');
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const ago = (ms) => new Date(NOW - ms).toISOString();
const ann = { account: 'Ann', override: '' };
const task = (itemId, status, extra = {}) => ({
  itemId,
  kind: 'task',
  status,
  updatedAt: ago(HOUR),
  ...extra,
});
const note = (itemId, extra = {}) => ({ itemId, kind: 'note', status: 'todo', ...extra });

test('latest change and the board last update, in order of preference', () => {
  const items = [
    task('a', 'todo', { updatedAt: ago(DAY) }),
    note('n', { updatedAt: ago(HOUR), updatedBy: { account: ' Ann ' } }),
  ];
  assert.deepEqual(latestChange(items), { at: ago(HOUR), by: ann });
  assert.equal(latestChange([task('x', 'todo', { updatedAt: null })]), null);
  assert.equal(latestChange([]), null);

  const board = { lastChangeAt: ago(2 * DAY), updatedAt: ago(5 * DAY), createdAt: ago(9 * DAY) };
  const cases = [
    [board, items, ago(2 * DAY)],
    [{ ...board, lastChangeAt: undefined }, items, ago(HOUR)],
    [{ ...board, lastChangeAt: 'n/a' }, [], ago(5 * DAY)],
    [{ createdAt: ago(9 * DAY) }, [], ago(9 * DAY)],
    [{}, [note('only', { updatedAt: ago(3 * HOUR) })], ago(3 * HOUR)],
    [{}, [], null],
    [null, null, null],
  ];
  for (const [b, list, want] of cases) assert.equal(boardUpdatedAt(b, list), want);
});

test('urgent rows: failed, blocked, overdue, paused, stale; latest first within a kind', () => {
  const items = [
    task('blockOld', 'blocked', { updatedAt: ago(DAY) }),
    task('over', 'todo', { dueAt: ago(HOUR) }),
    task('failed', 'failed', { updatedAt: ago(3 * DAY) }),
    task('blockNew', 'blocked', { updatedAt: ago(HOUR), dueAt: ago(DAY) }),
    task('paused', 'paused'),
    task('stale', 'todo', { updatedAt: ago(5 * DAY) }),
    note('n', { status: 'blocked' }),
  ];
  assert.deepEqual(
    urgentItems(items, NOW).map((r) => [r.kind, r.item.itemId]),
    [
      ['failed', 'failed'],
      ['blocked', 'blockNew'],
    ],
  );
  assert.deepEqual(
    urgentItems(items, NOW, 10).map((r) => r.item.itemId),
    ['failed', 'blockNew', 'blockOld', 'over', 'paused', 'stale'],
  );
  const lonePause = urgentItems([task('p', 'paused', { updatedBy: ann })], NOW);
  assert.deepEqual(lonePause, [{ kind: 'paused', item: lonePause[0].item, at: ago(HOUR), by: ann }]);
  assert.deepEqual(urgentItems([task('ok', 'todo'), task('d', 'done')], NOW), []);
  assert.equal(urgentItems(items, NOW, 'many').length, 2);
});

test('board summary counts each task once and leaves notes out', () => {
  const board = { boardId: 'b', title: 'B' };
  const items = [
    task('a', 'done', { effectiveProgressPercent: 100 }),
    task('b', 'todo', { effectiveProgressPercent: 0, parentId: 'a' }),
    task('c', 'blocked', { effectiveProgressPercent: null }),
    note('n', { effectiveProgressPercent: 10, updatedAt: ago(60_000) }),
  ];
  const summary = boardSummary(board, items, NOW);
  assert.equal(summary.board, board);
  assert.equal(summary.items.length, 4);
  assert.equal(summary.total, 3);
  assert.equal(summary.progress, 50);
  assert.equal(summary.counts.done, 1);
  assert.equal(summary.counts.blocked, 1);
  assert.equal(summary.updatedAt, ago(60_000));
  assert.deepEqual(
    summary.urgent.map((r) => r.item.itemId),
    ['c'],
  );
  assert.deepEqual(
    summary.attention.map((e) => [e.kind, e.board]),
    [['blocked', null]],
  );

  const notesOnly = boardSummary(board, [note('n', { updatedAt: ago(DAY) })], NOW);
  assert.deepEqual([notesOnly.total, notesOnly.progress, notesOnly.updatedAt], [0, 0, ago(DAY)]);
  const empty = boardSummary(board, undefined, NOW);
  assert.deepEqual([empty.total, empty.urgent, empty.attention], [0, [], []]);
});

test('home model: ordered summaries, one interleaved attention list, the archive fold', () => {
  const boards = [
    { boardId: 'never1', title: 'Never 1' },
    { boardId: 'old', title: 'Old', lastChangeAt: ago(5 * DAY) },
    { boardId: 'gone', title: 'Gone', archivedAt: ago(DAY) },
    { boardId: 'never2', title: 'Never 2' },
    { boardId: 'new', title: 'New', updatedAt: ago(HOUR) },
    { boardId: 'gone2', title: 'Gone 2', archivedAt: ago(HOUR) },
    { boardId: 'gone3', title: 'Gone 3', archivedAt: 'unknown' },
  ];
  const itemsByBoard = {
    old: [
      task('o1', 'blocked', { boardId: 'old', updatedAt: ago(2 * HOUR) }),
      task('o2', 'blocked', { boardId: 'old', updatedAt: ago(3 * HOUR) }),
      task('o3', 'failed', { boardId: 'old' }),
    ],
    new: [
      task('n1', 'blocked', { boardId: 'new', updatedAt: ago(5 * HOUR) }),
      task('n2', 'todo', { boardId: 'elsewhere', updatedAt: ago(9 * DAY) }),
    ],
    gone: [task('g1', 'blocked', { boardId: 'gone', effectiveProgressPercent: 5 })],
  };
  const home = homeModel(boards, itemsByBoard, NOW);
  assert.deepEqual(
    home.summaries.map((s) => s.board.boardId),
    ['new', 'old', 'never1', 'never2'],
  );
  assert.deepEqual(home.summaries.at(-1).counts.todo, 0);
  assert.deepEqual(
    home.attention.map((e) => [e.item.itemId, e.board?.boardId ?? null]),
    [
      ['o1', 'old'],
      ['o3', 'old'],
      ['n2', null],
      ['o2', 'old'],
      ['n1', 'new'],
    ],
  );
  assert.deepEqual(
    home.archived.map((b) => b.boardId),
    ['gone2', 'gone', 'gone3'],
  );
  assert.ok(!home.attention.some((e) => e.item.itemId === 'g1'), 'archived items never count');

  const asMap = homeModel(boards, new Map(Object.entries(itemsByBoard)), NOW);
  assert.deepEqual(
    asMap.summaries.map((s) => s.total),
    [2, 3, 0, 0],
  );
  assert.deepEqual(homeModel(null, null, NOW), { summaries: [], attention: [], archived: [] });
});

test('archive fold and archived rows', () => {
  assert.equal(inArchiveFold({ archivedAt: ago(DAY) }), true);
  assert.equal(inArchiveFold({ archivedAt: null }), false);
  assert.equal(inArchiveFold(undefined), false);
  const rows = [
    { boardId: 'x' },
    { boardId: 'a', archivedAt: ago(DAY) },
    { boardId: 'b', archivedAt: ago(HOUR) },
    { boardId: 'y' },
  ];
  assert.deepEqual(
    archivedRows(rows).map((b) => b.boardId),
    ['b', 'a', 'x', 'y'],
  );
});
