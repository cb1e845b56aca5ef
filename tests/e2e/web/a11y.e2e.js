// Accessibility of the real web build against the local server: axe finds no serious or critical
// violation on Home, a board (Columns, List, docked), the inspector, a dialog, Team, Reports and
// Settings, in the light and the dark theme.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { open, openBoard, setTheme } from './views-fixture.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const AXE = await readFile(path.join(ROOT, 'node_modules/axe-core/axe.min.js'), 'utf8');

// The serious and critical violations of the page as it stands, in both themes, one line each.
async function problems(page, screen) {
  const found = [];
  for (const theme of ['light', 'dark']) {
    await setTheme(page, theme);
    // Evaluated through the debugger, as the page's own policy rightly refuses inline scripts.
    if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(AXE);
    const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
    for (const v of result.violations) {
      if (v.impact !== 'serious' && v.impact !== 'critical') continue;
      found.push(`${screen} ${theme}: ${v.id}: ${v.nodes.slice(0, 5).map((n) => n.target.join(' ')).join(', ')}`);
    }
  }
  return found;
}

test('wide window: Home, Columns, List, the inspector, a dialog, Team, Reports, Settings', async (t) => {
  const { server, page } = await open(t, { viewport: { width: 1440, height: 1000 } });
  const found = [];
  found.push(...(await problems(page, 'home')));

  await openBoard(page, 'Alpha');
  found.push(...(await problems(page, 'columns')));

  await page.locator('.column', { hasText: 'Build' }).locator('[data-action="add-task"]').click();
  await page.waitForSelector('#dlg-add-task');
  found.push(...(await problems(page, 'dialog')));
  await page.keyboard.press('Escape');

  await page.click('[data-action="layout"][data-layout="list"]');
  await page.waitForSelector('[data-action="toggle-group"]');
  found.push(...(await problems(page, 'list')));

  await page.click('[data-tab="team"]');
  await page.waitForSelector('.team [role="table"]');
  found.push(...(await problems(page, 'team')));

  await page.click('[data-tab="reports"]');
  await page.waitForSelector('.reports svg.chart-progress');
  found.push(...(await problems(page, 'reports')));

  await page.goto(`${server.origin}/track/settings`);
  await page.waitForSelector('.settings');
  found.push(...(await problems(page, 'settings')));

  await page.goto(`${server.origin}/track/`);
  await openBoard(page, 'Alpha');
  await page.click('[data-action="layout"][data-layout="columns"]');
  await page.locator('.task-card', { hasText: 'Sketch' }).first().locator('a').first().click();
  await page.waitForSelector('#inspector form[data-form="insp"]');
  found.push(...(await problems(page, 'inspector')));

  assert.deepEqual(found, []);
});

test('docked window: Home and a board', async (t) => {
  const { page } = await open(t, { viewport: { width: 600, height: 900 } });
  assert.equal(await page.locator('#app').getAttribute('data-mode'), 'docked');
  const found = [...(await problems(page, 'docked home'))];
  await openBoard(page, 'Alpha');
  found.push(...(await problems(page, 'docked board')));
  assert.deepEqual(found, []);
});
