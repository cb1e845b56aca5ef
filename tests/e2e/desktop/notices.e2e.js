// Desktop notifications of new trouble in the real window under a window manager, on the test's
// own session bus with a stand-in notification server: GLib talks to org.gtk.Notifications when
// that is on the bus and to org.freedesktop.Notifications otherwise, so the stand-in serves the
// latter alone. A task blocked by another person after the first read becomes one notification
// sent as the app (its desktop id and icon); activating it brings the minimised window back on
// that task, whose note links open through the system's handler (a stand-in `xdg-open`).
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { SCREENSHOTS } from '../lib/browser.js';
import { deviceToken, startServer } from '../lib/server.js';
import { apiSession } from '../lib/web.js';
import { ANN, APP_ID, createHome, openWindow } from './harness.js';
import { startWindowManager } from './person.js';

const run = promisify(execFile);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const BOB = { name: 'bob', password: 'bob-secret-1' };
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

const seed = () => ({
  accounts: [
    { ...ANN, displayName: 'Ann Example' },
    { ...BOB, displayName: 'Bob Example' },
  ],
  boards: [
    {
      title: 'Launch plan',
      owner: 'ann',
      members: [{ name: 'bob', role: 'member' }],
      categories: [
        {
          name: 'Next',
          items: [
            { title: 'Write the brief', status: 'inprogress', description: 'See [the outline](http://example.test/outline), ask <mailto:ann@example.test>' },
            { title: 'Book the venue' },
          ],
        },
      ],
    },
  ],
});

// A process that says `word` on its first line of output when it is ready; yields [child, line].
function startReady(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  child.stderr.on('data', (chunk) => (said += chunk));
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const at = out.indexOf('\n');
      if (at >= 0) resolve([child, out.slice(0, at).trim()]);
    });
    child.once('exit', (code) => reject(new Error(`${command} ended (${code}): ${said}`)));
  });
}

let wm;
let bus;
let stand;
let temp;
let server;

before(async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  temp = await mkdtemp(path.join(tmpdir(), 'elvo-notices-'));
  const [daemon, address] = await startReady('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], process.env);
  bus = { daemon, address };
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  [stand] = await startReady('/usr/bin/python3', [path.join(HERE, 'notification-server.py'), path.join(temp, 'notices.jsonl')], env);
  wm = await startWindowManager();
  server = await startServer({ seed: seed() });
});

after(async () => {
  await wm?.stop();
  stand?.kill();
  bus?.daemon.kill();
  await server?.stop();
  if (temp) await rm(temp, { recursive: true, force: true });
});

async function shown() {
  const text = await readFile(path.join(temp, 'notices.jsonl'), 'utf8').catch(() => '');
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

test('a task blocked by someone else is one notification as the app; activating it opens the task', async () => {
  const token = await deviceToken(server.origin, ANN);
  const home = await createHome({ accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin });
  home.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  // The system's handler for addresses, as the host starts it: each address on a line of its own.
  const bin = path.join(temp, 'bin');
  await mkdir(bin);
  await writeFile(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${path.join(temp, 'opened.txt')}'\n`);
  await chmod(path.join(bin, 'xdg-open'), 0o755);
  const window = await openWindow(home, { env: { PATH: `${bin}:${process.env.PATH}` } });
  try {
    await window.waitFor(`document.querySelector('#live .live-text')?.textContent === 'Live'`);
    await window.waitFor(`document.body.innerText.includes('Launch plan')`);
    // The first read and a poll after it: nothing to tell yet.
    await pause(6000);
    assert.deepEqual(await shown(), []);

    const bob = await apiSession(server.origin, BOB.name, BOB.password);
    const items = await bob('GET', `track/items/?boardId=${server.ids.boards['Launch plan']}`);
    const brief = items.find((i) => i.titleMarkdown === 'Write the brief');
    await bob('PATCH', `track/items/${brief.itemId}/`, { expectedVersions: brief.fieldVersions, changes: { status: 'blocked', statusReason: 'Waiting for the budget' } });

    let notices = [];
    for (const end = Date.now() + 30_000; notices.length === 0 && Date.now() < end; ) {
      await pause(200);
      notices = await shown();
    }
    assert.equal(notices.length, 1, window.output);
    const [notice] = notices;
    assert.equal(notice.summary, '“Write the brief” is blocked');
    assert.equal(notice.body, 'Launch plan: Waiting for the budget');
    assert.equal(notice.hints['desktop-entry'], APP_ID, 'sent as the app');
    assert.ok([notice.appIcon, notice.hints['image-path']].includes(APP_ID), `the app's icon: ${JSON.stringify(notice)}`);
    assert.deepEqual(notice.actions.slice(0, 1), ['default']);

    // The person is elsewhere: the window is minimised, then the notification is clicked.
    await window.eval(`await window.ElvoHost.window.minimize(); return true;`);
    await window.waitFor(`document.visibilityState === 'hidden'`, { timeoutMs: 10_000 });
    await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
      '--method', 'org.elvo.TestNotifications.Invoke', String(notice.id), 'default'], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await window.waitFor(`document.querySelector('#inspector .insp-heading')?.textContent === 'Write the brief'`);
    await window.waitFor(`document.visibilityState === 'visible'`, { timeoutMs: 10_000 });
    await window.snapshot(path.join(SCREENSHOTS, 'notices-desktop-light.png'));
    await window.eval(`document.documentElement.setAttribute('data-theme', 'dark'); return true;`);
    await pause(300);
    await window.snapshot(path.join(SCREENSHOTS, 'notices-desktop-dark.png'));

    // The task's note links leave the window for the system's handler, web and mail alike.
    await window.eval(`for (const a of document.querySelectorAll('.insp-notes-view a')) a.click(); return true;`);
    const opened = () => readFile(path.join(temp, 'opened.txt'), 'utf8').catch(() => '');
    for (const end = Date.now() + 15_000; (await opened()).split('\n').length < 3 && Date.now() < end; ) await pause(200);
    assert.deepEqual((await opened()).split('\n').filter(Boolean).sort(), ['http://example.test/outline', 'mailto:ann@example.test']);
    assert.match(await window.eval(`return location.href;`), /^elvotrack:\/\/app\//, 'the window stays on the page');
  } finally {
    await window.close();
    await home.remove();
  }
});
