import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createFakeClock, deferred, settle } from '../../tests/fakes/clock.js';
import { createFakeHost } from '../../tests/fakes/host.js';
import { createFakeTransport, httpError, offlineError } from '../../tests/fakes/transport.js';
import { createDataCache } from './cache.js';
import { boardRoute } from './router.js';
import { createStore } from './store.js';
import { createNotices } from './notices.js';
import { createSync, HIDDEN_GAP_MS, itemsPath, RETRY_MS } from './sync.js';
import { createTransport } from './transport.js';

const BOARDS = 'track/boards/?includeArchived=1';
const CATS = 'track/categories/';
const board = (boardId, extra = {}) => ({
  boardId,
  title: 'Board ' + boardId,
  lastChangeAt: '2026-03-01T00:00:00Z',
  ...extra,
});
const item = (itemId, extra = {}) => ({ itemId, kind: 'task', status: 'todo', ...extra });

function memoryBackend() {
  const backend = {
    text: null,
    writes: [],
    read: () => backend.text,
    write: (text) => {
      backend.writes.push(text);
      backend.text = text;
    },
    clear: () => {
      backend.text = null;
    },
  };
  return backend;
}

function setup({
  boards = [board('b1'), board('b2')],
  items = { b1: [item('1')], b2: [item('2')] },
  prefs = {},
  withCache = false,
  verify = async () => true,
  notify = false,
} = {}) {
  const clock = createFakeClock();
  const transport = createFakeTransport();
  transport.on('GET', BOARDS, boards).on('GET', CATS, [{ categoryId: 'c1', boardId: 'b1', name: 'To do' }]);
  for (const [id, list] of Object.entries(items)) transport.on('GET', itemsPath(id), list);
  const store = createStore();
  const values = { autoRefresh: true, refreshSeconds: 5, notifyAttention: notify, ...prefs };
  const settings = { get: (k) => values[k], values };
  const backend = withCache ? memoryBackend() : null;
  const cache = withCache ? createDataCache({ backend, clock }) : null;
  let hidden = false;
  const verifications = [];
  const shown = [];
  const news = createNotices({
    store,
    settings,
    clock,
    notices: { state: () => 'granted', show: (n) => shown.push(n) },
  });
  const sync = createSync({
    news,
    pollHidden: () => Boolean(values.notifyAttention),
    transport,
    store,
    settings,
    clock,
    cache,
    isHidden: () => hidden,
    accountId: () => 'acc-1',
    verifyAccount: async () => {
      verifications.push(clock.now());
      return verify();
    },
  });
  const notified = { data: 0, connection: [], toast: [] };
  store.subscribe('data', () => notified.data++);
  store.subscribe('connection', (s) => notified.connection.push(s.connection.text));
  store.subscribe('toast', (s) => notified.toast.push(s.toast.text));
  return {
    clock,
    transport,
    store,
    settings,
    sync,
    cache,
    backend,
    notified,
    verifications,
    shown,
    hide: (v) => (hidden = v),
  };
}

describe('sync: load and poll', () => {
  it('loads every active board plus the open archived one, tagging items with their board', async () => {
    const t = setup({
      boards: [
        board('b1'),
        board('b2', { archivedAt: '2026-01-01T00:00:00Z' }),
        board('b3', { archivedAt: '2026-01-01T00:00:00Z' }),
      ],
      items: { b1: [item('1'), item('x', { boardId: 'own' })], b2: [item('2')] },
    });
    t.store.state.route = boardRoute('b2');
    await t.sync.load();
    const s = t.store.state;
    assert.deepEqual([...s.itemsByBoard.keys()], ['b1', 'b2']);
    assert.deepEqual(
      s.itemsByBoard.get('b1').map((i) => i.boardId),
      ['b1', 'own'],
    );
    assert.deepEqual([...s.loadedBoards], ['b1', 'b2']);
    assert.equal(s.ready, true);
    assert.equal(s.refreshedAt, t.clock.iso());
    assert.deepEqual(t.notified.connection, ['Live']);
    assert.equal(t.notified.data, 1);
    assert.ok(!t.transport.sent().includes('GET ' + itemsPath('b3')));
  });

  it('asks for the categories with the boards, and for the items as soon as the boards answer', async () => {
    const t = setup();
    const boards = deferred();
    const categories = deferred();
    t.transport.on('GET', BOARDS, () => boards.promise);
    t.transport.on('GET', CATS, () => categories.promise);
    const loading = t.sync.load();
    await settle();
    assert.deepEqual(t.transport.sent(), ['GET ' + CATS, 'GET ' + BOARDS]);
    boards.resolve([board('b1'), board('b2')]);
    await settle();
    assert.deepEqual(
      t.transport.sent().slice(2),
      ['GET ' + itemsPath('b1'), 'GET ' + itemsPath('b2')],
      'items before the categories answered',
    );
    assert.equal(t.notified.data, 0);
    categories.resolve([]);
    await loading;
    assert.equal(t.store.state.ready, true);
    // A failed category read still fails the whole pass.
    t.transport.on('GET', CATS, httpError(500, { detail: 'Database is down.' }));
    await t.sync.load();
    assert.deepEqual(t.notified.toast, ['Database is down.']);
  });

  it('an unchanged poll notifies nobody, even when item reads finish in another order', async () => {
    const t = setup();
    await t.sync.load();
    const first = t.store.state.itemsByBoard;
    const gates = { b1: deferred(), b2: deferred() };
    for (const id of ['b1', 'b2']) {
      t.transport.on('GET', itemsPath(id), () => gates[id].promise.then(() => [item(id === 'b1' ? '1' : '2')]));
    }
    await t.clock.advance(1000);
    const polled = t.sync.poll();
    await settle();
    gates.b2.resolve();
    await settle();
    gates.b1.resolve();
    await polled;
    assert.equal(t.notified.data, 1, 'no data notification');
    assert.equal(t.store.state.itemsByBoard, first);
    assert.equal(t.store.state.refreshedAt, t.clock.iso(), 'refreshedAt moved on');
    assert.deepEqual(t.notified.connection, ['Live', 'Live']);
  });

  it('a changed poll replaces the data and notifies once', async () => {
    const t = setup();
    await t.sync.load();
    t.transport.on('GET', itemsPath('b2'), [item('2', { status: 'done' })]);
    await t.sync.poll();
    assert.equal(t.notified.data, 2);
    assert.equal(t.store.state.itemsByBoard.get('b2')[0].status, 'done');
  });

  it('an unchanged pass over a kept copy still notifies once to clear it', async () => {
    const t = setup();
    const entry = {
      checkedAt: '2026-02-01T00:00:00.000Z',
      data: {
        boards: [board('b1'), board('b2')],
        categories: [{ categoryId: 'c1', boardId: 'b1', name: 'To do' }],
        itemsByBoard: { b1: [{ boardId: 'b1', ...item('1') }], b2: [{ boardId: 'b2', ...item('2') }] },
      },
    };
    t.sync.restore(entry);
    assert.equal(t.store.state.fromCache, true);
    assert.equal(t.store.state.refreshedAt, '2026-02-01T00:00:00.000Z');
    await t.sync.poll();
    assert.equal(t.notified.data, 2);
    assert.equal(t.store.state.fromCache, false);
    await t.sync.poll();
    assert.equal(t.notified.data, 2);
  });

  it('skips a poll while hidden, signed out, already polling, or within the throttle', async () => {
    const t = setup();
    await t.sync.load();
    const reads = () => t.transport.sent().filter((c) => c === 'GET ' + BOARDS).length;
    t.hide(true);
    await t.sync.poll();
    assert.equal(reads(), 1);
    await t.sync.poll({ force: true });
    assert.equal(reads(), 2);
    t.hide(false);
    await t.clock.advance(4999);
    await t.sync.poll({ throttle: true });
    assert.equal(reads(), 2);
    await t.clock.advance(1);
    await Promise.all([t.sync.poll({ throttle: true }), t.sync.poll()]);
    assert.equal(reads(), 3);
    t.store.state.needsSignIn = true;
    await t.sync.poll({ force: true });
    assert.equal(reads(), 3);
  });
});

describe('sync: failures', () => {
  it('a failed board keeps its earlier items, is listed stale and named in the toast', async () => {
    const t = setup({ boards: [board('b1'), board('b2', { title: 'Beta' })] });
    await t.sync.load();
    t.transport.on('GET', itemsPath('b2'), httpError(500));
    await t.sync.load();
    const s = t.store.state;
    assert.deepEqual([...s.staleBoards], ['b2']);
    assert.deepEqual(
      s.itemsByBoard.get('b2').map((i) => i.itemId),
      ['2'],
    );
    assert.deepEqual(t.notified.toast, ['Could not read Beta']);
    assert.equal(s.connection.text, 'Some boards did not load');
    // A poll that fails the same way sets nothing new.
    const count = t.notified.data;
    await t.sync.poll();
    assert.equal(t.notified.data, count);
    assert.equal(s.connection.text, 'Some boards did not load');
    t.transport.on('GET', itemsPath('b2'), [item('2')]);
    await t.sync.poll();
    assert.equal(s.staleBoards.size, 0);
    assert.equal(s.connection.text, 'Live');
  });

  it('a deleted board named by the route is reported by its id and never shown empty', async () => {
    const t = setup();
    t.store.state.route = boardRoute('gone');
    await t.sync.load();
    assert.deepEqual(t.notified.toast, ['Could not read gone']);
    assert.equal(t.store.state.itemsByBoard.has('gone'), false);
    assert.equal(t.store.state.connection.text, 'Some boards did not load');
  });

  it("a 401 on one board's items signs the page out and clears the kept copy", async () => {
    const t = setup({ withCache: true });
    await t.sync.load();
    await settle();
    assert.ok(t.backend.text);
    t.transport.on('GET', itemsPath('b2'), httpError(401));
    await t.sync.poll();
    const s = t.store.state;
    assert.equal(s.needsSignIn, true);
    assert.equal(s.boards.length, 0);
    assert.equal(s.itemsByBoard.size, 0);
    assert.equal(s.connection.text, 'Signed out');
    await settle();
    assert.equal(t.backend.text, null);
    assert.equal(t.cache.has(), false);
  });

  it('retries while offline after 2, 4, 8, 15, 30 and 30 seconds, even with the poll off', async () => {
    const t = setup({ prefs: { autoRefresh: false } });
    await t.sync.load();
    t.sync.arm();
    for (const path of [BOARDS, CATS]) t.transport.on('GET', path, offlineError());
    await t.sync.poll();
    assert.equal(t.store.state.offline, true);
    assert.equal(t.store.state.connection.text, 'Offline');
    assert.equal(t.store.state.itemsByBoard.size, 2, 'what is shown stays');
    assert.deepEqual(t.notified.toast, [], 'a failed read says nothing more');
    const waits = [];
    for (let i = 0; i < 6; i++) {
      const [next] = t.clock.pending();
      waits.push(next.inMs);
      await t.clock.advance(next.inMs);
    }
    assert.deepEqual(waits, [...RETRY_MS, 30000]);
    t.transport
      .on('GET', BOARDS, [board('b1'), board('b2')])
      .on('GET', CATS, [{ categoryId: 'c1', boardId: 'b1', name: 'To do' }]);
    await t.clock.advance(30000);
    assert.equal(t.store.state.offline, false);
    assert.equal(t.store.state.connection.text, 'Live');
    assert.deepEqual(t.clock.pending(), [], 'the retry stopped');
  });

  it('a first load that cannot connect retries with load, and retryNow tries at once', async () => {
    const t = setup();
    t.transport.on('GET', BOARDS, offlineError());
    await t.sync.load();
    assert.equal(t.store.state.ready, false);
    assert.equal(t.clock.pending()[0].inMs, 2000);
    t.transport.on('GET', BOARDS, [board('b1'), board('b2')]);
    t.sync.retryNow();
    await settle();
    assert.equal(t.store.state.ready, true);
    assert.deepEqual(t.clock.pending(), []);
  });

  it('reports other failures as a connection problem, and offline writes with a toast', () => {
    const t = setup();
    t.sync.report(httpError(500, { detail: 'Database is down.' }));
    assert.equal(t.store.state.connection.text, 'Connection problem');
    t.sync.report('Some host text');
    t.sync.report(offlineError('POST'));
    assert.deepEqual(t.notified.toast, [
      'Database is down.',
      'Some host text',
      'Could not confirm that it was saved. Check the board before trying again.',
    ]);
    assert.equal(t.store.state.connection.text, 'Offline');
    assert.equal(t.store.state.toast.at, t.clock.now());
  });
});

describe('sync: sessions and keeping', () => {
  it('a pass under way when the person signs out reaches neither the screen nor the kept copy', async () => {
    const t = setup({ withCache: true });
    const gate = deferred();
    t.transport.on('GET', itemsPath('b1'), () => gate.promise.then(() => [item('1')]));
    const loading = t.sync.load();
    await settle();
    t.sync.stop();
    await t.sync.signedOut();
    gate.resolve();
    await loading;
    assert.equal(t.store.state.ready, false);
    assert.equal(t.store.state.boards.length, 0, 'the boards written before the items are emptied by the sign-out');
    assert.deepEqual(t.notified.connection, ['Signed out']);
    assert.deepEqual(t.notified.toast, []);
    assert.deepEqual(t.backend.writes, []);
  });

  it('a load read ahead shows or reports nothing before `after`, and nothing at all after a sign-out meanwhile', async () => {
    const cases = [
      // [what the transport answers, signed out while waiting, ready at the end, connection lines]
      ['answers', false, true, ['Live']],
      ['offline', false, false, ['Offline']],
      ['answers', true, false, ['Signed out']],
      ['offline', true, false, ['Signed out']],
    ];
    for (const [answers, signOut, ready, lines] of cases) {
      const t = setup();
      if (answers === 'offline') t.transport.on('GET', BOARDS, offlineError());
      const gate = deferred();
      const loading = t.sync.load({ after: gate.promise });
      await settle();
      const name = `${answers}, signed out ${signOut}`;
      assert.ok(t.transport.sent().includes('GET ' + BOARDS), name);
      assert.deepEqual([t.notified.data, t.notified.connection], [0, []], `${name}: nothing before the gate`);
      if (signOut) await t.sync.signedOut();
      gate.resolve();
      await loading;
      assert.equal(t.store.state.ready, ready, name);
      assert.deepEqual(t.notified.connection, lines, name);
      assert.deepEqual(t.clock.pending().length, answers === 'offline' && !signOut ? 1 : 0, `${name}: retries`);
    }
  });

  it('a reset during a pass drops it, and refreshBoard after a reset is dropped too', async () => {
    const t = setup();
    await t.sync.load();
    const gate = deferred();
    t.transport.on('GET', itemsPath('b1'), () => gate.promise.then(() => [item('new')]));
    const refreshing = t.sync.refreshBoard('b1');
    t.sync.reset();
    gate.resolve();
    await refreshing;
    assert.equal(t.store.state.itemsByBoard.size, 0);
  });

  it("refreshBoard replaces one board's items, and the next identical poll is unchanged", async () => {
    const t = setup();
    await t.sync.load();
    t.transport.on('GET', itemsPath('b1'), [item('1'), item('3')]);
    await t.sync.refreshBoard('b1');
    assert.deepEqual(
      t.store.state.itemsByBoard.get('b1').map((i) => i.itemId),
      ['1', '3'],
    );
    assert.deepEqual(
      t.store.state.itemsByBoard.get('b2').map((i) => i.itemId),
      ['2'],
    );
    const count = t.notified.data;
    await t.sync.poll();
    assert.equal(t.notified.data, count);
  });

  it('asks to verify the account on a change and then once a minute; keeps nothing on no', async () => {
    let answer = true;
    const t = setup({ withCache: true, verify: async () => answer });
    await t.sync.load();
    await settle();
    assert.equal(t.verifications.length, 1);
    assert.equal(t.backend.writes.length, 1);
    assert.equal(JSON.parse(t.backend.text).accountId, 'acc-1');
    await t.clock.advance(30_000);
    await t.sync.poll();
    await settle();
    assert.equal(t.verifications.length, 1);
    await t.clock.advance(31_000);
    await t.sync.poll();
    await settle();
    assert.equal(t.verifications.length, 2);
    assert.equal(t.backend.writes.length, 2, 'an unchanged read is rewritten once a minute');
    answer = false;
    t.transport.on('GET', itemsPath('b1'), [item('9')]);
    await t.sync.poll();
    await settle();
    assert.equal(t.backend.writes.length, 2);
    assert.equal(t.store.state.itemsByBoard.get('b1')[0].itemId, '9', 'shown but not kept');
  });

  it('keep saves what is on screen only when it is live', async () => {
    const t = setup({ withCache: true, verify: async () => false });
    await t.sync.load();
    await settle();
    assert.equal(t.backend.writes.length, 0);
    assert.equal(await t.sync.keep(), true);
    t.store.state.offline = true;
    assert.equal(await t.sync.keep(), false);
    t.store.state.offline = false;
    t.sync.stop();
    assert.equal(await t.sync.keep(), false);
    t.sync.start();
    t.transport.on('GET', itemsPath('b1'), [item('7')]);
    await t.sync.load();
    await settle();
    assert.equal(await t.sync.keep(), true);
    assert.equal(t.backend.writes.length, 2);
  });
});

describe('sync: poll gap', () => {
  it("takes the larger of the preference and the server's floor", async () => {
    const cases = [
      [5, [{ boardId: 'b1', title: 'Old' }], 30000],
      [10, [board('b1')], 10000],
      [30, [{ boardId: 'b1' }], 30000],
      [5, [], 5000],
    ];
    for (const [seconds, boards, want] of cases) {
      const t = setup({ boards, prefs: { refreshSeconds: seconds }, items: { b1: [] } });
      await t.sync.load();
      assert.equal(t.sync.gap(), want);
    }
  });

  it('arms a repeating poll and re-arms when the first read shows an older server', async () => {
    const t = setup({ boards: [{ boardId: 'b1', title: 'Old' }], items: { b1: [] } });
    t.sync.arm();
    assert.deepEqual(
      t.clock.pending().map((p) => p.every),
      [5000],
    );
    await t.sync.load();
    assert.deepEqual(
      t.clock.pending().map((p) => p.every),
      [30000],
    );
    const reads = () => t.transport.sent().filter((c) => c === 'GET ' + BOARDS).length;
    await t.clock.advance(60_000);
    assert.equal(reads(), 3);
    t.settings.values.autoRefresh = false;
    t.sync.arm();
    assert.deepEqual(t.clock.pending(), []);
  });
});

describe("sync: following a write's answer", () => {
  it('brings a held list up to date without a read, and the next poll finds nothing new', async () => {
    // A server with entity tags on the item list.
    const server = { version: 1, list: [item('1'), item('2', { parentId: '1' })] };
    const tag = () => `"v${server.version}"`;
    const host = createFakeHost({
      api: ({ path, ifNoneMatch }) => {
        if (path === BOARDS) return { status: 200, body: [board('b1')] };
        if (path === CATS) return { status: 200, body: [] };
        if (ifNoneMatch === tag()) return { status: 304, body: null, etag: tag() };
        return { status: 200, body: structuredClone(server.list), etag: tag() };
      },
    });
    const clock = createFakeClock();
    const store = createStore();
    const transport = createTransport({ desktop: host, clock });
    const sync = createSync({ transport, store, settings: { get: () => undefined }, clock });
    await sync.load();
    // The write: the subtask is done and the parent's roll-up moved; a new task came after.
    server.list = [
      item('1', { effectiveProgressPercent: 100 }),
      item('2', { parentId: '1', status: 'done' }),
      item('3'),
    ];
    server.version = 2;
    const change = {
      boardId: 'b1',
      before: '"v1"',
      after: '"v2"',
      items: [server.list[0], server.list[1], server.list[2]],
      removed: [],
    };
    assert.equal(
      sync.follow(store.state.itemsByBoard, [{ ...change, before: '"v0"' }]),
      null,
      'the page holds another list',
    );
    assert.equal(sync.follow(store.state.itemsByBoard, [{ ...change, boardId: 'b9' }]), null, 'a list never read');
    const shownBefore = store.state.itemsByBoard.get('b1');
    const followed = sync.follow(store.state.itemsByBoard, [change]);
    assert.deepEqual(
      followed.get('b1'),
      server.list.map((i) => ({ boardId: 'b1', ...i })),
    );
    assert.notEqual(followed.get('b1')[0], shownBefore[0], 'a record the write named is a new item');
    store.set('data', { itemsByBoard: followed });
    let notified = 0;
    store.subscribe('data', () => notified++);
    const reads = host.calls.length;
    await sync.poll({ force: true });
    assert.equal(notified, 0);
    const read = host.calls.slice(reads).find((c) => c.args.path === itemsPath('b1'));
    assert.equal(read.args.ifNoneMatch, '"v2"', 'the tag the answer named stands for the list');
    // A list change that removes ids takes them out.
    server.list = [server.list[0], server.list[2]];
    server.version = 3;
    const next = sync.follow(followed, [{ boardId: 'b1', before: '"v2"', after: '"v3"', items: [], removed: ['2'] }]);
    assert.deepEqual(
      next.get('b1').map((i) => i.itemId),
      ['1', '3'],
    );
    // The records the write did not name stay the items shown before: what was drawn from them holds.
    assert.deepEqual(
      next.get('b1').map((i) => followed.get('b1').indexOf(i)),
      [0, 2],
    );
  });
});

describe('sync: notices of new trouble', () => {
  const bob = { account: 'bob', override: '', accountId: '8' };
  const blocked = (id) =>
    item(id, { status: 'blocked', statusReason: 'Waiting', updatedAt: '2026-03-02T00:00:00Z', updatedBy: bob });

  it('the first read only sets the ground; a later read that brings trouble notifies once per board', async () => {
    const t = setup({ notify: true, items: { b1: [blocked('1')], b2: [item('2')] } });
    await t.sync.load();
    assert.deepEqual(t.shown, [], 'nothing for what was already in trouble at start');
    t.transport.on('GET', itemsPath('b2'), [blocked('2'), blocked('3')]);
    await t.clock.advance(5000);
    await t.sync.poll();
    assert.deepEqual(
      t.shown.map((n) => [n.tag, n.title]),
      [['board-b2', '2 tasks need attention on “Board b2”']],
    );
    await t.clock.advance(5000);
    await t.sync.poll();
    assert.equal(t.shown.length, 1, 'the same trouble is told once');
  });

  it('nothing from the kept copy, after another sign-in, or with notices off', async () => {
    const t = setup({ notify: true });
    t.sync.restore({
      checkedAt: '2026-02-01T00:00:00.000Z',
      data: { boards: [board('b1'), board('b2')], categories: [], itemsByBoard: { b1: [], b2: [] } },
    });
    t.transport.on('GET', itemsPath('b1'), [blocked('1')]);
    await t.sync.poll();
    assert.deepEqual(t.shown, [], 'the kept copy is no ground to tell news from');
    await t.sync.signedOut();
    t.store.state.needsSignIn = false;
    t.transport.on('GET', itemsPath('b2'), [blocked('2')]);
    await t.sync.load();
    assert.deepEqual(t.shown, [], 'a new session starts from its own first read');
    t.settings.values.notifyAttention = false;
    t.transport.on('GET', itemsPath('b1'), [blocked('1'), blocked('4')]);
    await t.clock.advance(5000);
    await t.sync.poll();
    assert.deepEqual(t.shown, []);
  });

  it('a hidden window is still read every 30 seconds while notices are on, and not at all while off', async () => {
    for (const notify of [true, false]) {
      const t = setup({ notify });
      await t.sync.load();
      const reads = () => t.transport.sent().filter((c) => c === 'GET ' + BOARDS).length;
      t.hide(true);
      await t.clock.advance(HIDDEN_GAP_MS - 1);
      await t.sync.poll();
      assert.equal(reads(), 1);
      await t.clock.advance(1);
      await t.sync.poll();
      assert.equal(reads(), notify ? 2 : 1, `notify ${notify}`);
    }
  });
});
