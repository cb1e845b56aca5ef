// Notes read as Markdown in Chromium: rendered in the inspector and the docked page, links opened
// in a new tab with nothing of the page handed over, and the text as typed while editing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiSession } from '../lib/web.js';
import { ANN, open, screenshot, setTheme } from './views-fixture.js';

const NOTES = [
  '## Release checklist',
  '',
  '1. Tag the **build**',
  '2. Post the notes to [the wiki](http://127.0.0.1:9/wiki/release)',
  '',
  'Questions to <mailto:ann@example.test>. Run `make test` first.',
  '',
  '> Never on a Friday.',
].join('\n');

const seed = () => ({
  accounts: [{ ...ANN, displayName: 'Ann Example' }],
  boards: [
    {
      title: 'Release',
      owner: 'ann',
      categories: [{ name: 'Steps', items: [{ title: 'Ship it', description: NOTES }, { title: 'Empty notes' }] }],
    },
  ],
});

async function openTask(page, title) {
  await page.locator('.board-row', { hasText: 'Release' }).click();
  await page.locator('.task-card', { hasText: title }).locator('a').first().click();
  await page.waitForSelector('#inspector form[data-form="insp"]');
}

test('notes read as Markdown, links open in a new tab, and editing shows the text as typed', async (t) => {
  const { server, page, browser } = await open(t, { viewport: { width: 1440, height: 900 } }, seed());
  await openTask(page, 'Ship it');
  const view = page.locator('.insp-notes-view');
  await view.locator('h2', { hasText: 'Release checklist' }).waitFor();
  assert.equal(await view.locator('strong').textContent(), 'build');
  assert.equal(await view.locator('code').textContent(), 'make test');
  assert.equal(await view.locator('blockquote').count(), 1);
  assert.deepEqual(await view.locator('a').evaluateAll((as) => as.map((a) => [a.getAttribute('href'), a.rel, a.target])), [
    ['http://127.0.0.1:9/wiki/release', 'noopener noreferrer', '_blank'],
    ['mailto:ann@example.test', 'noopener noreferrer', '_blank'],
  ]);
  assert.equal(await page.locator('#insp-notes').count(), 0, 'no editor until asked for');
  await screenshot(page, 'notes-read-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'notes-read-dark');
  await setTheme(page, 'light');

  // A link opens in a tab of its own; the page stays where it was and is not reachable from it.
  // The address is answered here, so the tab loads without reaching anything.
  await browser.context.route('http://127.0.0.1:9/**', (route) => route.fulfill({ contentType: 'text/html', body: '<title>Wiki</title>' }));
  const [tab] = await Promise.all([browser.context.waitForEvent('page'), view.locator('a', { hasText: 'the wiki' }).click()]);
  await tab.waitForLoadState();
  assert.equal(tab.url(), 'http://127.0.0.1:9/wiki/release');
  assert.equal(await tab.evaluate(() => window.opener), null);
  await tab.close();
  assert.match(page.url(), /\/track\/b\/\d+\/t\/\d+/);

  await page.getByRole('button', { name: 'Edit notes' }).click();
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'insp-notes');
  assert.equal(await page.inputValue('#insp-notes'), NOTES);
  await page.keyboard.type('\n\n- [x] *done*');
  await screenshot(page, 'notes-edit-light');
  await page.click('#insp-save');
  await page.locator('#toast.show', { hasText: 'Saved' }).waitFor();
  await view.locator('em', { hasText: 'done' }).waitFor();
  assert.equal(await page.isVisible('#insp-dirty'), false, 'nothing is left unsaved');
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  const saved = (await ann('GET', `track/items/?boardId=${server.ids.boards.Release}`)).find((i) => i.titleMarkdown === 'Ship it');
  assert.equal(saved.descriptionMarkdown, `${NOTES}\n\n- [x] *done*`);

  // Empty notes open straight in the editor.
  await page.locator('.task-card', { hasText: 'Empty notes' }).locator('a').first().click();
  await page.locator('#inspector .insp-heading', { hasText: 'Empty notes' }).waitFor();
  assert.equal(await page.locator('#insp-notes').count(), 1);
});

test('the docked page reads the notes rendered too', async (t) => {
  const { page } = await open(t, { viewport: { width: 420, height: 860 } }, seed());
  await openTask(page, 'Ship it');
  await page.locator('.insp-page .insp-notes-view strong', { hasText: 'build' }).waitFor();
  await page.locator('.insp-notes-view').scrollIntoViewIfNeeded();
  await screenshot(page, 'notes-docked-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'notes-docked-dark');
});
