import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  STATUS,
  STATUS_ORDER,
  FINISHED_STATUSES,
  OPEN_STATUSES,
  TERMINAL_STATUSES,
  STALE_STATUSES,
  REASON_STATUSES,
  statusInfo,
  statusLabel,
  workRank,
  byWorkState,
  isActive,
  statusCounts,
  isOverdue,
  overdueItems,
} from './statuses.js';
import { tasksOnly } from './items.js';

const task = (itemId, status, extra = {}) => ({ itemId, kind: 'task', status, ...extra });
const note = (itemId, extra = {}) => ({ itemId, kind: 'note', status: 'todo', ...extra });

test('status table: order, labels, glyphs and unknown keys', () => {
  assert.deepEqual(STATUS_ORDER, Object.keys(STATUS));
  assert.deepEqual(STATUS_ORDER.map(statusLabel), [
    'To do',
    'In progress',
    'Paused',
    'Blocked',
    'Done',
    'Failed',
    'Cancelled',
    'Skipped',
    'Abandoned',
  ]);
  assert.deepEqual(statusInfo('abandoned'), {
    key: 'abandoned',
    label: 'Abandoned',
    tone: 'stone',
    glyph: { base: 'dashed', mark: 'fall', markTone: 'status' },
  });
  assert.equal(statusInfo('paused').glyph.markTone, 'white');
  for (const unknown of ['', 'DONE', 'toString', null, undefined, 7, {}]) {
    assert.equal(statusInfo(unknown), STATUS.todo, String(unknown));
  }
  assert.ok(Object.isFrozen(STATUS.done.glyph) && Object.isFrozen(FINISHED_STATUSES));
});

test('named sets: failed is open and terminal but never stale; the sets partition the nine', () => {
  assert.deepEqual([...OPEN_STATUSES, ...FINISHED_STATUSES].sort(), [...STATUS_ORDER].sort());
  const member = (set) => STATUS_ORDER.filter((s) => set.includes(s));
  assert.deepEqual(member(TERMINAL_STATUSES), ['done', 'failed', 'cancelled', 'skipped', 'abandoned']);
  assert.ok(!STALE_STATUSES.includes('failed') && STALE_STATUSES.includes('paused'));
  assert.ok(REASON_STATUSES.includes('paused') && !REASON_STATUSES.includes('done'));
  assert.equal(isActive(task('f', 'failed')), true);
  assert.equal(isActive(task('d', 'skipped')), false);
  assert.equal(isActive(note('n')), false);
  assert.equal(isActive(null), false);
});

test('work rank and work-state order keep input order within a rank', () => {
  const rows = [task('A', 'done'), task('B', 'todo'), task('C', 'paused'), task('D', 'inprogress')];
  assert.deepEqual(
    byWorkState(rows).map((r) => r.itemId),
    ['B', 'D', 'C', 'A'],
  );
  const mixed = [
    task('1', 'cancelled'),
    note('2', { status: 'paused' }),
    task('3', 'failed'),
    task('4', 'abandoned'),
    task('5', 'weird'),
    {},
    null,
  ];
  assert.deepEqual(mixed.map(workRank), [2, 1, 0, 2, 0, 0, 0]);
  assert.deepEqual(
    byWorkState(mixed).map((r) => r.itemId),
    ['3', '5', undefined, '2', '1', '4'],
  );
  assert.deepEqual(byWorkState(null), []);
  assert.deepEqual(
    rows.map((r) => r.itemId),
    ['A', 'B', 'C', 'D'],
    'input untouched',
  );
});

test('status counts leave notes and unknown statuses out', () => {
  const counts = statusCounts([
    task('a', 'done'),
    task('b', 'done', { parentId: 'a' }),
    task('c', 'blocked'),
    task('d', 'bogus'),
    note('n', { status: 'done' }),
  ]);
  assert.deepEqual(Object.keys(counts), [...STATUS_ORDER]);
  assert.equal(counts.done, 2);
  assert.equal(counts.blocked, 1);
  assert.equal(
    Object.values(counts).reduce((a, b) => a + b),
    3,
  );
  assert.deepEqual(Object.values(statusCounts([note('x'), note('y')])), Array(9).fill(0));
  assert.deepEqual(tasksOnly([note('x'), task('t', 'todo'), null, 'junk']), [task('t', 'todo')]);
});

test('overdue: strictly earlier than now, never for terminal statuses or unreadable dates', () => {
  const now = Date.parse('2026-03-10T12:00:00.000Z');
  const due = (status, dueAt) => task('x', status, { dueAt });
  const cases = [
    [due('todo', '2026-03-10T11:59:59.999Z'), true],
    [due('todo', '2026-03-10T12:00:00.000Z'), false],
    [due('blocked', '2026-03-01T00:00:00Z'), true],
    [due('paused', '2026-03-01T00:00:00Z'), true],
    [due('failed', '2026-03-01T00:00:00Z'), false],
    [due('done', '2026-03-01T00:00:00Z'), false],
    [due('todo', null), false],
    [due('todo', 'not a date'), false],
    [due('todo', '5'), false],
    [{}, false],
    [null, false],
  ];
  for (const [item, want] of cases) assert.equal(isOverdue(item, now), want, JSON.stringify(item));
  const items = [
    due('todo', '2026-03-01T00:00:00Z'),
    note('n', { dueAt: '2026-03-01T00:00:00Z' }),
    due('done', '2026-03-01T00:00:00Z'),
  ];
  assert.deepEqual(overdueItems(items, new Date(now)), [items[0]]);
});
