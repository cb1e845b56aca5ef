// Notices of new trouble in Chromium: the switch in Settings asks the browser's permission, a
// task another person blocks after the first read is told once, the person's own changes are
// not, and clicking the notice opens the task.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiSession } from '../lib/web.js';
import { ANN, BOB, open, screenshot, setTheme } from './views-fixture.js';

// The page's notices, as the browser was asked to show them: the real Notification, recorded.
function recordNotices() {
  const Real = window.Notification;
  window.elvoNotices = [];
  window.Notification = class extends Real {
    constructor(title, options = {}) {
      super(title, options);
      window.elvoNotices.push({ title, body: options.body, tag: options.tag, notice: this });
    }
  };
}
const notices = (page) => page.evaluate(() => window.elvoNotices.map(({ title, body, tag }) => ({ title, body, tag })));

async function itemOf(request, server, title) {
  const items = await request('GET', `track/items/?boardId=${server.ids.boards.Alpha}`);
  return items.find((i) => i.titleMarkdown === title);
}

test('asked for in Settings, then one notice per board for trouble others bring; clicking it opens the task', async (t) => {
  const { server, page, browser } = await open(t, { viewport: { width: 1440, height: 900 } });
  await browser.context.addInitScript(recordNotices);
  await page.goto(`${server.origin}/track/settings`);
  const toggle = page.locator('#set-notify');
  await toggle.waitFor();
  assert.equal(await toggle.getAttribute('aria-checked'), 'false', 'off until the person asks');

  // The browser's prompt is answered yes.
  await browser.context.grantPermissions(['notifications'], { origin: server.origin });
  await toggle.click();
  await page.locator('#set-notify[aria-checked="true"]').waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('elvotrack.notifyAttention')), 'true');
  await screenshot(page, 'notices-settings-light');
  await setTheme(page, 'dark');
  await screenshot(page, 'notices-settings-dark');
  await setTheme(page, 'light');

  // The first read after start tells nothing, though Alpha and Beta have trouble already.
  await page.goto(`${server.origin}/track/`);
  await page.waitForSelector('.board-row');
  await page.waitForTimeout(6000);
  assert.deepEqual(await notices(page), []);

  // Bob blocks Sketch: one notice, by name.
  const bob = await apiSession(server.origin, BOB.name, BOB.password);
  const sketch = await itemOf(bob, server, 'Sketch');
  await bob('PATCH', `track/items/${sketch.itemId}/`, { expectedVersions: sketch.fieldVersions, changes: { status: 'blocked', statusReason: 'Waiting for the logo' } });
  await page.waitForFunction(() => window.elvoNotices.length > 0, null, { timeout: 20_000 });
  assert.deepEqual(await notices(page), [{ title: '“Sketch” is blocked', body: 'Alpha: Waiting for the logo', tag: `board-${server.ids.boards.Alpha}` }]);

  // Ann's own change tells nothing; two more of Bob's make one summary.
  const ann = await apiSession(server.origin, ANN.name, ANN.password);
  const server_ = await itemOf(ann, server, 'Server');
  await ann('PATCH', `track/items/${server_.itemId}/`, { expectedVersions: server_.fieldVersions, changes: { status: 'failed' } });
  await page.waitForTimeout(7000);
  assert.equal((await notices(page)).length, 1, 'nothing for the person’s own change');
  for (const title of ['Server', 'Old draft']) {
    const item = await itemOf(bob, server, title);
    await bob('PATCH', `track/items/${item.itemId}/`, { expectedVersions: item.fieldVersions, changes: { status: title === 'Server' ? 'blocked' : 'failed' } });
  }
  await page.waitForFunction(() => window.elvoNotices.length > 1, null, { timeout: 20_000 });
  const summary = (await notices(page))[1];
  assert.equal(summary.title, '2 tasks need attention on “Alpha”');
  assert.equal(summary.body, 'Blocked: Server\nFailed: Old draft');

  // Clicking the first notice opens its task.
  await page.evaluate(() => window.elvoNotices[0].notice.onclick());
  await page.locator('#inspector .insp-heading', { hasText: 'Sketch' }).waitFor();
  assert.match(page.url(), new RegExp(`/track/b/${server.ids.boards.Alpha}/t/${sketch.itemId}$`));
  // Clicking the summary opens the board.
  await page.evaluate(() => window.elvoNotices[1].notice.onclick());
  await page.waitForURL(new RegExp(`/track/b/${server.ids.boards.Alpha}/work$`));
});

test('a browser that blocks notifications keeps the switch off and says why', async (t) => {
  const { server, page } = await open(t);
  await page.addInitScript(() => Object.defineProperty(Notification, 'permission', { get: () => 'denied' }));
  await page.goto(`${server.origin}/track/settings`);
  const toggle = page.locator('#set-notify');
  await toggle.waitFor();
  assert.equal(await toggle.isDisabled(), true);
  assert.match(await page.locator('.set-notify-hint').innerText(), /Your browser blocks notifications from Track/);
});
