import assert from 'node:assert/strict';
import { test } from 'node:test';
import { homeModel } from '../model/summary.js';
import { archiveNote, renderHome } from './home.js';
import { splitLater } from './progressive.js';
import { DAY, HOSTILE, NOW, ago, board, count, item } from './testing/records.js';

const ctx = (overrides = {}) => ({
  base: '/track/',
  now: NOW,
  iconSrc: (u) => u,
  archiveOpen: false,
  attentionAll: false,
  mode: 'wide',
  ...overrides,
});

function draw(boards, items, options) {
  const byBoard = new Map();
  for (const it of items) byBoard.set(it.boardId, [...(byBoard.get(it.boardId) ?? []), it]);
  return renderHome(homeModel(boards, byBoard, NOW), ctx(options));
}

const blocked = (n) => Array.from({ length: n }, (_, i) => item({ status: 'blocked', statusReason: `Reason ${i}` }));

test('no boards: heading, "Nothing needs you." and the empty card, no fold', () => {
  const html = draw([], []);
  assert.match(html, /<h1 class="page-title">Your boards<\/h1><p class="note">Sorted by last updated<\/p>/);
  assert.match(html, /Nothing needs you\./);
  assert.match(html, /<h2>No boards yet<\/h2><p>A board holds categories, tasks and subtasks\.<\/p>/);
  assert.doesNotMatch(html, /Archived boards/);
  const docked = draw([], [], { mode: 'docked' });
  assert.match(
    docked,
    /<h1 class="page-title">Home<\/h1><button type="button" class="btn btn-quiet" data-action="new-board">/,
  );
  assert.match(docked, /All active boards <span class="dot" aria-hidden="true">&bull;<\/span> Sorted by last updated/);
});

test('attention rows: four wide, three docked, the toggle only beyond the limit', () => {
  const five = draw([board()], blocked(5));
  assert.equal(count(five, 'class="att-row'), 4);
  assert.match(five, /aria-expanded="false">Show 1 more</);
  const all = draw([board()], blocked(5), { attentionAll: true });
  assert.equal(count(all, 'class="att-row'), 5);
  assert.match(all, /aria-expanded="true">Show fewer</);
  const docked = draw([board()], blocked(5), { mode: 'docked' });
  assert.equal(count(docked, 'class="att-row'), 3);
  assert.match(docked, />Show 2 more</);
  assert.doesNotMatch(draw([board()], blocked(4)), /Show/);
});

test('attention and urgent texts lower the first letter unless it starts an acronym', () => {
  const review = item({ titleMarkdown: 'Deploy', status: 'blocked', statusReason: 'Waiting for API review' });
  const html = draw([board()], [review]);
  assert.match(html, /<span class="att-title">Deploy<\/span>: waiting for API review/);
  assert.match(html, /<span class="urgent-text">Deploy: waiting for API review<\/span>/);
  const down = draw([board()], [item({ titleMarkdown: 'Deploy', status: 'blocked', statusReason: 'API down' })]);
  assert.match(down, /Deploy<\/span>: API down/);
  const paused = draw([board()], [item({ titleMarkdown: 'Hold', status: 'paused' })]);
  assert.match(paused, /<span class="urgent-text">Hold<\/span>/);
  assert.match(paused, /data-status="paused"/);
  const late = draw([board()], [item({ titleMarkdown: 'Ship', dueAt: ago(DAY) })]);
  assert.match(late, /Ship: due yesterday/);
});

test('board rows: progress, staleness with the archive countdown, the four counts', () => {
  const stale = board({ lastChangeAt: ago(5 * DAY), archivesAt: new Date(NOW + 12 * 3_600_000).toISOString() });
  const items = [
    item({ status: 'done', effectiveProgressPercent: 100 }),
    item({ status: 'inprogress', effectiveProgressPercent: 0 }),
  ];
  const html = draw([stale], items);
  assert.match(html, /<b>50%<\/b>/);
  assert.match(html, /class="br-updated is-stale" title="[^"]+">Updated 5 days ago/);
  assert.match(
    html,
    /<span class="br-stale"><i class="li li-refresh[^>]*><\/i>Stale <span class="dot" aria-hidden="true">&bull;<\/span> Archives in 1 day<\/span>/,
  );
  assert.match(html, /role="img" aria-label="50% complete"/);
  assert.match(html, /class="count text-red is-zero"[\s\S]*?Failed<b class="count-n">0<\/b>/);
  assert.match(html, /class="count text-green"[\s\S]*?Done<b class="count-n">1<\/b>/);
  assert.match(html, /href="\/track\/b\/b1\/work" data-action="open-board" data-board="b1"/);
});

test('archive fold: notes by source, Restore for moderators only, never in attention', () => {
  const nov3 = '2026-11-03T12:00:00.000Z';
  const cases = [
    [board({ archivedAt: nov3 }), 'Archived, 3 Nov'],
    [board({ archivedAt: nov3, archiveSource: 'auto' }), 'Archived automatically, 3 Nov'],
    [board({ archivedAt: nov3, archiveSource: 'user', archivedByName: '' }), 'Archived by a moderator, 3 Nov'],
    [board({ archivedAt: nov3, archiveSource: 'user', archivedByName: 'Bo' }), 'Archived by Bo, 3 Nov'],
  ];
  for (const [b, want] of cases) assert.equal(archiveNote(b), want);

  const mod = board({ boardId: 'a1', title: 'Old', archivedAt: ago(DAY), archiveSource: 'auto' });
  const member = board({ boardId: 'a2', title: HOSTILE, archivedAt: ago(2 * DAY), memberRole: 'member' });
  const html = draw([mod, member], [item({ boardId: 'a1', status: 'blocked' })]);
  assert.match(html, /No boards yet/);
  assert.match(html, /<details class="card fold" data-fold="archive"><summary>Archived boards \(2\)/);
  assert.match(html, /Nothing needs you\./);
  assert.equal(count(html, 'data-action="restore-board"'), 1);
  assert.match(html, /data-action="restore-board" data-board="a1"/);
  assert.ok(!html.includes('<img src=x'));
  assert.match(draw([mod], [], { archiveOpen: true }), /data-fold="archive" open>/);
});

test('hostile titles, board names, reasons and actors are escaped on Home', () => {
  const evil = board({ title: HOSTILE });
  const task = item({
    titleMarkdown: HOSTILE,
    status: 'failed',
    statusReason: HOSTILE,
    updatedBy: { account: HOSTILE, override: '' },
    icon: { kind: 'image', url: `"><script>` },
  });
  const html = draw([evil], [task]);
  assert.ok(!html.includes('<img src=x') && !html.includes('<script>'));
  assert.equal(count(html, '&lt;img src=x onerror=&quot;alert(&#039;x&#039;)&quot;&gt;&amp;') >= 5, true);
});

test('many boards: the first screen of rows at once, every other row once in a later part, in order', () => {
  const boards = Array.from({ length: 40 }, (_, n) =>
    board({ boardId: `b${n}`, title: `Board ${n}`, lastChangeAt: ago(n * 60_000) }),
  );
  const { now, parts } = splitLater(draw(boards, []));
  assert.equal(count(now, 'class="card board-row"'), 9);
  assert.ok(parts.length >= 2);
  const order = [now, ...parts].join('').match(/data-board="b\d+"/g);
  assert.deepEqual(
    order,
    boards.map((b) => `data-board="${b.boardId}"`),
  );
  // A few boards are written whole.
  assert.equal(splitLater(draw(boards.slice(0, 9), [])).parts.length, 0);
});
