// A person's way through the desktop app, under a real window manager with real X input: signing
// in through the browser (waiting, opening it again, cancelling, a browser that cannot start),
// then the main flow: Home, a board, a new task, an edit in the inspector, an export through the
// native save dialog, and signing out.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { approveDevice } from '../lib/account-site.js';
import { SCREENSHOTS } from '../lib/browser.js';
import { startServer } from '../lib/server.js';
import { apiSession } from '../lib/web.js';
import { launchPlan, openWindow } from './harness.js';
import { chooseExportBoard, person, savedPath, screenshot, startWindowManager, waitForWindowNamed, xdotool } from './person.js';
import { ANN, freshUser } from './signin-user.js';

const WAITING = 'Waiting for your browser...';
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

let wm;
let server;

before(async () => {
  wm = await startWindowManager();
  server = await startServer({ seed: launchPlan([{ title: 'Write the brief', status: 'todo' }]) });
});

after(async () => {
  await wm?.stop();
  await server?.stop();
});

// A signed-out window for a fresh person whose browser behaves as `browserState` says.
async function signedOutWindow(t, browserState, options) {
  const user = await freshUser(server, browserState, options);
  const window = await openWindow({ env: {} }, { env: user.env });
  t.after(async () => {
    await window.close();
    await user.remove();
  });
  await window.waitFor(`document.body.innerText.includes('Sign in to Track') && document.querySelectorAll('.eo-caption-btn').length === 3`);
  return { user, window, hand: person(window) };
}

const step = `document.querySelector('.signin-step')?.textContent ?? null`;
const waitLog = async (user, count) => {
  for (let i = 0; i < 200 && user.browserLog().length < count; i++) await pause(50);
  return user.browserLog();
};

test('signing in shows the wait, opens the browser again on a second click, can be cancelled and says when no browser starts', async (t) => {
  const { user, window, hand } = await signedOutWindow(t, 'hold');

  await hand.clickOn('[data-action="sign-in"]');
  assert.equal(await window.waitFor(step), WAITING);
  await window.waitFor(`document.querySelector('[data-action="cancel-sign-in"]')`);
  await window.snapshot(path.join(SCREENSHOTS, 'desktop-signin-waiting.png'));
  const [first] = await waitLog(user, 1);

  // A second click opens the browser again for the same attempt.
  await hand.clickOn('[data-action="sign-in"]');
  const twice = await waitLog(user, 2);
  assert.equal(twice.length, 2, 'the browser was opened again');
  assert.equal(twice[1].opened, first.opened, 'for the same attempt');
  assert.equal(await window.eval(`return ${step}`), WAITING);

  // Cancel: back to the start, and the next click is a fresh attempt.
  await hand.clickOn('[data-action="cancel-sign-in"]');
  await window.waitFor(`!document.querySelector('.signin-step') && !document.querySelector('[data-action="cancel-sign-in"]')`);
  assert.ok(await window.eval(`return document.body.innerText.includes('Sign in to Track')`));
  await hand.clickOn('[data-action="sign-in"]');
  const third = (await waitLog(user, 3))[2];
  const stateOf = (address) => new URL(address).searchParams.get('state');
  assert.notEqual(stateOf(third.opened), stateOf(first.opened), 'a fresh attempt');

  // The person finishes in the browser; the window signs in.
  const back = await approveDevice(new URL(third.opened), ANN);
  const landing = await fetch(back);
  assert.equal(landing.status, 200);
  await window.waitFor(`document.body.innerText.includes('Launch plan')`);
  assert.equal(typeof user.settings().accountToken, 'string');

  // A browser that cannot be started is said so, and nothing waits for it.
  await window.close();
  const lost = await signedOutWindow(t, 'keep', { browser: 'missing' });
  await lost.hand.clickOn('[data-action="sign-in"]');
  const said = await lost.window.waitFor(`document.getElementById('toast')?.textContent.startsWith('Could not open the browser: ') && document.getElementById('toast').textContent`);
  assert.match(said, /^Could not open the browser: (no web browser was found|the system's handler for web addresses failed)$/);
  assert.equal(await lost.window.eval(`return ${step}`), null, 'no wait is shown');
});

// Fills the focused field as a person does: select what is there, type over it.
async function typeOver(hand, text) {
  await hand.key('ctrl+a');
  await hand.type(text);
}

test('the main flow: sign in, Home, a board, a new task edited in the inspector, an export, sign out', async (t) => {
  const { user, window, hand } = await signedOutWindow(t, 'keep');
  const documents = path.join(user.home, 'Documents');
  await mkdir(documents);
  await writeFile(path.join(user.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');

  await hand.clickOn('[data-action="sign-in"]');
  await window.waitFor(`document.querySelector('.crumb')?.textContent === 'Home' && document.body.innerText.includes('Launch plan')`);
  await window.waitFor(`document.querySelector('#live .live-text')?.textContent === 'Live'`);
  await screenshot(path.join(SCREENSHOTS, 'desktop-flow-home.png'));

  await hand.clickOn('a[data-action="open-board"]', { text: 'Launch plan' });
  await window.waitFor(`document.querySelector('.board-name')?.textContent === 'Launch plan' && document.querySelector('.col-body')`);

  // A new task through the Add task dialog.
  await hand.clickOn('[data-action="add-task"]');
  await window.waitFor(`document.activeElement?.id === 'dlg-title'`);
  await hand.type('Book the venue');
  await hand.key('Return');
  await window.waitFor(`Array.from(document.querySelectorAll('.task-card .tc-title')).some((t) => t.textContent === 'Book the venue')`);

  // Edited in the inspector: its title and its progress, saved.
  await hand.clickOn('.task-card .tc-title', { text: 'Book the venue' });
  await window.waitFor(`document.getElementById('insp-title')?.value === 'Book the venue'`);
  await window.waitFor(`document.querySelector('#live .live-text')?.textContent === 'Live'`);
  await pause(1000); // the reads that follow a new task have landed
  await hand.clickOn('#insp-title');
  await typeOver(hand, 'Book the venue for May');
  await window.waitFor(`document.getElementById('insp-title').value === 'Book the venue for May'`, { timeoutMs: 5000 });
  await hand.clickOn('#insp-notset');
  await window.waitFor(`!document.querySelector('[data-field="percentComplete"]').disabled`);
  await hand.clickOn('[data-field="percentComplete"]');
  await typeOver(hand, '40');
  await window.waitFor(`document.querySelector('[data-field="percentComplete"]').value === '40'`, { timeoutMs: 5000 });
  await hand.clickOn('#insp-save');
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  let stored = null;
  for (let i = 0; i < 100 && !stored?.percentComplete; i++) {
    const items = await ann('GET', `track/items/?boardId=${server.ids.boards['Launch plan']}`);
    stored = items.find((item) => item.titleMarkdown === 'Book the venue for May') ?? null;
    if (!stored?.percentComplete) await pause(100);
  }
  await window.snapshot(path.join(SCREENSHOTS, 'desktop-flow-inspector.png'));
  assert.ok(stored, 'the edit reached the server');
  assert.equal(stored.percentComplete, 40);

  // Export: the inspector closed, the account menu, Settings, Export CSV, the save dialog.
  await hand.clickOn('[data-action="close-task"]');
  await window.waitFor(`!document.getElementById('insp-title')`);
  await hand.clickOn('[data-menu="account"]');
  await window.waitFor(`document.querySelector('.menu-account [data-action="open-settings"]')`);
  await hand.clickOn('.menu-account [data-action="open-settings"]');
  await window.waitFor(`document.querySelector('[data-action="export-csv"]:not([disabled])')`);
  await chooseExportBoard(window, hand, 'Launch plan');
  await hand.clickOn('[data-action="export-csv"]');
  const dialog = await waitForWindowNamed(' — ElvoTrack$');
  await xdotool('windowactivate', '--sync', dialog);
  await pause(500);
  await xdotool('key', 'Return');
  const saved = await savedPath(window);
  assert.equal(path.dirname(saved), documents);
  assert.match(await readFile(saved, 'utf8'), /Book the venue for May/);

  // Sign out: the sign-in card again, the device forgotten.
  await hand.clickOn('[data-menu="account"]');
  await window.waitFor(`document.querySelector('.menu-account [data-action="sign-out"]')`);
  await hand.clickOn('.menu-account [data-action="sign-out"]');
  await window.waitFor(`document.body.innerText.includes('Sign in to Track')`);
  assert.equal(user.settings().accountToken, undefined);
});
