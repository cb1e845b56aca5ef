// The desktop context menu, driven in Chromium: the page's own files from a loopback static
// server, a small fixture with a card, a board row, a List group head and text fields.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../lib/browser.js';
import { servePage } from '../lib/page-server.js';

const FIXTURE = `<!doctype html><html lang="en-GB"><head><meta charset="utf-8"><title>Menu</title>
<link rel="stylesheet" href="/tokens.css"><link rel="stylesheet" href="/base.css"></head>
<body><main style="padding:20px">
<div class="card" data-action="open-task" data-board="b1" data-item="t1" tabindex="0" style="width:300px">
  <a class="sc-title" href="#">  Ship
     the   release </a><span>In progress</span></div>
<a data-action="open-board" data-board="b1" href="#"><span class="br-title">Board one</span> 3 tasks</a>
<div class="lg-head"><button type="button" data-action="toggle-group" data-category="c1" aria-expanded="false">Build</button></div>
<input id="search" type="search" value="hello world" aria-label="Search">
<input id="ro" type="text" readonly value="fixed" aria-label="Read only">
<button id="before" type="button">Before</button>
</main>
<script type="module">
  import { installContextMenu } from '/views/context-menu.js';
  window.said = []; window.clicked = [];
  document.addEventListener('click', (e) => {
    const el = e.target.closest('[data-action]');
    if (el) { e.preventDefault(); window.clicked.push(el.dataset.action); }
  });
  window.installed = installContextMenu(window, { say: (t) => window.said.push(t) });
</script></body></html>`;

let server;
let origin;
before(async () => {
  server = await servePage({ '/fixture.html': FIXTURE });
  origin = server.origin;
});
after(() => server?.close());

async function open() {
  const b = await launchBrowser({ viewport: { width: 1280, height: 800 } });
  await b.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await b.page.goto(`${origin}/fixture.html`);
  assert.equal(await b.page.evaluate(() => window.installed), true);
  return b;
}

const menuItems = (page) =>
  page.$$eval('.cm-menu .cm-item, .cm-menu .cm-sep', (els) =>
    els.map((el) => (el.classList.contains('cm-sep') ? '---' : el.querySelector('.cm-label').textContent)),
  );
const focusedLabel = (page) => page.evaluate(() => document.activeElement?.querySelector?.('.cm-label')?.textContent ?? null);

test('a card gets Open task and Copy title; opening clicks the card, copying fills the clipboard', async () => {
  const b = await open();
  try {
    const { page } = b;
    await page.click('.card span', { button: 'right' });
    assert.deepEqual(await menuItems(page), ['Open task', '---', 'Copy title']);
    assert.equal(await page.getAttribute('.cm-menu', 'aria-label'), 'Track');
    assert.equal(await focusedLabel(page), 'Open task');
    await page.keyboard.press('c');
    assert.equal(await focusedLabel(page), 'Copy title');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.said.length > 0);
    assert.deepEqual(await page.evaluate(() => window.said), ['Copied.']);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Ship the release');
    assert.equal(await page.$('.cm-menu'), null);
    assert.deepEqual(await page.evaluate(() => window.clicked), []);

    await page.click('.card span', { button: 'right' });
    await page.click('.cm-item:has-text("Open task")');
    assert.deepEqual(await page.evaluate(() => window.clicked), ['open-task']);
    assert.equal(await page.$('.cm-menu'), null);
  } finally {
    await b.close();
  }
});

test('board rows and List group heads; background gets no menu at all', async () => {
  const b = await open();
  try {
    const { page } = b;
    await page.click('.br-title', { button: 'right' });
    assert.deepEqual(await menuItems(page), ['Open board', '---', 'Copy title']);
    await page.keyboard.press('Escape');
    await page.click('.lg-head button', { button: 'right' });
    assert.deepEqual(await menuItems(page), ['Unfold this group']);
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.clicked), ['toggle-group']);
    await page.evaluate(() => document.querySelector('.lg-head button').setAttribute('aria-expanded', 'true'));
    await page.click('.lg-head button', { button: 'right' });
    assert.deepEqual(await menuItems(page), ['Fold this group']);
    await page.keyboard.press('Escape');

    const prevented = await page.evaluate(() => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 900, clientY: 700 });
      return !document.querySelector('main').dispatchEvent(e);
    });
    assert.equal(prevented, true, 'the engine menu is suppressed');
    await page.mouse.click(900, 700, { button: 'right' });
    assert.equal(await page.$('.cm-menu'), null);
  } finally {
    await b.close();
  }
});

test('text fields: reasons for disabled items, Select All, and paste', async () => {
  const b = await open();
  try {
    const { page } = b;
    await page.evaluate(() => {
      const s = document.getElementById('search');
      s.focus();
      s.setSelectionRange(0, 0);
    });
    await page.click('#search', { button: 'right' });
    const items = await page.$$eval('.cm-item', (els) =>
      els.map((el) => [el.querySelector('.cm-label').textContent, el.getAttribute('aria-disabled') === 'true', el.title, el.getAttribute('aria-keyshortcuts')]),
    );
    assert.deepEqual(items, [
      ['Cut', true, 'Select some text to cut it.', 'Control+X'],
      ['Copy', true, 'Select some text to copy it.', 'Control+C'],
      ['Paste', false, '', 'Control+V'],
      ['Select All', false, '', 'Control+A'],
    ]);
    assert.equal(await focusedLabel(page), 'Paste', 'the first usable item takes the focus');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart, document.activeElement.selectionEnd]), ['search', 0, 11]);

    await page.evaluate(() => navigator.clipboard.writeText('pasted'));
    await page.evaluate(() => document.getElementById('search').setSelectionRange(0, 5));
    // Pressed inside the selected word, so the engine keeps the selection.
    await page.click('#search', { button: 'right', position: { x: 14, y: 10 } });
    const inputs = page.evaluate(() => new Promise((resolve) => document.getElementById('search').addEventListener('input', (e) => resolve(e.inputType), { once: true })));
    await page.click('.cm-item:has-text("Paste")');
    assert.equal(await inputs, 'insertFromPaste');
    assert.equal(await page.inputValue('#search'), 'pasted world');

    await page.click('#ro', { button: 'right' });
    const ro = await page.$$eval('.cm-item', (els) => els.map((el) => el.title));
    assert.deepEqual(ro, ['This field cannot be edited.', 'Select some text to copy it.', 'This field cannot be edited.', '']);
  } finally {
    await b.close();
  }
});

test('keys: arrows wrap, Tab and Escape close and give the focus back; menus stay inside the window', async () => {
  const b = await open();
  try {
    const { page } = b;
    // The focus returns to what held it when the menu opened: the card, which the press focused.
    await page.click('.card span', { button: 'right' });
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedLabel(page), 'Copy title');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedLabel(page), 'Open task');
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.cm-menu'), null);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'card');

    await page.focus('#before');
    await page.keyboard.press('Shift+F10');
    assert.deepEqual(await menuItems(page), []);
    await page.click('.br-title', { button: 'right' });
    await page.keyboard.press('Tab');
    assert.equal(await page.$('.cm-menu'), null);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-action')), 'open-board');

    // A right click near the bottom right corner keeps the whole menu inside the window.
    await page.evaluate(() => {
      const card = document.querySelector('.card');
      Object.assign(card.style, { position: 'fixed', right: '0', bottom: '0', width: '40px', height: '20px' });
    });
    await page.mouse.click(1275, 795, { button: 'right' });
    const box = await page.$eval('.cm-menu', (m) => m.getBoundingClientRect().toJSON());
    assert.ok(box.left >= 4 && box.top >= 4 && box.right <= 1276 && box.bottom <= 796, JSON.stringify(box));
    await page.mouse.click(10, 10);
    assert.equal(await page.$('.cm-menu'), null, 'a press outside closes');

    // Shift+F10 opens the menu for the focused element.
    await page.focus('.card');
    await page.keyboard.press('Shift+F10');
    assert.deepEqual(await menuItems(page), ['Open task', '---', 'Copy title']);
    await page.keyboard.press('Escape');
  } finally {
    await b.close();
  }
});

test('with every item disabled the first takes the focus; submenus open with Right and close with Left', async () => {
  const b = await open();
  try {
    const { page } = b;
    await page.evaluate(() =>
      window.ContextMenu.open(
        [
          { label: 'One', disabled: 'Not now.' },
          { label: 'Two', disabled: 'Nor this.' },
        ],
        { x: 100, y: 100, label: 'Test' },
      ),
    );
    assert.equal(await focusedLabel(page), 'One');
    await page.keyboard.press('Enter');
    assert.notEqual(await page.$('.cm-menu'), null, 'a disabled item does nothing');
    await page.keyboard.press('Escape');

    await page.evaluate(() => {
      window.ran = [];
      window.ContextMenu.open(
        [
          { label: 'More', submenu: [{ label: 'Inner', action: () => window.ran.push('inner') }] },
          { separator: true },
          { label: 'Plain', action: () => window.ran.push('plain'), shortcut: 'Mod+Shift+P', checked: true },
        ],
        { x: 100, y: 100 },
      );
    });
    assert.equal(await page.getAttribute('.cm-item:has-text("Plain")', 'role'), 'menuitemcheckbox');
    assert.equal(await page.textContent('.cm-item:has-text("Plain") .cm-key'), 'Ctrl+Shift+P');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.$$eval('.cm-menu', (m) => m.length), 2);
    assert.equal(await focusedLabel(page), 'Inner');
    assert.equal(await page.getAttribute('.cm-item:has-text("More")', 'aria-expanded'), 'true');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.$$eval('.cm-menu', (m) => m.length), 1);
    assert.equal(await focusedLabel(page), 'More');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.ran), ['inner']);
    assert.equal(await page.$('.cm-menu'), null);
  } finally {
    await b.close();
  }
});
