import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createFakeClock, deferred, settle } from '../../tests/fakes/clock.js';
import { createFakeStorage } from '../../tests/fakes/storage.js';
import { reconcileAccount, reconcileAndReload } from './account.js';
import {
  browserCacheBackend,
  CACHE_KEY,
  createDataCache,
  dataOf,
  MAX_CHARS,
  OFFLINE_LIMIT_MS,
  parseEntry,
} from './cache.js';

const DAY = 24 * 60 * 60 * 1000;
const data = { boards: [{ boardId: 'b1' }], categories: [], itemsByBoard: { b1: [{ itemId: '1', boardId: 'b1' }] } };
const entryText = (fields) =>
  JSON.stringify({ format: 1, accountId: 'a', savedAt: '2026-03-01T00:00:00.000Z', data, ...fields });
const items = (list = [{ itemId: '1', boardId: 'b1' }]) => new Map([['b1', list]]);

function backend(extra = {}) {
  const b = {
    text: null,
    writes: 0,
    clears: 0,
    read: () => b.text,
    write(text) {
      b.writes += 1;
      b.text = text;
    },
    clear() {
      b.clears += 1;
      b.text = null;
    },
    ...extra,
  };
  return b;
}

describe('parseEntry', () => {
  it('gives the reason when there is no entry to use', () => {
    const cases = [
      ['not json', 'corrupt'],
      ['[1]', 'corrupt'],
      ['null', 'corrupt'],
      [entryText({ format: 0 }), 'older'],
      [entryText({ format: '1' }), 'older'],
      [entryText({ format: 1.5 }), 'older'],
      [entryText({ format: undefined }), 'older'],
      [entryText({ format: 2 }), 'newer'],
      [entryText({ savedAt: 'yesterday' }), 'corrupt'],
      [entryText({ savedAt: '' }), 'corrupt'],
      [entryText({ data: [] }), 'corrupt'],
      [entryText({ data: { ...data, boards: {} } }), 'corrupt'],
      [entryText({ data: { ...data, boards: [{ boardId: 1 }] } }), 'corrupt'],
      [entryText({ data: { ...data, categories: [1] } }), 'corrupt'],
      [entryText({ data: { ...data, itemsByBoard: { b1: [null] } } }), 'corrupt'],
      [entryText({ data: { ...data, itemsByBoard: [] } }), 'corrupt'],
    ];
    for (const [text, reason] of cases) assert.equal(parseEntry(text).reason, reason, text.slice(0, 80));
  });

  it('reads a good entry; checkedAt falls back to savedAt and accountId to empty', () => {
    const entry = parseEntry(entryText({ accountId: 7 }));
    assert.equal(entry.reason, undefined);
    assert.equal(entry.accountId, '');
    assert.equal(entry.checkedAt, '2026-03-01T00:00:00.000Z');
    assert.equal(
      parseEntry(entryText({ checkedAt: '2026-03-02T00:00:00.000Z' })).checkedAt,
      '2026-03-02T00:00:00.000Z',
    );
    const { itemsByBoard } = dataOf(entry);
    assert.ok(itemsByBoard instanceof Map);
    assert.deepEqual([...itemsByBoard.keys()], ['b1']);
  });
});

describe('kept-copy cache', () => {
  it('loads, or says why not, deleting only what it threw away', async () => {
    const clock = createFakeClock();
    const cases = [
      [null, 'unavailable', false],
      [backend({ read: () => Promise.reject(new Error('no')) }), 'unreadable', false],
      [backend(), 'empty', false],
      [backend({ text: '{oops' }), 'corrupt', true],
      [backend({ text: entryText({ format: 2 }) }), 'newer', true],
      [backend({ text: entryText({ format: 0 }) }), 'older', true],
      [backend({ text: 42, read: () => 42 }), 'corrupt', true],
      [backend({ text: entryText(), maxChars: 10 }), 'corrupt', true],
    ];
    for (const [b, reason, deleted] of cases) {
      const result = await createDataCache({ backend: b, clock }).load();
      assert.deepEqual(result, { status: 'none', reason });
      assert.equal(b ? b.clears > 0 : false, deleted, reason);
    }
    const good = await createDataCache({ backend: backend({ text: entryText() }), clock }).load();
    assert.equal(good.status, 'ready');
    assert.equal(good.entry.accountId, 'a');
  });

  it('fresh means confirmed within the offline limit', async () => {
    const clock = createFakeClock(Date.parse('2026-03-31T00:00:00.000Z'));
    const cache = createDataCache({ backend: backend(), clock });
    const at = (days) => ({ checkedAt: new Date(clock.now() - days * DAY).toISOString() });
    assert.equal(cache.fresh(at(29)), true);
    assert.equal(cache.fresh(at(31)), false);
    assert.equal(cache.fresh({ checkedAt: new Date(clock.now() - OFFLINE_LIMIT_MS).toISOString() }), true);
    assert.equal(cache.fresh({ checkedAt: 'never' }), false);
    assert.equal(cache.fresh(), false);
  });

  it('writes changes at once and an unchanged read at most once a minute', async () => {
    const clock = createFakeClock();
    const b = backend();
    const cache = createDataCache({ backend: b, clock });
    assert.equal(await cache.save('a', [{ boardId: 'b1' }], [], items()), true);
    const first = JSON.parse(b.text);
    assert.deepEqual(Object.keys(first), ['format', 'accountId', 'savedAt', 'checkedAt', 'data']);
    assert.deepEqual(first.data.itemsByBoard, { b1: [{ itemId: '1', boardId: 'b1' }] });
    await clock.advance(30_000);
    assert.equal(await cache.save('a', [{ boardId: 'b1' }], [], items()), false);
    await clock.advance(31_000);
    assert.equal(await cache.save('a', [{ boardId: 'b1' }], [], items()), true);
    const touched = JSON.parse(b.text);
    assert.equal(touched.savedAt, first.savedAt);
    assert.equal(touched.checkedAt, clock.iso());
    assert.equal(await cache.save('b', [{ boardId: 'b1' }], [], items()), true, 'another account is a change');
    assert.equal(JSON.parse(b.text).savedAt, clock.iso());
    assert.equal(b.writes, 3);
  });

  it('the browser needs an account; the desktop keeps an empty one', async () => {
    const clock = createFakeClock();
    const local = createFakeStorage();
    const browser = createDataCache({ backend: browserCacheBackend(() => local), clock });
    assert.equal(await browser.save('', [], [], new Map()), false);
    assert.equal(local.getItem(CACHE_KEY), null);
    const b = backend();
    const desktop = createDataCache({ backend: b, clock });
    assert.equal(await desktop.save('', [], [], new Map()), true);
    assert.equal(JSON.parse(b.text).accountId, '');
  });

  it('a browser copy over the size limit is not kept, and the older copy goes', async () => {
    const clock = createFakeClock();
    const local = createFakeStorage();
    const cache = createDataCache({ backend: browserCacheBackend(() => local), clock });
    assert.equal(await cache.save('a', [], [], new Map()), true);
    const fill = (n) => [{ boardId: 'b1', title: 'x'.repeat(n) }];
    // Find the title length that makes the text exactly the limit, then one more.
    const base = JSON.stringify({
      format: 1,
      accountId: 'a',
      savedAt: clock.iso(),
      checkedAt: clock.iso(),
      data: { boards: fill(0), categories: [], itemsByBoard: {} },
    }).length;
    assert.equal(await cache.save('a', fill(MAX_CHARS - base), [], new Map()), true);
    assert.equal(local.getItem(CACHE_KEY).length, MAX_CHARS);
    assert.equal(await cache.save('a', fill(MAX_CHARS - base + 1), [], new Map()), false);
    assert.equal(local.getItem(CACHE_KEY), null);
    assert.equal(cache.has(), false);
  });

  it('a refused write deletes the older copy', async () => {
    const clock = createFakeClock();
    const b = backend();
    const cache = createDataCache({ backend: b, clock });
    await cache.save('a', [], [], new Map());
    b.write = () => Promise.reject('The sign-in changed while this was read');
    assert.equal(await cache.save('a', [{ boardId: 'b1' }], [], new Map()), false);
    assert.equal(b.text, null);
    assert.equal(cache.accountId(), '');
  });

  it('a save waiting when clear is called writes nothing; one already writing is then deleted', async () => {
    const clock = createFakeClock();
    const gate = deferred();
    const order = [];
    const b = backend({
      write(text) {
        order.push('write ' + JSON.parse(text).data.boards.length);
        return gate.promise.then(() => {
          b.text = text;
        });
      },
      clear() {
        order.push('clear');
        b.text = null;
      },
    });
    const cache = createDataCache({ backend: b, clock });
    const writing = cache.save('a', [], [], new Map());
    await settle();
    const waiting = cache.save('a', [{ boardId: 'b1' }], [], new Map());
    const cleared = cache.clear();
    assert.equal(await cache.save('a', [], [], new Map()), false, 'closed at once');
    gate.resolve();
    assert.equal(await writing, true);
    assert.equal(await waiting, false);
    await cleared;
    assert.deepEqual(order, ['write 0', 'clear']);
    assert.equal(b.text, null);
    cache.allow();
    assert.equal(await cache.save('a', [], [], new Map()), true);
  });

  it('begin asks the backend and ignores its failure', async () => {
    let asked = 0;
    const cache = createDataCache({
      backend: backend({ begin: () => (asked++, Promise.reject(new Error('x'))) }),
      clock: createFakeClock(),
    });
    await cache.begin();
    assert.equal(asked, 1);
  });
});

describe('account reconciliation', () => {
  async function withEntry(accountId) {
    const b = backend();
    const cache = createDataCache({ backend: b, clock: createFakeClock() });
    if (accountId !== null) await cache.save(accountId, [], [], new Map());
    const calls = [];
    const sync = { reset: () => calls.push('reset'), load: async () => calls.push('load') };
    return { b, cache, sync, calls };
  }

  it("drops only another account's copy", async () => {
    const cases = [
      ['A', 'A', false],
      ['A', '', false],
      ['A', null, false],
      ['', 'B', false],
      [null, 'B', false],
      ['A', 'B', true],
      ['7', 7, false],
    ];
    for (const [owner, id, dropped] of cases) {
      const t = await withEntry(owner);
      assert.equal(await reconcileAccount(t.cache, t.sync, id), dropped, `${owner} vs ${id}`);
      assert.deepEqual(t.calls, dropped ? ['reset'] : []);
      assert.equal(t.b.text === null, dropped || owner === null);
    }
  });

  it('reconcileAndReload reads again only after dropping', async () => {
    const t = await withEntry('A');
    assert.equal(await reconcileAndReload(t.cache, t.sync, 'A'), false);
    assert.equal(await reconcileAndReload(t.cache, t.sync, 'B'), true);
    assert.deepEqual(t.calls, ['reset', 'load']);
  });
});
