// Benchmark (scripts/bench web): the web build's start, from the sign-in form's answer to Home
// drawn with live data, for the page as the server serves it now against the page of a base
// commit served the way the server served it then (each file revalidated, modules one import
// level after another). Both run side by side in one browser, alternating, over loopback and
// with 50 ms of added latency (Chromium's network emulation), each run in a fresh browser
// context (no cookies, no cache, no worker) and then again in the same context after a second
// sign-in (the browser's cache and the offline page worker in place).
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM } from '../e2e/lib/browser.js';
import { startServer } from '../e2e/lib/server.js';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The page before the start was made faster; override with ELVO_BENCH_BASE=<commit>.
const BASE = process.env.ELVO_BENCH_BASE || '66ed09e';
const RUNS = Number(process.env.ELVO_BENCH_RUNS || 7);
const LATENCY_MS = 50;
const ANN = { name: 'ann', password: 'ann-secret-1' };
const BOARDS = ['Launch plan', 'Hiring', 'Office move', 'Website', 'Budget', 'Support'];
const LAST_BOARD = BOARDS.at(-1);
const TYPES = { '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.html': 'text/html; charset=utf-8', '.svg': 'image/svg+xml' };

function seed() {
  const items = (n, prefix) =>
    Array.from({ length: n }, (_, i) => ({ title: `${prefix} task ${i + 1}`, status: ['todo', 'inprogress', 'done', 'blocked'][i % 4] }));
  return {
    accounts: [{ ...ANN, displayName: 'Ann Example' }],
    boards: BOARDS.map((title) => ({
      title,
      owner: 'ann',
      categories: [
        { name: 'Next', items: items(30, title) },
        { name: 'Done', items: items(20, `${title} done`) },
      ],
    })),
  };
}

// The base commit's page files, as they were.
async function basePage() {
  const dir = await mkdtemp(path.join(tmpdir(), 'elvo-bench-base-'));
  try {
    const archive = execFileSync('git', ['-C', REPO, 'archive', BASE, 'page'], { maxBuffer: 64 << 20 });
    execFileSync('tar', ['-x', '-C', dir], { input: archive });
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    throw new Error(`cannot read the base commit ${BASE} (a shallow clone?): ${error.message}`);
  }
  return path.join(dir, 'page');
}

// A front on loopback: everything goes on to the server, except, when `pageDir` is given, the
// page under /track/, which it serves from that folder the way the server served it then:
// revalidated every time, the front document answering every route address.
async function startFront(target, pageDir = null) {
  const upstream = new URL(target);
  const agent = new http.Agent({ keepAlive: true });
  const forward = (req, res) => {
    const out = http.request({ host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: req.headers, agent }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    out.on('error', () => res.destroy());
    req.pipe(out);
  };
  const servePage = async (req, res, rel) => {
    let file = rel === '' ? 'index.html' : rel;
    let bytes = await readFile(path.join(pageDir, file)).catch(() => null);
    if (!bytes) {
      if (path.basename(rel).includes('.')) return res.writeHead(404).end();
      file = 'index.html';
      bytes = await readFile(path.join(pageDir, file));
    }
    if (file === 'index.html') bytes = Buffer.from(bytes.toString('utf8').replace('<head>', '<head><base href="/track/">'));
    const etag = `"${createHash('sha256').update(bytes).digest('hex').slice(0, 32)}"`;
    const head = { etag, 'cache-control': 'no-cache', vary: 'Origin' };
    if (req.headers['if-none-match'] === etag) return res.writeHead(304, head).end();
    res.writeHead(200, { ...head, 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream', 'content-length': bytes.length }).end(bytes);
  };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://front');
    if (pageDir && url.pathname.startsWith('/track/') && !path.normalize(url.pathname).includes('..')) {
      servePage(req, res, decodeURIComponent(url.pathname.slice('/track/'.length))).catch(() => res.writeHead(500).end());
    } else {
      forward(req, res);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => {
      agent.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// In every document: the page's time when Home first shows live data (every board drawn and the
// connection line saying Live), after the frame that shows it was painted.
const HOME_PROBE = `(() => {
  if (!location.pathname.startsWith('/track/')) return;
  const ready = () => document.querySelector('#live .live-text')?.textContent === 'Live' &&
    document.getElementById('page')?.textContent.includes(${JSON.stringify(LAST_BOARD)});
  const look = () => {
    if (ready()) requestAnimationFrame(() => requestAnimationFrame(() => { window.__homeDrawn = performance.now(); }));
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

// Signs in through the form; yields the time from the form's answer to Home drawn, from the
// page's own clock: the navigation's redirect ended when the sign-in answered.
async function signInAndTime(page, origin) {
  await page.goto(`${origin}/login/?next=%2Ftrack%2F`);
  await page.fill('#username', ANN.name);
  await page.fill('#password', ANN.password);
  await Promise.all([page.waitForURL(`${origin}/track/`), page.click('button[type="submit"]')]);
  await page.waitForFunction(() => window.__homeDrawn !== undefined, null, { timeout: 60_000, polling: 50 });
  return page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    const answered = nav.redirectEnd > 0 ? nav.redirectEnd : nav.fetchStart;
    const fetched = performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname.startsWith('/track/'));
    return { ms: window.__homeDrawn - answered, files: fetched.length + 1 };
  });
}

async function oneRun(browser, origin, latency) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, locale: 'en-GB' });
  try {
    await context.addInitScript(HOME_PROBE);
    const page = await context.newPage();
    if (latency > 0) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency, downloadThroughput: -1, uploadThroughput: -1 });
    }
    const cold = await signInAndTime(page, origin);
    // The second sign-in finds the files in the browser's cache and the offline page worker.
    await page.waitForFunction(async () => Boolean((await navigator.serviceWorker.getRegistration())?.active), null, { timeout: 15_000 });
    await context.clearCookies();
    const warm = await signInAndTime(page, origin);
    return { cold, warm };
  } finally {
    await context.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startServer({ seed: seed() });
const baseDir = await basePage();
const fronts = { today: await startFront(server.origin, baseDir), now: await startFront(server.origin) };
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--disable-background-networking', '--disable-component-update', '--disable-sync'] });
try {
  const results = {};
  for (const latency of [0, LATENCY_MS]) {
    for (const name of Object.keys(fronts)) results[`${name}/${latency}`] = [];
    // One unmeasured round of each first: the server's and browser's first use.
    for (let run = 0; run <= RUNS; run += 1) {
      // Alternate which goes first, so a slow moment of the shared machine hits both alike.
      const order = run % 2 ? ['now', 'today'] : ['today', 'now'];
      for (const name of order) {
        const result = await oneRun(browser, fronts[name].origin, latency);
        if (run > 0) results[`${name}/${latency}`].push(result);
      }
    }
  }
  console.log(`\nweb build start: sign-in answered to Home drawn (6 boards of 50 items), median of ${RUNS} runs each`);
  console.log(`today = the page of ${BASE}, served file by file; now = this build's page as the server serves it\n`);
  console.log('network          visit    today (ms)   now (ms)   now/today   files today/now   each run now (ms)');
  for (const latency of [0, LATENCY_MS]) {
    for (const visit of ['cold', 'warm']) {
      const of = (name) => results[`${name}/${latency}`].map((r) => r[visit]);
      const today = median(of('today').map((r) => r.ms));
      const now = median(of('now').map((r) => r.ms));
      const net = latency ? `+${latency} ms latency` : 'loopback';
      console.log(
        `${net.padEnd(17)}${visit.padEnd(9)}${today.toFixed(0).padStart(10)}${now.toFixed(0).padStart(11)}${(now / today).toFixed(2).padStart(12)}` +
          `${`${of('today')[0].files}/${of('now')[0].files}`.padStart(18)}   ${of('now').map((r) => r.ms.toFixed(0)).join(' ')}`,
      );
    }
  }
  console.log(`\ngoal: now at most 0.5x today; load average ${(await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ')}`);
} finally {
  await browser.close();
  await fronts.today.close();
  await fronts.now.close();
  await server.stop();
  await rm(path.dirname(baseDir), { recursive: true, force: true });
}
