// What the Reports page draws, as numbers: figures from the board's loaded items (so they agree
// with Home and Team) and the history from the server's report. A day without a sample has no
// value: the progress line breaks across gaps, and every week of the period is listed.
import { DAY_MS, timeOf } from '../core/dates.js';
import { tasksOnly } from '../core/items.js';
import { numberOf, overallCompletion, roundHalfUp } from '../core/numbers.js';
import { isRecord, listOf, textOf } from '../core/records.js';
import { STATUS_ORDER, overdueItems, statusCounts, statusLabel } from '../core/statuses.js';

export const WEEK_CHOICES = Object.freeze([2, 4, 8, 12]);
export const DEFAULT_WEEKS = 4;
export const GAP_DAYS = 7;
export const AXIS_STEPS = 4;

const reportOf = (report) => (isRecord(report) ? report : {});

// A calendar date (its first 10 characters) as midnight UTC, so no zone moves it to another day.
export function dayTime(value) {
  const text = textOf(value).slice(0, 10);
  return /^\d{4}-\d{2}-\d{2}$/.test(text) ? timeOf(text) : null;
}

const clampPercent = (value) => Math.min(100, Math.max(0, roundHalfUp(value)));

export function reportModel(report, items, now, categoryName) {
  const source = reportOf(report);
  const tasks = tasksOnly(listOf(items));
  const counts = statusCounts(tasks);
  const nameOf = typeof categoryName === 'function' ? categoryName : () => '';
  const overdue = overdueItems(tasks, now)
    .sort((a, b) => timeOf(a.dueAt) - timeOf(b.dueAt))
    .map((item) => ({ item, categoryName: textOf(nameOf(item.categoryId)) }));
  const samples = listOf(source.samples);
  const lastPercent = numberOf(samples.at(-1)?.progressPercent);
  return {
    progress: tasks.length > 0 ? overallCompletion(tasks) : clampPercent(lastPercent ?? 0),
    total: tasks.length,
    done: counts.done,
    counts,
    breakdown: STATUS_ORDER.map((status) => ({
      status,
      label: statusLabel(status),
      count: counts[status],
    })),
    overdue,
    series: progressSeries(source),
    weeks: weeklyDone(source),
    period: { from: source.from, to: source.to },
  };
}

// Progress over time: usable samples as points, runs without gaps as segments, and the gaps.
export function progressSeries(report, gapDays = GAP_DAYS) {
  const source = reportOf(report);
  const from = dayTime(source.from);
  const to = dayTime(source.to);
  const limit = (numberOf(gapDays) ?? GAP_DAYS) * DAY_MS;
  const points = [];
  for (const sample of listOf(source.samples)) {
    const percent = numberOf(sample.progressPercent);
    const time = dayTime(sample.date);
    if (percent === null || time === null) continue;
    if ((from !== null && time < from) || (to !== null && time > to)) continue;
    points.push({
      date: textOf(sample.date).slice(0, 10),
      time,
      percent,
      total: numberOf(sample.total),
      done: numberOf(sample.done),
    });
  }
  points.sort((a, b) => a.time - b.time);

  const segments = [];
  const gaps = [];
  if (points.length === 0) {
    if (from !== null && to !== null) gaps.push({ from, to });
    return { from, to, points, segments, gaps };
  }
  if (from !== null && points[0].time - from > limit) gaps.push({ from, to: points[0].time });
  let run = [points[0]];
  for (const point of points.slice(1)) {
    const before = run.at(-1);
    if (point.time - before.time > limit) {
      segments.push(run);
      gaps.push({ from: before.time, to: point.time });
      run = [];
    }
    run.push(point);
  }
  segments.push(run);
  const last = points.at(-1).time;
  if (to !== null && to - last > limit) gaps.push({ from: last, to });
  return { from, to, points, segments, gaps };
}

const dateText = (time) => new Date(time).toISOString().slice(0, 10);

// Tasks done per week: every Monday of the period (0 where nothing was done), plus any week the
// server counted outside it.
export function weeklyDone(report) {
  const source = reportOf(report);
  const table = new Map();
  for (const row of listOf(source.completions)) {
    const time = dayTime(row.weekStart);
    if (time !== null) table.set(dateText(time), numberOf(row.count) ?? 0);
  }
  const weeks = [];
  const from = dayTime(source.from);
  const to = dayTime(source.to);
  if (from !== null && to !== null) {
    const toMonday = (8 - new Date(from).getUTCDay()) % 7;
    for (let time = from + toMonday * DAY_MS; time <= to; time += 7 * DAY_MS) {
      const weekStart = dateText(time);
      weeks.push({ weekStart, time, count: table.get(weekStart) ?? 0 });
      table.delete(weekStart);
    }
  }
  for (const [weekStart, count] of table) {
    weeks.push({ weekStart, time: dayTime(weekStart), count });
  }
  return weeks.sort((a, b) => a.time - b.time);
}

// An axis from 0 to a round top with evenly spaced ticks: {top, ticks}.
export function niceAxis(max, steps = AXIS_STEPS) {
  const top = Math.max(1, Math.ceil(numberOf(max) ?? 0));
  if (top <= 4) return { top, ticks: Array.from({ length: top + 1 }, (_, i) => i) };
  // More steps than whole units would only make fractional ticks.
  const count = Math.min(top, numberOf(steps) >= 1 ? numberOf(steps) : AXIS_STEPS);
  const raw = top / count;
  let magnitude = 1;
  while (magnitude * 10 <= raw) magnitude *= 10;
  const step = [1, 2, 5, 10].map((m) => m * magnitude).find((s) => s >= raw);
  const axisTop = Math.ceil(top / step) * step;
  const ticks = [];
  for (let tick = 0; tick <= axisTop; tick += step) ticks.push(tick);
  return { top: axisTop, ticks };
}
