// Changes shown at once, in the web build against the local server: a status save, a dragged
// task and a new task appear before the server answers, marked as saving; the answer settles
// them without reading the board's list again; a refusal takes them back and says why.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { card, open, openBoard, toast } from './views-fixture.js';

const column = (page, name) => page.locator('.column', { hasText: name });
const countLine = (page, name) => column(page, name).locator('.count-line').innerText();

// Holds the page's requests that match until `release` answers them: with the server's answer,
// or with a refusal of the given status and body. Also lists every API request made.
async function holdRequests(page, method, pattern) {
  const held = [];
  const seen = [];
  page.on('request', (request) => {
    if (request.url().includes('/api/')) seen.push(`${request.method()} ${new URL(request.url()).pathname.replace('/api/track/', '')}`);
  });
  await page.route(pattern, (route) => {
    if (route.request().method() !== method) return route.continue();
    held.push(route);
  });
  return {
    seen,
    async arrived() {
      for (let i = 0; i < 100 && held.length === 0; i += 1) await page.waitForTimeout(20);
      assert.equal(held.length, 1, `one ${method} held`);
    },
    release(refusal = null) {
      const route = held.shift();
      if (!refusal) return route.continue();
      return route.fulfill({ status: refusal.status, contentType: 'application/json', body: JSON.stringify(refusal.body) });
    },
  };
}

test('a status save shows at once, settles without reading the list, and a refusal puts it back', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  const sketch = card(page, 'Sketch');
  const id = await sketch.getAttribute('data-item');
  const hold = await holdRequests(page, 'PATCH', '**/api/track/items/*/');
  const pick = async (status) => {
    await page.click('#insp-status');
    await page.click(`[data-action="pick-status"][data-status="${status}"]`);
  };

  await sketch.locator('a').first().click();
  await page.waitForSelector('#inspector form[data-form="insp"]');
  await pick('blocked');
  await page.click('#insp-save');
  await hold.arrived();
  // On screen before the answer, marked as saving.
  const shown = page.locator(`article[data-item="${id}"]`);
  assert.equal(await shown.getAttribute('data-status'), 'blocked');
  assert.equal(await shown.getAttribute('aria-busy'), 'true');
  assert.match(await shown.getAttribute('class'), /is-saving/);
  const reads = hold.seen.length;
  await hold.release();
  await toast(page, 'Saved');
  await page.waitForSelector(`article[data-item="${id}"][data-status="blocked"]:not(.is-saving)`);
  assert.ok(!hold.seen.slice(reads).some((r) => r.startsWith('GET items/?')), `no list read after the save: ${hold.seen.slice(reads)}`);

  // Refused: the card goes back, the server's sentence shows, and the edit stays a draft.
  await pick('failed');
  await page.click('#insp-save');
  await hold.arrived();
  assert.equal(await shown.getAttribute('data-status'), 'failed');
  await hold.release({ status: 403, body: { detail: 'You do not have permission to do that.' } });
  await toast(page, 'You do not have permission to do that.');
  await page.waitForSelector(`article[data-item="${id}"][data-status="blocked"]:not(.is-saving)`);
  assert.equal((await page.textContent('#insp-status')).trim(), 'Failed');
  assert.equal(await page.isVisible('#insp-dirty'), true);
});

test('a dragged task moves at once and goes back to its column when the server refuses', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  const hold = await holdRequests(page, 'POST', '**/api/track/items/*/move/');

  await card(page, 'Sketch').dragTo(column(page, 'Build').locator('.col-body'));
  await hold.arrived();
  assert.equal(await column(page, 'Build').locator('.task-card.is-saving', { hasText: 'Sketch' }).count(), 1);
  assert.equal(await countLine(page, 'Design'), '2 tasks');
  const reads = hold.seen.length;
  await hold.release();
  await toast(page, 'Moved to “Build”');
  await column(page, 'Build').locator('.task-card:not(.is-saving)', { hasText: 'Sketch' }).waitFor();
  assert.ok(!hold.seen.slice(reads).some((r) => r.startsWith('GET items/?')), `no list read after the move: ${hold.seen.slice(reads)}`);

  await card(page, 'Sketch').dragTo(column(page, 'Ship').locator('.col-body'));
  await hold.arrived();
  assert.equal(await column(page, 'Ship').locator('.task-card', { hasText: 'Sketch' }).count(), 1);
  await hold.release({ status: 403, body: { error: { code: 'boardArchived', detail: 'This board is archived. Restore it to change anything on it.' } } });
  await toast(page, 'This board is archived. Restore it to change anything on it.');
  await column(page, 'Build').locator('.task-card:not(.is-saving)', { hasText: 'Sketch' }).waitFor();
  assert.equal(await column(page, 'Ship').locator('.task-card').count(), 0);
});

test('a new task shows at once behind the busy dialog; a refusal takes it away and says why there', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  const hold = await holdRequests(page, 'POST', '**/api/track/items/');

  await column(page, 'Ship').locator('[data-action="add-task"]').click();
  await page.fill('#dlg-title', 'Release notes');
  await page.keyboard.press('Enter');
  await hold.arrived();
  assert.equal(await countLine(page, 'Ship'), '1 task');
  assert.equal(await column(page, 'Ship').locator('.task-card.is-saving', { hasText: 'Release notes' }).count(), 1);
  assert.equal(await page.isVisible('dialog[open]'), true, 'the dialog waits for the answer');
  const reads = hold.seen.length;
  await hold.release();
  await toast(page, 'Task added');
  await column(page, 'Ship').locator('.task-card:not(.is-saving)', { hasText: 'Release notes' }).waitFor();
  assert.equal(await page.isVisible('dialog[open]'), false);
  assert.ok(!hold.seen.slice(reads).some((r) => r.startsWith('GET items/?')), `no list read after the new task: ${hold.seen.slice(reads)}`);

  await column(page, 'Ship').locator('[data-action="add-task"]').click();
  await page.fill('#dlg-title', 'Refused one');
  await page.keyboard.press('Enter');
  await hold.arrived();
  assert.equal(await countLine(page, 'Ship'), '2 tasks');
  await hold.release({ status: 400, body: { titleMarkdown: ['A title can be at most 500 characters.'] } });
  await page.locator('dialog[open] [role="alert"]', { hasText: 'A title can be at most 500 characters.' }).waitFor();
  assert.equal(await countLine(page, 'Ship'), '1 task');
  assert.equal(await column(page, 'Ship').locator('.task-card', { hasText: 'Refused one' }).count(), 0);
});

test('opening and closing a task moves its selected mark in the click, and the board drawn after agrees', async (t) => {
  const { page } = await open(t);
  await openBoard(page, 'Alpha');
  const ids = await page.$$eval('article.task-card', (cards) => {
    for (const el of cards) el.keptForTest = true;
    return cards.slice(0, 2).map((el) => el.dataset.item);
  });
  const selected = () => [...document.querySelectorAll('#page .is-selected')].map((el) => el.dataset.item);
  // Clicks in the page and answers what is marked once the click's handler ran (it runs in a
  // microtask of the click), before any frame.
  const clickAndLook = (selector) =>
    page.evaluate(
      async ([selector, look]) => {
        document.querySelector(selector).click();
        for (let i = 0; i < 3; i += 1) await null;
        return new Function(`return (${look})()`)();
      },
      [selector, selected.toString()],
    );
  const afterFrames = () =>
    page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));

  for (const id of [ids[0], ids[1], ids[0]]) {
    assert.deepEqual(await clickAndLook(`article[data-item="${id}"] a.tc-title`), [id]);
    await page.waitForSelector(`#inspector[data-item="${id}"]`);
    await afterFrames();
    assert.deepEqual(await page.evaluate(selected), [id]);
  }
  // Closing goes Back through the browser's history: the mark moves when it answers.
  await page.click('#inspector [data-action="close-task"]');
  await page.waitForSelector('#inspector', { state: 'detached' });
  await afterFrames();
  assert.deepEqual(await page.evaluate(selected), []);
  // Every card is the element it was: the mark moved, nothing was written anew.
  assert.equal(await page.$$eval('article.task-card', (cards) => cards.filter((el) => !el.keptForTest).length), 0);
});
