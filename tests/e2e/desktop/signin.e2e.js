// The desktop sign-in end to end: the real window (through the host's test harness), the local
// server as the suite's site, and a stand-in for the system browser that `xdg-open` starts. The
// person signs in in "their browser", the window shows their boards, the token stays out of the
// page's reach, and sign-out forgets the token and the kept copy.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startKeyring } from '../lib/keyring.js';
import { startServer } from '../lib/server.js';
import { ANN, freshUser } from './signin-user.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.ELVO_BUILD_DIR || path.resolve(HERE, '../../../build');
const HARNESS = path.join(BUILD, 'host', 'elvotrack-harness');
const MISMATCH = 'That sign-in did not match the one this app started.';
const UNAVAILABLE = 'That setting is not available to the window.';
// The browser's round trip: xdg-open starts the stand-in browser (a Node process) that signs in on
// the site; the window reads the listener only once the address handler has settled (up to five
// seconds, host/commands/files_links.hpp), then exchanges the code and loads the boards. About ten
// seconds on a busy two-core machine, and more than twice that when other builds and tests share it.
const ROUND_TRIP_MS = 90_000;

function seed() {
  return {
    accounts: [{ ...ANN, displayName: 'Ann Example' }],
    boards: [
      {
        title: 'Launch plans',
        owner: 'ann',
        categories: [{ name: 'Next', items: [{ title: 'Book the venue', status: 'todo' }] }],
      },
    ],
  };
}

// The host's window harness: one JSON request per line in, one answer per line out.
function startWindow(env) {
  const child = spawn(HARNESS, [], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const waiting = new Map();
  let nextId = 1;
  let drawn;
  const firstDraw = new Promise((resolve) => (drawn = resolve));
  createInterface({ input: child.stdout }).on('line', (line) => {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (message.event === 'first-draw') drawn();
    const call = waiting.get(message.id);
    if (!call) return;
    waiting.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(new Error(message.error));
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    firstDraw,
    run(script) {
      const id = nextId++;
      child.stdin.write(`${JSON.stringify({ id, op: 'eval', script })}\n`);
      return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    },
    // Polls `expression` in the page until it is truthy; yields its value, or null after `ms`.
    until(expression, ms = 20_000) {
      return this.run(
        `const end = Date.now() + ${ms};
         for (;;) {
           const value = (() => (${expression}))();
           if (value) return value;
           if (Date.now() > end) return null;
           await new Promise((r) => setTimeout(r, 50));
         }`,
      );
    },
    get stderr() {
      return stderr;
    },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// Waits out the browser's round trip for `expression`; a failure says where the window stood.
async function afterBrowser(window, user, expression, what) {
  if (await window.until(expression, ROUND_TRIP_MS)) return;
  const shown = await window.run('return document.body.innerText');
  assert.fail(`${what}; the window shows:\n${shown}\nthe browser: ${JSON.stringify(user.browserLog())}`);
}

const text = (needle) => `document.body.innerText.includes(${JSON.stringify(needle)})`;
const click = (selector) => `(document.querySelector(${JSON.stringify(selector)})?.click(), true)`;

async function openSignedOutWindow(t, browserState, bus) {
  const server = await startServer({ seed: seed() });
  let user = null;
  let window = null;
  t.after(async () => {
    await window?.stop();
    await user?.remove();
    await server.stop();
  });
  user = await freshUser(server, browserState, { bus });
  window = startWindow(user.env);
  await window.firstDraw;
  assert.ok(await window.until(text('Sign in to Track')), 'the sign-in card is drawn');
  return { server, user, window };
}

test('signing in through the browser shows the boards; signing out forgets the device', { skip: !existsSync(HARNESS) && `no harness at ${HARNESS}` }, async (t) => {
  const { server, user, window } = await openSignedOutWindow(t, 'keep');

  await window.run(click('[data-action="sign-in"]'));
  await afterBrowser(window, user, text('Launch plans'), "the account's boards are shown");

  const [visit] = user.browserLog();
  assert.ok(visit.opened.startsWith(`${server.origin}/account/authorize/?redirect=http%3A%2F%2F127.0.0.1%3A`), visit.opened);
  assert.equal(visit.status, 200);
  assert.match(visit.page, /<h1>You are signed in<\/h1>/);

  const stored = user.settings();
  const token = stored.accountToken;
  assert.equal(typeof token, 'string');
  assert.equal(stored.accountState.username, ANN.name);
  for (const key of ['accountToken', 'trackApiBase']) {
    const read = await window.run(`return ElvoHost.core.invoke('get_setting', { key: '${key}' }).then(() => 'read', (e) => String(e?.message ?? e));`);
    assert.equal(read, UNAVAILABLE, key);
  }
  assert.equal(await window.run(`return String(document.documentElement.innerHTML).includes(${JSON.stringify(token)});`), false);
  assert.ok(await waitFor(user.keptCopy), 'the boards were kept for an offline start');

  await window.run(click('[data-action="toggle-menu"][data-menu="account"]'));
  assert.ok(await window.until('Boolean(document.querySelector(\'[data-action="sign-out"]\'))'));
  await window.run(click('[data-action="sign-out"]'));
  assert.ok(await window.until(text('Sign in to Track')), 'the sign-in card is back');

  const after = user.settings();
  for (const key of ['accountToken', 'accountState', 'accountCache', 'accountName']) assert.equal(after[key], undefined, key);
  assert.equal(after.accountSite, server.origin);
  assert.equal(user.keptCopy(), false, 'the kept copy is gone');
  const who = await fetch(`${server.origin}/api/whoami/`, { headers: { authorization: `Bearer ${token}` } });
  assert.equal(who.status, 401, 'the site no longer knows the token');
});

test('a browser that comes back with another state is refused and nothing is stored', { skip: !existsSync(HARNESS) && `no harness at ${HARNESS}` }, async (t) => {
  const { user, window } = await openSignedOutWindow(t, 'foreign');

  await window.run(click('[data-action="sign-in"]'));
  await afterBrowser(window, user, `document.getElementById('toast')?.textContent.includes(${JSON.stringify(MISMATCH)})`, 'the refusal is shown');
  // The stand-in browser writes its log after reading the listener's page, which can be after the toast.
  assert.ok(await waitFor(() => user.browserLog().length > 0), 'the stand-in browser finished');
  const [visit] = user.browserLog();
  assert.equal(visit.error, undefined, visit.error);
  assert.match(visit.callback, /[?&]code=/, 'the site did send a code');
  assert.equal(user.settings().accountToken, undefined, 'the code was never exchanged');
  assert.ok(await window.until(text('Sign in to Track')));
});

test('with a secret store running, the token is kept there and never in the settings file', { skip: !existsSync(HARNESS) && `no harness at ${HARNESS}` }, async (t) => {
  const keyring = await startKeyring();
  t.after(() => keyring.stop());
  const { server, user, window } = await openSignedOutWindow(t, 'keep', keyring.env);

  await window.run(click('[data-action="sign-in"]'));
  await afterBrowser(window, user, text('Launch plans'), 'signed in with the token from the store');
  const token = await keyring.lookup(user.folder);
  assert.equal(typeof token, 'string', 'the store holds the token');
  assert.equal(user.settings().accountToken, undefined, 'never written to the settings file');
  assert.equal(user.settings().accountState.username, ANN.name);
  const read = await window.run(`return ElvoHost.core.invoke('get_setting', { key: 'accountToken' }).then(() => 'read', (e) => String(e?.message ?? e));`);
  assert.equal(read, UNAVAILABLE);
  assert.equal(await window.run(`return String(document.documentElement.innerHTML).includes(${JSON.stringify(token)});`), false);

  await window.run(click('[data-action="toggle-menu"][data-menu="account"]'));
  assert.ok(await window.until('Boolean(document.querySelector(\'[data-action="sign-out"]\'))'));
  await window.run(click('[data-action="sign-out"]'));
  assert.ok(await window.until(text('Sign in to Track')), 'the sign-in card is back');
  assert.equal(await keyring.lookup(user.folder), null, 'the store forgot the token');
  const who = await fetch(`${server.origin}/api/whoami/`, { headers: { authorization: `Bearer ${token}` } });
  assert.equal(who.status, 401, 'the site no longer knows the token');
});

// Polls a Node-side condition for up to ten seconds.
async function waitFor(condition, ms = 10_000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (condition()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return condition();
}
