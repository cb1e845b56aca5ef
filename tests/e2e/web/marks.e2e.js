// Flag and priority in sight, in Chromium against the local server: the marks on cards, List rows
// and attention rows with their accessible names in both themes, and the List's order by
// priority or due date, kept per board over a reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ANN, BOB, open, openBoard, screenshot, setTheme } from './views-fixture.js';

const HOUR = 3_600_000;
const at = (ms) => new Date(Date.now() + ms).toISOString();

const seed = () => ({
  accounts: [
    { ...ANN, displayName: 'Ann Example' },
    { ...BOB, displayName: 'Bob Example' },
  ],
  boards: [
    {
      title: 'Launch',
      owner: 'ann',
      categories: [
        {
          name: 'Plan',
          items: [
            { title: 'Draft the brief', priority: 2, dueAt: at(72 * HOUR) },
            { title: 'Book the hall', priority: 4, flagged: true, status: 'blocked', statusReason: 'Waiting for a quote' },
            { title: 'Order badges', priority: 0, dueAt: at(24 * HOUR) },
            { title: 'Invite press', priority: 3, dueAt: at(48 * HOUR) },
            { title: 'Old list', priority: 4, status: 'done' },
          ],
        },
      ],
    },
    { title: 'Other', owner: 'ann', categories: [{ name: 'Misc', items: [{ title: 'Low thing', priority: 0 }, { title: 'High thing', priority: 3 }] }] },
  ],
});

const rowTitles = (page) => page.locator('.lrow .row-title').allTextContents();

test('flag and priority marks on cards, rows and attention rows; the List sorts by priority and due date per board', async (t) => {
  const { page } = await open(t, { viewport: { width: 1440, height: 900 } }, seed());
  const attention = page.locator('.att-row', { hasText: 'Book the hall' });
  await attention.getByRole('img', { name: 'Flagged' }).waitFor();
  assert.equal(await attention.getByRole('img', { name: 'Highest priority' }).count(), 1);

  await openBoard(page, 'Launch');
  const card = (title) => page.locator('.task-card', { hasText: title });
  assert.deepEqual(await card('Book the hall').locator('.tmark').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label'))), [
    'Flagged',
    'Highest priority',
  ]);
  assert.equal(await card('Invite press').getByRole('img', { name: 'High priority' }).count(), 1);
  assert.equal(await card('Order badges').locator('.tmark').count(), 0, 'Lowest is not worth a mark on a card');
  assert.equal(await page.locator('.strip-cell').getByRole('img', { name: 'Flagged' }).count(), 1);
  // The marks keep their colours in both themes.
  const colour = () => card('Book the hall').locator('.tmark-flag').evaluate((el) => getComputedStyle(el).color);
  const light = await colour();
  await screenshot(page, 'marks-columns-light');
  await setTheme(page, 'dark');
  assert.notEqual(await colour(), light);
  await screenshot(page, 'marks-columns-dark');
  await setTheme(page, 'light');

  await page.click('[data-action="layout"][data-layout="list"]');
  await page.waitForSelector('.list-sort');
  assert.deepEqual(await rowTitles(page), ['Draft the brief', 'Book the hall', 'Order badges', 'Invite press', 'Old list']);
  assert.equal(await page.locator('.lrow', { hasText: 'Order badges' }).getByRole('img', { name: 'Lowest priority' }).count(), 1);

  await page.getByRole('radio', { name: 'Priority' }).click();
  await page.waitForSelector('#list-sort-priority[aria-checked="true"]');
  assert.deepEqual(await rowTitles(page), ['Book the hall', 'Invite press', 'Draft the brief', 'Order badges', 'Old list']);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'list-sort-priority', 'the focus stays on the choice');
  await screenshot(page, 'marks-list-priority-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'marks-list-priority-dark');
  await setTheme(page, 'light');

  await page.getByRole('radio', { name: 'Due date' }).click();
  await page.waitForSelector('#list-sort-due[aria-checked="true"]');
  assert.deepEqual(await rowTitles(page), ['Order badges', 'Invite press', 'Draft the brief', 'Book the hall', 'Old list']);

  // Kept for this board over a reload; another board keeps its own (the work order).
  await page.reload();
  await page.waitForSelector('#list-sort-due[aria-checked="true"]');
  assert.deepEqual(await rowTitles(page), ['Order badges', 'Invite press', 'Draft the brief', 'Book the hall', 'Old list']);
  await page.click('[data-menu="boards"]');
  await page.locator('.menu-boards .board-entry', { hasText: 'Other' }).click();
  await page.waitForSelector('#list-sort-work[aria-checked="true"]');
  assert.deepEqual(await rowTitles(page), ['Low thing', 'High thing']);
});
