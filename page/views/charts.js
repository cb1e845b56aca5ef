// The Reports charts as plain SVG text. Colours come from classes the style sheet maps to the
// look's tokens, so a theme change needs no redraw. A gap in the data is a labelled band,
// never a line drawn across it.
import { DAY_MS, MONTHS_SHORT, WEEKDAYS_SHORT } from '../core/dates.js';
import { niceAxis } from '../model/reports.js';
import { escapeHtml } from './parts/escape.js';
import { percentText, plural } from './parts/text.js';

export const LINE_MARGIN = Object.freeze({ left: 52, right: 24, top: 30, bottom: 38 });
export const BAR_MARGIN = Object.freeze({ left: 44, right: 20, top: 26, bottom: 36 });
const INSET = 26;
const GRID_VALUES = [0, 25, 50, 75, 100];
const LABEL_ALL_MAX = 8;
const BAND_LABEL_MIN = 110;
const HIT_MIN = 24;
const LABEL_ROOM = 46;
const BAR_SHARE = 0.55;
const BAR_MAX = 120;
const BAR_RADIUS = 4;

const r1 = (v) => Math.round(v * 10) / 10;

function timeOf(value) {
  const t = typeof value === 'number' ? value : Date.parse(value);
  return Number.isFinite(t) ? t : NaN;
}

// Calendar days are read in UTC, so a time zone never moves a sample to another day.
export function shortDate(value) {
  const t = timeOf(value);
  if (Number.isNaN(t)) return '';
  const d = new Date(t);
  return `${d.getUTCDate()} ${MONTHS_SHORT[d.getUTCMonth()]}`;
}

export function longDate(value) {
  const t = timeOf(value);
  if (Number.isNaN(t)) return '';
  return `${WEEKDAYS_SHORT[new Date(t).getUTCDay()]} ${shortDate(t)}`;
}

export function dateTicks(from, to) {
  const ticks = [];
  for (let t = from; t <= to; t += 7 * DAY_MS) ticks.push(t);
  if (!ticks.length || to - ticks[ticks.length - 1] > 2 * DAY_MS) ticks.push(to);
  return ticks;
}

const tipOf = (lines) => `data-tip="${escapeHtml(lines.join('\n'))}" aria-label="${escapeHtml(lines.join(', '))}"`;

function svgOpen(kind, width, height, name) {
  return (
    `<svg class="chart chart-${kind}" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" ` +
    `style="max-width:${width}px" role="group" aria-label="${escapeHtml(name)}" focusable="false">`
  );
}

function text(x, y, value, anchor, cls) {
  return `<text class="${cls}" x="${r1(x)}" y="${r1(y)}" text-anchor="${anchor}">${escapeHtml(value)}</text>`;
}

function lineChartName(series) {
  const points = series.points || [];
  if (!points.length) return 'Board progress over time: no data recorded in this period';
  const first = points[0];
  const last = points[points.length - 1];
  let name = `Board progress over time: ${percentText(first.percent)} on ${shortDate(first.time)}`;
  if (last !== first) name += ` to ${percentText(last.percent)} on ${shortDate(last.time)}`;
  const gaps = (series.gaps || []).length;
  if (gaps) name += `, with ${plural(gaps, 'gap')} where no data was recorded`;
  return name;
}

const hasTotal = (p) => p.total !== null && p.total !== undefined && p.total !== '';

export function pointTip(point) {
  const lines = [percentText(point.percent), `Overall progress, ${longDate(point.time)}`];
  if (hasTotal(point)) lines.push(`${point.done ?? 0} of ${point.total} done`);
  return lines;
}

export function lineChart(series, size = { width: 760, height: 300 }) {
  const { width, height } = size;
  const m = LINE_MARGIN;
  const plotW = width - m.left - m.right;
  const plotH = height - m.top - m.bottom;
  const from = timeOf(series.from);
  const to = timeOf(series.to);
  const span = Math.max(to - from, DAY_MS) || DAY_MS;
  const x = (t) => r1(m.left + INSET + ((t - from) / span) * (plotW - 2 * INSET));
  const y = (p) => r1(m.top + (1 - p / 100) * plotH);
  const bottom = m.top + plotH;
  const right = m.left + plotW;
  const points = series.points || [];
  const out = [svgOpen('progress', width, height, lineChartName(series))];

  for (const v of GRID_VALUES) {
    out.push(`<line class="chart-grid" x1="${m.left}" x2="${right}" y1="${y(v)}" y2="${y(v)}"/>`);
    out.push(text(m.left - 10, y(v) + 4, `${v}%`, 'end', 'chart-axis'));
  }
  if (Number.isFinite(from) && Number.isFinite(to)) {
    for (const t of dateTicks(from, to)) {
      out.push(`<line class="chart-grid chart-tick" x1="${x(t)}" x2="${x(t)}" y1="${m.top}" y2="${r1(bottom)}"/>`);
      out.push(text(x(t), height - 12, shortDate(t), 'middle', 'chart-axis'));
    }
  }
  for (const gap of series.gaps || []) {
    const gx = x(timeOf(gap.from));
    const gw = r1(x(timeOf(gap.to)) - gx);
    out.push(`<rect class="chart-gap" x="${gx}" y="${m.top}" width="${gw}" height="${r1(plotH)}"/>`);
    if (gw > BAND_LABEL_MIN) out.push(text(gx + gw / 2, m.top + 22, 'No data recorded', 'middle', 'chart-gap-label'));
  }
  for (const segment of series.segments || []) {
    if (segment.length < 2) continue;
    const coords = segment.map((p) => `${x(p.time)},${y(p.percent)}`);
    const base = y(0);
    out.push(
      `<path class="chart-area" d="M${x(segment[0].time)},${base} L${coords.join(' L')} ` +
        `L${x(segment[segment.length - 1].time)},${base} Z"/>`,
    );
    out.push(`<polyline class="chart-line" points="${coords.join(' ')}"/>`);
  }
  const labelAll = points.length <= LABEL_ALL_MAX;
  points.forEach((p, i) => {
    const px = x(p.time);
    const py = y(p.percent);
    let left = i === 0 ? m.left : (x(points[i - 1].time) + px) / 2;
    let rightEdge = i === points.length - 1 ? right : (px + x(points[i + 1].time)) / 2;
    if (rightEdge - left < HIT_MIN) {
      left = px - HIT_MIN / 2;
      rightEdge = px + HIT_MIN / 2;
    }
    const labelled = labelAll || i === 0 || i === points.length - 1;
    const anchor = !labelAll && i === 0 ? 'start' : 'middle';
    out.push(
      `<g class="chart-mark" tabindex="0" role="img" ${tipOf(pointTip(p))}>` +
        `<rect class="chart-hit" x="${r1(left)}" y="${m.top}" width="${r1(rightEdge - left)}" height="${r1(plotH)}"/>` +
        `<line class="chart-cross" x1="${px}" x2="${px}" y1="${m.top}" y2="${r1(bottom)}"/>` +
        `<circle class="chart-dot" cx="${px}" cy="${py}" r="4.5"/>` +
        (labelled ? text(px, py - 11, percentText(p.percent), anchor, 'chart-value') : '') +
        '</g>',
    );
  });
  out.push('</svg>');
  return out.join('');
}

function barPath(x, w, top, base) {
  const r = Math.min(BAR_RADIUS, w / 2, base - top);
  return (
    `M${r1(x)},${r1(base)} L${r1(x)},${r1(top + r)} A${r1(r)},${r1(r)} 0 0 1 ${r1(x + r)},${r1(top)} ` +
    `L${r1(x + w - r)},${r1(top)} A${r1(r)},${r1(r)} 0 0 1 ${r1(x + w)},${r1(top + r)} L${r1(x + w)},${r1(base)} Z`
  );
}

export function barLabelEvery(slot) {
  return slot > 0 ? Math.max(1, Math.ceil(LABEL_ROOM / slot)) : 1;
}

export function barChart(weeks, size = { width: 760, height: 260 }) {
  const { width, height } = size;
  const m = BAR_MARGIN;
  const plotW = width - m.left - m.right;
  const plotH = height - m.top - m.bottom;
  const list = weeks || [];
  const counts = list.map((w) => Number(w.count) || 0);
  const total = counts.reduce((a, b) => a + b, 0);
  const axis = niceAxis(Math.max(0, ...counts));
  const y = (v) => r1(m.top + (1 - v / axis.top) * plotH);
  const base = y(0);
  const out = [svgOpen('done', width, height, `Done per week: ${total} completed over ${plural(list.length, 'week')}`)];
  for (const tick of axis.ticks) {
    out.push(`<line class="chart-grid" x1="${m.left}" x2="${m.left + plotW}" y1="${y(tick)}" y2="${y(tick)}"/>`);
    out.push(text(m.left - 10, y(tick) + 4, String(tick), 'end', 'chart-axis'));
  }
  const slot = list.length ? plotW / list.length : 0;
  const barW = Math.min(slot * BAR_SHARE, BAR_MAX);
  const every = barLabelEvery(slot);
  list.forEach((week, i) => {
    const count = counts[i];
    const slotX = m.left + i * slot;
    const centre = slotX + slot / 2;
    const barX = centre - barW / 2;
    const top = y(count);
    const mark =
      count > 0
        ? `<path class="chart-bar" d="${barPath(barX, barW, top, base)}"/>`
        : `<line class="chart-zero" x1="${r1(barX)}" x2="${r1(barX + barW)}" y1="${base}" y2="${base}"/>`;
    const tip = [`${count} completed`, `Week of ${shortDate(week.time ?? week.weekStart)}`];
    out.push(
      `<g class="chart-mark" tabindex="0" role="img" ${tipOf(tip)}>` +
        `<rect class="chart-hit" x="${r1(slotX)}" y="${m.top}" width="${r1(slot)}" height="${r1(plotH)}"/>` +
        mark +
        text(centre, (count > 0 ? top : base) - 8, String(count), 'middle', 'chart-value') +
        '</g>',
    );
    if (i % every === 0)
      out.push(text(centre, height - 12, shortDate(week.time ?? week.weekStart), 'middle', 'chart-axis'));
  });
  out.push('</svg>');
  return out.join('');
}

// A progress ring: a track and an arc from twelve o'clock, clockwise, of the clamped percentage.
export function ring(percent, size = 48, stroke = 7) {
  const r = (size - stroke) / 2;
  const c = size / 2;
  const circumference = 2 * Math.PI * r;
  const p = Math.min(100, Math.max(0, Number(percent) || 0));
  const arc =
    p > 0
      ? `<circle class="ring-arc" cx="${c}" cy="${c}" r="${r1(r)}" stroke-width="${stroke}" stroke-linecap="round" ` +
        `stroke-dasharray="${r1((circumference * p) / 100)} ${r1(circumference)}" transform="rotate(-90 ${c} ${c})"/>`
      : '';
  return (
    `<svg class="ring" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}" aria-hidden="true" focusable="false">` +
    `<circle class="ring-track" cx="${c}" cy="${c}" r="${r1(r)}" stroke-width="${stroke}"/>${arc}</svg>`
  );
}
