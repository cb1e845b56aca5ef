import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fontSizesOffScale, open, screenshot, setTheme, texts } from './views-fixture.js';

test('Home orders boards by last change, lists attention and folds the archive', async (t) => {
  const { page } = await open(t);
  assert.deepEqual(await texts(page, '.board-row .br-title'), ['Current', 'Beta', 'Alpha']);

  const attention = await texts(page, '.att-row .att-line');
  assert.ok(attention.includes('Wire frames: waiting for API review'), attention.join(' | '));
  assert.ok(attention.includes('Deploy: disk full'), attention.join(' | '));
  assert.ok(attention.includes('Write docs: due yesterday'), attention.join(' | '));
  assert.ok(!attention.some((line) => line.includes('Archived blocker')), 'archived work is never in attention');
  const kinds = await texts(page, '.att-row .kind-label');
  assert.deepEqual(kinds.slice(0, 3), ['Blocked', 'Failed', 'Overdue'], 'taken kind by kind');

  const fold = page.locator('details[data-fold="archive"]');
  assert.equal(await fold.locator('summary').innerText(), 'Archived boards (1)');
  assert.equal(await fold.getAttribute('open'), null);
  await fold.locator('summary').click();
  assert.match(await fold.locator('.arch-row').innerText(), /Gamma\s+Archived automatically, \d{1,2} \w{3}\s+Restore/);

  assert.deepEqual(await fontSizesOffScale(page), []);
  await screenshot(page, 'home-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'home-dark');
});

test('New board creates and opens a board, or says why the server refused', async (t) => {
  const { page } = await open(t);
  await page.click('.home-head [data-action="new-board"]');
  const dialog = page.locator('dialog[open]');
  await dialog.locator('input[name="title"]').fill('current');
  await dialog.locator('button[type="submit"]').click();
  await page.locator('dialog[open] [role="alert"]').filter({ hasText: /Current/ }).waitFor();
  assert.equal(await page.locator('dialog[open]').count(), 1, 'the dialog stays open with the refusal');
  await page.locator('dialog[open] input[name="title"]').fill('  Delta  ');
  await page.locator('dialog[open] button[type="submit"]').click();
  await page.locator('#toast.show', { hasText: 'Board created' }).waitFor();
  await page.waitForURL(/\/track\/b\/\d+\/work$/);
  assert.equal(await page.locator('h1.board-name').innerText(), 'Delta');
  assert.equal(await page.locator('dialog[open]').count(), 0);
});

test('a board address the person cannot see says so once boards are known', async (t) => {
  const { server, page } = await open(t);
  await page.goto(`${server.origin}/track/b/999999/work`);
  // The loading card shares the class, so wait for the refusal itself.
  const card = page.locator('#page .empty-card', { hasText: 'Board not found' });
  await card.waitFor();
  assert.match(await card.innerText(), /Board not found\s+It may have been removed, or you may not be a member\./);
});

test('the theme switch on Settings sets, keeps and clears the dark theme', async (t) => {
  const { page } = await open(t, { colorScheme: 'light' });
  const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await bg(), 'rgb(245, 247, 251)');
  await page.click('[data-menu="account"]');
  await page.click('[data-action="open-settings"]');
  await page.click('[data-action="set-setting"][data-key="theme"][data-value="dark"]');
  await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
  assert.equal(await bg(), 'rgb(11, 18, 34)');
  await page.reload();
  await page.waitForSelector('#app #page > *');
  assert.equal(await theme(), 'dark', 'the choice outlives a reload');
  await page.click('[data-action="set-setting"][data-key="theme"][data-value="system"]');
  await page.waitForFunction(() => !document.documentElement.hasAttribute('data-theme'));
  assert.equal(await bg(), 'rgb(245, 247, 251)');
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal(await bg(), 'rgb(11, 18, 34)', 'System follows the operating system');
  await page.click('[data-action="set-setting"][data-key="theme"][data-value="light"]');
  await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
  assert.equal(await bg(), 'rgb(245, 247, 251)', 'Light stays light on a dark system');
});

test('search finds boards and tasks; Enter opens the first, Escape clears', async (t) => {
  const { page } = await open(t);
  const box = page.locator('#search');
  await box.fill('wire');
  const rows = page.locator('.search-results .sr-row');
  assert.deepEqual(await rows.locator('.sr-title').allTextContents(), ['Wire frames']);
  assert.equal(await rows.first().getAttribute('aria-selected'), 'true');
  await box.press('Enter');
  await page.waitForURL(/\/track\/b\/\d+\/t\/\d+/);
  assert.equal(await page.locator('.search-results').count(), 0);
  assert.equal(await page.locator('#search').inputValue(), '');

  await page.locator('#search').fill('zzz');
  assert.equal(await page.locator('.search-results').innerText(), 'Nothing found');
  const url = page.url();
  await page.locator('#search').press('Enter');
  assert.equal(page.url(), url, 'Enter with no result opens nothing');
  assert.equal(await page.locator('#search').inputValue(), 'zzz');
  await page.locator('#search').press('Escape');
  assert.equal(await page.locator('.search-results').count(), 0);
  assert.equal(await page.locator('#search').inputValue(), '');

  await page.locator('#page').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'search');
  await page.locator('#search').fill('alp');
  assert.deepEqual(await page.locator('.search-results .sr-title').allTextContents(), ['Alpha']);
  await page.locator('.search-results .sr-row').first().click();
  await page.waitForURL(/\/track\/b\/\d+\/work$/);
  assert.equal(await page.locator('h1.board-name').innerText(), 'Alpha');
});

test('a header redraw keeps the window buttons the caption script put in the caption row', async (t) => {
  const { page } = await open(t);
  const result = await page.evaluate(async () => {
    const { setHeaderHtml } = await import('/track/views/caption.js');
    const header = document.createElement('div');
    const caption = (title) => `<header><div class="caption"><span>${title}</span></div><p>${title}</p></header>`;
    const first = setHeaderHtml(header, caption('One'));
    // What the caption script does once: a leading group and the window buttons.
    const row = header.querySelector('.caption');
    row.insertAdjacentHTML('afterbegin', '<div class="eo-caption-buttons eo-caption-leading">L</div>');
    row.insertAdjacentHTML('beforeend', '<div class="eo-caption-buttons">X</div>');
    const buttons = row.lastElementChild;
    const same = setHeaderHtml(header, caption('One'));
    const other = setHeaderHtml(header, caption('Two'));
    const now = header.querySelector('.caption');
    return {
      first,
      same,
      other,
      kept: now === row && now.lastElementChild === buttons,
      order: [...now.children].map((el) => el.textContent),
      body: header.querySelector('p').textContent,
    };
  });
  assert.deepEqual(result, { first: true, same: false, other: true, kept: true, order: ['L', 'Two', 'X'], body: 'Two' });
});
