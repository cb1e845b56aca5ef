// The real desktop window under Xvfb against the local Track server: the embedded page boots on
// the host's bridge with a stored device token, shows the account's boards, keeps its copy for the
// next start, and never lets a script reach the token or the API address.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { deviceToken, startServer } from '../lib/server.js';
import { ANN, createHome, openWindow } from './harness.js';

const SCREENSHOTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../screenshots');
const NOT_AVAILABLE = 'That setting is not available to the window.';

const seed = () => ({
  accounts: [{ ...ANN, displayName: 'Ann Example' }],
  boards: [
    {
      title: 'Launch plan',
      owner: 'ann',
      categories: [
        { name: 'Next', items: [{ title: 'Write the brief', status: 'todo' }] },
        { name: 'Done', items: [{ title: 'Book the venue', status: 'done' }] },
      ],
    },
    { title: 'Hiring', owner: 'ann', categories: [{ name: 'Open', items: [] }] },
  ],
});

let server;
let home;
let token;

before(async () => {
  server = await startServer({ seed: seed() });
  token = await deviceToken(server.origin, ANN);
  home = await createHome({ accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin });
  await mkdir(SCREENSHOTS, { recursive: true });
});

after(async () => {
  await server?.stop();
  await home?.remove();
});

const pageText = '(document.body ? document.body.innerText : "")';

test('opens on Home with the signed-in account’s boards, then keeps a copy', async () => {
  const window = await openWindow(home);
  try {
    await window.waitFor(`${pageText}.includes('Launch plan') && ${pageText}.includes('Hiring')`);
    await window.waitFor(`document.querySelectorAll('.eo-caption-btn').length === 3`);
    const state = await window.eval(`
      const html = document.documentElement;
      return { uri: location.href, titlebar: html.dataset.titlebar, buttons: document.querySelectorAll('.eo-caption-btn').length,
               live: document.getElementById('live')?.innerText ?? '' };`);
    assert.equal(state.uri, 'elvotrack://app/index.html');
    assert.equal(state.titlebar, 'integrated');
    assert.equal(state.buttons, 3);
    await window.waitFor(`(document.getElementById('live')?.innerText ?? '').includes('Live')`);
    await window.snapshot(path.join(SCREENSHOTS, 'desktop-home.png'));
    // The mark at every icon size, set once the first frame is under way.
    for (let i = 0; i < 100 && (await window.icons()).length === 0; i++) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(await window.icons(), ['16x16', '24x24', '32x32', '48x48', '64x64', '96x96', '128x128', '256x256', '512x512']);
    // The page keeps the good read in the host's file.
    for (let i = 0; i < 100 && !existsSync(home.keptCopyPath); i++) await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(home.keptCopyPath), 'the kept copy was written');
  } finally {
    await window.close();
  }
});

test('the next start draws the kept copy before the first read completes', async () => {
  // An API address that accepts connections and never answers: the first read cannot complete.
  const silent = net.createServer(() => {});
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const stalled = await createHome({
    accountToken: token,
    trackApiBase: `http://127.0.0.1:${silent.address().port}/api`,
    accountSite: server.origin,
  });
  const { copyFile } = await import('node:fs/promises');
  await copyFile(home.keptCopyPath, stalled.keptCopyPath);
  const window = await openWindow(stalled);
  try {
    await window.waitFor(`${pageText}.includes('Launch plan')`);
    const live = await window.eval(`return document.getElementById('live')?.innerText ?? ''`);
    assert.equal(live.trim(), 'Connecting', 'the server has not answered yet');
    await window.snapshot(path.join(SCREENSHOTS, 'desktop-kept-copy.png'));
  } finally {
    await window.close();
    silent.close();
    await stalled.remove();
  }
});

test('a message and an answer of megabytes cross the bridge whole, in parts', async () => {
  const window = await openWindow(home);
  try {
    await window.waitFor(`${pageText}.includes('Launch plan')`);
    for (let i = 0; i < 100 && !existsSync(home.keptCopyPath); i++) await new Promise((r) => setTimeout(r, 50));
    // Characters of one to four bytes and JSON's escapes, so that a cut inside any would show.
    const seen = await window.eval(`
      const unit = 'plain text, é, €, 😀, "quotes" and \\\\ back\\nslashes; ';
      const text = unit.repeat(Math.ceil(1.5e6 / unit.length));
      const tag = await ElvoHost.core.invoke('track_cache_tag', {});
      await ElvoHost.core.invoke('track_cache_write', { text, tag });
      const back = await ElvoHost.core.invoke('track_cache_read', {});
      return { same: back === text, length: text.length, backLength: back?.length ?? null };`);
    assert.deepEqual(seen, { same: true, length: seen.length, backLength: seen.length });
    assert.ok(seen.length > 1_400_000);
  } finally {
    await window.close();
  }
});

test('no script in the page reaches the token or the API address', async () => {
  const window = await openWindow(home);
  try {
    await window.waitFor(`${pageText}.includes('Launch plan')`);
    const outcome = await window.eval(`
      const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: e }));
      const direct = (message) => window.webkit.messageHandlers.elvoHost.postMessage(JSON.stringify(message))
        .then((v) => ({ ok: v }), (e) => ({ error: e.message }));
      return {
        token: await settle(ElvoHost.core.invoke('get_setting', { key: 'accountToken' })),
        base: await settle(ElvoHost.core.invoke('get_setting', { key: 'trackApiBase' })),
        write: await settle(ElvoHost.core.invoke('set_setting', { key: 'trackApiBase', value: 'https://evil.example' })),
        bypass: await direct({ command: 'get_setting', args: { key: 'accountToken' } }),
        unknown: await settle(ElvoHost.core.invoke('titlebar_set_max', {})),
        mistyped: await settle(ElvoHost.core.invoke('track_request', { method: 'GET', path: 5 })),
        site: await settle(ElvoHost.core.invoke('get_setting', { key: 'accountSite' })),
        storage: JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }) + document.cookie,
        replaced: (() => { try { window.ElvoHost = null; } catch {} return typeof window.ElvoHost; })(),
      };`);
    assert.deepEqual(outcome.token, { error: NOT_AVAILABLE });
    assert.deepEqual(outcome.base, { error: NOT_AVAILABLE });
    assert.deepEqual(outcome.write, { error: NOT_AVAILABLE });
    assert.deepEqual(outcome.bypass, { error: NOT_AVAILABLE });
    assert.deepEqual(outcome.unknown, { error: 'ElvoTrack has no command named "titlebar_set_max"' });
    assert.deepEqual(outcome.mistyped, { error: 'The command track_request needs path as a text' });
    assert.deepEqual(outcome.site, { ok: server.origin });
    assert.ok(!outcome.storage.includes(token), 'the token is in no page storage');
    assert.equal(outcome.replaced, 'object');
    const settings = await home.readSettings();
    assert.equal(settings.trackApiBase, `${server.origin}/api`);
  } finally {
    await window.close();
  }
});

test('a page navigated away from the app’s origin has no bridge', async () => {
  // The page itself cannot leave: the navigation is refused and the app stays.
  const window = await openWindow(home);
  try {
    await window.waitFor(`${pageText}.includes('Launch plan')`);
    await window.eval(`location.href = ${JSON.stringify(server.origin + '/track/')}; return true;`);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await window.uri(), 'elvotrack://app/index.html');
  } finally {
    await window.close();
  }
  // Forced there by the harness, the foreign page finds no bridge and the channel refuses it.
  const forced = await openWindow(home, { args: ['--allow-foreign-navigation'] });
  try {
    await forced.waitFor(`${pageText}.includes('Launch plan')`);
    await forced.load(`${server.origin}/track/`);
    await forced.waitFor(`location.origin === ${JSON.stringify(server.origin)} && document.readyState === 'complete'`);
    const seen = await forced.eval(`
      const channel = window.webkit?.messageHandlers?.elvoHost;
      const direct = channel
        ? await channel.postMessage(JSON.stringify({ command: 'account_signed_in', args: {} })).then((v) => ({ ok: v }), (e) => ({ error: e.message }))
        : { error: 'no channel' };
      return { bridge: typeof window.ElvoHost, direct };`);
    assert.equal(seen.bridge, 'undefined');
    assert.deepEqual(seen.direct, { error: "ElvoTrack's bridge answers only its own page" });
  } finally {
    await forced.close();
  }
});
