import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZone } from '../../tests/fakes/zone.js';
import {
  reportModel,
  progressSeries,
  weeklyDone,
  niceAxis,
  dayTime,
  WEEK_CHOICES,
  DEFAULT_WEEKS,
  GAP_DAYS,
} from './reports.js';

const NOW = Date.parse('2026-03-10T12:00:00.000Z');
const day = (date) => Date.parse(`${date}T00:00:00Z`);
const sample = (date, progressPercent, extra = {}) => ({ date, progressPercent, ...extra });
const march = (samples) => ({ from: '2026-03-01', to: '2026-03-28', samples });
const dates = (points) => points.map((p) => p.date.slice(8));

test('constants', () => {
  assert.deepEqual([WEEK_CHOICES, DEFAULT_WEEKS, GAP_DAYS], [[2, 4, 8, 12], 4, 7]);
});

test('report model: figures from the items, progress from the last sample without tasks', () => {
  const items = [
    { kind: 'task', status: 'done', effectiveProgressPercent: 100 },
    { kind: 'task', status: 'todo', effectiveProgressPercent: 25, dueAt: '2026-03-03T09:00:00Z' },
    { kind: 'task', status: 'blocked', effectiveProgressPercent: null, dueAt: '2026-03-01T09:00Z' },
    { kind: 'task', status: 'failed', dueAt: '2026-02-01T09:00:00Z', categoryId: 'c1' },
    { kind: 'note', status: 'done', dueAt: '2026-02-01T09:00:00Z' },
  ];
  items[1].categoryId = 'c2';
  items[2].categoryId = 'c1';
  const names = { c1: 'Build', c2: 'Ship' };
  const model = reportModel(march([sample('2026-03-01', 10)]), items, NOW, (id) => names[id]);
  assert.equal(model.progress, 63);
  assert.deepEqual([model.total, model.done], [4, 1]);
  assert.deepEqual(
    model.breakdown.map((b) => b.count),
    [1, 0, 0, 1, 1, 1, 0, 0, 0],
  );
  assert.deepEqual(model.breakdown[4], { status: 'done', label: 'Done', count: 1 });
  assert.deepEqual(
    model.overdue.map((o) => [o.item.dueAt.slice(0, 10), o.categoryName]),
    [
      ['2026-03-01', 'Build'],
      ['2026-03-03', 'Ship'],
    ],
  );
  assert.deepEqual(model.period, { from: '2026-03-01', to: '2026-03-28' });
  assert.equal(model.weeks.length, 4);
  assert.equal(model.series.points.length, 1);
  assert.equal(reportModel(null, items, NOW).overdue[0].categoryName, '');

  const noTasks = [{ kind: 'note' }];
  const cases = [
    [march([sample('2026-03-02', 10), sample('2026-03-09', 40)]), 40],
    [march([sample('2026-03-09', 40), sample('2026-03-02', null)]), 0],
    [march([sample('2026-03-09', 40.6)]), 41],
    [march([]), 0],
    [undefined, 0],
  ];
  for (const [report, want] of cases) {
    assert.equal(reportModel(report, noTasks, NOW).progress, want);
  }
});

test('progress series: segments and gaps', () => {
  const cases = [
    // samples, segments (days), gaps (from-to days)
    [
      ['01', '05', '20'],
      [['01', '05'], ['20']],
      ['05-20', '20-28'],
    ],
    [['01', '05', '21'], [['01', '05'], ['21']], ['05-21']],
    [['01', '08', '15', '22'], [['01', '08', '15', '22']], []],
    [['09'], [['09']], ['01-09', '09-28']],
    [['08'], [['08']], ['08-28']],
    [[], [], ['01-28']],
  ];
  const dayOf = (time) => new Date(time).toISOString().slice(8, 10);
  const gapText = (g) => `${dayOf(g.from)}-${dayOf(g.to)}`;
  for (const [days, segments, gaps] of cases) {
    const series = progressSeries(march(days.map((d) => sample(`2026-03-${d}`, 50))));
    assert.deepEqual(series.segments.map(dates), segments, days.join());
    assert.deepEqual(series.gaps.map(gapText), gaps, days.join());
  }
});

test('progress series: unusable samples, order, bounds and the gap limit', () => {
  const series = progressSeries(
    march([
      sample('2026-03-10T23:59:00-08:00', '30', { total: 4, done: 1 }),
      sample('2026-03-04', null),
      sample('2026-03-06', 20),
      sample('2026-02-27', 5),
      sample('2026-03-29', 90),
      sample('junk', 10),
      sample('2026-03-12', 'n/a'),
    ]),
  );
  assert.deepEqual(series.points, [
    { date: '2026-03-06', time: day('2026-03-06'), percent: 20, total: null, done: null },
    { date: '2026-03-10', time: day('2026-03-10'), percent: 30, total: 4, done: 1 },
  ]);
  assert.deepEqual([series.from, series.to], [day('2026-03-01'), day('2026-03-28')]);
  assert.equal(series.segments.length, 1, 'a null sample does not break a segment');
  const tight = progressSeries(march([sample('2026-03-01', 1), sample('2026-03-04', 2)]), 2);
  assert.equal(tight.segments.length, 2);
  inZone('Pacific/Auckland', () => {
    assert.equal(dayTime('2026-03-10T23:59:00-08:00'), day('2026-03-10'), 'zones never move a day');
  });
  const empty = progressSeries(null);
  assert.deepEqual(empty, { from: null, to: null, points: [], segments: [], gaps: [] });
});

test('weeks: every Monday of the period, zero-filled, plus outside rows', () => {
  const report = {
    from: '2026-03-04',
    to: '2026-03-28',
    completions: [
      { weekStart: '2026-03-16', count: 3 },
      { weekStart: '2026-03-02', count: 2 },
      { weekStart: '2026-03-09', count: 'x' },
      { weekStart: 'never', count: 9 },
    ],
  };
  assert.deepEqual(
    weeklyDone(report).map((w) => [w.weekStart, w.count]),
    [
      ['2026-03-02', 2],
      ['2026-03-09', 0],
      ['2026-03-16', 3],
      ['2026-03-23', 0],
    ],
  );
  const monday = weeklyDone({ from: '2026-03-02', to: '2026-03-09' });
  assert.deepEqual(
    monday.map((w) => [w.weekStart, w.time, w.count]),
    [
      ['2026-03-02', day('2026-03-02'), 0],
      ['2026-03-09', day('2026-03-09'), 0],
    ],
  );
  assert.deepEqual(weeklyDone({ completions: [{ weekStart: '2026-03-02', count: 1 }] }).length, 1);
  assert.deepEqual(weeklyDone(undefined), []);
});

test('nice axis', () => {
  const cases = [
    [0, 1, [0, 1]],
    [3, 3, [0, 1, 2, 3]],
    [2.2, 3, [0, 1, 2, 3]],
    [4, 4, [0, 1, 2, 3, 4]],
    [7, 8, [0, 2, 4, 6, 8]],
    [23, 30, [0, 10, 20, 30]],
    [40, 40, [0, 10, 20, 30, 40]],
    [41, 60, [0, 20, 40, 60]],
    [1234, 1500, [0, 500, 1000, 1500]],
    [-5, 1, [0, 1]],
    ['lots', 1, [0, 1]],
  ];
  for (const [max, top, ticks] of cases) {
    assert.deepEqual(niceAxis(max), { top, ticks }, String(max));
  }
  assert.deepEqual(niceAxis(10, 2), { top: 10, ticks: [0, 5, 10] });
  assert.deepEqual(niceAxis(10, 1e9).ticks, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
});
