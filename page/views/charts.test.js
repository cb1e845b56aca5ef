import { test } from 'node:test';
import assert from 'node:assert/strict';
import { progressSeries, weeklyDone } from '../model/reports.js';
import { barChart, barLabelEvery, dateTicks, lineChart, longDate, ring, shortDate } from './charts.js';

const DAY = 86_400_000;
const day = (d) => Date.UTC(2026, 2, d); // March 2026
const attr = (tag, name) => (tag.match(new RegExp(`${name}="([^"]*)"`)) || [])[1];
const marks = (svg) => svg.match(/<g class="chart-mark"[^>]*>.*?<\/g>/g) || [];
const svgName = (svg) => attr(svg.match(/<svg[^>]*>/)[0], 'aria-label');
const texts = (svg, cls) =>
  [...svg.matchAll(new RegExp(`<text class="${cls}"[^>]*>([^<]*)</text>`, 'g'))].map((m) => m[1]);

function report(days, { from = '2026-03-01', to = '2026-03-28', total = 10 } = {}) {
  return {
    from,
    to,
    samples: days.map((d, i) => ({
      date: `2026-03-${String(d).padStart(2, '0')}`,
      progressPercent: 10 * (i + 1),
      total,
      done: i + 1,
    })),
    completions: [],
  };
}

test('dates are calendar days in UTC', () => {
  assert.equal(shortDate(Date.UTC(2026, 9, 28)), '28 Oct');
  assert.equal(longDate(Date.UTC(2026, 9, 28)), 'Wed 28 Oct');
  assert.equal(longDate('2026-03-02'), 'Mon 2 Mar');
  assert.equal(shortDate('nonsense'), '');
});

test('date ticks run weekly and add the end when the last tick is over two days before it', () => {
  const cases = [
    [day(1), day(28), [1, 8, 15, 22, 28]],
    [day(1), day(24), [1, 8, 15, 22]],
    [day(1), day(25), [1, 8, 15, 22, 25]],
    [day(5), day(5), [5]],
  ];
  for (const [from, to, want] of cases) {
    assert.deepEqual(
      dateTicks(from, to).map((t) => new Date(t).getUTCDate()),
      want,
    );
  }
});

test('line chart scales: 0-100% vertically, inset days horizontally, one decimal', () => {
  // A 30-day gap limit keeps 1 and 28 March in one run.
  const svg = lineChart(progressSeries(report([1, 28]), 30), { width: 760, height: 300 });
  const grid = texts(svg, 'chart-axis').slice(0, 5);
  assert.deepEqual(grid, ['0%', '25%', '50%', '75%', '100%']);
  const gridY = [...svg.matchAll(/<line class="chart-grid" x1="52" x2="736" y1="([\d.]+)"/g)].map((m) => Number(m[1]));
  assert.deepEqual(gridY, [262, 204, 146, 88, 30]);
  const dots = [...svg.matchAll(/<circle class="chart-dot" cx="([\d.]+)" cy="([\d.]+)"/g)].map((m) => [
    Number(m[1]),
    Number(m[2]),
  ]);
  assert.deepEqual(dots, [
    [78, 238.8],
    [710, 215.6],
  ]);
  assert.match(svg, /<polyline class="chart-line" points="78,238.8 710,215.6"\/>/);
  assert.equal(svgName(svg), 'Board progress over time: 10% on 1 Mar to 20% on 28 Mar');
});

test('values are labelled on every point up to eight, else on the first and last only', () => {
  const eight = lineChart(progressSeries(report([1, 4, 7, 10, 13, 16, 19, 22])));
  assert.equal(texts(eight, 'chart-value').length, 8);
  assert.ok(!eight.includes('text-anchor="start"'));
  const nine = lineChart(progressSeries(report([1, 4, 7, 10, 13, 16, 19, 22, 25])));
  assert.deepEqual(texts(nine, 'chart-value'), ['10%', '90%']);
  assert.match(nine, /<text class="chart-value" x="78" y="[\d.]+" text-anchor="start">10%/);
  assert.equal(marks(nine).length, 9, 'every point is still a focusable mark');
});

test('gaps are labelled bands and the line stops at them', () => {
  // Samples on 1, 5 and 20 March: a gap 5-20 and one 20-28.
  const svg = lineChart(progressSeries(report([1, 5, 20])));
  const bands = [...svg.matchAll(/<rect class="chart-gap" x="([\d.]+)" y="30" width="([\d.]+)"/g)].map((m) =>
    Number(m[2]),
  );
  assert.equal(bands.length, 2);
  // 15 of 27 days over 632 px is about 351 px (labelled); 8 days about 187 px (labelled too).
  assert.deepEqual(texts(svg, 'chart-gap-label'), ['No data recorded', 'No data recorded']);
  assert.equal((svg.match(/<polyline/g) || []).length, 1, 'only the 1-5 March run has a line');
  assert.equal(
    svgName(svg),
    'Board progress over time: 10% on 1 Mar to 30% on 20 Mar, with 2 gaps where no data was recorded',
  );
  // A narrow band carries no label.
  const narrow = lineChart(progressSeries(report([1, 10, 20, 28])), { width: 380, height: 280 });
  assert.equal((narrow.match(/class="chart-gap"/g) || []).length, 3);
  assert.equal(texts(narrow, 'chart-gap-label').length, 0);
});

test('a report without samples is one labelled band and says so', () => {
  const svg = lineChart(progressSeries(report([])));
  assert.match(svg, /<rect class="chart-gap" x="78" y="30" width="632" height="232"\/>/);
  assert.deepEqual(texts(svg, 'chart-gap-label'), ['No data recorded']);
  assert.equal(svgName(svg), 'Board progress over time: no data recorded in this period');
  assert.equal(marks(svg).length, 0);
});

test('point marks carry tooltips, accessible names and a hover band at least 24 px wide', () => {
  const rep = report([1, 2]);
  rep.samples[1].total = null;
  const svg = lineChart(progressSeries(rep));
  const [first, second] = marks(svg);
  assert.equal(attr(first, 'data-tip'), '10%\nOverall progress, Sun 1 Mar\n1 of 10 done');
  assert.equal(attr(first, 'aria-label'), '10%, Overall progress, Sun 1 Mar, 1 of 10 done');
  assert.equal(attr(second, 'data-tip'), '20%\nOverall progress, Mon 2 Mar');
  assert.equal(attr(first, 'tabindex'), '0');
  const hit = (m) => Number(attr(m.match(/<rect class="chart-hit"[^>]*>/)[0], 'width'));
  assert.ok(hit(first) >= 24 && hit(second) >= 24);
});

test('bar chart: slots, axis, counts on every bar, spaced date labels', () => {
  const weeks = weeklyDone({
    from: '2026-03-02',
    to: '2026-03-29',
    completions: [
      { weekStart: '2026-03-02', count: 3 },
      { weekStart: '2026-03-16', count: 7 },
    ],
  });
  const svg = barChart(weeks, { width: 760, height: 260 });
  assert.equal(svgName(svg), 'Done per week: 10 completed over 4 weeks');
  // niceAxis(7): step 2, top 8.
  assert.deepEqual(texts(svg, 'chart-axis').slice(0, 5), ['0', '2', '4', '6', '8']);
  assert.deepEqual(texts(svg, 'chart-value'), ['3', '0', '7', '0']);
  assert.deepEqual(texts(svg, 'chart-axis').slice(5), ['2 Mar', '9 Mar', '16 Mar', '23 Mar']);
  assert.equal((svg.match(/class="chart-bar"/g) || []).length, 2);
  assert.equal((svg.match(/class="chart-zero"/g) || []).length, 2);
  const tips = marks(svg).map((m) => attr(m, 'data-tip'));
  assert.deepEqual(tips[1], '0 completed\nWeek of 9 Mar');
  // 696 px plot / 4 = 174 px slots; bars are 55% of that (95.7 px), centred.
  assert.match(svg, /<line class="chart-zero" x1="[\d.]+" x2="[\d.]+" y1="224" y2="224"\/>/);
  const zero = svg.match(/<line class="chart-zero" x1="([\d.]+)" x2="([\d.]+)"/);
  assert.ok(Math.abs(Number(zero[2]) - Number(zero[1]) - 95.7) <= 0.1);
});

test('narrow slots label every n-th week; bars never exceed 120 px', () => {
  const weeks = Array.from({ length: 12 }, (_, i) => ({ time: Date.UTC(2026, 0, 5) + i * 7 * DAY, count: i }));
  const docked = barChart(weeks, { width: 380, height: 240 });
  // 316 px / 12 weeks = 26.3 px slots: every 2nd week is labelled.
  assert.equal(barLabelEvery(316 / 12), 2);
  assert.equal(texts(docked, 'chart-axis').filter((t) => /[A-Z][a-z]{2}$/.test(t)).length, 6);
  assert.equal(texts(docked, 'chart-value').length, 12);
  assert.equal(barLabelEvery(174), 1);
  const wide = barChart([{ time: Date.UTC(2026, 0, 5), count: 2 }], { width: 760, height: 260 });
  assert.equal(svgName(wide), 'Done per week: 2 completed over 1 week');
  const bar = wide.match(/<path class="chart-bar" d="M([\d.]+),[\d.]+ .* L([\d.]+),[\d.]+ Z"/);
  assert.equal(Math.round(Number(bar[2]) - Number(bar[1])), 120);
});

test("ring arc length is the clamped share of the circumference, from twelve o'clock", () => {
  const cases = [
    [25, '32.2 128.8'],
    [100, '128.8 128.8'],
    [150, '128.8 128.8'],
  ];
  for (const [pct, dash] of cases) {
    const svg = ring(pct);
    assert.equal(attr(svg.match(/<circle class="ring-arc"[^>]*>/)[0], 'stroke-dasharray'), dash);
    assert.match(svg, /transform="rotate\(-90 24 24\)"/);
  }
  assert.ok(!ring(0).includes('ring-arc'));
  assert.ok(!ring(-5).includes('ring-arc'));
  assert.match(ring(50, 44, 7), /r="18.5"/);
});
