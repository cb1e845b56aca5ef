// The keyboard map in Chromium with real key presses: "?" shows every shortcut, J and K walk the
// cards, Enter opens, E edits the title, digits pick a status, F flags, N adds a task where the
// focus is, and nothing fires while the person types in a field.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiSession } from '../lib/web.js';
import { ANN, open, openBoard, screenshot, setTheme, toast } from './views-fixture.js';

const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { id: el?.id ?? '', text: (el?.textContent ?? '').trim(), tag: el?.tagName ?? '' };
  });

test('the shortcut sheet, and every single-key shortcut where it applies', async (t) => {
  const { server, page } = await open(t, { viewport: { width: 1440, height: 900 } });

  // "?" opens the sheet (Shift held, as a person types it); Escape closes it.
  await page.keyboard.press('Shift+?');
  const sheet = page.locator('dialog#dlg-keys[open]');
  await sheet.waitFor();
  const listed = await sheet.locator('kbd').allTextContents();
  for (const key of ['?', '/', 'Ctrl', 'K', 'Esc', 'J', 'Enter', 'N', 'E', 'F', '1', '9']) assert.ok(listed.includes(key), key);
  await screenshot(page, 'keyboard-sheet-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'keyboard-sheet-dark');
  await setTheme(page, 'light');
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });
  // The account menu offers it too, and says which key opens it.
  await page.click('[data-menu="account"]');
  const entry = page.getByRole('menuitem', { name: /Keyboard shortcuts/ });
  assert.equal(await entry.getAttribute('aria-keyshortcuts'), '?');
  await entry.click();
  await sheet.waitFor();
  await page.keyboard.press('Escape');
  // The closed sheet gives the focus back to the menu: J is pressed only after that.
  await sheet.waitFor({ state: 'detached' });

  // Home: J and K walk the attention rows and board rows.
  await page.keyboard.press('j');
  assert.equal((await focused(page)).tag, 'A');
  const first = await focused(page);
  await page.keyboard.press('j');
  await page.keyboard.press('k');
  assert.deepEqual(await focused(page), first);

  await openBoard(page, 'Alpha');
  assert.equal(await page.getAttribute('#search', 'aria-keyshortcuts'), '/ Control+K');
  assert.equal(await page.getAttribute('#page', 'aria-keyshortcuts'), 'J K Enter');
  assert.equal(await page.locator('[data-action="add-task"]').first().getAttribute('aria-keyshortcuts'), 'N');
  await page.locator('#page').focus();
  // Past the attention strip's cell to the first card's title.
  let steps = 0;
  while (!(await page.evaluate(() => Boolean(document.activeElement?.closest('.task-card')))) && steps < 10) {
    await page.keyboard.press('j');
    steps += 1;
  }
  assert.equal((await focused(page)).text, 'Wire frames');
  await page.keyboard.press('j');
  assert.equal((await focused(page)).text, 'Sketch');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#inspector form[data-form="insp"]');
  assert.equal(await page.inputValue('#insp-title'), 'Sketch');

  // Digits pick a status in the inspector (a draft, as the list does); F flags at once.
  await page.keyboard.press('4');
  await page.locator('#insp-status', { hasText: 'Blocked' }).waitFor();
  assert.equal(await page.isVisible('#insp-dirty'), true);
  await page.keyboard.press('f');
  await toast(page, 'Flagged');
  assert.equal(await page.isChecked('#insp-flag'), true);
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  const saved = (await ann('GET', `track/items/?boardId=${server.ids.boards.Alpha}`)).find((i) => i.titleMarkdown === 'Sketch');
  assert.equal(saved.flagged, true);
  assert.equal(saved.status, 'inprogress', 'the picked status waits for Save');

  // E edits the title; while typing there no key is a shortcut.
  await page.keyboard.press('e');
  assert.equal((await focused(page)).id, 'insp-title');
  await page.keyboard.type('Sketch 2 fn');
  assert.equal(await page.inputValue('#insp-title'), 'Sketch 2 fn');
  assert.equal(await page.locator('dialog[open]').count(), 0);
  assert.equal(await page.isChecked('#insp-flag'), true, 'f typed into the title flags nothing');
  await page.click('#insp-save');
  await toast(page, 'Saved');

  // N adds a task in the category the focus is in.
  await page.click('[data-action="close-task"]');
  await page.waitForSelector('#inspector', { state: 'detached' });
  await page.locator('.task-card', { hasText: 'Server' }).locator('a').first().focus();
  await page.keyboard.press('n');
  await page.waitForSelector('dialog#dlg-add-task[open]');
  assert.equal(await page.locator('#dlg-category').evaluate((s) => s.options[s.selectedIndex].text), 'Build');
  assert.equal(await page.inputValue('#dlg-title'), '', 'the key itself is not typed into the dialog');
});
