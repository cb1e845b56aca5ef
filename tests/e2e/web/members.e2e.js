// A board's moderator puts people on the board from the Team page, with the mouse and the
// keyboard: "Add person", the person's menu to change a role or remove them; the removed person's
// next poll no longer lists the board.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launchBrowser } from '../lib/browser.js';
import { startServer } from '../lib/server.js';
import { apiSession, signIn } from '../lib/web.js';
import { ANN, BOB, openBoard, screenshot, seed, toast } from './views-fixture.js';

const CY = { name: 'cy', password: 'cy-secret-1' };
const row = (page, name) => page.locator('.team-account', { hasText: name });

async function boardTitles(origin, person) {
  const request = await apiSession(origin, person.name, person.password);
  return (await request('GET', 'track/boards/')).map((b) => b.title);
}

test('add a person, change a role and remove a member from the Team page', async (t) => {
  const base = seed();
  const server = await startServer({ seed: { ...base, accounts: [...base.accounts, CY] } });
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { page } = browser;
  await signIn(page, server.origin, ANN.name, ANN.password);
  await page.waitForSelector('.board-row');
  await openBoard(page, 'Alpha');
  await page.click('[data-tab="team"]');
  await page.waitForSelector('.team [role="table"]');
  assert.ok(!(await boardTitles(server.origin, CY)).includes('Alpha'));

  // A name no account has: the dialog stays open and says so.
  await page.click('[data-action="add-person"]');
  await page.waitForSelector('dialog#dlg-add-person[open]');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'dlg-person-name');
  await page.keyboard.type('nobody');
  await page.keyboard.press('Enter');
  await page.locator('#dlg-add-person [role="alert"]', { hasText: 'No account has that user name.' }).waitFor();
  assert.equal(await page.inputValue('#dlg-person-name'), 'nobody');

  await page.fill('#dlg-person-name', 'cy');
  await page.selectOption('#dlg-person-role', 'member');
  await page.click('#dlg-add-person button[type="submit"]');
  await toast(page, 'Added “cy” to this board');
  await page.waitForSelector('dialog#dlg-add-person', { state: 'detached' });
  await row(page, 'cy').waitFor();
  assert.ok((await boardTitles(server.origin, CY)).includes('Alpha'));

  // Bob's menu makes him a moderator.
  await row(page, 'bob').locator('.person-menu-btn').click();
  await page.waitForSelector('.person-menu [role="menu"]');
  await screenshot(page, 'members-person-menu');
  await page.click('.person-menu [data-action="person-role"]');
  await toast(page, '“bob” is now a moderator');
  await row(page, 'bob').click();
  await page.locator('.team-detail', { hasText: 'Moderator' }).waitFor();
  const bob = await apiSession(server.origin, BOB.name, BOB.password);
  const alpha = (await bob('GET', 'track/boards/')).find((b) => b.title === 'Alpha');
  assert.equal(alpha.memberRole, 'moderator');

  // Cy's menu, by keyboard: remove, confirm.
  await row(page, 'cy').locator('.person-menu-btn').focus();
  await page.keyboard.press('Enter');
  await page.locator('.person-menu [data-action="remove-person"]').click();
  await page.waitForSelector('dialog#dlg-remove-person[open]');
  assert.equal(
    await page.textContent('#dlg-remove-person .dlg-body p'),
    '“cy” will no longer see Alpha. The work they did stays on the board.',
  );
  await page.click('#dlg-remove-person button[type="submit"]');
  await toast(page, 'Removed “cy” from this board');
  await row(page, 'cy').locator('.team-tag', { hasText: 'Former member' }).waitFor();
  assert.equal(await row(page, 'cy').locator('.person-menu-btn').count(), 0);
  // Cy's next poll no longer lists the board.
  assert.ok(!(await boardTitles(server.origin, CY)).includes('Alpha'));
  // The refused name shows in the console as a failed request; no script failed.
  assert.deepEqual(browser.errors.filter((e) => !/Failed to load resource/.test(e.message)), []);
});
