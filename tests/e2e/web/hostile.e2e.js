// Hostile texts in every field people and agents fill in (board, category and task titles, notes,
// reasons, display names, agent names): in Chromium no script runs, no markup gets in, the texts
// show literally, and the board's CSV is defused for spreadsheets.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { launchBrowser } from '../lib/browser.js';
import { startServer } from '../lib/server.js';
import { signIn } from '../lib/web.js';

// Each would run script or add markup if it reached the document unescaped. `data-pwn` marks
// what would get in even where the page's policy stops the script itself.
const HOSTILE = [
  '<img src=x onerror="window.elvoPwned=1" data-pwn>',
  '<script data-pwn>window.elvoPwned=1</script>',
  '"><svg data-pwn onload=window.elvoPwned=1>',
  "' onfocus='window.elvoPwned=1' autofocus data-pwn='",
  '</textarea></title><b data-pwn>bold</b>',
  '{{constructor.constructor("window.elvoPwned=1")()}} ${window.elvoPwned=1}',
];
const FORMULAS = ['=HYPERLINK("http://127.0.0.1/x","y")', '+1+1', '-2+3', '@SUM(1)', '\t=1+1'];
const BOARD = `Hostile ${HOSTILE[0]}`;

const SEED = {
  accounts: [
    { name: 'ann', password: 'ann-secret-1', displayName: HOSTILE[2] },
    { name: 'bob', password: 'bob-secret-1', displayName: HOSTILE[4] },
  ],
  boards: [{
    title: BOARD,
    description: HOSTILE[1],
    owner: 'ann',
    members: [{ name: 'bob', role: 'member' }],
    categories: [
      {
        name: HOSTILE[3],
        items: [
          {
            title: HOSTILE[1], ref: 'main', description: HOSTILE[4], status: 'blocked', statusReason: HOSTILE[0],
            override: HOSTILE[2], children: [{ title: HOSTILE[5], creator: 'bob', override: HOSTILE[3] }],
          },
          { kind: 'note', title: '[link](javascript:window.elvoPwned=1)' },
          ...FORMULAS.map((f) => ({ title: f, status: 'failed', statusReason: f })),
        ],
      },
      { name: HOSTILE[5], items: [{ title: HOSTILE[4], creator: 'bob', override: HOSTILE[0] }] },
    ],
  }],
};

// What got in: the canary, marked elements, event-handler attributes, script addresses.
function breaches(page) {
  return page.evaluate(() => {
    const found = [];
    if (window.elvoPwned !== undefined) found.push('a script ran');
    for (const el of document.querySelectorAll('[data-pwn]')) found.push(`markup got in: ${el.outerHTML.slice(0, 80)}`);
    for (const el of document.querySelectorAll('#root *')) {
      for (const a of el.attributes) {
        if (/^on/i.test(a.name)) found.push(`handler attribute ${a.name} on ${el.tagName}`);
        if (/^\s*javascript:/i.test(a.value)) found.push(`script address in ${a.name} on ${el.tagName}`);
      }
    }
    return found;
  });
}

const shown = (page, text) => page.evaluate((t) => document.body.innerText.includes(t), text);

// Minimal CSV reading: quoted cells with doubled quotes, CRLF rows.
function csvCells(text) {
  const cells = [];
  let i = 0;
  while (i < text.length) {
    let cell = '';
    if (text[i] === '"') {
      for (i += 1; i < text.length; i += 1) {
        if (text[i] === '"' && text[i + 1] === '"') { cell += '"'; i += 1; } else if (text[i] === '"') { i += 1; break; } else cell += text[i];
      }
    } else {
      while (i < text.length && text[i] !== ',' && text[i] !== '\r') { cell += text[i]; i += 1; }
    }
    cells.push(cell);
    if (text[i] === ',') i += 1;
    else if (text[i] === '\r') i += 2;
  }
  return cells;
}

test('hostile texts never run, never add markup, show literally, and leave the CSV defused', async (t) => {
  const server = await startServer({ seed: SEED });
  t.after(() => server.stop());
  const browser = await launchBrowser({ viewport: { width: 1440, height: 1000 } });
  t.after(() => browser.close());
  const { page } = browser;
  await signIn(page, server.origin, 'ann', 'ann-secret-1');

  const check = async (where, texts) => {
    await page.waitForTimeout(200); // let an injected handler (autofocus, onload) fire if it could
    assert.deepEqual(await breaches(page), [], where);
    for (const text of texts) {
      assert.ok(await shown(page, text), `${where}: "${text}" is not shown literally in:\n${await page.evaluate(() => document.body.innerText.slice(0, 1500))}`);
    }
  };

  await check('home', [BOARD]);
  await page.click('[data-menu="account"]');
  await check('account menu', [HOSTILE[2]]); // Ann's display name
  await page.keyboard.press('Escape');

  await page.locator('.board-row', { hasText: 'Hostile' }).first().click();
  await page.waitForSelector('.work');
  await check('columns', [HOSTILE[1], HOSTILE[3], HOSTILE[4], HOSTILE[5], FORMULAS[0]]);

  await page.click('[data-action="layout"][data-layout="list"]');
  await page.waitForSelector('[data-action="toggle-group"]');
  await check('list', [HOSTILE[1], HOSTILE[3], HOSTILE[5]]);
  await page.click('[data-action="layout"][data-layout="columns"]');

  await page.locator('.task-card', { hasText: 'window.elvoPwned=1</script>' }).first().locator('a').first().click();
  await page.waitForSelector('#inspector form[data-form="insp"]');
  assert.equal(await page.inputValue('#insp-title'), HOSTILE[1]);
  await check('inspector', [HOSTILE[0], HOSTILE[2]]);
  await page.keyboard.press('Escape');

  await page.click('[data-tab="team"]');
  await page.waitForSelector('.team [role="table"]');
  await check('team', [HOSTILE[2], HOSTILE[3]]);

  await page.click('[data-tab="reports"]');
  await page.waitForSelector('.reports');
  await check('reports', []);

  await page.goto(`${server.origin}/track/settings`);
  await page.waitForSelector('.settings');
  await page.selectOption('#set-export-board', { label: BOARD });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="export-csv"]')]);
  await check('settings', []);
  assert.doesNotMatch(download.suggestedFilename(), /[/\\<>"]/, 'the file name carries no path or markup');

  const csv = (await readFile(await download.path(), 'utf8')).replace(/^\uFEFF/, '');
  const cells = csvCells(csv);
  const risky = cells.filter((c) => /^[=+\-@\t\r]/.test(c));
  assert.deepEqual(risky, [], 'no cell starts a formula');
  for (const f of FORMULAS) assert.ok(cells.includes(`'${f}`), `${JSON.stringify(f)} is kept, defused`);
  for (const h of HOSTILE.slice(0, 5)) assert.ok(cells.some((c) => c.includes(h)), 'hostile texts are kept as text');
});
