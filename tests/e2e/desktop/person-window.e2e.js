// The desktop window in a person's hands, under a real window manager (openbox) with real X input:
// modified, middle and dragged clicks never take the window off the app's document; the drawn
// caption moves, minimises, maximises, restores and closes the window, also while a page dialog is
// open; the window maps without the system frame; every title names the app the same way; and
// the native save dialog starts in the documents folder and saves the board.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { SCREENSHOTS } from '../lib/browser.js';
import { deviceToken, startServer } from '../lib/server.js';
import { ANN, createHome, launchPlan, openWindow } from './harness.js';
import { chooseExportBoard, frameExtents, person, savedPath, screenshot, startWindowManager, waitForWindowNamed, xdotool } from './person.js';

const START_PAGE = 'elvotrack://app/index.html';
const APP_TITLE = 'ElvoTrack';
// Once Live the first read is drawn, and a click is not lost to the header being redrawn under it.
const LIVE = `document.querySelector('#live .live-text')?.textContent === 'Live'`;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

let wm;
let server;
let settings;

before(async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  wm = await startWindowManager();
  server = await startServer({ seed: launchPlan([{ title: 'Write the brief', status: 'inprogress', percentComplete: 30 }]) });
  const token = await deviceToken(server.origin, ANN);
  settings = { accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin };
});

after(async () => {
  await wm?.stop();
  await server?.stop();
});

// A signed-in window on Home, its caption installed; removed with the test.
async function openOnHome(t, extra = {}, options = {}) {
  const home = await createHome({ ...settings, ...extra });
  const window = await openWindow(home, options);
  t.after(async () => {
    await window.close();
    await home.remove();
  });
  await window.waitFor(`document.querySelectorAll('.eo-caption-btn').length === 3 && document.body.innerText.includes('Launch plan') && ${LIVE}`);
  return { home, window, hand: person(window) };
}

const onHome = `document.querySelector('.crumb')?.textContent === 'Home'`;
const onBoard = `Boolean(document.querySelector('.board-name'))`;

test('no click, drop or history step takes the window off the app’s document', async (t) => {
  const { window, hand } = await openOnHome(t);
  // A mark on this document: it is gone if another document replaced it.
  await window.eval(`window.sameDocument = true; return true;`);
  const stillHere = async (what) => {
    await pause(800);
    assert.equal(await window.uri(), START_PAGE, what);
    const page = await window.eval(`return { same: window.sameDocument === true, drawn: document.querySelectorAll('#root *').length };`);
    assert.ok(page.same && page.drawn > 20, `${what}: the app's document is still there, drawn ${JSON.stringify(page)}`);
  };
  const backHome = async () => {
    if (await window.eval(`return ${onBoard}`)) {
      await hand.clickOn('a.brand');
      await window.waitFor(onHome);
    }
  };

  const board = 'a[data-action="open-board"]';
  for (const [what, options] of [
    ['a Ctrl-click', { keys: ['ctrl'] }],
    ['a Shift-click', { keys: ['shift'] }],
    ['a middle click', { button: 2 }],
    ['a Ctrl-Shift-click', { keys: ['ctrl', 'shift'] }],
  ]) {
    await hand.clickOn(board, options);
    await stillHere(`${what} on a board link`);
    // It acted as a plain click (the board opened) or did nothing.
    assert.ok(await window.eval(`return ${onBoard} || ${onHome}`), what);
    await backHome();
  }

  // A link dragged and dropped on the view, and a link that asks for a new window.
  const from = await hand.centreOf(board);
  await hand.drag(from, [from[0] + 40, from[1] + 220]);
  await stillHere('a link dropped on the view');
  await backHome();
  await window.eval(`const a = document.createElement('a');
    a.href = 'b/1/work'; a.target = '_blank'; a.id = 'blank-link'; a.textContent = 'elsewhere';
    a.style = 'position:fixed;left:300px;top:300px;z-index:999;padding:10px;background:#fff';
    document.body.append(a); return true;`);
  await hand.clickOn('#blank-link');
  await stillHere('a link with target _blank');
  await window.eval(`document.getElementById('blank-link').remove(); window.open('b/1/work'); return true;`);
  await stillHere('window.open');

  // History: the pointer's Back button and Alt+Left.
  await hand.click(300, 400, { button: 8 });
  await stillHere('the Back button of the pointer');
  await hand.key('alt+Left');
  await stillHere('Alt+Left');

  // A module or style sheet asked for from a deeper address is that file, never the start page
  // (which the module loader and the style sheet would refuse for its type).
  const served = await window.eval(`
    const outcome = (p) => p.then(() => 'loaded', (e) => 'refused: ' + e);
    const sheet = (address) => new Promise((resolve) => {
      const link = Object.assign(document.createElement('link'), { rel: 'stylesheet', href: address });
      link.onload = () => resolve(link.sheet.cssRules.length > 0 ? 'loaded' : 'empty');
      link.onerror = () => resolve('refused');
      document.head.append(link);
    });
    const module = await outcome(import('./b/1/work/core/statuses.js').then((m) => { if (!m.STATUS_ORDER) throw new Error('not the module'); }));
    return { module, missing: await outcome(import('./b/1/nothing-here.js')), sheet: await sheet('b/1/work/base.css') };`);
  assert.deepEqual(served, { module: 'loaded', missing: served.missing, sheet: 'loaded' });
  assert.match(served.missing, /^refused/, 'an unknown file is not found');
});

// Where the caption's title is (a place to press that is not a control), in page points.
const captionGrip = async (hand) => hand.centreOf('.caption-title');
const state = async (window) => window.geometry();
// Waits for the window's state to pass `check` and for the page to have laid itself out at the
// window's new size, so the next click lands where the page says its target is.
const waitState = async (window, check, what) => {
  for (let i = 0; i < 100; i++) {
    const now = await state(window);
    if (check(now)) {
      if (now.iconified) return;
      await window.waitFor(`innerWidth === ${now.width} && innerHeight === ${now.height}`);
      await window.eval(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;`);
      await pause(300);
      return;
    }
    await pause(100);
  }
  assert.fail(`${what}: ${JSON.stringify(await state(window))}`);
};

test('the drawn caption moves, maximises, restores, minimises and closes the window, also with a dialog open', async (t) => {
  const { window, hand } = await openOnHome(t);
  const { xid } = await state(window);
  await xdotool('windowsize', '--sync', xid, 1100, 760);
  await xdotool('windowmove', '--sync', xid, 100, 80);

  // No stale tooltip: over Maximise, then maximised by it, the tooltip does not say "Maximise".
  await hand.clickOn('.eo-caption-max');
  await waitState(window, (s) => s.maximized, 'Maximise maximises');
  await hand.moveTo(...(await hand.centreOf('.eo-caption-max')).map((v) => v + 1));
  await pause(1500);
  assert.notEqual(await window.tooltip(), 'Maximise', 'no stale "Maximise" tooltip');
  assert.equal(await window.eval(`return document.querySelector('.eo-caption-max').getAttribute('aria-label')`), 'Restore');
  await hand.clickOn('.eo-caption-max');
  await waitState(window, (s) => !s.maximized, 'Restore restores');

  // A double-click on the caption maximises and restores under the window manager.
  for (const maximized of [true, false]) {
    const [x, y] = await captionGrip(hand);
    await hand.click(x, y, { count: 2 });
    await waitState(window, (s) => s.maximized === maximized, `a double-click ${maximized ? 'maximises' : 'restores'}`);
  }

  // A page dialog open: the caption still works.
  await hand.clickOn('[data-action="new-board"]');
  await window.waitFor(`document.querySelector('dialog[open]')`);
  await screenshot(path.join(SCREENSHOTS, 'desktop-caption-dialog.png'));
  const before = await state(window);
  const [gx, gy] = await captionGrip(hand);
  await hand.drag([gx, gy], [gx + 90, gy + 60]);
  await waitState(window, (s) => Math.abs(s.x - before.x - 90) <= 3 && Math.abs(s.y - before.y - 60) <= 3, `dragging the caption moves the window from ${before.x},${before.y} by 90,60`);

  const [x2, y2] = await captionGrip(hand);
  await hand.click(x2, y2, { count: 2 });
  await waitState(window, (s) => s.maximized, 'a double-click maximises with the dialog open');
  await hand.clickOn('.eo-caption-max');
  await waitState(window, (s) => !s.maximized, 'Restore restores with the dialog open');
  await hand.clickOn('.eo-caption-min');
  await waitState(window, (s) => s.iconified, 'Minimise minimises with the dialog open');
  await xdotool('windowactivate', '--sync', xid);
  await waitState(window, (s) => !s.iconified, 'the window comes back');
  assert.ok(await window.eval(`return Boolean(document.querySelector('dialog[open]'))`), 'the dialog stayed open all along');

  await hand.clickOn('.eo-caption-close');
  const code = await Promise.race([window.exited, pause(10_000).then(() => 'still open')]);
  assert.equal(code, 0, 'Close closes the window with the dialog open');
});

// Samples the window's frame and the page's place on the screen from the moment the window maps
// until its caption is installed, then a little longer.
async function watchStart(window) {
  const seen = [];
  const end = Date.now() + 30_000;
  let settledAt = null;
  while (Date.now() < end) {
    const g = await window.geometry().catch(() => null);
    const mapped = window.events.some((e) => e.event === 'mapped');
    if (mapped && g && g.xid) seen.push({ frame: await frameExtents(g.xid), x: g.x, y: g.y });
    const installed = await window.eval(`return Boolean(document.documentElement.dataset.titlebar)`).catch(() => false);
    if (installed && settledAt === null) settledAt = Date.now();
    if (settledAt !== null && Date.now() - settledAt > 800) break;
    await pause(20);
  }
  return seen;
}

test('the window maps without the system frame and its page never jumps', async (t) => {
  const home = await createHome(settings);
  const window = await openWindow(home);
  t.after(async () => {
    await window.close();
    await home.remove();
  });
  const seen = await watchStart(window);
  await screenshot(path.join(SCREENSHOTS, 'desktop-start-frame.png'));
  assert.deepEqual(window.events.find((e) => e.event === 'mapped'), { event: 'mapped', decorated: false });
  assert.ok(seen.length > 3, 'the frame was seen while the page started');
  for (const s of seen) assert.deepEqual(s.frame, [0, 0, 0, 0], 'no system frame at any moment');
  const places = new Set(seen.map((s) => `${s.x},${s.y}`));
  assert.equal(places.size, 1, `the page stays in place: ${[...places].join(' ')}`);
  assert.equal(await window.eval(`return document.documentElement.dataset.titlebar`), 'integrated');

  // Asked for the system caption, the window keeps the system frame from the start.
  const system = await createHome({ ...settings, titlebar: 'system' });
  const framed = await openWindow(system);
  try {
    await framed.waitFor(`document.documentElement.dataset.titlebar === 'system'`);
    assert.deepEqual(framed.events.find((e) => e.event === 'mapped'), { event: 'mapped', decorated: true });
    const { xid } = await framed.geometry();
    const frame = await frameExtents(xid);
    assert.ok(frame && frame[2] > 0, `the window manager draws its title bar: ${frame}`);
  } finally {
    await framed.close();
    await system.remove();
  }
});

test('every title names the app alike, and the save dialog starts in the documents folder and saves the board', async (t) => {
  // The person's documents folder is not where the program was started from.
  const home = await createHome(settings);
  const documents = path.join(home.root, 'Papers');
  const elsewhere = path.join(home.root, 'started-here');
  await mkdir(documents);
  await mkdir(elsewhere);
  await writeFile(path.join(home.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="$HOME/Papers"\n`);
  const window = await openWindow(home, { env: { HOME: home.root }, cwd: elsewhere });
  t.after(async () => {
    await window.close();
    await home.remove();
  });
  await window.waitFor(`document.querySelectorAll('.eo-caption-btn').length === 3 && document.body.innerText.includes('Launch plan') && ${LIVE}`);
  const hand = person(window);

  const { xid, title } = await window.geometry();
  assert.equal(title, APP_TITLE);
  const wmName = await xdotool('getwindowname', xid);
  assert.equal(wmName, APP_TITLE, 'the window manager shows the same name');
  const texts = await window.eval(`return { document: document.title, caption: document.querySelector('.caption-title').textContent };`);
  assert.deepEqual(texts, { document: APP_TITLE, caption: APP_TITLE });

  // Export from Settings, as a person does: the account menu, Settings, Export CSV.
  await hand.clickOn('[data-menu="account"]');
  await window.waitFor(`document.querySelector('.menu-account [data-action="open-settings"]')`);
  await hand.clickOn('.menu-account [data-action="open-settings"]');
  await window.waitFor(`document.querySelector('[data-action="export-csv"]:not([disabled])')`);
  await chooseExportBoard(window, hand, 'Launch plan');
  await hand.clickOn('[data-action="export-csv"]');
  const dialog = await waitForWindowNamed(' — ElvoTrack$');
  const dialogTitle = await xdotool('getwindowname', dialog);
  assert.match(dialogTitle, / — ElvoTrack$/, `the dialog names the app: ${dialogTitle}`);
  await pause(500);
  await screenshot(path.join(SCREENSHOTS, 'desktop-save-dialog.png'));
  await xdotool('windowactivate', '--sync', dialog);
  await pause(500);
  await xdotool('key', 'Return');

  const saved = await savedPath(window);
  assert.equal(path.dirname(saved), documents, 'saved in the documents folder');
  assert.deepEqual(await readdir(elsewhere), [], 'nothing went to the folder the program started in');
  const csv = await readFile(saved, 'utf8');
  assert.ok(csv.startsWith('\uFEFF'), 'UTF-8 with a byte order mark');
  const lines = csv.slice(1).split('\r\n');
  assert.ok(lines.length >= 2 && lines.some((l) => l.includes('Write the brief')), csv);
  assert.ok(existsSync(saved));
});
