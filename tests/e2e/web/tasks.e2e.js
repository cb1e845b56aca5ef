// The task inspector, dialogs, Team, Reports and Settings in the web build against the local
// server: edits as drafts that survive a reload, a conflict made by a second account, the
// dialogs that add, move and delete work, categories and boards, icons, and the CSV export.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { boardCsv } from '../../../page/model/csv.js';
import { apiSession, signIn } from '../lib/web.js';
import { ANN, BOB, card, itemByTitle, open, openBoard, openTask, screenshot, setTheme, toast } from './views-fixture.js';

test('edit a task, keep the draft over a reload, meet a conflict, save twice, discard', async (t) => {
  const { server, page } = await open(t);
  await openBoard(page, 'Alpha');
  await openTask(page, 'Sketch');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'inspector', 'the panel takes the focus');

  await page.fill('#insp-title', 'Sketch v2');
  await page.click('#insp-status');
  await page.click('[data-action="pick-status"][data-status="paused"]');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'insp-status');
  await page.fill('#insp-percent', '150');
  await page.press('#insp-percent', 'Tab');
  assert.equal(await page.inputValue('#insp-percent'), '100');
  await page.fill('#insp-due', '2026-10-28T17:00');
  assert.equal(await page.textContent('#insp-due-text'), '28 Oct 2026, 17:00');
  await page.selectOption('#insp-priority', '4');
  await page.check('#insp-flag');
  assert.equal(await page.isVisible('#insp-dirty'), true);

  await page.reload();
  await page.waitForSelector('#inspector form[data-form="insp"]');
  assert.equal(await page.inputValue('#insp-title'), 'Sketch v2');
  assert.equal((await page.textContent('#insp-status')).trim(), 'Paused');
  assert.equal(await page.inputValue('#insp-percent'), '100');
  assert.equal(await page.inputValue('#insp-priority'), '4');
  assert.equal(await page.isChecked('#insp-flag'), true);
  assert.equal(await page.isVisible('#insp-dirty'), true);
  await screenshot(page, 'views2-app-inspector-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'views2-app-inspector-dark');
  await setTheme(page, 'light');

  // Bob sets the status meanwhile.
  const bob = await apiSession(server.origin, BOB.name, BOB.password);
  const { item } = await itemByTitle(bob, 'Alpha', 'Sketch');
  await bob('PATCH', `track/items/${item.itemId}/`, { expectedVersions: item.fieldVersions, changes: { status: 'done' } });

  await page.click('#insp-save');
  const banner = page.locator('#inspector [role="alert"]');
  await banner.waitFor();
  const words = await banner.innerText();
  assert.match(words, /^Status, Percent complete changed elsewhere\. It is now Done, 40%\. Your edit is still here: save again to replace it, or discard\.$/);
  assert.equal(await page.inputValue('#insp-title'), 'Sketch v2', 'the draft stays');
  await screenshot(page, 'views2-app-conflict-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'views2-app-conflict-dark');
  await setTheme(page, 'light');

  await page.click('#insp-save');
  await toast(page, 'Saved');
  assert.equal(await banner.count(), 0);
  const saved = (await itemByTitle(bob, 'Alpha', 'Sketch v2')).item;
  assert.deepEqual([saved.status, saved.percentComplete, saved.priority, saved.flagged], ['paused', 100, 4, true]);
  // London keeps GMT on that date, so 17:00 there is 17:00 UTC.
  assert.equal(new Date(saved.dueAt).toISOString(), '2026-10-28T17:00:00.000Z');

  await page.fill('#insp-title', 'Thrown away');
  await page.click('#insp-discard');
  await toast(page, 'Edits discarded');
  assert.equal(await page.inputValue('#insp-title'), 'Sketch v2');
  await page.click('#insp-save');
  await toast(page, 'No changes to save');

  await page.fill('#insp-title', '   ');
  await page.click('#insp-save');
  await toast(page, 'Give the task a title');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'insp-title');

  // Escape closes the task and gives the focus back to its card.
  await page.click('#insp-discard');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#inspector', { state: 'detached' });
  assert.match(await page.evaluate(() => document.activeElement?.closest('[data-action="open-task"]')?.textContent ?? ''), /Sketch v2/);
});

test('add a task and a subtask, move it to another board, delete it with its subtask', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  await page.locator('.column', { hasText: 'Build' }).locator('[data-action="add-task"]').click();
  await page.waitForSelector('dialog#dlg-add-task[open]');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'dlg-title');
  await page.click('#dlg-add-task button[type="submit"]');
  assert.equal(await page.textContent('#dlg-add-task [role="alert"]'), 'Give the task a title');
  await page.fill('#dlg-title', 'Release');
  await page.click('#dlg-add-task button[type="submit"]');
  await toast(page, 'Task added');
  await card(page, 'Release').waitFor();

  await openTask(page, 'Release');
  await page.click('[data-action="add-subtask"]');
  await page.waitForSelector('dialog#dlg-add-task[open]');
  assert.equal(await page.textContent('#dlg-add-task h2'), 'Add subtask');
  assert.equal(await page.isDisabled('#dlg-parent'), true);
  await page.fill('#dlg-title', 'Notes for release');
  await page.click('#dlg-add-task button[type="submit"]');
  await toast(page, 'Subtask added');
  await page.locator('#inspector .insp-sub', { hasText: 'Notes for release' }).waitFor();

  await page.click('#insp-more');
  await page.click('[data-action="move-task"]');
  await page.waitForSelector('dialog#dlg-move[open]');
  assert.equal(await page.textContent('#dlg-move .dlg-body p'), 'Moves "Release" with its 1 subtask.');
  await page.selectOption('#dlg-board', { label: 'Beta' });
  assert.deepEqual(await page.locator('#dlg-move-category option').allTextContents(), ['Launch']);
  await page.click('#dlg-move button[type="submit"]');
  await toast(page, 'Moved to Beta');
  await page.waitForSelector('#inspector', { state: 'detached' });
  assert.equal(await card(page, 'Release').count(), 0);

  await page.click('[data-action="go-home"]');
  await openBoard(page, 'Beta');
  await openTask(page, 'Release');
  await page.click('#insp-more');
  await page.click('[data-action="delete-task"]');
  await page.waitForSelector('dialog#dlg-delete[open]');
  assert.equal(await page.textContent('#dlg-delete .dlg-body p'), '"Release" will be removed from this board with its 1 subtask.');
  await page.click('#dlg-delete button[type="submit"]');
  await toast(page, 'Task deleted');
  await page.waitForSelector('#inspector', { state: 'detached' });
  assert.equal(await card(page, 'Release').count(), 0);
});

test('categories: create, rename, delete with work moved; a board: rename, archive, restore', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  await page.click('[aria-label="Board actions"]');
  await page.click('.menu-board [data-action="add-category"]');
  await page.fill('#dlg-category-name', 'Extra');
  await page.click('#dlg-new-category button[type="submit"]');
  await toast(page, 'Category added');
  await page.locator('.column', { hasText: 'Extra' }).waitFor();

  await page.click('[aria-label="Extra actions"]');
  await page.click('.menu-cat [data-action="rename-category"]');
  await page.fill('#dlg-category-rename', 'Later');
  await page.click('#dlg-rename-category button[type="submit"]');
  await toast(page, 'Renamed to “Later”');

  await page.click('[aria-label="Design actions"]');
  await page.click('.menu-cat [data-action="delete-category"]');
  await page.waitForSelector('dialog#dlg-delete-category[open]');
  assert.equal(await page.textContent('#dlg-delete-category .dlg-body p'), '“Design” has 3 tasks. Choose where they go; the category is then deleted.');
  assert.equal(await page.inputValue('#dlg-move-to'), await page.locator('#dlg-move-to option', { hasText: 'Build' }).getAttribute('value'));
  assert.equal((await page.textContent('#dlg-delete-category button[type="submit"]')).trim(), 'Move 3 tasks and delete');
  await page.click('#dlg-delete-category button[type="submit"]');
  await toast(page, 'Deleted “Design”; 3 tasks moved to “Build”');
  await card(page, 'Wire frames').waitFor();
  assert.equal(await page.locator('.column', { hasText: 'Design' }).count(), 0);

  await page.click('[aria-label="Board actions"]');
  await page.click('.menu-board [data-action="rename-board"]');
  await page.fill('#dlg-board-title', 'current');
  await page.click('#dlg-rename-board button[type="submit"]');
  assert.equal(await page.textContent('#dlg-rename-board [role="alert"]'), "Current is the name of each account's default board, so no other board can take it.");
  await page.fill('#dlg-board-title', 'Alpha renamed');
  await page.click('#dlg-rename-board button[type="submit"]');
  await toast(page, 'Renamed to “Alpha renamed”');

  await page.click('[aria-label="Board actions"]');
  await page.click('.menu-board [data-action="archive-board"]');
  assert.match(await page.textContent('#dlg-archive-board .dlg-body'), /^Alpha renamed will become read only and move to Archived boards on Home\./);
  await page.click('#dlg-archive-board button[type="submit"]');
  await toast(page, 'Board archived');
  await page.click('[data-action="restore-board"]');
  await toast(page, 'Board restored');
});

test('task icons: upload an image, then pick a built-in one', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  await openTask(page, 'Server');
  await page.click('#inspector [data-action="change-icon"]');
  await page.waitForSelector('dialog#dlg-icon[open]');
  await page.locator('#dlg-icon .picker-note', { hasText: 'Images you upload appear here.' }).waitFor();
  // A 1 x 1 PNG.
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
  await page.setInputFiles('#dlg-icon [data-icon-file]', { name: 'dot.png', mimeType: 'image/png', buffer: png });
  await toast(page, 'Icon changed');
  await page.waitForSelector('#inspector .insp-head .ticon img');

  await page.click('#inspector [data-action="change-icon"]');
  await page.locator('#dlg-icon .picker-pick[data-icon-id]').waitFor();
  await page.click('#dlg-icon [data-icon-name="star"]');
  await toast(page, 'Icon changed');
  await page.waitForSelector('#inspector .insp-head .ticon-builtin');
});

test('Team and Reports for a moderator, refusal cards for a member', async (t) => {
  const { server, page, browser } = await open(t);
  await openBoard(page, 'Alpha');
  await page.click('[data-tab="team"]');
  await page.waitForSelector('.team [role="table"][aria-label="People on this board"]');
  assert.match(await page.textContent('.team-foot'), /2 accounts • 0 display overrides/);
  await page.fill('#people-search', 'zz');
  assert.equal(await page.textContent('.team-none'), 'No one matches "zz".');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'people-search', 'typing keeps the focus');
  await page.fill('#people-search', '');
  await page.locator('.team-row', { hasText: 'bob' }).focus();
  await page.keyboard.press('Enter');
  await page.locator('.team-detail', { hasText: 'bob' }).waitFor();
  await screenshot(page, 'views2-app-team-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'views2-app-team-dark');
  await setTheme(page, 'light');

  await page.click('[data-tab="reports"]');
  await page.waitForSelector('.reports svg.chart-progress');
  assert.match(await page.textContent('.report-tiles'), /Done\s*1\s*of 4 items/);
  await page.selectOption('#report-weeks', '8');
  await page.waitForSelector('.reports #report-weeks');
  assert.equal(await page.inputValue('#report-weeks'), '8');
  await screenshot(page, 'views2-app-reports-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'views2-app-reports-dark');

  const url = new URL(page.url());
  await browser.context.clearCookies();
  await signIn(page, server.origin, BOB.name, BOB.password);
  await page.goto(`${server.origin}${url.pathname.replace(/\/reports$/, '/team')}`);
  await page.locator('.team-state', { hasText: 'Team is for the moderators of this board.' }).waitFor();
  await page.goto(`${server.origin}${url.pathname}`);
  await page.locator('.report-state', { hasText: 'Reports are for the moderators of this board.' }).waitFor();
});

test('settings persist across reloads, and the CSV export matches the model byte for byte', async (t) => {
  const { server, page } = await open(t, { acceptDownloads: true });
  await page.goto(`${server.origin}/track/settings`);
  await page.waitForSelector('.settings');
  await page.click('[data-key="theme"][data-value="dark"]');
  await page.click('#set-autorefresh');
  await page.selectOption('#set-start', 'last');
  assert.equal(await page.isDisabled('#set-interval'), true);
  await page.reload();
  await page.waitForSelector('.settings');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.getAttribute('[data-key="theme"][data-value="dark"]', 'aria-checked'), 'true');
  assert.equal(await page.getAttribute('#set-autorefresh', 'aria-checked'), 'false');
  assert.equal(await page.inputValue('#set-start'), 'last');
  await screenshot(page, 'views2-app-settings-dark');
  await page.click('[data-key="theme"][data-value="light"]');
  await screenshot(page, 'views2-app-settings-light');

  await page.selectOption('#set-export-board', { label: 'Alpha' });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="export-csv"]')]);
  assert.equal(download.suggestedFilename(), 'alpha.csv');
  const bytes = await readFile(await download.path());
  await page.locator('[role="status"]', { hasText: 'rows saved as alpha.csv.' }).waitFor();

  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  const boards = await ann('GET', 'track/boards/?includeArchived=1');
  const board = boards.find((b) => b.title === 'Alpha');
  const categories = (await ann('GET', 'track/categories/')).filter((c) => String(c.boardId) === String(board.boardId));
  const items = await ann('GET', `track/items/?boardId=${encodeURIComponent(board.boardId)}&includeArchived=1`);
  assert.deepEqual(bytes, Buffer.from(boardCsv(board, categories, items), 'utf8'));
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
});
