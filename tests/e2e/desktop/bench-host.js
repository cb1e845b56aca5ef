// Benchmark (scripts/bench host): the desktop host against the same page in Chromium's app mode,
// the yardstick of an Electron-class app. Both open a signed-in account's Home on the local Track
// server; for each we take the time from start to the page's first drawing (content in the page's
// root and two painted frames) and the resident memory of every process of the app once Home is
// live. Then the host alone polls a board of 10,000 items that changed: how long its window's
// thread was held meanwhile (a 4 ms timer's lateness), through the read, the page's work and the
// kept copy's write, for this build's host and, side by side, a base commit's host given as
// ELVO_BENCH_BASE_HARNESS (scripts/bench-host builds it). Needs a display (scripts/bench-host
// starts Xvfb). ELVO_BENCH_PARTS=start,poll chooses the parts (both by default).
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM } from '../lib/browser.js';
import { startKeyring } from '../lib/keyring.js';
import { deviceToken, startServer } from '../lib/server.js';
import { signIn } from '../lib/web.js';
import { ANN, createHome, openWindow } from './harness.js';

const RUNS = Number(process.env.ELVO_BENCH_RUNS || 5);
const SETTLE_MS = 2000;
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const FIRST_DRAW = () =>
  new Promise((done) => {
    const check = () => {
      const root = document.getElementById('root');
      if (root && root.childElementCount > 0) requestAnimationFrame(() => requestAnimationFrame(done));
      else setTimeout(check, 5);
    };
    check();
  });

function seed() {
  const items = (n, prefix) =>
    Array.from({ length: n }, (_, i) => ({ title: `${prefix} task ${i + 1}`, status: ['todo', 'inprogress', 'done', 'blocked'][i % 4] }));
  return {
    accounts: [{ ...ANN, displayName: 'Ann Example' }],
    boards: ['Launch plan', 'Hiring', 'Office move', 'Website'].map((title) => ({
      title,
      owner: 'ann',
      categories: [
        { name: 'Next', items: items(30, title) },
        { name: 'Done', items: items(20, title + ' done') },
      ],
    })),
  };
}

// Every process whose parent chain reaches one of `roots`, the roots included.
function processTree(roots) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const inTree = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parent) {
      if (!inTree.has(pid) && inTree.has(ppid)) {
        inTree.add(pid);
        grew = true;
      }
    }
  }
  return [...inTree].filter((pid) => parent.has(pid));
}

// Resident and proportional set sizes (MiB) summed over the processes.
function memoryOf(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: pids.length };
}

// Where a start's time went, from the page's own clock (`timeOrigin`: when its navigation began):
// its document's bytes, the last of its scripts' bytes, DOMContentLoaded, and the marks the page
// sets as it boots (page/main.js).
const PAGE_MARKS = ['boot', 'settings', 'mounted', 'local', 'shown'];
const PAGE_TIMES = `const nav = performance.getEntriesByType('navigation')[0];
  const scripts = performance.getEntriesByType('resource').filter((r) => /\\.js([?#]|$)/.test(r.name));
  const marks = {};
  for (const m of performance.getEntriesByType('mark')) marks[m.name] = m.startTime;
  return {
    origin: performance.timeOrigin,
    document: nav ? nav.responseEnd : NaN,
    scripts: scripts.length,
    scriptsIn: scripts.length ? Math.max(...scripts.map((r) => r.responseEnd)) : NaN,
    loaded: nav ? nav.domContentLoadedEventEnd : NaN,
    ${PAGE_MARKS.map((m) => `${m}: marks['elvo:${m}'] ?? NaN`).join(', ')},
  };`;

// The stages of one start as ms from the launch: the host's own (harness stages, when given),
// then the page's, moved from its clock onto the launch's.
function phases(startedAt, drawn, times, stages = {}) {
  const navigation = times.origin - startedAt;
  // A stage the page did not reach or mark comes back as null.
  const page = (t) => (typeof t === 'number' ? navigation + t : NaN);
  return {
    ...stages,
    navigation,
    document: page(times.document),
    scriptsIn: page(times.scriptsIn),
    scripts: times.scripts,
    loaded: page(times.loaded),
    ...Object.fromEntries(PAGE_MARKS.map((m) => [m, page(times[m])])),
    drawn,
  };
}

const median = (values) => {
  const known = values.filter(Number.isFinite).sort((a, b) => a - b);
  return known.length ? known[Math.floor(known.length / 2)] : NaN;
};
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// `bus`: the session the window runs in (scripts/bench-host gives the run one, as every desktop
// has); a keyring's makes the window read its token from the secret store. `binaries`: the hosts
// to start (undefined: this build's), taking turns so that each sees the same load; yields each
// one's runs.
async function benchHosts(server, token, bus = { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS }, binaries = [undefined]) {
  const homes = [];
  const runs = binaries.map(() => []);
  try {
    for (const _ of binaries) {
      const home = await createHome({ accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin });
      Object.assign(home.env, bus);
      homes.push(home);
    }
    for (let i = 0; i <= RUNS; i++) {
      for (const [at, binary] of binaries.entries()) {
        const startedAt = Date.now();
        const started = performance.now();
        const window = await openWindow(homes[at], binary ? { started, binary } : { started });
        const drawn = await window.firstDraw;
        const times = await window.eval(PAGE_TIMES);
        // The last board may sit below the fold, where the engine skips its layout and leaves it
        // out of innerText; its text in the document is what says the read arrived.
        await window.waitFor(`document.getElementById('live')?.innerText.includes('Live') && document.body.textContent.includes('Website')`, { timeoutMs: 60_000 });
        await pause(SETTLE_MS);
        const memory = memoryOf(processTree([window.pid]));
        await window.close();
        // The first run only writes the kept copy (and moves the token into a secret store).
        if (i > 0) runs[at].push({ ...phases(startedAt, drawn, times, window.stages), ...memory });
      }
    }
  } finally {
    await Promise.all(homes.map((home) => home.remove()));
  }
  return runs;
}

async function benchChromium(server) {
  const profile = await mkdtemp(path.join(tmpdir(), 'elvo-bench-chromium-'));
  const launch = (args) =>
    chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: false, args: [...FLAGS, ...args], viewport: null });
  const runs = [];
  try {
    const setup = await launch([]);
    await signIn(setup.pages()[0] ?? (await setup.newPage()), server.origin, ANN.name, ANN.password);
    await setup.close();
    for (let i = 0; i <= RUNS; i++) {
      const startedAt = Date.now();
      const started = performance.now();
      const context = await launch([`--app=${server.origin}/track/`, '--window-size=1440,900']);
      const page = context.pages()[0] ?? (await context.waitForEvent('page'));
      await page.evaluate(FIRST_DRAW);
      const drawn = performance.now() - started;
      const times = await page.evaluate(`(() => { ${PAGE_TIMES} })()`);
      await page.waitForFunction(() => document.getElementById('live')?.innerText.includes('Live') && document.body.textContent.includes('Website'), null, { timeout: 60_000 });
      await pause(SETTLE_MS);
      const browserPids = readdirSync('/proc').filter((n) => /^\d+$/.test(n)).map(Number).filter((pid) => {
        try {
          const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
          return cmd.includes(`--user-data-dir=${profile}`) && !cmd.includes('--type=');
        } catch {
          return false;
        }
      });
      const memory = memoryOf(processTree(browserPids));
      await context.close();
      if (i > 0) runs.push({ ...phases(startedAt, drawn, times), ...memory });
    }
  } finally {
    await rm(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  return runs;
}

const BIG_ITEMS = 10_000;
const POLLS = Number(process.env.ELVO_BENCH_POLLS || 5);

// One board of 10,000 items over 20 categories: tasks with a subtask each, and notes.
function bigSeed() {
  const categories = Array.from({ length: 20 }, (_, c) => ({ name: `Stage ${c + 1}`, items: [] }));
  for (let i = 0; i < BIG_ITEMS / 2; i += 1) {
    const note = i % 10 === 9;
    categories[i % 20].items.push({
      title: `${note ? 'Note' : 'Task'} ${i + 1}: check the figures for the quarterly report`,
      ref: `t${i}`,
      kind: note ? 'note' : 'task',
      status: ['todo', 'inprogress', 'done', 'blocked'][i % 4],
      description: i % 3 === 0 ? 'Notes with **markdown** and a second sentence for weight.' : '',
      children: [{ title: `Subtask of ${i + 1}`, status: 'todo' }],
    });
  }
  return { accounts: [{ ...ANN, displayName: 'Ann Example' }], boards: [{ title: 'Big', owner: 'ann', categories }] };
}

const mtime = (file) => {
  try {
    return statSync(file).mtimeMs;
  } catch {
    return 0;
  }
};

async function waitUntil(test, what, timeoutMs = 120_000) {
  const end = Date.now() + timeoutMs;
  while (!(await test())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await pause(25);
  }
}

// Changed polls of the big board: each renames a task through the API, asks the page to poll at
// once (the online event) and waits until the kept copy was written again.
async function benchPoll(binary) {
  const server = await startServer({ seed: bigSeed() });
  const home = await createHome({});
  try {
    const token = await deviceToken(server.origin, ANN);
    await writeSettings(home, { accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin, 'ui.autoRefresh': false });
    const window = await openWindow(home, binary ? { binary } : {});
    try {
      await window.waitFor(`document.getElementById('live')?.innerText.includes('Live') && document.body.textContent.includes('Big')`, { timeoutMs: 120_000 });
      await waitUntil(() => mtime(home.keptCopyPath) > 0, 'the first kept copy');
      const itemId = server.ids.items.t500;
      const list = await api(server, token, 'GET', `track/items/?boardId=${encodeURIComponent(server.ids.boards.Big)}`);
      let versions = list.find((item) => item.itemId === itemId).fieldVersions;
      const runs = [];
      for (let i = 0; i <= POLLS; i += 1) {
        const before = mtime(home.keptCopyPath);
        await pause(50); // a new write must show as a new modification time
        await window.startStallProbe();
        const started = performance.now();
        const changed = await api(server, token, 'PATCH', `track/items/${itemId}/`, { expectedVersions: versions, changes: { titleMarkdown: `Renamed ${i}` } });
        versions = changed.item.fieldVersions;
        await window.eval(`window.dispatchEvent(new Event('online')); return true;`);
        await waitUntil(() => mtime(home.keptCopyPath) > before, 'the kept copy written again');
        const kept = performance.now() - started;
        await pause(200);
        const stalls = await window.stopStallProbe();
        if (i > 0) runs.push({ ...stalls, kept });
      }
      return { runs, bytes: statSync(home.keptCopyPath).size };
    } finally {
      await window.close();
    }
  } finally {
    await home.remove();
    await server.stop();
  }
}

async function writeSettings(home, settings) {
  const { writeFile } = await import('node:fs/promises');
  await writeFile(path.join(home.config, 'settings.json'), JSON.stringify(settings), { mode: 0o600 });
}

async function api(server, token, method, pathname, body) {
  const answer = await fetch(`${server.origin}/api/${pathname}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!answer.ok) throw new Error(`${method} ${pathname}: ${answer.status} ${await answer.text()}`);
  return answer.json();
}

const parts = (process.env.ELVO_BENCH_PARTS || 'start,poll').split(',');
if (parts.includes('poll')) {
  const hosts = [];
  const base = process.env.ELVO_BENCH_BASE_HARNESS;
  if (base) hosts.push({ name: `base ${process.env.ELVO_BENCH_BASE_NAME || ''}`.trim(), ...(await benchPoll(base)) });
  hosts.push({ name: 'this build', ...(await benchPoll()) });
  console.log(`
changed polls of a board of ${BIG_ITEMS.toLocaleString('en-GB')} items (kept copy ${(hosts.at(-1).bytes / 1048576).toFixed(1)} MiB), ${POLLS} polls each`);
  console.log('host               window thread: longest stall, each poll (ms)      stalls over 16 ms   change to kept copy written (median)');
  for (const h of hosts) {
    const over = h.runs.flatMap((r) => r.over16).length;
    console.log(`${h.name.padEnd(19)}${h.runs.map((r) => r.worstMs.toFixed(1)).join(' ').padEnd(46)}${String(over).padStart(10)}${(median(h.runs.map((r) => r.kept)).toFixed(0) + ' ms').padStart(28)}`);
  }
  const worstOf = (h) => Math.max(...h.runs.map((r) => r.worstMs));
  const after = hosts.at(-1);
  const ratio = hosts.length > 1 ? `, ${(worstOf(after) / worstOf(hosts[0])).toFixed(2)}x the base's ${worstOf(hosts[0]).toFixed(1)} ms` : '';
  console.log(`longest window-thread stall over all polls: ${worstOf(after).toFixed(1)} ms${ratio} (goal: none over 16 ms: ${worstOf(after) <= 16 ? 'met' : 'NOT met'})`);
}
if (!parts.includes('start')) process.exit(0);

const server = await startServer({ seed: seed() });
try {
  const token = await deviceToken(server.origin, ANN);
  const apps = (process.env.ELVO_BENCH_APPS || 'host,keyring,chromium').split(',');
  // A base commit's host (ELVO_BENCH_BASE_HARNESS) starts by turns with this build's.
  const base = process.env.ELVO_BENCH_BASE_HARNESS;
  const [host, baseHost] = await benchHosts(server, token, undefined, base ? [undefined, base] : [undefined]);
  let kept = null;
  if (apps.includes('keyring')) {
    const keyring = await startKeyring();
    try {
      [kept] = await benchHosts(server, token, keyring.env);
    } finally {
      await keyring.stop();
    }
  }
  const browser = apps.includes('chromium') ? await benchChromium(server) : host;
  const row = (name, runs) => {
    const of = (key) => median(runs.map((r) => r[key] ?? NaN));
    const keys = new Set(runs.flatMap((r) => Object.keys(r)));
    return { name, processes: runs[0].processes, all: runs.map((r) => Math.round(r.drawn)).join(' '), of, keys };
  };
  const rows = [row('ElvoTrack host (WebKitGTK)', host), row('Chromium app mode', browser)];
  if (kept) rows.push(row('host, token in a keyring', kept));
  if (baseHost) rows.push(row(`base ${process.env.ELVO_BENCH_BASE_NAME || ''} host`.replace('  ', ' '), baseHost));
  console.log(`\nmedian of ${RUNS} starts each (signed in, Home with 4 boards of 50 items; memory ${SETTLE_MS / 1000} s after Live)\n`);
  console.log('app                          first drawing   RSS (MiB)   PSS (MiB)   processes   each start (ms)');
  for (const r of rows) {
    console.log(`${r.name.padEnd(29)}${(r.of('drawn').toFixed(0) + ' ms').padStart(13)}${r.of('rss').toFixed(0).padStart(12)}${r.of('pss').toFixed(0).padStart(12)}${String(r.processes).padStart(12)}   ${r.all}`);
  }
  console.log(`\nwhere the time goes: medians, in ms from the launch (the page's own stages moved onto the launch's clock)`);
  const STAGES = [
    ['main', 'the host program runs'],
    ['view', 'GTK started, web view made'],
    ['web-process', 'WebKit launches the web process'],
    ['mapped', 'window mapped'],
    ['load-started', 'the document asked for'],
    ['navigation', "the page's navigation begins"],
    ['document', "the document's bytes in"],
    ['scriptsIn', "the last script's bytes in"],
    ['loaded', 'DOMContentLoaded'],
    ['boot', 'page/main.js boots'],
    ['settings', 'preferences read'],
    ['mounted', 'views mounted (skeleton in #root)'],
    ['local', 'kept copy and sign-in read'],
    ['shown', 'Home drawn from the kept copy'],
    ['drawn', 'first drawing (two frames after the skeleton)'],
  ];
  console.log(`${'stage'.padEnd(50)}${rows.map((r) => r.name.slice(0, 26).padStart(28)).join('')}`);
  for (const [key, what] of STAGES) {
    if (!rows.some((r) => r.keys.has(key))) continue;
    const cell = (r) => (r.keys.has(key) && Number.isFinite(r.of(key)) ? r.of(key).toFixed(0) : '-').padStart(28);
    console.log(`${what.padEnd(50)}${rows.map(cell).join('')}`);
  }
  console.log(`${'scripts the page fetched'.padEnd(50)}${rows.map((r) => String(r.of('scripts')).padStart(28)).join('')}`);
  const [h, c] = rows;
  const drawn = h.of('drawn') / c.of('drawn');
  console.log(`\nhost first drawing ${drawn.toFixed(2)}x Chromium's (goal: at most 0.45x: ${drawn <= 0.45 ? 'met' : 'NOT met'}); host memory ${(100 * h.of('pss') / c.of('pss')).toFixed(0)} % of Chromium's by PSS, ${(100 * h.of('rss') / c.of('rss')).toFixed(0)} % by RSS (goal: under 50 %)`);
  if (baseHost) {
    const b = rows.at(-1);
    console.log(`this build's host first drawing ${(h.of('drawn') / b.of('drawn')).toFixed(2)}x the base host's (${b.of('drawn').toFixed(0)} ms), which was ${(b.of('drawn') / c.of('drawn')).toFixed(2)}x Chromium's`);
  }
  console.log(`load average during the run: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')} on ${(await import('node:os')).cpus().length} cores`);
} finally {
  await server.stop();
}
