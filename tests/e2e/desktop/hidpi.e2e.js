// The window on a HiDPI screen (its own 3200x2000 X display under openbox): at scale 2 and at 1.5
// (scale 2 with text at three quarters, as desktops set a fractional scale for GTK 3), the page
// reaches the screen drawn at the screen's own pixels, the caption's buttons and the resize edge
// answer where the pointer is, and the window offers its icon at the doubled sizes.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { SCREENSHOTS } from '../lib/browser.js';
import { deviceToken, startServer } from '../lib/server.js';
import { ANN, createHome, launchPlan, openWindow } from './harness.js';
import { person, screenshot, startDisplay, startWindowManager } from './person.js';
import { MARKER, placeMarker, readMarker } from './pixels.js';

const run = promisify(execFile);
const HOME_DRAWN = `document.querySelectorAll('.eo-caption-btn').length === 3 && document.body.innerText.includes('Launch plan') && document.querySelector('#live .live-text')?.textContent === 'Live'`;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

let display;
let wm;
let server;
let settings;

before(async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  display = await startDisplay(3200, 2000);
  wm = await startWindowManager();
  server = await startServer({ seed: launchPlan() });
  settings = { accountToken: await deviceToken(server.origin, ANN), trackApiBase: `${server.origin}/api`, accountSite: server.origin };
});

after(async () => {
  await wm?.stop();
  await display?.stop();
  await server?.stop();
});

// The sizes of the icons the window offers the window manager (_NET_WM_ICON: width, height, pixels...).
async function offeredIconSizes(xid) {
  const { stdout } = await run('xprop', ['-id', String(xid), '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'], { maxBuffer: 64 << 20 });
  const values = stdout.slice(stdout.indexOf('=') + 1).split(',').map(Number);
  const sizes = [];
  for (let at = 0; at + 1 < values.length; at += 2 + values[at] * values[at + 1]) sizes.push(values[at]);
  return sizes;
}

async function until(read, check, what) {
  const end = Date.now() + 20_000;
  for (;;) {
    const value = await read();
    if (check(value)) return value;
    if (Date.now() > end) throw new Error(`${what}: ${JSON.stringify(value)}`);
    await pause(100);
  }
}

const SCALES = [
  { name: '2', env: { GDK_SCALE: '2' }, ratio: 2 },
  { name: '1.5', env: { GDK_SCALE: '2', GDK_DPI_SCALE: '0.75' }, ratio: 1.5 },
];

for (const { name, env, ratio } of SCALES) {
  test(`at scale ${name} the page is sharp and the caption, the resize edge and the icons fit the scale`, async (t) => {
    const home = await createHome(settings);
    const window = await openWindow(home, { env });
    t.after(async () => {
      await window.close();
      await home.remove();
    });
    await window.waitFor(HOME_DRAWN);
    const g = await window.geometry();
    const page = await window.eval(`return { dpr: devicePixelRatio, width: innerWidth }`);
    const scale = page.dpr;
    const zoom = g.width / page.width;
    assert.equal(scale, 2, 'the page draws at the screen scale');
    assert.ok(Math.abs(scale * zoom - ratio) < 0.01, `a CSS pixel is ${ratio} screen pixels, not ${scale * zoom}`);

    await placeMarker(window, ratio);
    const shot = path.join(SCREENSHOTS, `desktop-scale-${name}.png`);
    await screenshot(shot);
    const { seen, sharp } = await readMarker(shot, Math.round((g.x + MARKER.left * zoom) * scale), Math.round((g.y + MARKER.top * zoom) * scale), ratio);
    assert.deepEqual(seen, sharp, 'the marker shows at screen pixels without blends');
    await window.eval(`document.getElementById('sharpness-marker').remove(); return true;`);

    if (name === '2') {
      const sizes = await offeredIconSizes(g.xid);
      for (const size of [16, 24, 32, 48]) assert.ok(sizes.includes(size * scale), `an icon drawn at ${size * scale} pixels for ${size}: ${sizes}`);
    }

    const hand = person(window, { scale, zoom });
    await hand.clickOn('.eo-caption-max');
    await until(window.geometry, (s) => s.maximized, 'Maximise maximises');
    await window.waitFor(`document.querySelector('.eo-caption-max').getAttribute('aria-label') === 'Restore'`);
    await hand.clickOn('.eo-caption-max');
    const restored = await until(window.geometry, (s) => !s.maximized && s.width === g.width, 'Restore restores');

    // The right edge band (a few window pixels wide) resizes the window by the pointer's travel.
    const edge = (restored.width - 3) / zoom;
    await hand.drag([edge, 300], [edge - 100 / zoom, 300]);
    await until(window.geometry, (s) => Math.abs(s.width - (restored.width - 100)) <= 3, 'the right edge narrows the window by 100');
  });
}
