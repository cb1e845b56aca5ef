// The web build on a flaky connection: a loopback proxy in front of the local server stops,
// slows down and restarts "the server" while the database stays. The page must open from the
// offline page worker's files and the kept copy, say that it is offline, retry on its own,
// refuse writes honestly, and catch up when the server is back.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser } from '../lib/browser.js';
import { startProxy } from '../lib/proxy.js';
import { startServer } from '../lib/server.js';
import { apiSession, signIn } from '../lib/web.js';

const ANN = { name: 'ann', password: 'ann-secret-1' };
const BOB = { name: 'bob', password: 'bob-secret-1' };
const DAY = 24 * 3_600_000;
const PAGES = 'track-pages-1';
const UNCONFIRMED = 'Could not confirm that it was saved. Check the board before trying again.';
const NOTHING_SAVED = 'Nothing was saved. Could not reach the server. Check your connection; Track tries again on its own.';

const seed = () => ({
  accounts: [
    { ...ANN, displayName: 'Ann Example' },
    { ...BOB, displayName: 'Bob Example' },
  ],
  boards: [
    {
      title: 'Alpha',
      owner: 'ann',
      categories: [
        { name: 'Next', items: [{ title: 'Write the brief', status: 'todo' }, { title: 'Book the room', status: 'todo' }] },
        { name: 'Done', items: [] },
      ],
    },
    { title: 'Bob list', owner: 'bob', categories: [{ name: 'Open', items: [{ title: 'Call the printer', status: 'todo' }] }] },
  ],
});

let server;
let proxy;

before(async () => {
  server = await startServer({ seed: seed() });
  proxy = await startProxy(server.origin);
});

after(async () => {
  await proxy?.close();
  await server?.stop();
});

// Every test starts with the server reachable, on time, and on its own release.
async function openBrowser(t, options) {
  await proxy.start();
  proxy.setDelay(0);
  proxy.release([]);
  const browser = await launchBrowser(options);
  t.after(() => browser.close());
  return browser.page;
}

const liveText = (page) => page.locator('#live .live-text').innerText();
const waitLive = (page, text, timeout = 15_000) =>
  page.waitForFunction((want) => document.querySelector('#live .live-text')?.textContent === want, text, { timeout });
const keptEntry = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('elvotrack.cache') ?? 'null'));

// After the first visit: Live, every page file this document loaded is in the worker's store,
// and the kept copy names its account.
async function firstVisit(page) {
  await waitLive(page, 'Live');
  const end = Date.now() + 15_000;
  for (;;) {
    const missing = await page.evaluate(async (name) => {
      if (!navigator.serviceWorker.controller && !(await navigator.serviceWorker.getRegistration())?.active) return ['(no worker)'];
      const cache = await caches.open(name);
      const own = [location.href, ...performance.getEntriesByType('resource').map((e) => e.name)].filter((u) => {
        const url = new URL(u);
        return url.origin === location.origin && url.pathname.startsWith('/track/') && !url.pathname.endsWith('/sw.js');
      });
      const out = [];
      for (const u of own) if (!(await cache.match(u, { ignoreVary: true }))) out.push(u);
      return out;
    }, PAGES);
    const entry = await keptEntry(page);
    if (missing.length === 0 && entry?.accountId) return entry;
    if (Date.now() > end) throw new Error(`not kept after the first visit: ${missing.join(', ') || 'no kept copy'}`);
    await page.waitForTimeout(100);
  }
}

// The offline line as the page words it for the kept copy's confirmation time.
const expectedOfflineLine = (page) =>
  page.evaluate(async () => {
    const { exactTime } = await import('/track/model/attention.js');
    const entry = JSON.parse(localStorage.getItem('elvotrack.cache'));
    return `You are offline. Showing what Track last loaded on ${exactTime(entry.checkedAt)}. Changes cannot be saved until the connection is back.`;
  });

test('with the server stopped, a reload and a deep link open from the kept files and copy', async (t) => {
  const page = await openBrowser(t);
  await signIn(page, proxy.origin, ANN.name, ANN.password);
  await firstVisit(page);
  // The bundled page never loads the module expectedOfflineLine imports: fetched while online,
  // the worker keeps it for the reload without a connection.
  await page.evaluate(() => import('/track/model/attention.js'));
  await page.waitForFunction(async (name) => Boolean(await (await caches.open(name)).match('/track/model/attention.js', { ignoreVary: true })), PAGES);

  await proxy.stop();
  await page.reload();
  await page.locator('.banner-warn').first().waitFor();
  await waitLive(page, 'Offline');
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the worker answered the reload');
  assert.equal(await page.locator('.banner-warn').first().innerText(), await expectedOfflineLine(page));
  assert.match(await page.locator('#root').innerText(), /Alpha/);

  await page.goto(`${proxy.origin}/track/b/${server.ids.boards.Alpha}/work`);
  await page.locator('.task-card', { hasText: 'Write the brief' }).waitFor();
  await waitLive(page, 'Offline');
  assert.equal(await page.locator('.banner-warn').first().innerText(), await expectedOfflineLine(page));
});

test('online a new release shows at once; a slow server gives kept files and its late answers replace them', async (t) => {
  const page = await openBrowser(t);
  await signIn(page, proxy.origin, ANN.name, ANN.password);
  await firstVisit(page);

  // A release marks the front document and a shell script.
  const release = (n) => [
    { path: /^\/track\/(index\.html)?$/, edit: (html) => html.replace('<head>', `<head><meta name="release" content="${n}">`) },
    { path: /^\/track\/shell\/about\.js$/, edit: (js) => `${js}\nwindow.elvoRelease = "${n}";\n` },
  ];
  const shown = () =>
    page.evaluate(() => ({ html: document.querySelector('meta[name="release"]')?.content ?? null, script: window.elvoRelease ?? null }));
  const kept = () =>
    page.evaluate(async (name) => {
      const cache = await caches.open(name);
      const text = async (u) => (await (await cache.match(u, { ignoreVary: true }))?.text()) ?? '';
      return { html: /name="release" content="(\d)"/.exec(await text('/track/'))?.[1] ?? null, script: /elvoRelease = "(\d)"/.exec(await text('/track/shell/about.js'))?.[1] ?? null };
    }, PAGES);

  proxy.release(release(2));
  await page.reload();
  await waitLive(page, 'Live');
  assert.deepEqual(await shown(), { html: '2', script: '2' }, 'the new release, not the kept files');
  assert.deepEqual(await kept(), { html: '2', script: '2' });

  // Every answer now comes 4 s late and carries release 3.
  proxy.release(release(3));
  proxy.setDelay(4000);
  const started = Date.now();
  await page.reload();
  t.diagnostic(`document loaded ${Date.now() - started} ms after the reload`);
  // The kept copy follows once the session read has had its 3 s.
  await page.locator('#root', { hasText: 'Alpha' }).waitFor();
  t.diagnostic(`boards drawn ${Date.now() - started} ms after the reload`);
  assert.deepEqual(await shown(), { html: '2', script: '2' }, 'drawn from the kept files');
  const replaced = async (field) => {
    const end = Date.now() + 60_000;
    while ((await kept())[field] !== '3') {
      assert.ok(Date.now() < end, `the late answer replaced the kept ${field}`);
      await page.waitForTimeout(200);
    }
  };
  // The front document was the first slow request; once its late answer is kept, the server may
  // speed up again so that the requests still queued in the browser do not each wait 4 s.
  await replaced('html');
  t.diagnostic(`front document replaced ${Date.now() - started} ms after the reload`);
  proxy.setDelay(0);
  await replaced('script');
});

test('offline: saves say so, the draft stays, retries back off and the page catches up', async (t) => {
  const page = await openBrowser(t);
  // Retries must run with the poll off; every API call is noted with the page's own time.
  await page.addInitScript(() => {
    localStorage.setItem('elvotrack.autoRefresh', 'false');
    const real = window.fetch;
    window.apiCalls = [];
    window.apiPending = 0;
    window.fetch = function (input, init) {
      const url = String(input?.url ?? input);
      if (url.includes('/api/track/')) window.apiCalls.push({ at: Date.now(), method: init?.method ?? 'GET', url });
      window.apiPending += 1;
      const answer = real.call(this, input, init);
      answer.finally(() => {
        window.apiPending -= 1;
      }).catch(() => {});
      return answer;
    };
  });
  await page.clock.install();
  const itemId = server.ids.items['Write the brief'];
  const boardId = server.ids.boards.Alpha;
  await signIn(page, proxy.origin, ANN.name, ANN.password, `/track/b/${boardId}/t/${itemId}`);
  await waitLive(page, 'Live');
  const title = page.locator('#insp-title');
  await title.fill('Write the longer brief');

  // From here the page's time moves only when the test says.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100);
  await proxy.stop();
  const toast = page.locator('#toast');
  await page.click('#insp-save');
  await page.waitForFunction((want) => document.getElementById('toast')?.textContent === want, UNCONFIRMED);
  await waitLive(page, 'Offline');
  await page.click('#insp-save');
  await page.waitForFunction((want) => document.getElementById('toast')?.textContent === want, NOTHING_SAVED);
  assert.equal(await toast.innerText(), NOTHING_SAVED);
  assert.equal(await title.inputValue(), 'Write the longer brief', 'the edit is still in the form');
  const draft = await page.evaluate((id) => sessionStorage.getItem(`elvotrack.draft.${id}`), itemId);
  assert.match(draft ?? '', /Write the longer brief/, 'the draft is kept');

  // Someone else works on while this page cannot reach the server.
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  const other = (await ann('GET', `track/items/?boardId=${boardId}`)).find((i) => i.titleMarkdown === 'Book the room');
  await ann('PATCH', `track/items/${other.itemId}/`, { expectedVersions: other.fieldVersions, changes: { titleMarkdown: 'Book the big room' } });

  // Time moves a second at a time; after each step every call it started has settled, so a
  // retry is scheduled at the time of the failure that asked for it.
  const run = async (ms) => {
    for (let done = 0; done < ms; done += 1000) {
      await page.clock.runFor(1000);
      while ((await page.evaluate(() => window.apiPending)) > 0) await page.waitForTimeout(10);
    }
  };
  // One second past the sixth retry, and well before a seventh.
  await run(2000 + 4000 + 8000 + 15000 + 30000 + 30000 + 1000);
  const calls = await page.evaluate(() => window.apiCalls);
  const firstFailure = calls.find((c) => c.method === 'PATCH').at;
  const reads = calls.filter((c) => c.method === 'GET' && c.url.includes('/api/track/boards/') && c.at >= firstFailure).map((c) => c.at);
  const gaps = reads.map((at, i) => at - (i === 0 ? firstFailure : reads[i - 1]));
  t.diagnostic(`retry gaps: ${gaps.join(', ')}`);
  const want = [2000, 4000, 8000, 15000, 30000, 30000];
  assert.deepEqual(gaps, want);
  assert.equal(await liveText(page), 'Offline');

  await proxy.start();
  await run(30000);
  await waitLive(page, 'Live');
  assert.equal(await page.locator('.banner-warn', { hasText: 'You are offline.' }).count(), 0, 'the offline line is gone');
  await page.clock.resume();
  await page.locator('#app', { hasText: 'Book the big room' }).waitFor();
  assert.equal(await title.inputValue(), 'Write the longer brief', 'the draft outlived the outage');
  // Live again, the inspector says the change is still to save, with Save at hand.
  const unsent = page.locator('#inspector [role="status"]', { hasText: 'Your changes are not saved yet: Track was offline when you saved them.' });
  await unsent.waitFor();
  await unsent.getByRole('button', { name: 'Save now' }).click();
  await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Saved');
  const saved = (await ann('GET', `track/items/?boardId=${boardId}`)).find((i) => String(i.itemId) === String(itemId));
  assert.equal(saved.titleMarkdown, 'Write the longer brief');
  await unsent.waitFor({ state: 'detached' });
});

test("a kept copy of another account, or one older than 30 days, is never drawn", async (t) => {
  const page = await openBrowser(t);
  // Notes whether Ann's board ever reaches the screen, from the first mutation on.
  await page.addInitScript(() => {
    window.sawAlpha = false;
    new MutationObserver(() => {
      if (document.getElementById('root')?.textContent.includes('Alpha')) window.sawAlpha = true;
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await signIn(page, proxy.origin, ANN.name, ANN.password);
  const annEntry = await firstVisit(page);
  assert.equal(await page.evaluate(() => window.sawAlpha), true, 'the observer sees the board when it is drawn');

  // Bob signs in on the same browser while Ann's copy is still kept.
  await page.context().clearCookies();
  await signIn(page, proxy.origin, BOB.name, BOB.password);
  await waitLive(page, 'Live');
  await page.locator('#root', { hasText: 'Bob list' }).waitFor();
  assert.equal(await page.evaluate(() => window.sawAlpha), false, "Ann's copy was never drawn for Bob");
  const now = await keptEntry(page);
  assert.ok(now === null || now.accountId !== annEntry.accountId, "Ann's copy is gone");

  // With the server stopped, Ann's copy is drawn only while confirmed within 30 days.
  await proxy.stop();
  for (const { days, drawn } of [
    { days: 31, drawn: false },
    { days: 29, drawn: true },
  ]) {
    const aged = new Date(Date.now() - days * DAY).toISOString();
    await page.evaluate((text) => localStorage.setItem('elvotrack.cache', text), JSON.stringify({ ...annEntry, savedAt: aged, checkedAt: aged }));
    await page.reload();
    await waitLive(page, 'Offline');
    if (drawn) {
      await page.locator('#root', { hasText: 'Alpha' }).waitFor();
      assert.ok(await keptEntry(page), `${days} days: the copy stays`);
    } else {
      await page.locator('.empty-card', { hasText: 'Waiting for a connection' }).waitFor();
      assert.equal(await page.evaluate(() => window.sawAlpha), false, `${days} days: never drawn`);
      assert.equal(await keptEntry(page), null, `${days} days: the copy is deleted`);
    }
  }
});
