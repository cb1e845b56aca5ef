import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZone } from '../tests/fakes/zone.js';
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
  tasksOnly,
  isActive,
  statusCounts,
  overallCompletion,
  percentIsSet,
  isOverdue,
  overdueItems,
  subtreeIds,
  isInactive,
  isCurrentBoard,
  boardRenameRefusal,
  changedFields,
  formatDueDate,
  dateTimeInputValue,
  priorityName,
  accountIdOf,
  sameId,
  timeOf,
} from './core.js';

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

test('boards: inactive, Current, and the rename refusal in its order', () => {
  assert.equal(isInactive({ archivedAt: '2026-01-01T00:00:00Z' }), true);
  assert.equal(isInactive({ archivedAt: null }), false);
  assert.equal(isInactive(undefined), false);
  assert.equal(isCurrentBoard({ title: 'CURRENT' }), true);
  assert.equal(isCurrentBoard({ title: '  current ' }), true);
  assert.equal(isCurrentBoard({ title: 'Currently' }), false);
  assert.equal(isCurrentBoard(null), false);

  const plain = { title: 'Launch' };
  const current = { title: 'Current' };
  const archived = { title: 'Old', archivedAt: '2026-01-01T00:00:00Z' };
  const emoji = '😀'.repeat(120);
  const cases = [
    [plain, '   ', 'Give the board a name'],
    [plain, undefined, 'Give the board a name'],
    [plain, 'a'.repeat(121), 'A board name can be at most 120 characters.'],
    [plain, ` ${'a'.repeat(120)} `, ''],
    [plain, emoji, ''],
    [plain, emoji + 'x', 'A board name can be at most 120 characters.'],
    [current, 'Current', 'The Current board keeps its name. Make another board for other work.'],
    [current, 'Other', 'The Current board keeps its name. Make another board for other work.'],
    [plain, '  current ', "Current is the name of each account's default board, so no other board can take it."],
    [archived, 'New', 'This board is archived. Restore it to rename it.'],
    [archived, '', 'Give the board a name'],
    [plain, '  Launch 2 ', ''],
    [null, 'Anything', ''],
  ];
  for (const [board, title, want] of cases) {
    assert.equal(boardRenameRefusal(board, title), want, `${JSON.stringify(board)} ${title}`);
  }
});

test('priority names and account ids', () => {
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

test('timeOf reads ISO texts, dates and numbers only', () => {
  assert.equal(timeOf('2026-03-01'), Date.UTC(2026, 2, 1));
  assert.equal(timeOf(' 2026-03-01T10:00:00+01:00 '), Date.UTC(2026, 2, 1, 9));
  assert.equal(timeOf(new Date(5)), 5);
  assert.equal(timeOf('2024-02-29T12:00:00Z'), Date.UTC(2024, 1, 29, 12));
  // Leap days of whole centuries: only every fourth century has one. Asked twice, same answer.
  for (let pass = 0; pass < 2; pass += 1) assert.equal(timeOf('2000-02-29'), Date.UTC(2000, 1, 29));
  const bad = [
    '',
    'Tuesday',
    '12',
    '2026-13-45',
    '2026-02-29',
    '1900-02-29',
    '2026-04-31T10:00Z',
    '2026-00-10',
    '2026-01-00',
  ];
  for (const value of [...bad, new Date(NaN), NaN, {}, null]) {
    assert.equal(timeOf(value), null, String(value));
  }
});

// Instants in UTC and how they read in each zone.
const DATE_CASES = [
  // [instant, zone, formatDueDate, dateTimeInputValue]
  ['2026-10-28T16:00:00.000Z', 'Europe/London', '28 Oct 2026, 16:00', '2026-10-28T16:00'],
  ['2026-10-28T16:00:00.000Z', 'Asia/Kolkata', '28 Oct 2026, 21:30', '2026-10-28T21:30'],
  ['2026-10-28T16:00:00.000Z', 'America/New_York', '28 Oct 2026, 12:00', '2026-10-28T12:00'],
  // London's clock change: 01:30 happens twice on 25 Oct 2026.
  ['2026-10-25T00:30:00Z', 'Europe/London', '25 Oct 2026, 01:30', '2026-10-25T01:30'],
  ['2026-10-25T01:30:00Z', 'Europe/London', '25 Oct 2026, 01:30', '2026-10-25T01:30'],
  ['2026-10-24T23:05:00Z', 'Europe/London', '25 Oct 2026, 00:05', '2026-10-25T00:05'],
  ['2026-03-01T09:05:00Z', 'Europe/London', '1 Mar 2026, 09:05', '2026-03-01T09:05'],
  ['2026-03-01T20:00:00Z', 'Asia/Kolkata', '2 Mar 2026, 01:30', '2026-03-02T01:30'],
  ['2026-09-01T03:00:00Z', 'America/New_York', '31 Aug 2026, 23:00', '2026-08-31T23:00'],
];

test('due-date texts and input values in several zones', () => {
  for (const [instant, zone, text, input] of DATE_CASES) {
    inZone(zone, () => {
      assert.equal(formatDueDate(instant), text, `${instant} ${zone}`);
      assert.equal(dateTimeInputValue(instant), input, `${instant} ${zone}`);
    });
  }
  for (const bad of [null, undefined, '', 'soon', {}]) {
    assert.equal(formatDueDate(bad), '');
    assert.equal(dateTimeInputValue(bad), '');
  }
});

test('changed fields: only what differs, in the API order', () => {
  const saved = {
    titleMarkdown: 'Ship',
    descriptionMarkdown: 'notes',
    status: 'todo',
    statusReason: '',
    percentComplete: null,
    priority: 2,
    dueAt: '2026-10-28T16:00:00Z',
    flagged: false,
  };
  const form = (over) => ({
    titleMarkdown: 'Ship',
    descriptionMarkdown: 'notes',
    status: 'todo',
    statusReason: '',
    percentComplete: '',
    priority: 2,
    dueAt: '2026-10-28T16:00',
    flagged: false,
    ...over,
  });
  inZone('Europe/London', () => {
    const cases = [
      [form({}), {}],
      [form({ titleMarkdown: '  Ship  ' }), {}],
      [form({ titleMarkdown: ' Ship it ' }), { titleMarkdown: 'Ship it' }],
      [form({ descriptionMarkdown: 'notes ' }), { descriptionMarkdown: 'notes ' }],
      [form({ status: 'blocked', statusReason: ' waiting' }), { status: 'blocked', statusReason: ' waiting' }],
      [form({ percentComplete: 40 }), { percentComplete: 40 }],
      [form({ percentComplete: '40' }), { percentComplete: 40 }],
      [form({ percentComplete: '  ' }), {}],
      [form({ priority: '4' }), { priority: 4 }],
      [form({ priority: 'high' }), {}],
      [form({ dueAt: '' }), { dueAt: null }],
      [form({ dueAt: null }), { dueAt: null }],
      [form({ dueAt: '2026-10-28T17:00' }), { dueAt: '2026-10-28T17:00:00.000Z' }],
      [form({ dueAt: '2026-10-28T16:00:00.000Z' }), {}],
      [form({ dueAt: '2026-02-31T10:00' }), {}],
      [form({ flagged: true }), { flagged: true }],
    ];
    for (const [values, want] of cases) {
      assert.deepEqual(changedFields(saved, values), want, JSON.stringify(values));
    }
    const all = changedFields(
      saved,
      form({ flagged: true, titleMarkdown: 'New', dueAt: '', status: 'done', priority: 0 }),
    );
    assert.deepEqual(Object.keys(all), ['titleMarkdown', 'status', 'priority', 'dueAt', 'flagged']);
  });

  // A form in another zone writes its wall-clock time as the matching UTC instant.
  inZone('Asia/Kolkata', () => {
    const changes = changedFields(saved, form({ dueAt: '2026-10-28T17:00' }));
    assert.deepEqual(changes, { dueAt: '2026-10-28T11:30:00.000Z' });
    assert.deepEqual(changedFields(saved, form({ dueAt: '2026-10-28T21:30' })), {});
  });
});

test('changed fields: absent saved values read as the form shows them', () => {
  const bare = { kind: 'task' };
  const form = {
    titleMarkdown: '',
    descriptionMarkdown: '',
    statusReason: '',
    percentComplete: '',
    priority: 2,
    dueAt: '',
    flagged: false,
  };
  assert.deepEqual(changedFields(bare, form), {});
  inZone('Europe/London', () => {
    assert.deepEqual(changedFields(bare, { ...form, dueAt: '2026-01-05T09:00' }), {
      dueAt: '2026-01-05T09:00:00.000Z',
    });
  });
  assert.deepEqual(changedFields({ percentComplete: 30 }, { percentComplete: '' }), {
    percentComplete: null,
  });
  assert.deepEqual(changedFields(null, null), {});
});

test('changed fields: a saved due date in the repeated hour or with seconds is no edit', () => {
  for (const [zone, dueAt] of [
    ['Europe/London', '2026-10-25T00:30:00Z'],
    ['Europe/London', '2026-10-25T01:30:00Z'],
    ['America/New_York', '2026-11-01T06:30:00Z'],
    ['Asia/Kolkata', '2026-10-28T16:00:42.5Z'],
  ]) {
    inZone(zone, () => {
      const item = { dueAt };
      assert.deepEqual(changedFields(item, { dueAt: dateTimeInputValue(dueAt) }), {}, dueAt);
    });
  }
});
