import { test } from 'node:test';
import assert from 'node:assert/strict';
import { reportModel } from '../model/reports.js';
import { gapNote, renderReportState, renderReports, shareOf } from './reports.js';

const NOW = Date.parse('2026-03-20T12:00:00Z');
const item = (id, status, extra = {}) => ({
  itemId: id,
  boardId: 'b1',
  kind: 'task',
  status,
  categoryId: 'c1',
  effectiveProgressPercent: 50,
  ...extra,
});
const REPORT = {
  from: '2026-03-01',
  to: '2026-03-28',
  samples: [
    { date: '2026-03-01', progressPercent: 20, total: 4, done: 1 },
    { date: '2026-03-03', progressPercent: 30 },
  ],
  completions: [{ weekStart: '2026-03-02', count: 2 }],
};
const names = { c1: 'Build <1>' };
const ctx = { board: { boardId: 'b1', title: 'B' }, now: NOW, base: '/track/', mode: 'wide', weeks: 8 };

test('state cards', () => {
  const cases = [
    ['forbidden', 'Reports are for the moderators of this board.'],
    ['unavailable', 'Reports is not available on this server yet.'],
    ['error', 'The report for Q &amp; A could not be loaded.'],
    ['loading', 'Loading the report'],
  ];
  for (const [kind, text] of cases) {
    const html = renderReportState(kind, { title: 'Q & A' });
    assert.ok(html.includes('<h2>Reports</h2>') && html.includes(`<p>${text}</p>`), kind);
  }
});

test('the page: period, tiles, tables, breakdown and overdue list', () => {
  const items = [
    item('1', 'done'),
    item('2', 'blocked', {
      dueAt: '2026-03-18T09:00:00Z',
      titleMarkdown: 'Late <one>',
      icon: { kind: 'builtin', name: 'star' },
    }),
    item('3', 'todo', { dueAt: '2026-03-15T09:00:00Z', titleMarkdown: 'Later', categoryId: 'gone' }),
    { itemId: '4', kind: 'note', status: 'done' },
  ];
  const model = reportModel(REPORT, items, NOW, (id) => names[id] ?? '');
  const html = renderReports(model, ctx);
  const options = [...html.matchAll(/<option value="(\d+)"( selected)?>([^<]+)</g)].map(
    (m) => `${m[3]}${m[2] ? '*' : ''}`,
  );
  assert.deepEqual(options, ['Last 2 weeks', 'Last 4 weeks', 'Last 8 weeks*', 'Last 12 weeks']);
  assert.match(html, /<select id="report-weeks" class="select" aria-label="Period">/);
  assert.match(html, /aria-label="Summary"/);
  assert.ok(html.includes('<b>1</b> <span class="tile-of">of 3 items</span>'));
  assert.match(html, /<b class="tile-figure is-bad">2<\/b>/);
  // Table rows: the long date, the percentage and "done of total" only when a total was sent.
  assert.ok(html.includes('<tr><td>Sun 1 Mar</td><td>20%</td><td>1 of 4</td></tr>'));
  assert.ok(html.includes('<tr><td>Tue 3 Mar</td><td>30%</td><td></td></tr>'));
  assert.ok(html.includes('<tr><td>Week of Mon 2 Mar</td><td>2</td></tr>'));
  assert.ok(html.includes('No data was recorded for part of this period; the line stops there.'));
  assert.ok(html.includes('Total: 3 items'));
  assert.match(
    html,
    /<li class="bd-row">[^]*?To do<\/span><span class="bd-track"><span class="bd-bar tone-bg-slate" style="width:33.33%"><\/span>/,
  );
  assert.match(
    html,
    /<li class="bd-row is-zero">[^]*?Paused<\/span><span class="bd-track"><\/span><span class="bd-count">0</,
  );
  // Overdue: earliest first, links to the task route, escaped, category name only when known.
  const rows = [...html.matchAll(/<a class="overdue-row" href="([^"]+)"[^>]*data-item="(\d)"/g)].map(
    (m) => `${m[2]}:${m[1]}`,
  );
  assert.deepEqual(rows, ['3:/track/b/b1/t/3', '2:/track/b/b1/t/2']);
  assert.ok(html.includes('Overdue (2)'));
  assert.ok(html.includes('<b class="overdue-title">Late &lt;one&gt;</b><small class="muted">Build &lt;1&gt;</small>'));
  assert.ok(html.includes('<b class="overdue-title">Later</b></span>'));
  assert.ok(html.includes('class="ticon ticon-empty" style="width:32px;height:32px"'));
  assert.ok(html.includes('Counts include tasks and subtasks.'));
});

test('nothing overdue, one item, no samples, docked sizes', () => {
  const model = reportModel(
    { from: '2026-03-01', to: '2026-03-28', samples: [], completions: [] },
    [item('1', 'todo')],
    NOW,
  );
  const html = renderReports(model, { ...ctx, mode: 'docked', weeks: 4 });
  assert.ok(html.includes('Nothing is overdue.'));
  assert.match(html, /<b class="tile-figure">0<\/b>/);
  assert.ok(html.includes('of 1 item<'));
  assert.ok(html.includes('Total: 1 item<'));
  assert.ok(html.includes('<td colspan="3">No data recorded in this period</td>'));
  assert.ok(html.includes('viewBox="0 0 380 280"') && html.includes('viewBox="0 0 380 240"'));
});

test('shares and gap notes', () => {
  assert.equal(shareOf(1, 3), '33.33');
  assert.equal(shareOf(0, 0), '0.00');
  assert.equal(gapNote(0), '');
  assert.match(gapNote(2), /some stretches/);
});
