// Drives the real desktop window (the host's window code in `elvotrack-harness`) for end-to-end
// tests and the benchmark: a private settings folder, one JSON request per line, answers by id.
// Needs a display (the test runner starts Xvfb).
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { NO_SESSION_BUS } from '../lib/keyring.js';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const APP_ID = 'com.elvooffice.elvotrack';

// The person most desktop tests sign in as, and her one board "Launch plan" with `items` under
// its one category "Next".
export const ANN = { name: 'ann', password: 'ann-secret-1' };
export const launchPlan = (items = []) => ({
  accounts: [{ ...ANN, displayName: 'Ann Example' }],
  boards: [{ title: 'Launch plan', owner: 'ann', categories: [{ name: 'Next', items }] }],
});
// Generous: a loaded two-core machine can take several seconds to start a web process.
const CALL_LIMIT_MS = 45_000;

export function harnessBinary() {
  const build = process.env.ELVO_BUILD_DIR || path.join(REPO, 'build');
  return path.join(build, 'host', 'elvotrack-harness');
}

// A home for one or more window runs: XDG folders under one temporary root. The window reaches no
// session bus (so no keyring of whoever runs the tests) unless a test adds its own to `env`.
export async function createHome(settings = {}) {
  const root = await mkdtemp(path.join(tmpdir(), 'elvo-desktop-'));
  const config = path.join(root, 'config', APP_ID);
  await mkdir(config, { recursive: true, mode: 0o700 });
  if (Object.keys(settings).length > 0) {
    await writeFile(path.join(config, 'settings.json'), JSON.stringify(settings, null, 2), { mode: 0o600 });
  }
  return {
    root,
    config,
    env: {
      ...NO_SESSION_BUS,
      XDG_CONFIG_HOME: path.join(root, 'config'),
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
    },
    readSettings: async () => JSON.parse(await readFile(path.join(config, 'settings.json'), 'utf8')),
    keptCopyPath: path.join(config, 'track-cache.json'),
    // The web processes may still be writing their caches for a moment after the window closed.
    remove: () => rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

// Opens the window (`binary`: another build's harness, for a benchmark's base). Yields { eval,
// snapshot, load, uri, geometry, tooltip, waitFor, firstDraw, events, stages, close, output }.
export async function openWindow(home, { args = [], started = performance.now(), env = {}, cwd, binary = harnessBinary() } = {}) {
  if (!existsSync(binary)) throw new Error(`no harness at ${binary}; build the host first`);
  const child = spawn(binary, args, {
    env: { ...process.env, ...home.env, ...env },
    cwd,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const events = [];
  // When each start-up stage and event the harness names first reached this side (ms from
  // `started`).
  const stages = {};
  let output = '';
  let buffered = '';
  let nextId = 1;
  const waiting = new Map();
  let resolveDraw;
  const firstDraw = new Promise((resolve) => {
    resolveDraw = resolve;
  });
  child.stderr.on('data', (chunk) => {
    output += chunk;
  });
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    let at;
    while ((at = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, at);
      buffered = buffered.slice(at + 1);
      let message = null;
      try {
        message = JSON.parse(line);
      } catch {
        output += line + '\n'; // the page's console
        continue;
      }
      if (message.stage) {
        stages[message.stage] ??= performance.now() - started;
        continue;
      }
      if (message.event) {
        events.push(message);
        stages[message.event] ??= performance.now() - started;
      }
      if (message.event === 'first-draw') resolveDraw(performance.now() - started);
      const pending = waiting.get(message.id);
      if (pending) {
        waiting.delete(message.id);
        pending(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));

  const call = (request) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(new Error(`no answer to ${request.op} within ${CALL_LIMIT_MS} ms\n${output}`));
      }, CALL_LIMIT_MS);
      waiting.set(id, (message) => {
        clearTimeout(timer);
        if (message.ok) resolve(message.value);
        else reject(new Error(message.error || `${request.op} failed`));
      });
      child.stdin.write(JSON.stringify({ id, ...request }) + '\n');
    });

  const window = {
    pid: child.pid,
    firstDraw,
    // Every event the harness reported so far, in order ({ event, ... }).
    events,
    stages,
    // Settles with the exit code once the window's process has ended.
    exited,
    get output() {
      return output;
    },
    // `script` is the body of an async function run in the page.
    eval: (script) => call({ op: 'eval', script }),
    snapshot: (file) => call({ op: 'snapshot', path: file }),
    load: (uri) => call({ op: 'load', uri }),
    uri: () => call({ op: 'uri' }),
    icons: () => call({ op: 'icons' }),
    // The view's place on the screen (x, y, width, height), the window's X id, title and state.
    geometry: () => call({ op: 'geometry' }),
    // The text of the tooltip a person sees, or null.
    tooltip: () => call({ op: 'tooltip' }),
    // The titles of the dialogs on screen.
    dialogs: () => call({ op: 'dialogs' }),
    // The text the window shows in the page's place, or null.
    message: () => call({ op: 'message' }),
    // How long the window's thread was held between the two calls: { worstMs, over16: [ms...] }.
    startStallProbe: () => call({ op: 'stalls-start' }),
    stopStallProbe: () => call({ op: 'stalls-stop' }),
    // Polls a page expression until it is truthy; yields its value.
    async waitFor(expression, { timeoutMs = 45_000, everyMs = 50 } = {}) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        // An element found stands for true: a node does not travel back as a value.
        const value = await call({ op: 'eval', script: `const v = (${expression}); return v instanceof Node ? true : v;` }).catch(() => null);
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${expression}\n${output}`);
        await new Promise((r) => setTimeout(r, everyMs));
      }
    },
    async close() {
      if (child.exitCode === null && child.signalCode === null) {
        child.stdin.end();
        const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
  return window;
}
