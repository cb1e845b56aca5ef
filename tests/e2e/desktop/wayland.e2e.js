// The window under Wayland (Debian's weston): headless, it draws Home on the compositor's output,
// names itself by the app id the desktop entry is found by, and shows the save dialog; with a
// pointer (weston as a window on the X display, driven by xdotool), the caption's drag and resize
// work with the real button press; and where WebKit's renderer cannot start at all, the window
// falls back once and then says so instead of starting it again and again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { SCREENSHOTS } from '../lib/browser.js';
import { deviceToken, startServer } from '../lib/server.js';
import { ANN, APP_ID, createHome, launchPlan, openWindow } from './harness.js';
import { xdotool } from './person.js';
import { findMarker, placeMarker, readMarker } from './pixels.js';
import { startWeston } from './weston.js';

const HOME_DRAWN = `document.querySelectorAll('.eo-caption-btn').length === 3 && document.body.innerText.includes('Launch plan') && document.querySelector('#live .live-text')?.textContent === 'Live'`;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const RENDERER_FALLBACK = "ElvoTrack: the page's renderer stopped before the page loaded; starting again without compositing and GPU buffers";
const RENDERER_FAILED = "ElvoTrack could not draw its page on this system: WebKit's renderer stops before the page loads.";
const run = promisify(execFile);
// A file chooser is several hundred pixels each way.
const DIALOG_AREA = 300 * 200;

// How many pixels differ between two screenshots of the same size.
async function changedPixels(a, b) {
  const { stderr } = await run('compare', ['-metric', 'AE', a, b, 'null:']).catch((e) => e);
  return Number.parseFloat(stderr);
}

let server;
let settings;

before(async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  server = await startServer({ seed: launchPlan([{ title: 'Write the brief', status: 'todo' }]) });
  settings = { accountToken: await deviceToken(server.origin, ANN), trackApiBase: `${server.origin}/api`, accountSite: server.origin };
});

after(() => server?.stop());

// A signed-in window on Home under `weston`, with no X display to fall back to.
async function openOnWayland(t, weston, env = {}) {
  const home = await createHome(settings);
  const window = await openWindow(home, { env: { ...weston.env, DISPLAY: '', ...env } });
  t.after(async () => {
    await window.close();
    await home.remove();
  });
  await window.waitFor(HOME_DRAWN);
  assert.equal((await window.geometry()).xid, 0, 'a Wayland window, not an X one');
  return window;
}

// Where the page's top left corner is on the compositor's output, from the marker drawn there.
async function pageOrigin(window, weston, file) {
  await placeMarker(window, 1);
  let at = null;
  // The compositor shows the page's new frame a moment after the page drew it.
  for (let i = 0; i < 20 && !at; i++) {
    await weston.screenshot(file);
    at = await findMarker(file, 1);
    if (!at) await pause(250);
  }
  assert.ok(at, `the page's marker is on the compositor's output (${file})`);
  const { seen, sharp } = await readMarker(file, at[0], at[1], 1);
  assert.deepEqual(seen, sharp, 'drawn as the page drew it');
  await window.eval(`document.getElementById('sharpness-marker').remove(); return true;`);
  return [at[0] - 200, at[1] - 200];
}

test('headless weston: Home on the output, the app id and title, and the save dialog', async (t) => {
  const weston = await startWeston();
  t.after(() => weston.stop());
  const window = await openOnWayland(t, weston, { WAYLAND_DEBUG: 'client' });
  await pageOrigin(window, weston, path.join(SCREENSHOTS, 'desktop-wayland-home.png'));
  // The compositor and its docks find the desktop entry (and so the icon and name) by the app id.
  assert.match(window.output, new RegExp(`xdg_toplevel@\\d+\\.set_app_id\\("${APP_ID.replaceAll('.', '\\.')}"\\)`));
  assert.match(window.output, /xdg_toplevel@\d+\.set_title\("ElvoTrack"\)/);

  // Export from Settings (no pointer on a headless compositor: the page's own controls are pressed).
  await window.eval(`document.querySelector('[data-menu="account"]').click(); return true;`);
  await window.waitFor(`document.querySelector('.menu-account [data-action="open-settings"]')`);
  await window.eval(`document.querySelector('.menu-account [data-action="open-settings"]').click(); return true;`);
  await window.waitFor(`document.querySelector('[data-action="export-csv"]')`);
  await window.eval(`const s = document.getElementById('set-export-board');
    s.value = Array.from(s.options).find((o) => o.textContent === 'Launch plan').value;
    s.dispatchEvent(new Event('change', { bubbles: true }));
    return true;`);
  await window.waitFor(`document.querySelector('[data-action="export-csv"]:not([disabled])')`);
  const settingsShot = path.join(SCREENSHOTS, 'desktop-wayland-settings.png');
  await weston.screenshot(settingsShot);
  await window.eval(`document.querySelector('[data-action="export-csv"]').click(); return true;`);
  let dialogs = [];
  for (let i = 0; i < 200 && !dialogs.some((d) => / — ElvoTrack$/.test(d)); i++) {
    await pause(100);
    dialogs = await window.dialogs();
  }
  assert.ok(dialogs.some((d) => / — ElvoTrack$/.test(d)), `the save dialog is on screen: ${JSON.stringify(dialogs)}`);
  // On the output: a dialog's worth of the screen changed (the page itself only says "Preparing").
  const dialogShot = path.join(SCREENSHOTS, 'desktop-wayland-save-dialog.png');
  let changed = 0;
  for (let i = 0; i < 40 && changed < DIALOG_AREA; i++) {
    await pause(250);
    await weston.screenshot(dialogShot);
    changed = await changedPixels(settingsShot, dialogShot);
  }
  assert.ok(changed >= DIALOG_AREA, `the dialog is drawn on the output: ${changed} pixels changed`);
});

test('weston with a pointer: the caption moves and resizes the window with the real press', async (t) => {
  const weston = await startWeston({ backend: 'x11', width: 1600, height: 1000 });
  t.after(() => weston.stop());
  const window = await openOnWayland(t, weston);
  const [ox, oy] = (await xdotool('getwindowgeometry', weston.xWindow)).match(/Position: (\d+),(\d+)/).slice(1).map(Number);
  const [px, py] = await pageOrigin(window, weston, path.join(SCREENSHOTS, 'desktop-wayland-before-drag.png'));
  let origin = [ox + px, oy + py];
  // A drag in page points, by the X pointer over the compositor's window.
  const drag = async ([x0, y0], [x1, y1], steps = 8) => {
    const [sx, sy] = origin;
    await xdotool('mousemove', '--sync', sx + x0, sy + y0);
    await xdotool('mousedown', 1);
    for (let i = 1; i <= steps; i++) {
      await xdotool('mousemove', Math.round(sx + x0 + ((x1 - x0) * i) / steps), Math.round(sy + y0 + ((y1 - y0) * i) / steps));
      await pause(30);
    }
    await xdotool('mouseup', 1);
  };

  const grip = await window.eval(`const r = document.querySelector('.caption-title').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
  await drag(grip, [grip[0] - 90, grip[1] + 60]);
  await pause(500);
  const [qx, qy] = await pageOrigin(window, weston, path.join(SCREENSHOTS, 'desktop-wayland-after-drag.png'));
  assert.ok(Math.abs(qx - (px - 90)) <= 3 && Math.abs(qy - (py + 60)) <= 3, `the caption moved the window by -90,60: from ${px},${py} to ${qx},${qy}`);

  origin = [ox + qx, oy + qy];
  const { height } = await window.geometry();
  await drag([400, 2], [400, 82]);
  const end = Date.now() + 20_000;
  let now = await window.geometry();
  while (Math.abs(now.height - (height - 80)) > 3 && Date.now() < end) {
    await pause(100);
    now = await window.geometry();
  }
  assert.ok(Math.abs(now.height - (height - 80)) <= 3, `the top edge shortened the window by 80: ${height} to ${now.height}`);
});

test('where the renderer cannot start, the window starts again with the plainest one, then says it cannot draw', async (t) => {
  const weston = await startWeston();
  t.after(() => weston.stop());
  const home = await createHome(settings);
  // A system without a usable EGL driver: the web process ends before the page loads.
  const env = { ...weston.env, DISPLAY: '', __EGL_VENDOR_LIBRARY_FILENAMES: path.join(home.root, 'no-egl-vendor.json') };
  const window = await openWindow(home, { env });
  t.after(async () => {
    await window.close();
    await home.remove();
  });
  let message = null;
  for (let i = 0; i < 600 && message === null; i++) {
    await pause(100);
    message = await window.message();
  }
  assert.equal(message, RENDERER_FAILED, window.output);
  const said = window.output.split('\n');
  assert.equal(said.filter((l) => l === RENDERER_FALLBACK).length, 1, 'one start again, and the log says why');
  assert.ok(said.includes(RENDERER_FAILED), 'the log says the page cannot be drawn');
  const before = window.output.length;
  await pause(3000);
  assert.equal(window.output.length, before, `the renderer is not started again and again: ${window.output.slice(before)}`);
  await weston.screenshot(path.join(SCREENSHOTS, 'desktop-wayland-no-renderer.png'));
});
