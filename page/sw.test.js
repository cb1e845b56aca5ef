// The offline page worker, run in a sandbox with a fake cache store, network and clock.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const SOURCE = readFileSync(new URL('./sw.js', import.meta.url), 'utf8');
const ORIGIN = 'http://127.0.0.1:8123';
const SCOPE = `${ORIGIN}/track/`;

function keyOf(request) {
  return typeof request === 'string' ? request : request.url;
}

function loadWorker({ storeRefuses = false } = {}) {
  const listeners = {};
  const stores = new Map();
  const clock = { now: 0, timers: [] };
  const network = { calls: [], handler: null };
  const store = (name) => {
    if (!stores.has(name)) stores.set(name, new Map());
    const entries = stores.get(name);
    return {
      entries,
      async put(request, response) {
        if (storeRefuses) throw new Error('QuotaExceededError');
        entries.set(keyOf(request), response);
      },
      async match(request, options) {
        assert.equal(options?.ignoreVary, true, 'lookups must ignore Vary');
        return entries.get(keyOf(request));
      },
      async delete(request) {
        return entries.delete(keyOf(request));
      },
    };
  };
  const caches = {
    open: async (name) => store(name),
    keys: async () => [...stores.keys()],
    delete: async (name) => stores.delete(name),
  };
  const self = {
    registration: { scope: SCOPE },
    location: { href: `${SCOPE}sw.js` },
    addEventListener: (type, fn) => {
      listeners[type] = fn;
    },
    skipWaiting: () => {
      self.skipped = true;
    },
    clients: {
      claim: async () => {
        self.claimed = true;
      },
    },
  };
  const context = vm.createContext({
    self,
    caches,
    URL,
    Request,
    Response,
    Promise,
    Set,
    Array,
    fetch: (request, init) => {
      network.calls.push({ url: request.url, cache: init?.cache ?? request.cache });
      return network.handler(request);
    },
    setTimeout: (fn, ms) => {
      const t = { at: clock.now + ms, fn };
      clock.timers.push(t);
      return t;
    },
    clearTimeout: (t) => {
      clock.timers = clock.timers.filter((x) => x !== t);
    },
    Date: { now: () => clock.now },
  });
  vm.runInContext(SOURCE, context);

  const advance = async (ms) => {
    clock.now += ms;
    for (const t of clock.timers.filter((x) => x.at <= clock.now)) {
      clock.timers = clock.timers.filter((x) => x !== t);
      t.fn();
    }
    await flush();
  };
  const fetchEvent = (url, { method = 'GET', mode = 'cors' } = {}) => {
    const event = {
      request: { url, method, mode, cache: 'default' },
      answer: null,
      background: [],
      respondWith(p) {
        this.answer = Promise.resolve(p);
      },
      waitUntil(p) {
        this.background.push(p);
      },
    };
    listeners.fetch(event);
    return event;
  };
  return { listeners, stores, caches, network, clock, advance, fetchEvent, self, store };
}

const flush = () => new Promise((r) => setImmediate(r));
const ok = (body) => new Response(body, { status: 200 });
const deferred = () => {
  let resolve;
  let reject;
  const promise = new Promise((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
};
const textOf = async (response) => response.text();

test('online, the network answers and replaces the kept copy', async () => {
  const w = loadWorker();
  w.store('track-pages-1').entries.set(`${SCOPE}main.js`, ok('old'));
  w.network.handler = async () => ok('new');
  const event = w.fetchEvent(`${SCOPE}main.js`);
  assert.equal(await textOf(await event.answer), 'new');
  await Promise.all(event.background);
  assert.equal(await textOf(w.store('track-pages-1').entries.get(`${SCOPE}main.js`)), 'new');
  assert.equal(w.network.calls[0].cache, 'no-cache', 'asks the browser to revalidate');
});

test("a content-named file may come from the browser's cache; every other file is revalidated", async () => {
  const w = loadWorker();
  w.network.handler = async () => ok('x');
  for (const [name, cache] of [
    ['main.0123456789ab.js', 'default'],
    ['page.0123456789ab.css', 'default'],
    ['main.js', 'no-cache'],
    ['views/app.js', 'no-cache'],
    ['main.0123456789.js', 'no-cache'],
    ['b/12/work', 'no-cache'],
  ]) {
    w.network.calls.length = 0;
    await w.fetchEvent(`${SCOPE}${name}`).answer;
    assert.equal(w.network.calls[0].cache, cache, name);
  }
});

test("only the page's own GET requests are answered", () => {
  const w = loadWorker();
  w.network.handler = async () => ok('x');
  for (const [url, method] of [
    [`${ORIGIN}/api/track/boards/`, 'GET'],
    [`${ORIGIN}/login/`, 'GET'],
    ['http://127.0.0.2:8123/track/main.js', 'GET'],
    [`${SCOPE}sw.js`, 'GET'],
    [`${SCOPE}main.js`, 'POST'],
  ]) {
    const event = w.fetchEvent(url, { method });
    assert.equal(event.answer, null, `${method} ${url} must go to the network untouched`);
  }
  assert.equal(w.network.calls.length, 0);
});

test('a failed network falls back to the kept copy, and a navigation to the front page', async () => {
  const w = loadWorker();
  const kept = w.store('track-pages-1').entries;
  kept.set(`${SCOPE}main.js`, ok('kept main'));
  kept.set(SCOPE, ok('front page'));
  w.network.handler = async () => {
    throw new TypeError('Failed to fetch');
  };
  assert.equal(await textOf(await w.fetchEvent(`${SCOPE}main.js`).answer), 'kept main');
  const nav = w.fetchEvent(`${SCOPE}b/12/work`, { mode: 'navigate' });
  assert.equal(await textOf(await nav.answer), 'front page');
  const missing = w.fetchEvent(`${SCOPE}nothing.js`);
  await assert.rejects(missing.answer, /Failed to fetch/);
});

test('an error status from the network wins over the kept copy and is not kept', async () => {
  const w = loadWorker();
  w.store('track-pages-1').entries.set(`${SCOPE}main.js`, ok('kept'));
  w.network.handler = async () => new Response('gone', { status: 500 });
  const event = w.fetchEvent(`${SCOPE}main.js`);
  assert.equal((await event.answer).status, 500);
  await Promise.all(event.background);
  assert.equal(await textOf(w.store('track-pages-1').entries.get(`${SCOPE}main.js`)), 'kept');
});

test('a slow server: kept copy after the wait, kept copies at once for the slow window, then fresh', async () => {
  const w = loadWorker();
  const kept = w.store('track-pages-1').entries;
  kept.set(`${SCOPE}a.js`, ok('kept a'));
  kept.set(`${SCOPE}b.js`, ok('kept b'));
  const pending = [];
  w.network.handler = () => {
    const d = deferred();
    pending.push(d);
    return d.promise;
  };

  const first = w.fetchEvent(`${SCOPE}a.js`);
  let settled = false;
  first.answer.then(() => {
    settled = true;
  });
  await w.advance(2999);
  assert.equal(settled, false, 'waits for the network first');
  await w.advance(1);
  assert.equal(await textOf(await first.answer), 'kept a');

  await w.advance(1000);
  const second = w.fetchEvent(`${SCOPE}b.js`);
  await flush();
  assert.equal(await textOf(await second.answer), 'kept b', 'inside the slow window: at once');

  // The slow answers arrive and still replace the kept copies.
  pending[0].resolve(ok('fresh a'));
  pending[1].resolve(ok('fresh b'));
  await Promise.all([...first.background, ...second.background]);
  assert.equal(await textOf(kept.get(`${SCOPE}a.js`)), 'fresh a');
  assert.equal(await textOf(kept.get(`${SCOPE}b.js`)), 'fresh b');

  // Any network answer ends the slow window early.
  w.network.handler = async () => ok('live');
  assert.equal(await textOf(await w.fetchEvent(`${SCOPE}a.js`).answer), 'live');
});

test('redirected and cross-origin answers are never kept', async () => {
  const answer = (fields) => {
    const response = { ok: true, status: 200, type: 'basic', redirected: false, ...fields };
    response.clone = () => response;
    return response;
  };
  for (const make of [
    () => answer({ redirected: true }),
    () => answer({ type: 'cors' }),
    () => answer({ type: 'opaque' }),
  ]) {
    const w = loadWorker();
    w.network.handler = async () => make();
    const event = w.fetchEvent(`${SCOPE}main.js`);
    await event.answer;
    await Promise.all(event.background);
    assert.equal(w.store('track-pages-1').entries.size, 0);
  }
  // The same plain answer is kept, so the cases above fail for their one difference.
  const w = loadWorker();
  w.network.handler = async () => answer({});
  const event = w.fetchEvent(`${SCOPE}main.js`);
  await event.answer;
  await Promise.all(event.background);
  assert.equal(w.store('track-pages-1').entries.size, 1);
});

test('a storage refusal still answers and deletes the older copy', async () => {
  const w = loadWorker({ storeRefuses: true });
  w.store('track-pages-1').entries.set(`${SCOPE}main.js`, ok('stale'));
  w.network.handler = async () => ok('new');
  const event = w.fetchEvent(`${SCOPE}main.js`);
  assert.equal(await textOf(await event.answer), 'new');
  await Promise.all(event.background);
  assert.equal(w.store('track-pages-1').entries.has(`${SCOPE}main.js`), false);
});

test('keep message fetches each own address once, bypassing the browser cache', async () => {
  const w = loadWorker();
  w.network.handler = async (request) => ok(`body of ${request.url}`);
  const background = [];
  w.listeners.message({
    data: {
      type: 'keep',
      urls: [
        SCOPE,
        `${SCOPE}main.js`,
        'main.js',
        `${ORIGIN}/api/track/boards/`,
        'http://127.0.0.9/track/x.js',
        `${SCOPE}sw.js`,
        42,
        '::bad::url',
      ],
    },
    waitUntil: (p) => background.push(p),
  });
  await Promise.all(background);
  const urls = w.network.calls.map((c) => c.url);
  assert.deepEqual(urls, [SCOPE, `${SCOPE}main.js`, `${SCOPE}::bad::url`]);
  assert.ok(w.network.calls.every((c) => c.cache === 'reload'));
  assert.ok(w.store('track-pages-1').entries.has(`${SCOPE}main.js`));
});

test('install skips waiting; activate drops old page stores only and claims the pages', async () => {
  const w = loadWorker();
  for (const name of ['track-pages-0', 'track-pages-1', 'other-store']) w.store(name);
  w.listeners.install({});
  assert.equal(w.self.skipped, true);
  let done;
  w.listeners.activate({
    waitUntil: (p) => {
      done = p;
    },
  });
  await done;
  assert.deepEqual([...w.stores.keys()].sort(), ['other-store', 'track-pages-1']);
  assert.equal(w.self.claimed, true);
});
