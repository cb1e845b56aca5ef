// The device token and the desktop's secret store, in the real window: a token an earlier release
// left in the settings file moves into the store at start, the window keeps working with it, and
// the page never sees it. Without a store it stays in the settings file.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startKeyring } from '../lib/keyring.js';
import { deviceToken, startServer } from '../lib/server.js';
import { createHome, harnessBinary, openWindow } from './harness.js';

const ANN = { name: 'ann', password: 'ann-secret-1' };
const UNAVAILABLE = 'That setting is not available to the window.';
const skip = !existsSync(harnessBinary()) && `no harness at ${harnessBinary()}`;
const boards = `(document.body?.innerText ?? '').includes('Launch plan')`;

let server;
before(async () => {
  server = await startServer({
    seed: { accounts: [ANN], boards: [{ title: 'Launch plan', owner: 'ann', categories: [{ name: 'Next', items: [] }] }] },
  });
});
after(() => server?.stop());

async function homeWithToken(t) {
  const token = await deviceToken(server.origin, ANN);
  const home = await createHome({ accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin });
  t.after(() => home.remove());
  return { token, home };
}

async function pageSeesNoToken(window, token) {
  const read = await window.eval(`return ElvoHost.core.invoke('get_setting', { key: 'accountToken' }).then(() => 'read', (e) => String(e?.message ?? e));`);
  assert.equal(read, UNAVAILABLE);
  assert.equal(await window.eval(`return document.documentElement.innerHTML.includes(${JSON.stringify(token)});`), false);
}

// Polls a Node-side condition for up to ten seconds.
async function eventually(condition) {
  for (const end = Date.now() + 10_000; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
    if (await condition()) return true;
  }
  return condition();
}

test('a token in the settings file moves into the secret store at start and keeps working', { skip }, async (t) => {
  const keyring = await startKeyring();
  t.after(() => keyring.stop());
  const { token, home } = await homeWithToken(t);
  Object.assign(home.env, keyring.env);

  const window = await openWindow(home);
  try {
    await window.waitFor(boards);
    assert.ok(await eventually(async () => (await home.readSettings()).accountToken === undefined), 'moved out of the file');
    assert.equal(await keyring.lookup(home.config), token, 'into the store');
    assert.equal((await home.readSettings()).accountSite, server.origin, 'the other settings stay');
    await pageSeesNoToken(window, token);
  } finally {
    await window.close();
  }
  // The next start finds it in the store.
  const again = await openWindow(home);
  try {
    await again.waitFor(boards);
    assert.equal(await again.eval(`return ElvoHost.core.invoke('account_signed_in', {});`), true);
    assert.equal((await home.readSettings()).accountToken, undefined);
  } finally {
    await again.close();
  }
});

test('without a secret store the token stays in the settings file, which only its owner reads', { skip }, async (t) => {
  const { token, home } = await homeWithToken(t);
  const window = await openWindow(home);
  try {
    await window.waitFor(boards);
    await pageSeesNoToken(window, token);
    await window.eval(`return ElvoHost.core.invoke('set_setting', { key: 'ui.theme', value: 'dark' });`);
  } finally {
    await window.close();
  }
  assert.equal((await home.readSettings()).accountToken, token);
  assert.equal((await stat(path.join(home.config, 'settings.json'))).mode & 0o777, 0o600, 'rewritten for its owner only');
});
