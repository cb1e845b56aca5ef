import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createFakeApi, reply } from '../tests/fakes/api.js';
import { createFakeClock, deferred, settle } from '../tests/fakes/clock.js';
import { createFakeHost } from '../tests/fakes/host.js';
import { createFakeStorage } from '../tests/fakes/storage.js';
import { createFakeServiceWorker, createFakeWindow } from '../tests/fakes/window.js';
import { CACHE_KEY } from './data/cache.js';
import { boardRoute } from './data/router.js';
import { itemsPath } from './data/sync.js';
import { applyTheme, boot, readSession, signOutForm } from './main.js';

const DAY = 24 * 60 * 60 * 1000;
const BOARDS = 'track/boards/?includeArchived=1';
const board = (boardId) => ({ boardId, title: 'Board ' + boardId, lastChangeAt: '2026-03-01T00:00:00Z' });
const session = (accountId, extra = {}) => ({
  signedIn: true,
  account: { accountId, name: 'Person ' + accountId },
  signInUrl: '/login/?next=%2Ftrack%2F',
  accountUrl: '/account/',
  signOutUrl: '/accounts/logout/',
  ...extra,
});

function keptText(accountId, boardId, checkedAt) {
  return JSON.stringify({
    format: 1,
    accountId,
    savedAt: checkedAt,
    checkedAt,
    data: { boards: [board(boardId)], categories: [], itemsByBoard: { [boardId]: [{ itemId: 'k', boardId }] } },
  });
}

// The server as this test sees it: one board per account, named after it.
function serverFor(accountId, sessionAnswer = session(accountId)) {
  return createFakeApi({
    'GET track/session/': sessionAnswer,
    ['GET ' + BOARDS]: [board('B-' + accountId)],
    'GET track/categories/': [],
    ['GET ' + itemsPath('B-' + accountId)]: [{ itemId: 'i1' }],
  });
}

// Boots against fakes and records the order of what happened: host commands, API requests,
// mounting and every full draw with what the store held at that moment.
async function start({
  desktop,
  api,
  host = null,
  window: options = {},
  account = null,
  clock = createFakeClock(),
  wait = null,
}) {
  const log = [];
  const draws = [];
  let theHost = host;
  if (desktop) {
    theHost = host ?? createFakeHost();
    const invoke = theHost.invoke;
    theHost.invoke = (command, args) => {
      log.push(command === 'track_request' ? `api ${args.method} ${args.path}` : `host ${command}`);
      return invoke(command, args);
    };
    theHost.api = (args) => api.hostApi(args);
  }
  const fetch = async (url, init) => {
    log.push(`api ${init.method} ${String(url).replace('/api/', '')}`);
    return api.fetch(url, init);
  };
  const win = createFakeWindow({ ...options, bridge: desktop ? theHost.bridge() : null, fetch });
  const menus = [];
  let mounted = null;
  const env = {
    window: win,
    clock,
    account: account ?? fakeAccount(log),
    installContextMenu: async (w, options) => menus.push(options),
    mountApp(ctx) {
      mounted = ctx;
      log.push('mount');
      return {
        drawAll() {
          const s = ctx.store.state;
          log.push('draw');
          draws.push({ needsSignIn: s.needsSignIn, fromCache: s.fromCache, boards: s.boards.map((b) => b.boardId) });
        },
      };
    },
  };
  const booting = boot(env);
  // `wait` sees the boot under way: the clock, what was mounted, and what happened so far.
  if (wait) await wait(clock, () => mounted, { log, draws });
  const handles = await booting;
  await settle();
  return { handles, log, draws, win, host: theHost, clock, menus, state: handles.store.state };
}

function fakeAccount(log, { name = 'Ann', signInRecord = { name: 'Ann' } } = {}) {
  return {
    whoAmI: async () => (log.push('whoAmI'), name),
    signIn: async (app, appName) => (log.push(`signIn ${app} ${appName}`), signInRecord),
    signOut: async () => log.push('account signOut'),
    displayName: (record) => record?.name ?? '',
  };
}

const firstApi = (log) => log.findIndex((l) => l.startsWith('api '));

describe('boot on the desktop', () => {
  it("draws another account's kept copy before any request, then drops it and reads the right boards", async () => {
    const host = createFakeHost({ settings: { 'ui.theme': 'dark' } });
    host.cacheText = keptText('A', 'B-A', '2026-03-01T00:00:00.000Z');
    const t = await start({ desktop: true, api: serverFor('B'), host });
    const drawAt = t.log.indexOf('draw');
    assert.deepEqual(
      t.log.slice(0, drawAt + 1).filter((l) => !l.startsWith('host get_setting')),
      ['mount', 'host account_signed_in', 'host track_cache_read', 'draw'],
    );
    assert.ok(firstApi(t.log) > drawAt, 'no request before the first draw');
    assert.deepEqual(t.draws[0], { needsSignIn: false, fromCache: true, boards: ['B-A'] });
    assert.deepEqual(
      t.state.boards.map((b) => b.boardId),
      ['B-B'],
    );
    assert.equal(t.state.fromCache, false);
    assert.equal(t.state.account.accountId, 'B');
    assert.equal(t.state.account.name, 'Ann');
    assert.equal(JSON.parse(t.host.cacheText).accountId, 'B', "A's copy is gone; B's is kept");
    assert.ok(t.host.cacheWrites.every((text) => JSON.parse(text).accountId !== 'A'));
    assert.equal(t.win.document.body.classList.contains('desktop-app'), true);
    assert.equal(t.win.document.documentElement.getAttribute('data-theme'), 'dark');
    assert.deepEqual(
      t.win.document.head.children.map((c) => c.tagName),
      ['LINK', 'SCRIPT'],
    );
    assert.match(t.win.document.head.children[1].src, /shell\/titlebar\.js$/);
    assert.equal(t.menus.length, 1);
    assert.equal(t.state.ui.mode, 'wide');
  });

  it('without a device token draws the sign-in card, reads no board and leaves the copy on disk', async () => {
    const host = createFakeHost({ signedIn: false });
    const text = keptText('A', 'B-A', '2026-03-01T00:00:00.000Z');
    host.cacheText = text;
    const t = await start({
      desktop: true,
      api: serverFor('A'),
      host,
      account: { ...fakeAccount([], { name: null }) },
    });
    assert.deepEqual(t.draws, [{ needsSignIn: true, fromCache: false, boards: [] }]);
    assert.ok(!t.log.includes('api GET ' + BOARDS));
    assert.equal(t.host.cacheText, text);
    assert.equal(t.state.account.signedIn, false);
  });

  it('signs in and out through the account object', async () => {
    const host = createFakeHost({ signedIn: false });
    const t = await start({ desktop: true, api: serverFor('A'), host });
    host.signedIn = true;
    await t.handles.platform.signIn();
    await settle();
    assert.ok(t.log.includes('signIn track Track'));
    assert.equal(t.state.needsSignIn, false);
    assert.equal(t.state.account.name, 'Ann');
    assert.deepEqual(
      t.state.boards.map((b) => b.boardId),
      ['B-A'],
    );
    assert.equal(JSON.parse(t.host.cacheText).accountId, 'A');
    assert.ok(
      t.clock.pending().some((p) => p.every === 5000),
      'the poll is armed',
    );
    await t.handles.platform.signOut();
    assert.ok(t.log.includes('account signOut'));
    assert.equal(t.host.cacheText, null);
    assert.equal(t.state.needsSignIn, true);
    assert.equal(t.state.account, null);
    assert.equal(t.state.boards.length, 0);
    assert.deepEqual(t.state.connection, { kind: 'error', text: 'Signed out' });
    assert.deepEqual(t.clock.pending(), [], 'no poll and no retry');
  });

  it('a failed sign-in reaches the caller and changes nothing', async () => {
    const host = createFakeHost({ signedIn: false });
    const account = {
      ...fakeAccount([]),
      signIn: async () => Promise.reject(new Error('The sign-in was not completed.')),
    };
    const t = await start({ desktop: true, api: serverFor('A'), host, account });
    await assert.rejects(t.handles.platform.signIn(), { message: 'The sign-in was not completed.' });
    assert.equal(t.state.needsSignIn, true);
    assert.ok(!t.log.includes('api GET ' + BOARDS));
  });

  it('a sign-in whose account cannot be told keeps nothing of the old copy', async () => {
    const host = createFakeHost({ signedIn: false });
    host.cacheText = keptText('', 'B-old', '2026-03-01T00:00:00.000Z');
    const api = serverFor('A', { signedIn: true, account: {} });
    const t = await start({ desktop: true, api, host });
    host.signedIn = true;
    await t.handles.platform.signIn();
    await settle();
    assert.equal(t.state.account.name, 'Ann');
    assert.deepEqual(
      t.state.boards.map((b) => b.boardId),
      ['B-A'],
    );
    assert.ok(!t.host.cacheText.includes('B-old'));
  });

  it('reopens the last board on the desktop when it still exists', async () => {
    const cases = [
      ['B-A', { level: 'board', boardId: 'B-A', tab: 'work', layout: null, category: null, taskId: null }],
      ['gone', { level: 'home' }],
    ];
    for (const [lastBoard, want] of cases) {
      const host = createFakeHost({ settings: { 'ui.startView': 'last', 'ui.lastBoard': lastBoard } });
      const t = await start({ desktop: true, api: serverFor('A'), host });
      assert.deepEqual(t.handles.router.current(), want);
    }
  });
});

describe('boot in a browser', () => {
  const local = (text) => createFakeStorage(text ? { [CACHE_KEY]: text } : {});

  it('reads the session and the boards at once, shows a copy of the same account, then the read, and polls', async () => {
    const clock = createFakeClock();
    const storage = local(keptText('A', 'B-A', new Date(clock.now() - DAY).toISOString()));
    const sw = createFakeServiceWorker();
    const api = serverFor('A');
    const sessionAnswer = deferred();
    api.on('GET', 'track/session/', () => sessionAnswer.promise);
    let beforeSession = null;
    const wait = async (_clock, mounted, so) => {
      await settle();
      beforeSession = { log: [...so.log], draws: so.draws.length, ready: mounted().store.state.ready };
      sessionAnswer.resolve(session('A'));
    };
    const t = await start({ desktop: false, api, clock, window: { local: storage, serviceWorker: sw }, wait });
    // Every read of the first pass went out while the session was still unanswered...
    for (const call of [
      'api GET track/session/',
      'api GET ' + BOARDS,
      'api GET track/categories/',
      'api GET ' + itemsPath('B-A'),
    ]) {
      assert.ok(beforeSession.log.includes(call), call);
    }
    // ...but nothing of it was shown before the session's copy.
    assert.deepEqual(
      [beforeSession.draws, beforeSession.ready],
      [1, false],
      'nothing shown before the session answered',
    );
    assert.deepEqual(t.log.filter((l) => l === 'draw').length, 2);
    assert.deepEqual(
      t.draws[0],
      { needsSignIn: false, fromCache: false, boards: [] },
      'the web never shows a copy before the session',
    );
    assert.deepEqual(t.draws[1], { needsSignIn: false, fromCache: true, boards: ['B-A'] });
    assert.deepEqual(
      t.state.boards.map((b) => b.boardId),
      ['B-A'],
    );
    assert.equal(t.state.fromCache, false);
    assert.equal(t.state.account.signInUrl, '/login/?next=%2Ftrack%2F');
    assert.equal(t.win.document.body.classList.contains('desktop-app'), false);
    assert.equal(sw.registrations.length, 1);
    assert.ok(t.clock.pending().some((p) => p.every === 5000));
  });

  it('a signed-out session never draws the copy and clears it', async () => {
    const storage = local(keptText('A', 'B-A', new Date().toISOString()));
    const t = await start({
      desktop: false,
      api: serverFor('A', { signedIn: false, signInUrl: '/login/x' }),
      window: { local: storage },
    });
    assert.ok(t.draws.every((d) => !d.fromCache && d.boards.length === 0));
    assert.equal(storage.getItem(CACHE_KEY), null);
    assert.equal(t.state.needsSignIn, true);
    assert.equal(t.state.connection.text, 'Signed out');
    // The first read went out beside the session read, but nothing of it was shown or kept.
    assert.deepEqual(t.state.boards, []);
    assert.equal(t.state.ready, false);
    await t.handles.platform.signIn();
    await settle();
    assert.deepEqual(t.win.location.navigations, ['/login/x']);
  });

  it("another account's copy is deleted unseen", async () => {
    const storage = local(keptText('A', 'B-A', new Date().toISOString()));
    const t = await start({ desktop: false, api: serverFor('B'), window: { local: storage } });
    assert.ok(t.draws.every((d) => !d.fromCache));
    assert.deepEqual(
      t.state.boards.map((b) => b.boardId),
      ['B-B'],
    );
    assert.equal(JSON.parse(storage.getItem(CACHE_KEY)).accountId, 'B');
  });

  it('a server silent for 3 seconds: a fresh named copy is drawn, an old one deleted, an unnamed one left', async () => {
    const cases = [
      ['A', 29, true, true],
      ['A', 31, false, false],
      ['', 1, false, true],
    ];
    for (const [owner, ageDays, drawn, kept] of cases) {
      const clock = createFakeClock();
      const text = keptText(owner, 'B-old', new Date(clock.now() - ageDays * DAY).toISOString());
      const storage = local(text);
      const api = serverFor('A');
      const gate = deferred();
      api.on('GET', 'track/session/', () => gate.promise);
      api.on('GET', BOARDS, []);
      const t = await start({ desktop: false, api, clock, window: { local: storage }, wait: (c) => c.advance(3000) });
      assert.equal(
        t.draws.some((d) => d.fromCache),
        drawn,
        `${owner} ${ageDays}`,
      );
      assert.equal(storage.getItem(CACHE_KEY) === text, kept, `${owner} ${ageDays} kept`);
      assert.ok(t.log.includes('api GET ' + BOARDS), 'the first read still follows');
    }
  });

  it('polls on becoming visible only after a gap, and retries at once when back online', async () => {
    const api = serverFor('A');
    const t = await start({ desktop: false, api, window: { local: local(null) } });
    const reads = () => api.sent().filter((c) => c === 'GET ' + BOARDS).length;
    assert.equal(reads(), 1);
    t.win.document.setHidden(true);
    t.win.document.setHidden(false);
    await settle();
    assert.equal(reads(), 1, 'within one gap of the last read');
    t.win.document.setHidden(true);
    await t.clock.advance(6000);
    assert.equal(reads(), 1, 'no timed poll while hidden');
    t.win.document.setHidden(false);
    await settle();
    assert.equal(reads(), 2);
    api.down = true;
    await t.handles.sync.poll();
    assert.equal(t.state.offline, true);
    api.down = false;
    t.win.dispatchEvent({ type: 'online' });
    await settle();
    assert.equal(reads(), 3, 'the failed poll never reached the server; the retry did');
    assert.equal(t.state.offline, false);
  });

  it('follows the narrow window query', async () => {
    const t = await start({ desktop: false, api: serverFor('A'), window: { narrow: true } });
    assert.equal(t.state.ui.mode, 'docked');
    const [query] = t.win.mediaQueries;
    assert.equal(query.media, '(max-width: 640px)');
    query.set(false);
    assert.equal(t.state.ui.mode, 'wide');
    query.set(true);
    assert.equal(t.state.ui.mode, 'docked');
  });

  it('reopens the last board only at the front address, never over a deep link', async () => {
    const prefs = { 'elvotrack.startView': '"last"', 'elvotrack.lastBoard': '"B-A"' };
    const cases = [
      ['/track', 'B-A'],
      ['/track/', 'B-A'],
      ['/track/settings', null],
      ['/track/b/other/work', 'other'],
    ];
    for (const [path, want] of cases) {
      const t = await start({ desktop: false, api: serverFor('A'), window: { path, local: createFakeStorage(prefs) } });
      assert.equal(t.handles.router.current().boardId ?? null, want, path);
    }
  });

  it('stores a board chosen while the first full read is still under way', async () => {
    const storage = createFakeStorage();
    const items = deferred();
    const api = serverFor('A').on('GET', itemsPath('B-A'), items.promise);
    await start({
      desktop: false,
      api,
      window: { local: storage },
      async wait(clock, mounted) {
        await settle();
        assert.ok(api.sent().includes('GET ' + itemsPath('B-A')), 'the first read is under way');
        mounted().router.push(boardRoute('B-A'));
        await settle();
        assert.equal(storage.getItem('elvotrack.lastBoard'), '"B-A"');
        items.resolve([]);
      },
    });
  });

  it('stores the last board on every route to a board, and re-arms the poll on refresh changes', async () => {
    const storage = createFakeStorage();
    const t = await start({ desktop: false, api: serverFor('A'), window: { local: storage } });
    t.handles.router.push(boardRoute('B-A', { tab: 'team' }));
    await settle();
    assert.equal(storage.getItem('elvotrack.lastBoard'), '"B-A"');
    await t.handles.settings.set('refreshSeconds', 30);
    assert.deepEqual(
      t.clock.pending().map((p) => p.every),
      [30000],
    );
    await t.handles.settings.set('autoRefresh', false);
    assert.deepEqual(t.clock.pending(), []);
    await t.handles.settings.set('theme', 'light');
    assert.equal(t.win.document.documentElement.getAttribute('data-theme'), 'light');
  });

  it("names the kept copy's account when live data arrives without one", async () => {
    const storage = local(null);
    const api = serverFor('A');
    let sessions = 0;
    api.on('GET', 'track/session/', () => (++sessions === 1 ? reply(503) : session('A')));
    const t = await start({ desktop: false, api, window: { local: storage } });
    assert.equal(t.state.account.accountId, 'A');
    assert.equal(JSON.parse(storage.getItem(CACHE_KEY)).accountId, 'A');
  });

  it('a session that now names another account stops the read from being kept and reads again', async () => {
    const storage = local(null);
    const api = serverFor('A');
    const t = await start({ desktop: false, api, window: { local: storage } });
    assert.equal(JSON.parse(storage.getItem(CACHE_KEY)).accountId, 'A');
    api
      .on('GET', 'track/session/', session('B'))
      .on('GET', BOARDS, [board('B-B')])
      .on('GET', itemsPath('B-B'), []);
    await t.handles.sync.load();
    await settle();
    assert.equal(t.state.account.accountId, 'B');
    assert.deepEqual(
      t.state.boards.map((b) => b.boardId),
      ['B-B'],
    );
    assert.equal(JSON.parse(storage.getItem(CACHE_KEY)).accountId, 'B');
    assert.ok(!storage.getItem(CACHE_KEY).includes('B-A'));
  });

  it('signs out with a form post carrying the CSRF cookie', async () => {
    const storage = local(null);
    const t = await start({
      desktop: false,
      api: serverFor('A'),
      window: { local: storage, cookie: 'other=1; csrftoken=t%2B1' },
    });
    await t.handles.platform.signOut();
    assert.equal(storage.getItem(CACHE_KEY), null);
    const form = t.win.document.body.children.at(-1);
    assert.equal(form.tagName, 'FORM');
    assert.equal(form.method, 'POST');
    assert.equal(form.action, '/accounts/logout/');
    assert.deepEqual(
      form.children.map((i) => [i.type, i.name, i.value]),
      [
        ['hidden', 'csrfmiddlewaretoken', 't+1'],
        ['hidden', 'next', '/track/'],
      ],
    );
    assert.deepEqual(t.win.log, [{ submitted: form }]);
  });
});

describe('boot helpers', () => {
  it('signOutForm falls back to the account page', () => {
    const cases = [
      [{ signOutUrl: '/out/', accountUrl: '/acc/' }, '', ['/acc/']],
      [{ accountUrl: '/acc/' }, 'csrftoken=x', ['/acc/']],
      [null, 'csrftoken=x', ['/account/']],
      [{ signOutUrl: '/out/', signOutCsrfCookie: 'mine' }, 'csrftoken=x', ['/account/']],
    ];
    for (const [answer, cookie, want] of cases) {
      const win = createFakeWindow({ cookie });
      signOutForm(win, answer);
      assert.deepEqual(win.location.navigations, want);
    }
  });

  it('applyTheme and readSession', async () => {
    const win = createFakeWindow();
    const root = win.document.documentElement;
    applyTheme(win.document, 'dark');
    assert.equal(root.getAttribute('data-theme'), 'dark');
    applyTheme(win.document, 'system');
    assert.equal(root.hasAttribute('data-theme'), false);
    const failing = { request: async () => Promise.reject(new Error('x')) };
    assert.equal(await readSession(failing), null);
    const seen = [];
    const ok = { request: async (path, options) => (seen.push([path, options]), { signedIn: true }) };
    assert.deepEqual(await readSession(ok, 3000), { signedIn: true });
    await readSession(ok);
    assert.deepEqual(seen, [
      ['track/session/', { timeoutMs: 3000 }],
      ['track/session/', {}],
    ]);
  });
});
