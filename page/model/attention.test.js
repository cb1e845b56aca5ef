import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZone } from '../../tests/fakes/zone.js';
import {
  recencyMap,
  isStale,
  reasonOf,
  attentionKind,
  attentionList,
  interleaveByKind,
  attentionDetail,
  dueWords,
  freshness,
  exactTime,
  updatedAgo,
  updatedAgoUntil,
  NO_REASON,
} from './attention.js';

const NOW = Date.parse('2026-03-10T12:00:00.000Z');
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const ago = (ms) => new Date(NOW - ms).toISOString();
const ann = { account: 'Ann', override: '' };
const bo = { account: 'Bo', override: 'Bot' };
const task = (itemId, status, extra = {}) => ({
  itemId,
  kind: 'task',
  status,
  updatedAt: ago(HOUR),
  ...extra,
});

test('recency takes the latest change anywhere in the subtree, with its actor', () => {
  const items = [
    task('p', 'todo', { updatedAt: ago(10 * DAY), updatedBy: ann }),
    task('s', 'todo', { parentId: 'p', updatedAt: ago(HOUR), updatedBy: bo }),
    task('q', 'todo', { updatedAt: ago(10 * DAY), updatedBy: ann }),
    { itemId: 'n', kind: 'note', parentId: 'q', updatedAt: ago(2 * HOUR), updatedBy: bo },
    task('e', 'todo', { updatedAt: ago(DAY), updatedBy: ann }),
    task('e1', 'todo', { parentId: 'e', updatedAt: ago(DAY), updatedBy: bo }),
    task('c', 'todo', { updatedAt: undefined, createdAt: ago(5 * DAY) }),
    task('o', 'todo', { parentId: 'gone', updatedAt: ago(4 * DAY) }),
    task('x', 'todo', { updatedAt: null, createdAt: null }),
  ];
  const recency = recencyMap(items);
  assert.deepEqual(recency.get('p'), { at: ago(HOUR), by: { account: 'Bo', override: 'Bot' } });
  assert.equal(recency.get('q').at, ago(2 * HOUR), 'a note beneath moves its task');
  assert.deepEqual(recency.get('e').by, ann, 'on equal times the item itself wins');
  assert.equal(recency.get('c').at, ago(5 * DAY));
  assert.equal(recency.get('o').at, ago(4 * DAY), 'an orphan is its own root');
  assert.deepEqual(recency.get('x'), { at: null, by: null });
  assert.equal(recency.size, items.length);
  assert.equal(isStale(items[0], recency, NOW), false);
});

test('recency survives cycles, duplicates and junk', () => {
  const cyclic = [
    task('a', 'todo', { parentId: 'b', updatedAt: ago(DAY) }),
    task('b', 'todo', { parentId: 'a', updatedAt: ago(HOUR) }),
    task('c', 'todo', { parentId: 'c' }),
    null,
    'junk',
  ];
  const recency = recencyMap(cyclic);
  assert.deepEqual([...recency.keys()].sort(), ['a', 'b', 'c']);
  assert.equal(recency.get('b').at, ago(HOUR));
  assert.equal(recencyMap(undefined).size, 0);
  const deep = Array.from({ length: 20_000 }, (_, i) =>
    task(`d${i}`, 'todo', { parentId: i ? `d${i - 1}` : null, updatedAt: ago(i) }),
  );
  assert.equal(recencyMap(deep).get('d0').at, ago(0), 'a very deep chain does not overflow');
});

test('staleness: three days to the millisecond, open statuses only', () => {
  const cases = [
    [task('t', 'todo', { updatedAt: ago(72 * HOUR) }), true],
    [task('t', 'todo', { updatedAt: ago(72 * HOUR - 60_000) }), false],
    [task('t', 'paused', { updatedAt: ago(4 * DAY) }), true],
    [task('t', 'blocked', { updatedAt: ago(4 * DAY) }), true],
    [task('t', 'failed', { updatedAt: ago(30 * DAY) }), false],
    [task('t', 'done', { updatedAt: ago(30 * DAY) }), false],
    [{ itemId: 'n', kind: 'note', status: 'todo', updatedAt: ago(30 * DAY) }, false],
    [task('t', 'todo', { updatedAt: 'garbage' }), false],
    [null, false],
  ];
  for (const [item, want] of cases) {
    assert.equal(isStale(item, recencyMap([item]), NOW), want, JSON.stringify(item));
    assert.equal(isStale(item, undefined, NOW), want, 'falls back to its own updatedAt');
  }
});

test('attention kind: first that applies', () => {
  const cases = [
    [task('t', 'blocked', { dueAt: ago(DAY), updatedAt: ago(9 * DAY) }), 'blocked'],
    [task('t', 'failed', { updatedAt: ago(30 * DAY) }), 'failed'],
    [task('t', 'paused', { dueAt: ago(DAY) }), 'overdue'],
    [task('t', 'todo', { updatedAt: ago(5 * DAY) }), 'stale'],
    [task('t', 'todo'), null],
    [task('t', 'done', { dueAt: ago(DAY) }), null],
    [{ kind: 'note', status: 'blocked' }, null],
    [undefined, null],
  ];
  for (const [item, want] of cases) {
    assert.equal(attentionKind(item, recencyMap([item]), NOW), want, JSON.stringify(item));
  }
  assert.equal(reasonOf({ statusReason: '   ' }), NO_REASON);
  assert.equal(reasonOf({ statusReason: ' waiting on QA ' }), 'waiting on QA');
});

test('attention list: kinds in order, each kind in its own order, flags and boards', () => {
  const items = [
    task('stale4', 'todo', { updatedAt: ago(4 * DAY), boardId: 'b1' }),
    task('over3', 'todo', { dueAt: '2026-03-03T09:00:00Z', boardId: 'b1' }),
    task('blockDay', 'blocked', { updatedAt: ago(DAY), statusReason: '  ', boardId: 'b2' }),
    task('stale9', 'inprogress', { updatedAt: ago(9 * DAY), boardId: 'b1' }),
    task('over1', 'paused', { dueAt: '2026-03-01T09:00:00Z', boardId: 'b1' }),
    task('failed', 'failed', { statusReason: 'build broke', dueAt: ago(DAY) }),
    task('blockHour', 'blocked', {
      updatedAt: ago(HOUR),
      dueAt: ago(DAY),
      boardId: 'b1',
      updatedBy: ann,
    }),
    task('ok', 'todo'),
    { itemId: 'n', kind: 'note', status: 'blocked' },
    task('blockAll', 'blocked', { updatedAt: ago(5 * DAY), dueAt: ago(DAY) }),
  ];
  const boards = { b1: { boardId: 'b1' }, b2: { boardId: 'b2' } };
  const list = attentionList(items, NOW, (item) => boards[item.boardId]);
  assert.deepEqual(
    list.map((e) => e.item.itemId),
    ['blockHour', 'blockDay', 'blockAll', 'failed', 'over1', 'over3', 'stale9', 'stale4'],
  );
  const [hour, day, all, failed] = list;
  assert.equal(hour.board, boards.b1);
  assert.deepEqual(hour.by, ann);
  assert.equal(hour.at, ago(HOUR));
  assert.deepEqual([hour.overdue, hour.stale], [true, false]);
  assert.deepEqual([all.overdue, all.stale], [true, true], 'listed once, with both flags');
  assert.equal(day.reason, NO_REASON);
  assert.equal(failed.reason, 'build broke');
  assert.equal(failed.overdue, false, 'a failed task is never overdue');
  assert.equal(failed.board, null);
  assert.equal(list[4].reason, '');
  assert.equal(attentionList(items, NOW)[0].board, null, 'no board function: no board');
});

test('interleaveByKind takes one kind at a time in turn', () => {
  const e = (id, kind) => ({ id, kind });
  const entries = [e('B1', 'blocked'), e('B2', 'blocked'), e('B3', 'blocked')];
  entries.push(e('F1', 'failed'), e('S1', 'stale'));
  assert.deepEqual(
    interleaveByKind(entries).map((x) => x.id),
    ['B1', 'F1', 'S1', 'B2', 'B3'],
  );
  const more = [e('O1', 'overdue'), e('S1', 'stale'), e('O2', 'overdue'), e('X', 'odd')];
  assert.deepEqual(
    interleaveByKind(more).map((x) => x.id),
    ['O1', 'S1', 'O2', 'X'],
  );
  assert.deepEqual(interleaveByKind(null), []);
});

test('attention detail texts', () => {
  inZone('Europe/London', () => {
    const cases = [
      [{ kind: 'blocked', reason: 'waiting', item: {} }, 'waiting'],
      [{ kind: 'failed', item: { statusReason: ' ' } }, NO_REASON],
      [{ kind: 'overdue', item: { dueAt: '2026-03-10T08:00:00Z' } }, 'Due today'],
      [{ kind: 'overdue', item: { dueAt: '2026-03-09T23:30:00Z' } }, 'Due yesterday'],
      [{ kind: 'overdue', item: { dueAt: '2026-03-07T12:00:00Z' } }, 'Due 3 days ago'],
      [{ kind: 'overdue', item: {} }, 'Overdue'],
      [{ kind: 'stale', at: ago(3 * DAY + 23 * HOUR) }, 'No update for 3 days'],
      [{ kind: 'stale', at: ago(3 * DAY) }, 'No update for 3 days'],
      [{ kind: 'stale', at: ago(10 * DAY) }, 'No update for 10 days'],
      [{ kind: 'stale', at: ago(HOUR) }, 'No update for 3 days'],
      [{ kind: 'stale', at: null }, 'No update for 3 days'],
      [{ kind: 'mystery' }, ''],
      [null, ''],
    ];
    for (const [entry, want] of cases) {
      assert.equal(attentionDetail(entry, NOW), want, JSON.stringify(entry));
    }
  });
});

test('due words by calendar day in the person zone, across clock changes', () => {
  const cases = [
    // zone, due, now, words
    ['Europe/London', '2026-10-25T00:30:00Z', '2026-10-26T00:30:00Z', 'yesterday'],
    ['Europe/London', '2026-10-24T22:59:00Z', '2026-10-26T23:59:00Z', '2 days ago'],
    ['Europe/London', '2026-03-29T00:30:00Z', '2026-03-30T00:30:00Z', 'yesterday'],
    ['Europe/London', '2026-03-29T23:30:00Z', '2026-03-29T00:30:00Z', '30 Mar'],
    ['Europe/London', '2026-03-01T20:00:00Z', '2026-03-02T10:00:00Z', 'yesterday'],
    ['Asia/Kolkata', '2026-03-01T20:00:00Z', '2026-03-02T10:00:00Z', 'today'],
    ['America/New_York', '2026-03-01T20:00:00Z', '2026-03-02T10:00:00Z', 'yesterday'],
    ['America/New_York', '2026-10-31T12:00:00Z', '2026-11-02T04:30:00Z', 'yesterday'],
    ['America/New_York', '2026-11-01T04:30:00Z', '2026-11-02T04:30:00Z', 'today'],
    ['Asia/Kolkata', '2026-10-28T16:00:00Z', '2026-03-02T10:00:00Z', '28 Oct'],
    ['Asia/Kolkata', '2026-02-20T00:00:00Z', '2026-03-02T10:00:00Z', '10 days ago'],
    ['Europe/London', 'nope', '2026-03-02T10:00:00Z', ''],
  ];
  for (const [zone, due, now, want] of cases) {
    inZone(zone, () => assert.equal(dueWords(due, Date.parse(now)), want, `${zone} ${due}`));
  }
});

test('relative times', () => {
  const cases = [
    [59_000, 'just now'],
    [60_000, '1 min ago'],
    [59 * 60_000, '59 min ago'],
    [HOUR, '1h ago'],
    [23 * HOUR + 59 * 60_000, '23h ago'],
    [DAY, '1 day ago'],
    [47 * HOUR, '1 day ago'],
    [48 * HOUR, '2 days ago'],
    [-5 * HOUR, 'just now'],
  ];
  for (const [age, want] of cases) assert.equal(updatedAgo(ago(age), NOW), want, String(age));
  assert.equal(updatedAgo('never', NOW), '');
  assert.equal(updatedAgo(undefined, NOW), '');
});

test('a relative time reads the same until the moment it is said to move on, and then moves', () => {
  for (const age of [
    0,
    30_000,
    60_000,
    59 * 60_000 + 1,
    HOUR,
    5 * HOUR + 7,
    23 * HOUR + 59 * 60_000,
    DAY,
    47 * HOUR,
    9 * DAY + 1,
    -5 * HOUR,
  ]) {
    const value = ago(age);
    const until = updatedAgoUntil(value, NOW);
    assert.ok(until > NOW, String(age));
    assert.equal(updatedAgo(value, until - 1), updatedAgo(value, NOW), String(age));
    assert.notEqual(updatedAgo(value, until), updatedAgo(value, NOW), String(age));
  }
  assert.equal(updatedAgoUntil('never', NOW), Infinity);
});

test('exact times in several zones', () => {
  const cases = [
    ['Europe/London', '2026-10-22T13:03:00Z', 'Thu 22 Oct 2026, 14:03'],
    ['Asia/Kolkata', '2026-10-22T13:03:00Z', 'Thu 22 Oct 2026, 18:33'],
    ['America/New_York', '2026-10-22T02:03:00Z', 'Wed 21 Oct 2026, 22:03'],
    ['Europe/London', '2026-10-25T00:30:00Z', 'Sun 25 Oct 2026, 01:30'],
    ['Europe/London', '2026-10-25T01:30:00Z', 'Sun 25 Oct 2026, 01:30'],
    ['Europe/London', '2026-01-05T00:00:00Z', 'Mon 5 Jan 2026, 00:00'],
    ['Europe/London', '', ''],
  ];
  for (const [zone, value, want] of cases) inZone(zone, () => assert.equal(exactTime(value), want));
});

test('board freshness: staleness, countdown and label', () => {
  const board = (archivesAt, archivedAt = null) => ({ archivesAt, archivedAt });
  const ahead = (ms) => new Date(NOW + ms).toISOString();
  const cases = [
    // board, idle, stale, archivesIn, archivesText, label
    [board(ahead(DAY)), 2 * DAY + 23 * HOUR, false, null, '', 'Updated 2 days ago'],
    [board(ahead(30 * HOUR)), 3 * DAY, true, 2, 'Archives in 2 days', 'Updated 3 days ago'],
    [board(ahead(20 * HOUR)), 4 * DAY, true, 1, 'Archives in 1 day', 'Updated 4 days ago'],
    [board(ago(HOUR)), 4 * DAY, true, 0, 'Archives soon', 'Updated 4 days ago'],
    [board(ahead(DAY), ago(DAY)), 9 * DAY, true, null, '', 'Updated 9 days ago'],
    [board(null), 9 * DAY, true, null, '', 'Updated 9 days ago'],
    [board('soon'), 9 * DAY, true, null, '', 'Updated 9 days ago'],
    [null, 5 * 60_000, false, null, '', 'Updated 5 min ago'],
    [board(null), -DAY, false, null, '', 'Updated just now'],
  ];
  for (const [b, idle, stale, archivesIn, text, label] of cases) {
    const got = freshness(b, ago(idle), NOW);
    assert.deepEqual(got, { at: ago(idle), label, stale, archivesIn, archivesText: text });
  }
  const offset = freshness(board(null), '2026-03-01T10:00:00+01:00', NOW);
  assert.equal(offset.at, '2026-03-01T09:00:00.000Z');
  assert.equal(freshness({}, undefined, NOW), null);
  assert.equal(freshness({}, 'yesterday', NOW), null);
});
