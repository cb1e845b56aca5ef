// Hostile texts in every field people and agents fill in (board, category and task titles, notes,
// reasons, display names, agent names, file names of uploaded icons): in Chromium no script runs,
// no markup gets in, the texts show literally, and the board's CSV is defused for spreadsheets.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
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
// Notes are read as Markdown: none of these may run, load or link anywhere but http, https, mailto.
const MARKDOWN = [
  '[click](javascript:window.elvoPwned=1)',
  '[caps](JaVaScRiPt:window.elvoPwned=1)',
  '<javascript:window.elvoPwned=1>',
  '[ref][r]',
  '[data](data:text/html,<script>window.elvoPwned=1</script>)',
  '[vb](vbscript:msgbox(1)) [file](file:///etc/passwd) [rel](/api/track/boards/)',
  '![pixel](http://127.0.0.1:9/pixel.png) ![inline](data:image/svg+xml,<svg onload=window.elvoPwned=1>)',
  '<img src=x onerror="window.elvoPwned=1" data-pwn> <a href="javascript:window.elvoPwned=1" data-pwn>raw</a>',
  '<iframe src="http://127.0.0.1:9/" data-pwn></iframe><style data-pwn>body{display:none}</style>',
  '[quote](http://127.0.0.1:9/"onmouseover="window.elvoPwned=1) [ok](https://example.test/docs) <mailto:ann@example.test>',
  '',
  '[r]: javascript:window.elvoPwned=1',
].join('\n\n');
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
          { title: 'Markdown notes', description: MARKDOWN },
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

// A fresh server with the hostile boards, and Chromium signed in as their owner.
async function annOnHostileBoards(t) {
  const server = await startServer({ seed: SEED });
  t.after(() => server.stop());
  const browser = await launchBrowser({ viewport: { width: 1440, height: 1000 } });
  t.after(() => browser.close());
  await signIn(browser.page, server.origin, 'ann', 'ann-secret-1');
  return { server, page: browser.page };
}

test('hostile texts never run, never add markup, show literally, and leave the CSV defused', async (t) => {
  const { server, page } = await annOnHostileBoards(t);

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

// Icon file names with markup, quotes, path separators and SQL; each carries a marker to look for.
const ICON_NAMES = [
  `icon-name-1 ../../${HOSTILE[0]}.png`,
  `icon-name-2 ..\\..\\${HOSTILE[2]}.png`,
  `icon-name-3 ${HOSTILE[3]}'); DROP TABLE icons; --.png`,
];
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('hostile icon file names are stored as sent and never reach the page', async (t) => {
  const { server, page } = await annOnHostileBoards(t);
  await page.locator('.board-row', { hasText: 'Hostile' }).first().click();
  await page.locator('.task-card', { hasText: 'window.elvoPwned=1</script>' }).first().locator('a').first().click();
  await page.waitForSelector('#inspector form[data-form="insp"]');

  // Nothing of any file name in the document, no breach, and every image icon is a server address.
  const check = async (where) => {
    await page.waitForTimeout(200);
    assert.deepEqual(await breaches(page), [], where);
    const html = await page.evaluate(() => document.documentElement.outerHTML);
    assert.doesNotMatch(html, /icon-name-\d/, `${where}: a file name reached the page`);
    const sources = await page.$$eval('#root .ticon img', (images) => images.map((i) => i.getAttribute('src')));
    assert.ok(sources.length > 0, `${where}: no image icon is shown`);
    for (const src of sources) assert.match(src, /^\/api\/track\/icons\/\d+\/$/, where);
  };

  const sent = [];
  for (const name of ICON_NAMES) {
    await page.click('#inspector [data-action="change-icon"]');
    await page.waitForSelector('dialog#dlg-icon[open]');
    const [upload] = await Promise.all([
      page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/api/track/icons/')),
      page.setInputFiles('#dlg-icon [data-icon-file]', { name, mimeType: 'image/png', buffer: PNG }),
    ]);
    assert.equal(upload.status(), 201);
    const { iconId, url } = await upload.json();
    sent.push(upload.request().postDataJSON().filename);
    await page.waitForSelector(`#inspector .insp-head .ticon img[src="${url}"]`);
    await check(`after uploading icon ${iconId}`);
    // The image itself is served under a fixed name, whatever the upload was called.
    const headers = await page.evaluate(async (address) => Object.fromEntries((await fetch(address)).headers), url);
    assert.equal(headers['content-type'], 'image/png');
    assert.equal(headers['content-disposition'], 'inline; filename="icon"');
  }
  // The browser sends the names with their quotes, angle brackets and both path separators.
  for (const part of ['"', '<', '>', "'", '/', '\\']) assert.ok(sent.join('').includes(part), `no ${part} was sent`);

  await page.click('#inspector [data-action="change-icon"]');
  await page.locator('#dlg-icon .picker-pick[data-icon-id]').nth(ICON_NAMES.length - 1).waitFor();
  await check('recent images');
  await page.keyboard.press('Escape');

  // Stored byte for byte as data (the SQL stayed text), and never used as a path.
  const db = path.join(server.dataDir, 'data', 'track.sqlite3');
  const { stdout } = await promisify(execFile)('sqlite3', ['-readonly', '-json', db, 'SELECT filename FROM icons ORDER BY id']);
  assert.deepEqual(JSON.parse(stdout).map((row) => row.filename), sent);
  const files = await readdir(server.dataDir, { recursive: true });
  assert.deepEqual(files.filter((f) => /icon-name|passwd|elvoPwned/.test(f)), []);
});

test('hostile Markdown in notes: nothing runs, nothing loads, links only to http, https and mailto', async (t) => {
  const { server, page } = await annOnHostileBoards(t);
  const elsewhere = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(server.origin)) elsewhere.push(r.url());
  });
  await page.locator('.board-row', { hasText: 'Hostile' }).first().click();
  await page.locator('.task-card', { hasText: 'Markdown notes' }).first().locator('a').first().click();
  const view = page.locator('#inspector .insp-notes-view');
  await view.waitFor();
  await view.hover();
  for (const link of await view.locator('a').all()) await link.hover();
  await page.waitForTimeout(300);
  assert.deepEqual(await breaches(page), []);
  assert.equal(await view.locator('img, iframe, style, script, svg').count(), 0, 'no element of the notes loads anything');
  const hrefs = await view.locator('a').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
  assert.deepEqual(hrefs, [
    'http://127.0.0.1:9/pixel.png',
    'http://127.0.0.1:9/%22onmouseover=%22window.elvoPwned=1',
    'https://example.test/docs',
    'mailto:ann@example.test',
  ]);
  assert.deepEqual(elsewhere, [], 'nothing was fetched from anywhere else');
  // The rest shows as the text it is.
  for (const text of ['[click](javascript:window.elvoPwned=1)', '<img src=x onerror="window.elvoPwned=1" data-pwn>']) {
    assert.ok((await view.innerText()).includes(text), text);
  }
});
