import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fontSizesOffScale, open, openBoard, screenshot, setTheme, texts } from './views-fixture.js';

const columnNames = (page) => texts(page, '.column .col-title h2');
const toast = (page) => page.locator('#toast.show');

test('a board in Columns and List, with Hide completed and its counts', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  assert.match(page.url(), /\/track\/b\/\d+\/work$/);
  assert.deepEqual(await columnNames(page), ['Design', 'Build', 'Ship']);
  assert.deepEqual(await texts(page, '.switcher .chip:not(.chip-add)'), ['Design', 'Build', 'Ship']);
  const design = page.locator('.column', { hasText: 'Design' });
  assert.equal(await design.locator('.count-line').innerText(), '3 tasks');
  assert.equal(await page.locator('.column', { hasText: 'Ship' }).locator('.empty-text').innerText(), 'No tasks yet');
  assert.match(await page.locator('.strip').innerText(), /1 item needs attention[\s\S]*Blocked/);
  assert.deepEqual(await fontSizesOffScale(page), []);
  await screenshot(page, 'board-columns-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'board-columns-dark');
  await setTheme(page, 'light');

  await page.click('.hide-closed');
  assert.equal(await page.locator('.hide-closed').getAttribute('aria-pressed'), 'true');
  assert.equal(await design.locator('.count-line').innerText(), '2 tasks · 1 closed hidden');
  assert.equal(await design.locator('.task-card', { hasText: 'Old draft' }).count(), 0);
  // Opening a task that Hide completed hides turns the filter off for the board.
  await page.locator('#search').fill('old draft');
  await page.locator('#search').press('Enter');
  await toast(page).filter({ hasText: 'Hide completed is off so that task shows.' }).waitFor();
  assert.equal(await page.locator('.hide-closed').getAttribute('aria-pressed'), 'false');
  assert.equal(await design.locator('.count-line').innerText(), '3 tasks');
  await page.keyboard.press('Escape');

  await page.click('[data-action="layout"][data-layout="list"]');
  await page.waitForURL(/layout=list/);
  assert.equal(await page.locator('[role="table"][aria-label="Work"]').count(), 1);
  assert.deepEqual(await texts(page, '.lg-name'), ['Design', 'Build', 'Ship']);
  assert.deepEqual(await texts(page, '.lrow .row-title'), ['Wire frames', 'Sketch', 'Old draft', 'Server']);
  await page.click('.hide-closed');
  assert.match(await page.locator('.list-group', { hasText: 'Design' }).locator('.count-line').innerText(), /2 tasks · 1 closed hidden/);
  await page.click('.hide-closed');
  await page.click('[data-action="toggle-group"]:has-text("Design")');
  assert.deepEqual(await texts(page, '.lrow .row-title'), ['Server'], 'a folded group hides its rows');
  await page.click('[data-action="toggle-group"]:has-text("Design")');
  assert.deepEqual(await fontSizesOffScale(page), []);
  await screenshot(page, 'board-list-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'board-list-dark');
});

test('categories move by their menu and by Alt+arrow, and a task drags to another column', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');

  await page.click('[aria-label="Design actions"]');
  const menu = page.locator('.menu-cat');
  assert.deepEqual(await menu.locator('.menu-item').allTextContents(), ['Rename…', 'Move left', 'Move right', 'Delete category…']);
  assert.equal(await menu.locator('[data-to="earlier"]').isDisabled(), true);
  await menu.locator('[data-to="later"]').click();
  await toast(page).filter({ hasText: 'Design moved right.' }).waitFor();
  assert.deepEqual(await columnNames(page), ['Build', 'Design', 'Ship']);
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Design actions');

  await page.focus('.chip[data-drag-cat]:has-text("Ship")');
  await page.keyboard.press('Alt+ArrowLeft');
  await toast(page).filter({ hasText: 'Ship moved left.' }).waitFor();
  assert.deepEqual(await columnNames(page), ['Build', 'Ship', 'Design']);
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Ship', 'the focus stays on the chip');
  await page.keyboard.press('Alt+ArrowUp');
  assert.deepEqual(await columnNames(page), ['Build', 'Ship', 'Design'], 'up and down do nothing in Columns');

  await page.reload();
  await page.waitForSelector('.column');
  assert.deepEqual(await columnNames(page), ['Build', 'Ship', 'Design'], 'the order was saved');

  const card = page.locator('.task-card', { hasText: 'Sketch' });
  const ship = page.locator('.column', { hasText: 'Ship' });
  await card.dragTo(ship.locator('.col-body'));
  await toast(page).filter({ hasText: 'Moved to “Ship”' }).waitFor();
  await ship.locator('.task-card', { hasText: 'Sketch' }).waitFor();
  assert.equal(await page.locator('.column', { hasText: 'Design' }).locator('.task-card', { hasText: 'Sketch' }).count(), 0);

  await page.click('[data-action="layout"][data-layout="list"]');
  await page.focus('[aria-label="Ship actions"]');
  await page.keyboard.press('Alt+ArrowDown');
  await toast(page).filter({ hasText: 'Ship moved down.' }).waitFor();
  assert.deepEqual(await texts(page, '.lg-name'), ['Build', 'Design', 'Ship']);
});

test('docked at 600 px: the accordion, nothing draggable, stacked attention', async (t) => {
  const { page } = await open(t, { viewport: { width: 600, height: 900 } });
  assert.equal(await page.locator('#app').getAttribute('data-mode'), 'docked');
  await screenshot(page, 'home-docked-light');
  await openBoard(page, 'Alpha');
  assert.equal(await page.locator('.accordion').count(), 1);
  assert.equal(await page.locator('.column').count(), 0);
  assert.equal(await page.locator('[draggable="true"]').count(), 0);
  assert.equal(await page.locator('[data-menu="account"]').count(), 1, 'the account menu (Settings, Sign out) on a docked board too');
  assert.equal(await page.locator('.acc-head[aria-expanded="true"] .acc-name').innerText(), 'Design');
  assert.match(await page.locator('.strip-docked h2').innerText(), /Needs attention \(1\)/);
  await page.click('.acc-head:has-text("Build")');
  assert.equal(await page.locator('.acc-head[aria-expanded="true"]').count(), 2);
  await screenshot(page, 'board-docked-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'board-docked-dark');
  await page.setViewportSize({ width: 1200, height: 900 });
  await page.waitForSelector('#app[data-mode="wide"] .columns');
});

test('a long category name ends in an ellipsis and leaves the other chips in sight', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  const name = 'Quarterly planning for the marketing launch across every region, 2027';
  await page.click('[aria-label="Board actions"]');
  await page.click('.menu-board [data-action="add-category"]');
  await page.fill('#dlg-category-name', name);
  await page.click('#dlg-new-category button[type="submit"]');
  await toast(page).filter({ hasText: 'Category added' }).waitFor();
  const chip = page.locator('.switcher .chip', { hasText: 'Quarterly planning' });
  await chip.waitFor();
  const seen = await page.evaluate(() => {
    const bar = document.querySelector('.switcher').getBoundingClientRect();
    const long = [...document.querySelectorAll('.switcher .chip-name')].find((n) => n.textContent.startsWith('Quarterly'));
    const add = document.querySelector('.switcher .chip-add').getBoundingClientRect();
    return {
      text: long.textContent,
      title: long.parentElement.title,
      clipped: long.scrollWidth > long.clientWidth,
      chipWidth: long.parentElement.getBoundingClientRect().width,
      addInSight: add.left >= bar.left && add.right <= bar.right,
    };
  });
  assert.deepEqual(seen, { text: name, title: name, clipped: true, chipWidth: seen.chipWidth, addInSight: true });
  assert.ok(seen.chipWidth <= 18 * 16, `the chip is ${seen.chipWidth} px wide`);
  await screenshot(page, 'board-long-category');
});
