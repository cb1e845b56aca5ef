// The interaction benchmark: the common actions on a large board, timed in Chromium from the
// person's input (Playwright's real mouse and keyboard) to the first frame drawn with the change,
// with the requests each makes and how many elements it wrote and kept. The same actions run, in
// turn, against the page as it was at a base commit (BEFORE) and against this checkout's page
// (AFTER), both served side by side in front of one seeded local server, and the medians are
// printed with their ratios.
//
// Run through `scripts/bench interaction [--runs N] [--base REV] [--sizes 1000,10000]`.
import { launchBrowser } from '../e2e/lib/browser.js';
import { PAGE_DIR } from '../e2e/lib/page-server.js';
import { startProxy } from '../e2e/lib/proxy.js';
import { startServer } from '../e2e/lib/server.js';
import { signIn } from '../e2e/lib/web.js';
import { BASE, cpuCheck, pageAt } from './before-page.js';
import { BENCH_ACCOUNT, benchSeed, bigBoard } from './big-board.js';

const GOALS = { 1000: 50, 10000: 100 };
const CATEGORIES = { 1000: 8, 10000: 20 };
const QUIET_MS = 300;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}
const RUNS = Number(option('--runs', 5));
const SIZES = option('--sizes', '1000,10000').split(',').map(Number);
const base = option('--base', BASE);

// ---- in the page: input time, frames, elements written and kept ----

function instrument() {
  let t0 = null;
  let before = new Set();
  let fresh = new WeakSet();
  let written = 0;
  let observer = null;
  let checks = [];
  const root = () => document.getElementById('root');
  const count = (el) => {
    if (before.has(el) || fresh.has(el)) return;
    fresh.add(el);
    written += 1;
  };
  const holds = (want) => {
    if (want.all) return want.all.every(holds);
    if (want.gone) return !document.querySelector(want.gone);
    const el = document.querySelector(want.sel);
    if (!el) return false;
    return want.text === undefined || el.textContent.trim() === want.text;
  };
  const runChecks = () => {
    for (const check of checks.slice()) check();
  };
  window.__bench = {
    // Starts watching: the next `type` event is the input; every element added from now on and
    // not there before counts as written.
    arm(type) {
      t0 = null;
      before = new Set(root().querySelectorAll('*'));
      fresh = new WeakSet();
      written = 0;
      checks = [];
      observer?.disconnect();
      observer = new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) {
            if (node.nodeType !== 1) continue;
            count(node);
            for (const el of node.querySelectorAll('*')) count(el);
          }
        }
        runChecks();
      });
      observer.observe(root(), { childList: true, subtree: true, attributes: true });
      addEventListener(type, (event) => { t0 = event.timeStamp; }, { capture: true, once: true });
    },
    // Resolves with the time from the input to the frame drawn after `want` first holds.
    until(want) {
      return new Promise((resolve) => {
        const check = () => {
          if (t0 === null || !holds(want)) return;
          checks = checks.filter((c) => c !== check);
          const seenAt = written;
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve({ ms: performance.now() - t0, written: seenAt });
            channel.port2.postMessage(null);
          });
        };
        checks.push(check);
        const poll = () => {
          if (!checks.includes(check)) return;
          check();
          requestAnimationFrame(poll);
        };
        poll();
      });
    },
    // Resolves once nothing changed in the document for `ms`.
    quiet(ms) {
      return new Promise((resolve) => {
        let last = performance.now();
        const watcher = new MutationObserver(() => { last = performance.now(); });
        watcher.observe(root(), { childList: true, subtree: true, attributes: true, characterData: true });
        const look = () => {
          if (performance.now() - last >= ms) {
            watcher.disconnect();
            resolve();
          } else setTimeout(look, 50);
        };
        setTimeout(look, ms);
      });
    },
    finish() {
      observer?.disconnect();
      let kept = 0;
      for (const el of before) if (el.isConnected) kept += 1;
      return { written, kept, before: before.size, now: root().querySelectorAll('*').length };
    },
  };
}

// ---- one version of the page in one tab ----

async function openVersion(context, label, origin) {
  const page = await context.newPage();
  const requests = [];
  let pending = 0;
  page.on('request', (request) => {
    if (!request.url().includes('/api/')) return;
    pending += 1;
    const entry = { method: request.method(), path: new URL(request.url()).pathname.replace('/api/track/', ''), bytes: 0, done: false };
    requests.push(entry);
    request.response().then(
      async (response) => {
        entry.status = response?.status();
        entry.bytes = (await response?.body().catch(() => null))?.length ?? 0;
      },
      () => {},
    ).finally(() => {
      entry.done = true;
      pending -= 1;
    });
  });
  await page.addInitScript(instrument);
  // Polls would land in the middle of the timed actions; each action is measured on its own.
  await page.addInitScript(() => localStorage.setItem('elvotrack.autoRefresh', 'false'));
  return { label, origin, page, requests, pending: () => pending };
}

async function settle(version) {
  const { page } = version;
  for (let i = 0; i < 400 && version.pending() > 0; i += 1) await page.waitForTimeout(25);
  await page.evaluate((ms) => window.__bench.quiet(ms), QUIET_MS);
}

// Runs one timed action: `act` gives the input, `drawn` says what shows the change, `settled`
// (optional) what shows the server's answer was taken.
async function timed(version, { type, act, drawn, settled = null }) {
  const { page } = version;
  await settle(version);
  const from = version.requests.length;
  await page.evaluate((t) => window.__bench.arm(t), type);
  const first = page.evaluate((want) => window.__bench.until(want), drawn);
  const second = settled ? page.evaluate((want) => window.__bench.until(want), settled) : null;
  await act(page);
  const frame = await first;
  const end = second ? await second : frame;
  await settle(version);
  const counts = await page.evaluate(() => window.__bench.finish());
  const requests = version.requests.slice(from);
  return {
    ms: frame.ms,
    settledMs: end.ms,
    writtenAtFrame: frame.written,
    written: counts.written,
    kept: counts.kept,
    before: counts.before,
    requests: requests.length,
    kb: requests.reduce((sum, r) => sum + r.bytes, 0) / 1024,
    paths: requests.map((r) => `${r.method} ${r.path}${r.status === 304 ? ' (304)' : ''}`),
  };
}

const countOf = async (page, selector) => Number((await page.locator(selector).innerText()).match(/\d+/)?.[0] ?? NaN);
const tasksText = (n) => `${n} ${n === 1 ? 'task' : 'tasks'}`;

// ---- the actions of one round on one board ----

async function round(version, board, r) {
  const { page } = version;
  const results = {};
  const add = (name, result) => { results[name] = result; };
  const firstCol = '.columns .column:nth-child(1)';
  const secondCol = '.columns .column:nth-child(2)';

  await page.goto(`${version.origin}/track/b/${board.id}/work?layout=columns`);
  await page.waitForSelector(`#col-${board.firstCategory} .task-card`);
  await settle(version);

  const card = page.locator(`${firstCol} article.task-card`).first();
  const itemId = await card.getAttribute('data-item');
  add('open inspector', await timed(version, {
    type: 'pointerdown',
    act: () => card.locator('.tc-title').click(),
    drawn: { all: [{ sel: `#inspector[data-item="${itemId}"]` }, { sel: `article[data-item="${itemId}"].is-selected` }] },
  }));

  const status = r % 2 ? 'inprogress' : 'blocked';
  const current = await card.getAttribute('data-status');
  const next = current === status ? (status === 'blocked' ? 'inprogress' : 'blocked') : status;
  await page.click('#insp-status');
  await page.click(`[data-action="pick-status"][data-status="${next}"]`);
  await page.waitForSelector('.menu-status', { state: 'detached' });
  add('status save', await timed(version, {
    type: 'pointerdown',
    act: () => page.click('#insp-save'),
    drawn: { sel: `article[data-item="${itemId}"][data-status="${next}"]` },
    settled: { sel: '#toast.show', text: 'Saved' },
  }));

  add('close inspector', await timed(version, {
    type: 'pointerdown',
    act: () => page.click('#inspector [data-action="close-task"]'),
    drawn: { all: [{ gone: '#inspector' }, { gone: `article[data-item="${itemId}"].is-selected` }] },
  }));

  const tasks = await countOf(page, `${firstCol} .count-line`);
  await page.click(`${firstCol} [data-action="add-task"]`);
  await page.waitForSelector('dialog[open] #dlg-title');
  await page.keyboard.type(`Bench task ${r} ${version.label}`);
  add('add task', await timed(version, {
    type: 'keydown',
    act: () => page.keyboard.press('Enter'),
    drawn: { sel: `${firstCol} .count-line`, text: tasksText(tasks + 1) },
    settled: { all: [{ gone: 'dialog[open]' }, { sel: '#toast.show', text: 'Task added' }] },
  }));

  const from = await countOf(page, `${firstCol} .count-line`);
  const to = await countOf(page, `${secondCol} .count-line`);
  const moving = page.locator(`${firstCol} article.task-card[draggable="true"]`).first();
  add('move', await timed(version, {
    type: 'drop',
    act: () => moving.dragTo(page.locator(`${secondCol} .col-body`)),
    drawn: { all: [{ sel: `${firstCol} .count-line`, text: tasksText(from - 1) }, { sel: `${secondCol} .count-line`, text: tasksText(to + 1) }] },
    settled: { sel: '#toast.show', text: `Moved to “${board.secondCategoryName}”` },
  }));

  add('layout to List', await timed(version, {
    type: 'pointerdown',
    act: () => page.click('[data-action="layout"][data-layout="list"]'),
    drawn: { sel: '.work-list .lrow' },
  }));
  add('layout to Columns', await timed(version, {
    type: 'pointerdown',
    act: () => page.click('[data-action="layout"][data-layout="columns"]'),
    drawn: { sel: `.work-columns #col-${board.firstCategory}` },
  }));

  // From a small board to this one, through the boards menu.
  await page.click('[data-menu="boards"]');
  await page.click(`.menu-boards [data-board="${board.smallId}"]`);
  await page.waitForSelector(`#col-${board.smallCategory}`);
  await page.click('[data-menu="boards"]');
  await page.waitForSelector('.menu-boards');
  add('switch board', await timed(version, {
    type: 'pointerdown',
    act: () => page.click(`.menu-boards [data-board="${board.id}"]`),
    drawn: { sel: `#col-${board.firstCategory} .task-card` },
  }));
  return results;
}

// ---- reporting ----

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const pad = (text, n) => String(text).padStart(n);

function report(size, runs) {
  const goal = GOALS[size] ?? 100;
  const names = Object.keys(runs.after[0] ?? {});
  console.log(`\nBoard of ${size.toLocaleString('en-GB')} items, ${CATEGORIES[size]} categories (medians of ${runs.after.length} runs; goal < ${goal} ms to the drawn frame)`);
  console.log(
    `${'action'.padEnd(18)}${pad('before ms', 11)}${pad('after ms', 10)}${pad('ratio', 8)}   ${'settled before → after'.padEnd(26)}` +
      `${'requests (KB) before → after'.padEnd(34)}elements written / kept, before → after`,
  );
  let met = true;
  for (const name of names) {
    const of = (label, key) => median(runs[label].map((run) => run[name][key]));
    const [b, a] = [of('before', 'ms'), of('after', 'ms')];
    met &&= a < goal;
    const settled = `${of('before', 'settledMs').toFixed(0)} → ${of('after', 'settledMs').toFixed(0)} ms`;
    const req = (label) => `${of(label, 'requests')} (${of(label, 'kb').toFixed(0)})`;
    const els = (label) => `${of(label, 'written')}/${of(label, 'kept')}`;
    console.log(
      `${name.padEnd(18)}${pad(b.toFixed(1), 11)}${pad(a.toFixed(1), 10)}${pad(`${(a / b).toFixed(2)}x`, 8)}   ` +
        `${settled.padEnd(26)}${`${req('before')} → ${req('after')}`.padEnd(34)}${els('before')} → ${els('after')}` +
        `${a < goal ? '' : '  over goal'}`,
    );
  }
  const last = runs.after.at(-1);
  console.log('requests of the last AFTER run:');
  for (const name of names) console.log(`  ${name.padEnd(18)}${last[name].paths.join(', ') || 'none'}`);
  const lastBefore = runs.before.at(-1);
  console.log('requests of the last BEFORE run:');
  for (const name of names) console.log(`  ${name.padEnd(18)}${lastBefore[name].paths.join(', ') || 'none'}`);
  return met;
}

// ---- main ----

const beforePage = await pageAt(base);
const boards = SIZES.map((size) => bigBoard(`Board ${size}`, size, CATEGORIES[size] ?? 8));
const small = { title: 'Small', owner: BENCH_ACCOUNT.name, categories: [{ name: 'Only', items: [{ title: 'One task' }] }] };
console.log(`seeding ${SIZES.map((s) => s.toLocaleString('en-GB')).join(' and ')} items…`);
const server = await startServer({ seed: benchSeed([small, ...boards]) });
const proxies = {
  before: await startProxy(server.origin, { pageDir: beforePage.dir }),
  after: await startProxy(server.origin, { pageDir: PAGE_DIR }),
};
const browser = await launchBrowser({ viewport: { width: 1400, height: 900 } });
let allMet = true;
try {
  // Cookies do not tell ports apart: one sign-in serves both origins.
  await signIn(browser.page, proxies.after.origin, BENCH_ACCOUNT.name, BENCH_ACCOUNT.password);
  const versions = {
    before: await openVersion(browser.context, 'before', proxies.before.origin),
    after: await openVersion(browser.context, 'after', proxies.after.origin),
  };
  console.log(`BEFORE: the page at ${base.slice(0, 10)}; AFTER: this checkout's page`);
  for (const size of SIZES) {
    const title = `Board ${size}`;
    const board = {
      id: server.ids.boards[title],
      firstCategory: server.ids.categories[`${title}/Category 0`],
      secondCategoryName: 'Category 1',
      smallId: server.ids.boards.Small,
      smallCategory: server.ids.categories['Small/Only'],
    };
    const runs = { before: [], after: [] };
    // Alternating the versions spreads the machine's noise over both.
    for (let r = 0; r < RUNS; r += 1) {
      for (const label of ['before', 'after']) {
        await versions[label].page.bringToFront();
        runs[label].push(await round(versions[label], board, r));
      }
    }
    allMet = report(size, runs) && allMet;
  }
} finally {
  await browser.close();
  await proxies.before.close();
  await proxies.after.close();
  await server.stop();
  await beforePage.remove();
}
console.log(`\n${cpuCheck()}`);
console.log(allMet ? 'goal met' : 'goal NOT met');
