import assert from 'node:assert/strict';
import { test } from 'node:test';
import { boardRoute } from '../data/router.js';
import { liveState, renderHeader, renderLive } from './frame.js';
import { DAY, HOSTILE, NOW, ago, board, count } from './testing/records.js';

const CAPS = { people: true, report: true, keepActive: true };

function model(overrides = {}) {
  const b = overrides.board === undefined ? board() : overrides.board;
  return {
    route: b ? boardRoute(b.boardId) : { level: 'home' },
    mode: 'wide',
    board: b,
    platform: { isDesktop: false },
    base: '/track/',
    query: '',
    menu: null,
    layout: 'columns',
    caps: CAPS,
    hideClosed: false,
    hasCategories: true,
    connection: { kind: 'online', text: 'Live' },
    needsSignIn: false,
    account: { name: 'ann', email: 'ann@example.test', signedIn: true },
    moderator: b?.memberRole === 'moderator',
    taskPage: false,
    summaries: null,
    updatedAt: b?.lastChangeAt ?? null,
    now: NOW,
    ...overrides,
  };
}

const tabsOf = (html) => [...html.matchAll(/data-action="tab" data-tab="(\w+)"/g)].map((m) => m[1]);

test('tabs and the board menu follow the role and the server', () => {
  const mod = renderHeader(model());
  assert.deepEqual(tabsOf(mod), ['work', 'team', 'reports']);
  assert.match(mod, /aria-label="Board actions"/);
  const member = renderHeader(model({ board: board({ memberRole: 'member' }) }));
  assert.deepEqual(tabsOf(member), ['work']);
  assert.doesNotMatch(member, /Board actions/);
  assert.deepEqual(tabsOf(renderHeader(model({ caps: { people: false, report: true } }))), ['work', 'reports']);
  assert.deepEqual(tabsOf(renderHeader(model({ caps: { people: true, report: false } }))), ['work', 'team']);
  const withTask = renderHeader(model({ route: boardRoute('b1', { tab: 'team', taskId: 't1' }) }));
  assert.match(
    withTask,
    /class="tab is-active" role="tab" aria-selected="true" href="[^"]*" data-action="tab" data-tab="work"/,
  );
});

test('board menu entries: active, Current, without keep-active, archived', () => {
  const open = (b, caps = CAPS) => renderHeader(model({ board: b, menu: 'board', caps }));
  const active = open(board({ keepActive: true }));
  assert.match(
    active,
    /Add category[\s\S]*Rename board…[\s\S]*role="menuitemcheckbox" aria-checked="true"[\s\S]*Archive board/,
  );
  assert.match(active, /Never archive this board automatically/);
  assert.doesNotMatch(open(board({ title: ' current ' })), /Rename board…/);
  assert.doesNotMatch(open(board(), { ...CAPS, keepActive: false }), /Keep active/);
  const archived = open(board({ archivedAt: ago(DAY) }));
  assert.match(archived, /class="menu menu-board"/);
  assert.match(archived, /data-action="restore-board" data-board="b1"><i class="li li-restore[ "][\s\S]*Restore board/);
  assert.doesNotMatch(archived, /Archive board|Add category|Rename board/);
});

test('Hide completed and the layout toggle: wide, Work tab, with categories only', () => {
  const wide = renderHeader(model({ hideClosed: true, layout: 'list' }));
  assert.match(wide, /class="btn btn-quiet hide-closed is-on" aria-pressed="true"/);
  assert.match(wide, /aria-pressed="true" data-action="layout" data-layout="list">List/);
  assert.match(wide, /aria-pressed="false" data-action="layout" data-layout="columns">Columns/);
  const empty = renderHeader(model({ hasCategories: false }));
  assert.doesNotMatch(empty, /hide-closed|data-action="layout"/);
  assert.doesNotMatch(renderHeader(model({ route: boardRoute('b1', { tab: 'team' }) })), /hide-closed/);
  const docked = renderHeader(model({ mode: 'docked' }));
  assert.match(docked, /class="btn btn-icon btn-quiet hide-closed" aria-pressed="false" aria-label="Hide completed"/);
  assert.doesNotMatch(docked, /data-action="layout"/);
});

test('docked and phone headers: the account menu on every page, Settings and Sign out in reach', () => {
  const onBoard = renderHeader(model({ mode: 'docked' }));
  assert.match(onBoard, /<header class="hdr hdr-docked">/);
  assert.match(onBoard, /aria-label="Account menu"/);
  assert.match(
    renderHeader(model({ mode: 'docked', menu: 'account' })),
    /data-action="open-settings".*data-action="sign-out"/,
  );
  assert.match(onBoard, /data-action="focus-search"/);
  assert.match(onBoard, /<div class="search-host" hidden>/);
  assert.match(onBoard, /<div class="hdr-time"><span class="updated"/);
  const phoneHome = renderHeader(model({ mode: 'docked', board: null, route: { level: 'home' } }));
  assert.match(phoneHome, /aria-label="Track home"/);
  assert.match(phoneHome, /Account menu/);
  assert.match(phoneHome, /id="live"/);
  assert.doesNotMatch(phoneHome, /<h1/);
  assert.equal(renderHeader(model({ mode: 'docked', taskPage: true })), '');
  assert.match(renderHeader(model({ mode: 'docked', query: 'x' })), /<div class="search-host">/);
});

test('wide header: crumbs, search label, caption on the desktop, escaped board title', () => {
  const home = renderHeader(model({ board: null, route: { level: 'home' } }));
  assert.match(home, /<span class="crumb">Home<\/span>/);
  assert.match(home, /placeholder="Find a board or task"/);
  assert.doesNotMatch(home, /class="caption"/);
  assert.match(renderHeader(model({ board: null, route: { level: 'settings' } })), /crumb">Settings</);
  const evil = renderHeader(model({ board: board({ title: HOSTILE }), query: HOSTILE }));
  assert.ok(!evil.includes('<img src=x'));
  assert.match(evil, /placeholder="Find work"/);
  const desktop = renderHeader(model({ platform: { isDesktop: true } }));
  assert.match(
    desktop,
    /<div class="caption" data-eo-caption-host data-eo-caption-drag>.*<span class="caption-title" data-eo-caption-drag>ElvoTrack<\/span><\/div>/,
  );
});

test('account menu names the account or the platform and offers Sign in or Sign out', () => {
  const named = renderHeader(model({ menu: 'account' }));
  assert.match(named, /<b>ann<\/b><small>ann@example.test<\/small>/);
  assert.match(named, /data-action="sign-out"/);
  assert.match(named, /aria-label="Account menu">A<\/button>/);
  const nobody = renderHeader(model({ menu: 'account', account: null, platform: { isDesktop: true } }));
  assert.match(nobody, /<b>Desktop account<\/b>/);
  assert.match(nobody, /data-action="sign-in"/);
  assert.match(nobody, /aria-label="Account menu"><i class="li li-user[ "]/);
  assert.match(renderHeader(model({ menu: 'account', account: {} })), /<b>ElvoOffice account<\/b>/);
  assert.match(renderHeader(model({ menu: 'account', needsSignIn: true })), /data-action="sign-in"/);
});

test('boards menu lists summaries with freshness, progress and the open board marked', () => {
  const other = board({
    boardId: 'b2',
    title: HOSTILE,
    lastChangeAt: ago(5 * DAY),
    archivesAt: new Date(NOW + 12 * 3_600_000).toISOString(),
  });
  const summaries = [
    { board: board(), progress: 62, updatedAt: board().lastChangeAt },
    { board: other, progress: 0, updatedAt: other.lastChangeAt },
  ];
  const html = renderHeader(model({ menu: 'boards', summaries }));
  assert.match(html, /role="menu" aria-label="Boards"/);
  assert.match(html, /data-action="go-home"><b>All boards<\/b><span class="muted">Home<\/span>/);
  assert.match(html, /class="menu-item board-entry is-current"[^>]*aria-current="page"/);
  assert.match(html, /<span class="be-pct">62%<\/span><span class="be-check"><i class="li li-check[ "]/);
  assert.match(html, /class="be-line is-stale"[^>]*>Updated 5 days ago • Archives in 1 day</);
  assert.ok(!html.includes('<img src=x'));
  assert.equal(count(html, 'data-action="open-board"'), 2);
});

test('connection indicator', () => {
  const cases = [
    [{ kind: 'online', text: 'Live' }, false, { kind: 'online', text: 'Live' }],
    [{ kind: '', text: 'Connecting' }, false, { kind: 'wait', text: 'Connecting' }],
    [{ kind: 'error', text: 'Offline' }, false, { kind: 'error', text: 'Offline' }],
    [{ kind: 'error', text: '' }, false, { kind: 'error', text: 'Connecting' }],
    [{ kind: 'online', text: 'Live' }, true, { kind: 'error', text: 'Signed out' }],
  ];
  for (const [connection, signedOut, want] of cases) assert.deepEqual(liveState(connection, signedOut), want);
  assert.equal(
    renderLive({ kind: 'error', text: 'Some boards did not load' }, false),
    '<span id="live" class="live live-error" role="status" title="Some boards did not load"><span class="live-dot" aria-hidden="true"></span><span class="live-text">Some boards did not load</span></span>',
  );
});
