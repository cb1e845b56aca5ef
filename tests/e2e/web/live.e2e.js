import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiSession } from '../lib/web.js';
import { BOB, open, openBoard } from './views-fixture.js';

const POLL_MS = 5000;

// Counts the poll's reads of the board list, so a quiet window is known to have held polls.
function countPolls(page) {
  const seen = { reads: 0 };
  page.on('request', (request) => {
    if (request.url().includes('/api/track/boards/')) seen.reads += 1;
  });
  return seen;
}

// Counts every change to the document under #root from now on.
const watch = (page) =>
  page.evaluate(() => {
    window.mutations = 0;
    new MutationObserver((records) => {
      window.mutations += records.length;
    }).observe(document.getElementById('root'), { subtree: true, childList: true, attributes: true, characterData: true });
  });

test('a poll that brings nothing new writes nothing and keeps focus, caret, menus and scroll', async (t) => {
  const { page } = await open(t, { viewport: { width: 800, height: 560 } });
  await openBoard(page, 'Alpha');
  await page.locator('.columns').evaluate((el) => {
    el.scrollLeft = 60;
  });
  const design = page.locator('.column', { hasText: 'Design' }).locator('.col-body');
  await design.evaluate((el) => {
    el.scrollTop = 40;
  });
  const scrolls = () =>
    page.evaluate(() => [document.querySelector('.columns').scrollLeft, document.querySelector('.col-body').scrollTop]);
  const before = await scrolls();
  await page.click('[aria-label="Board actions"]');
  await watch(page);
  const polls = countPolls(page);
  await page.waitForTimeout(2 * POLL_MS + 1500);
  assert.ok(polls.reads >= 2, `polls during the wait: ${polls.reads}`);
  assert.equal(await page.evaluate(() => window.mutations), 0);
  assert.equal(await page.locator('.menu-board').count(), 1, 'the menu is still open');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Board actions');
  assert.deepEqual(await scrolls(), before);

  await page.keyboard.press('Escape');
  const box = page.locator('#search');
  await box.fill('sk');
  await box.evaluate((el) => el.setSelectionRange(1, 1));
  await watch(page);
  await page.waitForTimeout(2 * POLL_MS + 1500);
  assert.equal(await page.evaluate(() => window.mutations), 0);
  assert.deepEqual(await box.evaluate((el) => [document.activeElement === el, el.selectionStart, el.value]), [true, 1, 'sk']);
});

test("a second person's change appears within one poll gap, without a reload", async (t) => {
  const { server, page } = await open(t);
  await openBoard(page, 'Alpha');
  await page.evaluate(() => {
    window.sameDocument = true;
  });
  const bob = await apiSession(server.origin, BOB.name, BOB.password);
  const boards = await bob('GET', 'track/boards/?includeArchived=1');
  const alpha = boards.find((b) => b.title === 'Alpha');
  const items = await bob('GET', `track/items/?boardId=${alpha.boardId}`);
  const target = items.find((i) => i.titleMarkdown === 'Server');
  // Typed into the search box meanwhile: the redraw must keep it.
  await page.locator('#search').fill('zz');
  const sent = Date.now();
  await bob('PATCH', `track/items/${target.itemId}/`, {
    expectedVersions: target.fieldVersions,
    changes: { titleMarkdown: 'Server, renamed by Bob', status: 'blocked', statusReason: 'Needs a key' },
  });
  await page.locator('.task-card', { hasText: 'Server, renamed by Bob' }).waitFor({ timeout: POLL_MS + 2000 });
  assert.ok(Date.now() - sent <= POLL_MS + 2000);
  assert.equal(await page.evaluate(() => window.sameDocument), true);
  assert.match(await page.locator('.strip').innerText(), /2 items need attention/);
  assert.deepEqual(await page.locator('#search').evaluate((el) => [document.activeElement === el, el.value]), [true, 'zz']);
});
