// The Reports tab of a board: period, summary tiles, the two charts with their tables, the
// status breakdown and the overdue list. Pure functions to markup.
import { STATUS_ORDER, statusInfo } from '../core/statuses.js';
import { taskHref } from '../data/router.js';
import { dueWords } from '../model/attention.js';
import { WEEK_CHOICES } from '../model/reports.js';
import { barChart, lineChart, longDate, ring } from './charts.js';
import { escapeHtml } from './parts/escape.js';
import { lineIcon } from './parts/icons.js';
import { statusSymbol } from './parts/status.js';
import { taskIcon } from './parts/task-icon.js';
import { percentText, plural } from './parts/text.js';

export { barChart, dateTicks, lineChart, longDate, ring, shortDate } from './charts.js';

export const CHART_SIZES = Object.freeze({
  wide: { line: { width: 780, height: 300 }, bars: { width: 780, height: 260 } },
  docked: { line: { width: 380, height: 280 }, bars: { width: 380, height: 240 } },
});

const STATE_TEXTS = {
  forbidden: () => 'Reports are for the moderators of this board.',
  unavailable: () => 'Reports is not available on this server yet.',
  error: (board) => `The report for ${board?.title ?? ''} could not be loaded.`,
  loading: () => 'Loading the report',
};

export function renderReportState(kind, board) {
  const say = STATE_TEXTS[kind] || STATE_TEXTS.loading;
  return (
    `<section class="card empty-card report-state" data-state="${escapeHtml(kind || 'loading')}">` +
    `<h2>Reports</h2><p>${escapeHtml(say(board))}</p></section>`
  );
}

function periodSelect(weeks) {
  const options = WEEK_CHOICES.map(
    (n) => `<option value="${n}"${n === weeks ? ' selected' : ''}>Last ${n} weeks</option>`,
  ).join('');
  return (
    `<div class="report-period">${lineIcon('calendar', 20)}` +
    `<label class="vh" for="report-weeks">Period</label>` +
    `<select id="report-weeks" class="select" aria-label="Period">${options}</select></div>`
  );
}

function tiles(model) {
  const overdue = model.overdue.length;
  return (
    '<ul class="report-tiles" aria-label="Summary">' +
    `<li class="report-tile">${ring(model.progress, 44, 7)}<span class="tile-text"><span class="tile-label">Overall progress</span>` +
    `<b class="tile-figure">${model.progress}%</b></span></li>` +
    `<li class="report-tile">${statusSymbol('done', 40)}<span class="tile-text"><span class="tile-label">Done</span>` +
    `<span class="tile-figure"><b>${model.done}</b> <span class="tile-of">of ${plural(model.total, 'item')}</span></span></span></li>` +
    `<li class="report-tile">${lineIcon('clock', 40, 'overdue-mark')}<span class="tile-text"><span class="tile-label">Overdue</span>` +
    `<b class="tile-figure${overdue > 0 ? ' is-bad' : ''}">${overdue}</b></span></li>` +
    '</ul>'
  );
}

function table(head, rows) {
  return (
    '<details class="chart-table"><summary>Show as table</summary><table>' +
    `<thead><tr>${head.map((h) => `<th scope="col">${h}</th>`).join('')}</tr></thead>` +
    `<tbody>${rows.join('')}</tbody></table></details>`
  );
}

export function gapNote(gaps) {
  if (!gaps) return '';
  return gaps === 1
    ? 'No data was recorded for part of this period; the line stops there.'
    : 'No data was recorded for some stretches of this period; the line stops there.';
}

function progressCard(series, size) {
  const points = series.points || [];
  const note = gapNote((series.gaps || []).length);
  const rows = points.length
    ? points.map((p) => {
        const done = p.total === null || p.total === undefined ? '' : `${p.done ?? 0} of ${p.total}`;
        return `<tr><td>${escapeHtml(longDate(p.time))}</td><td>${percentText(p.percent)}</td><td>${done}</td></tr>`;
      })
    : ['<tr><td colspan="3">No data recorded in this period</td></tr>'];
  return (
    '<section class="card report-card" aria-labelledby="report-progress-h">' +
    '<h2 id="report-progress-h">Board progress over time</h2>' +
    `<div class="chart-box">${lineChart(series, size)}</div>` +
    '<p class="chart-legend"><span class="legend-swatch" aria-hidden="true"></span>Overall progress</p>' +
    (note ? `<p class="chart-note">${note}</p>` : '') +
    table(['Date', 'Progress', 'Done'], rows) +
    '</section>'
  );
}

function doneCard(weeks, size) {
  const rows = weeks.map(
    (w) => `<tr><td>Week of ${escapeHtml(longDate(w.time ?? w.weekStart))}</td><td>${Number(w.count) || 0}</td></tr>`,
  );
  return (
    '<section class="card report-card" aria-labelledby="report-done-h">' +
    '<h2 id="report-done-h">Done per week</h2>' +
    `<div class="chart-box">${barChart(weeks, size)}</div>` +
    table(['Week', 'Completed'], rows) +
    '</section>'
  );
}

export function shareOf(count, total) {
  return total > 0 ? ((count / total) * 100).toFixed(2) : '0.00';
}

function breakdownCard(model) {
  const counts = new Map((model.breakdown || []).map((b) => [b.status ?? b.key, Number(b.count) || 0]));
  const rows = STATUS_ORDER.map((key) => {
    const info = statusInfo(key);
    const count = counts.get(key) || 0;
    const bar =
      count > 0
        ? `<span class="bd-bar tone-bg-${info.tone}" style="width:${shareOf(count, model.total)}%"></span>`
        : '';
    return (
      `<li class="bd-row${count ? '' : ' is-zero'}">${statusSymbol(key, 22)}` +
      `<span class="bd-label">${info.label}</span><span class="bd-track">${bar}</span>` +
      `<span class="bd-count">${count}</span></li>`
    );
  });
  return (
    '<section class="card report-card" aria-labelledby="report-status-h">' +
    `<div class="card-head"><h2 id="report-status-h">Status breakdown</h2><span class="muted">Total: ${plural(model.total, 'item')}</span></div>` +
    `<ul class="bd-list">${rows.join('')}</ul></section>`
  );
}

function overdueCard(model, ctx) {
  const entries = model.overdue || [];
  const rows = entries.map((entry) => {
    const item = entry.item || entry;
    const category = entry.categoryName ?? '';
    const boardId = item.boardId ?? ctx.board?.boardId;
    const icon =
      taskIcon(item.icon, 32, ctx.iconSrc) || '<span class="ticon ticon-empty" style="width:32px;height:32px"></span>';
    return (
      `<li><a class="overdue-row" href="${escapeHtml(taskHref(boardId, item.itemId, ctx.base))}" data-action="open-task" ` +
      `data-board="${escapeHtml(boardId)}" data-item="${escapeHtml(item.itemId)}">${icon}` +
      `<span class="overdue-text"><b class="overdue-title">${escapeHtml(item.titleMarkdown)}</b>` +
      (category ? `<small class="muted">${escapeHtml(category)}</small>` : '') +
      `</span><span class="overdue-due">Due ${escapeHtml(dueWords(item.dueAt, ctx.now))}</span>${lineIcon('chevron', 16)}</a></li>`
    );
  });
  const body = rows.length
    ? `<ul class="overdue-list">${rows.join('')}</ul>`
    : '<p class="muted">Nothing is overdue.</p>';
  return (
    '<section class="card report-card" aria-labelledby="report-overdue-h">' +
    `<h2 id="report-overdue-h">Overdue (${entries.length})</h2>${body}` +
    '<p class="report-foot muted">Counts include tasks and subtasks.</p></section>'
  );
}

export function renderReports(model, ctx = {}) {
  const sizes = CHART_SIZES[ctx.mode === 'docked' ? 'docked' : 'wide'];
  return (
    '<div class="reports">' +
    `<header class="report-head"><h1>Reports</h1>${periodSelect(ctx.weeks ?? 4)}</header>` +
    tiles(model) +
    '<div class="report-columns"><div class="report-col">' +
    progressCard(model.series || { points: [], segments: [], gaps: [] }, sizes.line) +
    doneCard(model.weeks || [], sizes.bars) +
    '</div><div class="report-col">' +
    breakdownCard(model) +
    overdueCard(model, ctx) +
    '</div></div></div>'
  );
}
