// The page as a person uses it, with the real mouse and keyboard in Chromium against the local
// server: the archiving setting after a failed read, menus and search on the board already open,
// the new-board and add-task dialogs under refusals and double clicks, the docked trail and the
// last board, a draft whose task is deleted elsewhere, a subtask's roll-up with the poll off,
// and where the focus goes after making something and inside menus.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiSession } from '../lib/web.js';
import { ANN, card, open, openBoard, openTask, screenshot, seed, toast } from './views-fixture.js';

const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { id: el?.id ?? '', action: el?.dataset?.action ?? '', role: el?.getAttribute('role') ?? '', text: el?.innerText?.trim() ?? '' };
  });

// The focused menu entry or list option, as "role: text".
async function entry(page) {
  const el = await focused(page);
  return `${el.role}: ${el.text}`;
}

// Waits for a condition of the test's own state (a count of requests) to hold.
async function until(page, holds, what) {
  const end = Date.now() + 10_000;
  while (!holds()) {
    assert.ok(Date.now() < end, what);
    await page.waitForTimeout(50);
  }
}

// Counts the API requests that match `method` and the path's end.
function countRequests(page, method, pathEnd) {
  const seen = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (request.method() === method && url.pathname.endsWith(pathEnd)) seen.push(url.pathname);
  });
  return () => seen.length;
}

test('a failed read of the archiving setting is asked once per visit, and again on Try again', async (t) => {
  const { page } = await open(t);
  let failing = true;
  let reads = 0;
  await page.route((url) => url.pathname === '/api/track/settings/', (route) => {
    if (route.request().method() !== 'GET') return route.continue();
    reads += 1;
    if (!failing) return route.continue();
    return route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ detail: 'Settings are resting.' }) });
  });
  const archiving = page.locator('section[aria-labelledby="set-archiving-h"]');
  const goToSettings = async () => {
    await page.click('[aria-label="Account menu"]');
    await page.click('[data-action="open-settings"]');
    await archiving.locator('[role="alert"]', { hasText: 'Settings are resting.' }).waitFor();
  };

  await goToSettings();
  // Each read redraws the page; a redraw that read again would go round and round.
  await page.waitForTimeout(1500);
  assert.equal(reads, 1, 'one read for the visit');
  await screenshot(page, 'in-hand-settings-read-failed');

  await page.click('[data-action="go-home"]');
  await page.waitForSelector('.board-row');
  await goToSettings();
  await until(page, () => reads >= 2, 'a new visit reads once more');
  await page.waitForTimeout(500);
  assert.equal(reads, 2, 'and only once');

  await archiving.getByRole('button', { name: 'Try again' }).click();
  await until(page, () => reads === 3, 'Try again reads');
  await archiving.locator('[role="alert"]', { hasText: 'Settings are resting.' }).waitFor();
  failing = false;
  await archiving.getByRole('button', { name: 'Try again' }).click();
  // The switch is enabled in the failed state too: the answer is known by the alert leaving.
  await until(page, () => reads === 4, 'the second Try again reads');
  await archiving.locator('[role="alert"]').waitFor({ state: 'detached' });
  await page.waitForSelector('#set-autoarchive:not([disabled])');
  assert.equal(reads, 4);
});

test('the open board from the boards menu or from search closes the menu and clears the results', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  await page.click('.all-boards');
  await page.locator('.menu-boards .board-entry', { hasText: 'Alpha' }).click();
  await page.locator('.menu-boards').waitFor({ state: 'detached' });
  assert.equal(await page.locator('.scrim').count(), 0);

  await page.click('#search');
  await page.keyboard.type('Alph');
  await page.locator('#search-results [data-action="open-board"]', { hasText: 'Alpha' }).click();
  await page.locator('#search-results').waitFor({ state: 'detached' });
  assert.equal(await page.inputValue('#search'), '');

  await page.click('#search');
  await page.keyboard.type('Alpha');
  await page.keyboard.press('Enter');
  await page.locator('#search-results').waitFor({ state: 'detached' });
  assert.equal(await page.inputValue('#search'), '');
});

test('new board: a blank name costs no request, a refusal keeps the text, a double click makes one board', async (t) => {
  const { server, page } = await open(t);
  const posts = countRequests(page, 'POST', '/api/track/boards/');
  await page.locator('[data-action="new-board"]').first().click();
  await page.waitForSelector('dialog#dlg-new-board[open]');
  await page.keyboard.type('   ');
  await page.click('#dlg-new-board button[type="submit"]');
  assert.equal(await page.textContent('#dlg-new-board [role="alert"]'), 'Give the board a name');
  assert.equal(posts(), 0);

  // The server refuses the first send, and is slow with the second.
  let refuse = true;
  await page.route((url) => url.pathname === '/api/track/boards/', async (route) => {
    if (route.request().method() !== 'POST') return route.continue();
    if (refuse) {
      refuse = false;
      return route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ title: ['That name is taken.'] }) });
    }
    await new Promise((resolve) => setTimeout(resolve, 600));
    return route.continue();
  });
  await page.fill('#dlg-board-name', 'Launch plan');
  await page.click('#dlg-board-description');
  await page.keyboard.type('Everything for the launch');
  await page.click('#dlg-new-board button[type="submit"]');
  await page.locator('#dlg-new-board [role="alert"]', { hasText: 'That name is taken.' }).waitFor();
  assert.equal(await page.inputValue('#dlg-board-name'), 'Launch plan');
  assert.equal(await page.inputValue('#dlg-board-description'), 'Everything for the launch');

  await page.dblclick('#dlg-new-board button[type="submit"]');
  await toast(page, 'Board created');
  await page.waitForSelector('.work');
  assert.equal(posts(), 2, 'the refused send and one more');
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  const made = (await ann('GET', 'track/boards/?includeArchived=1')).filter((b) => b.title === 'Launch plan');
  assert.equal(made.length, 1);
  assert.equal(made[0].description, 'Everything for the launch');
  assert.equal((await focused(page)).id, 'page', 'the focus is on the new board');
});

test('add task: typing through a poll and a failed send keeps the title; what was made takes the focus', async (t) => {
  const { server, page } = await open(t);
  await openBoard(page, 'Alpha');
  await page.locator('.column', { hasText: 'Build' }).locator('[data-action="add-task"]').click();
  await page.waitForSelector('dialog#dlg-add-task[open]');
  await page.keyboard.type('Order the');
  // Someone else adds a task; the poll draws it behind the dialog while this one is typed.
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  await ann('POST', 'track/items/', { boardId: server.ids.boards.Alpha, categoryId: server.ids.categories['Alpha/Ship'], titleMarkdown: 'Elsewhere' });
  await card(page, 'Elsewhere').waitFor({ timeout: 20_000 });
  await page.keyboard.type(' stickers');
  assert.equal(await page.inputValue('#dlg-title'), 'Order the stickers');
  const items = (url) => url.pathname === '/api/track/items/';
  await page.route(items, (route) => (route.request().method() === 'POST' ? route.abort('connectionrefused') : route.continue()));
  await page.keyboard.press('Enter');
  await page.locator('#dlg-add-task [role="alert"]', { hasText: 'Could not confirm that it was saved.' }).waitFor();
  assert.equal(await page.inputValue('#dlg-title'), 'Order the stickers');
  await page.unroute(items);
  await page.click('#dlg-add-task button[type="submit"]');
  await toast(page, 'Task added');
  const made = await focused(page);
  assert.equal(made.text, 'Order the stickers', 'the new card has the focus');

  await openTask(page, 'Server');
  await page.click('[data-action="add-subtask"]');
  await page.waitForSelector('dialog#dlg-add-task[open]');
  await page.keyboard.type('Rack the server');
  await page.keyboard.press('Enter');
  await toast(page, 'Subtask added');
  const row = () => document.activeElement?.closest('#inspector .insp-sub')?.querySelector('.insp-sub-title')?.textContent ?? '';
  assert.equal(await page.evaluate(row), 'Rack the server');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#inspector', { state: 'detached' });

  await page.click('[aria-label="Board actions"]');
  await page.click('.menu-board [data-action="add-category"]');
  await page.keyboard.type('Later');
  await page.keyboard.press('Enter');
  await toast(page, 'Category added');
  const category = await focused(page);
  assert.deepEqual([category.action, category.text], ['pick-category', 'Later']);
});

test('menus and the status list follow the arrow keys; Escape gives the focus back to the button', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  await openTask(page, 'Sketch');
  await page.focus('#insp-status');
  await page.keyboard.press('ArrowDown');
  assert.equal(await entry(page), 'option: In progress', 'opens on the chosen status');
  await page.keyboard.press('ArrowDown');
  assert.equal(await entry(page), 'option: Paused');
  await page.keyboard.press('End');
  assert.equal(await entry(page), 'option: Abandoned');
  await page.keyboard.press('ArrowDown');
  assert.equal(await entry(page), 'option: To do');
  await page.keyboard.press('Enter');
  assert.equal((await focused(page)).id, 'insp-status');
  assert.equal((await page.textContent('#insp-status')).trim(), 'To do');

  await page.focus('[aria-label="Account menu"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.menu-account');
  await page.keyboard.press('ArrowDown');
  assert.equal(await entry(page), 'menuitem: Settings');
  await page.keyboard.press('ArrowDown');
  assert.equal((await focused(page)).action, 'keyboard-map');
  await page.keyboard.press('ArrowDown');
  assert.equal(await entry(page), 'menuitem: Sign out');
  await page.keyboard.press('ArrowUp');
  assert.equal((await focused(page)).action, 'keyboard-map');
  await page.keyboard.press('Escape');
  await page.locator('.menu-account').waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Account menu');
});

test('docked: the trail keeps the category; the last board is kept before the first read ends', async (t) => {
  const { server, page } = await open(t, { viewport: { width: 420, height: 860 } });
  await page.goto(`${server.origin}/track/b/${server.ids.boards.Alpha}/t/${server.ids.items.Sketch}`);
  await page.waitForSelector('#inspector.insp-page');
  await page.locator('.insp-trail a', { hasText: 'Design' }).click();
  await page.waitForSelector('.work');
  assert.equal(new URL(page.url()).searchParams.get('category'), String(server.ids.categories['Alpha/Design']));

  // The next visit draws the kept copy while every board's items are held back.
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('elvotrack.cache') ?? 'null')?.accountId);
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await page.route((url) => url.pathname === '/api/track/items/', async (route) => {
    await held;
    return route.continue();
  });
  await page.goto(`${server.origin}/track/`);
  await page.locator('.board-row', { hasText: 'Beta' }).click();
  await page.waitForSelector('.work');
  const last = await page.evaluate(() => localStorage.getItem('elvotrack.lastBoard'));
  release();
  assert.equal(last, JSON.stringify(String(server.ids.boards.Beta)));
});

test('docked: a board opened by its address before its categories arrive opens the first one', async (t) => {
  const { server, page } = await open(t, { viewport: { width: 420, height: 860 } });
  await page.evaluate(() => localStorage.removeItem('elvotrack.cache'));
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await page.route((url) => url.pathname === '/api/track/categories/', async (route) => {
    await held;
    return route.continue();
  });
  await page.goto(`${server.origin}/track/b/${server.ids.boards.Alpha}`);
  await page.waitForSelector('.work');
  release();
  await page.locator('.acc-section.is-open', { hasText: 'Design' }).waitFor();
  assert.ok(await card(page, 'Sketch').isVisible(), 'the open category shows its cards');
});

test('a task deleted elsewhere keeps the typed text on screen and can come back as a new task', async (t) => {
  const { server, page } = await open(t);
  await openBoard(page, 'Alpha');
  await openTask(page, 'Server');
  await page.fill('#insp-title', 'Server room');
  await page.fill('#insp-notes', 'Two racks, one switch.');
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  await ann('DELETE', `track/items/${server.ids.items.Server}/`);

  // The next poll finds it gone.
  const kept = page.locator('#inspector [role="alert"]', { hasText: 'This task was deleted.' });
  await kept.waitFor({ timeout: 20_000 });
  assert.equal(await page.inputValue('#insp-kept-titleMarkdown'), 'Server room');
  assert.equal(await page.inputValue('#insp-kept-descriptionMarkdown'), 'Two racks, one switch.');
  await screenshot(page, 'in-hand-deleted-task');
  // Read only, but the text can be selected to copy it.
  await page.click('#insp-kept-descriptionMarkdown');
  await page.keyboard.press('Control+A');
  assert.equal(await page.evaluate(() => window.getSelection().toString() || document.activeElement.value.slice(document.activeElement.selectionStart, document.activeElement.selectionEnd)), 'Two racks, one switch.');

  await page.click('[data-action="readd-task"]');
  await page.waitForSelector('dialog#dlg-add-task[open]');
  assert.equal(await page.inputValue('#dlg-title'), 'Server room');
  await page.click('#dlg-add-task button[type="submit"]');
  await toast(page, 'Task added');
  await page.locator('#inspector .insp-heading', { hasText: 'Server room' }).waitFor();
  assert.equal(await page.inputValue('#insp-notes'), 'Two racks, one switch.');
  assert.equal(await page.isVisible('#insp-dirty'), true);
  await page.click('#insp-save');
  await toast(page, 'Saved');
  const items = await ann('GET', `track/items/?boardId=${server.ids.boards.Alpha}`);
  const made = items.find((i) => i.titleMarkdown === 'Server room');
  assert.equal(made.descriptionMarkdown, 'Two racks, one switch.');
  assert.equal(made.categoryId, server.ids.categories['Alpha/Build']);
});

test("a subtask's new status shows in its parent's roll-up at once, with auto-refresh off", async (t) => {
  const data = seed();
  data.boards[0].categories[1].items.push({
    title: 'Parent',
    status: 'inprogress',
    children: [
      { title: 'Child one', status: 'todo' },
      { title: 'Child two', status: 'todo' },
    ],
  });
  const { server, page } = await open(t, {}, data);
  await page.goto(`${server.origin}/track/settings`);
  await page.click('#set-autorefresh');
  assert.equal(await page.getAttribute('#set-autorefresh', 'aria-checked'), 'false');
  await page.click('[data-action="go-home"]');
  await openBoard(page, 'Alpha');
  assert.equal(await card(page, 'Parent').locator('.tc-pct').first().textContent(), '0%');
  await card(page, 'Parent').locator('.sub-row', { hasText: 'Child one' }).locator('a').click();
  await page.waitForSelector('#inspector form[data-form="insp"]');
  await page.click('#insp-status');
  await page.click('[data-action="pick-status"][data-status="done"]');
  await page.click('#insp-save');
  await toast(page, 'Saved');
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.task-card')].some((c) => c.querySelector('.tc-title')?.textContent === 'Parent' && c.querySelector('.tc-pct')?.textContent === '50%'),
  );
});
