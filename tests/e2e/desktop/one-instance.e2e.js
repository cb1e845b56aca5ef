// One ElvoTrack per session, under a real window manager and a session bus: a second launch hands
// its command line (a board's address) over to the window already open, which comes back to the
// front with the focus and opens the board, and ends without a window of its own (so only the
// first process writes the settings and the kept copy).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { SCREENSHOTS } from '../lib/browser.js';
import { deviceToken, startServer } from '../lib/server.js';
import { ANN, createHome, launchPlan, openWindow } from './harness.js';
import { screenshot, startWindowManager, xdotool } from './person.js';

const LIVE = `document.querySelector('#live .live-text')?.textContent === 'Live'`;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A private session bus, where the app's id is claimed by the first launch.
async function startSessionBus() {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let said = '';
    bus.stdout.on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) resolve(said.trim());
    });
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });
  return { env: { DBUS_SESSION_BUS_ADDRESS: address }, stop: () => bus.kill('SIGTERM') };
}

async function until(read, check, what, timeoutMs = 20_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (check(value)) return value;
    if (Date.now() > end) throw new Error(`${what}: ${JSON.stringify(value)}`);
    await pause(100);
  }
}

let wm;
let server;
let bus;
let settings;

before(async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  wm = await startWindowManager();
  bus = await startSessionBus();
  server = await startServer({ seed: launchPlan() });
  const token = await deviceToken(server.origin, ANN);
  settings = { accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin };
});

after(async () => {
  await wm?.stop();
  await server?.stop();
  bus?.stop();
});

test('a second launch brings the first window to the front with the focus, opens the board it names, and ends', async (t) => {
  const home = await createHome(settings);
  const first = await openWindow(home, { args: ['--unique'], env: bus.env });
  t.after(async () => {
    await first.close();
    await home.remove();
  });
  await first.waitFor(`document.body.innerText.includes('Launch plan') && ${LIVE}`);
  const { xid } = await first.geometry();
  await xdotool('windowminimize', '--sync', xid);
  await until(first.geometry, (g) => g.iconified && !g.active, 'the first window minimised');

  const board = await first.eval(`return Array.from(document.querySelectorAll('.board-row')).find((r) => r.textContent.includes('Launch plan')).dataset.board`);
  const address = `${server.origin}/track/b/${encodeURIComponent(board)}/work`;
  const second = await openWindow(home, { args: ['--unique', address], env: bus.env });
  const code = await Promise.race([second.exited, pause(30_000).then(() => 'still running')]);
  if (code === 'still running') await second.close();
  assert.equal(code, 0, `the second launch ends at once\n${second.output}`);
  assert.deepEqual(second.events, [], 'the second launch opened no window and loaded no page');

  const g = await until(first.geometry, (v) => v.active && !v.iconified, 'the first window back in front with the focus');
  await first.waitFor(`document.querySelector('.board-name')?.textContent === 'Launch plan'`);
  assert.equal(Number(await xdotool('getactivewindow')), g.xid, 'the window manager gave it the focus');
  const windows = (await xdotool('search', '--onlyvisible', '--name', '^ElvoTrack$')).split('\n');
  assert.deepEqual(windows.map(Number), [g.xid], 'one ElvoTrack window on the screen');
  await screenshot(path.join(SCREENSHOTS, 'desktop-second-launch.png'));
});
