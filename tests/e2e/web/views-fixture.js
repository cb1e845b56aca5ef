// The seed, server and browser shared by the views' end-to-end tests: two people, three
// active boards (one of them Ann's Current board) and an archived one, with work that needs
// attention.
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { SCREENSHOTS, TIME_ZONE, launchBrowser } from '../lib/browser.js';
import { startServer } from '../lib/server.js';
import { signIn } from '../lib/web.js';

export const ANN = { name: 'ann', password: 'ann-secret-1' };
export const BOB = { name: 'bob', password: 'bob-secret-1' };

const HOUR = 3_600_000;
const at = (msAgo) => new Date(Date.now() - msAgo).toISOString();

// Noon of the day before on the pages' calendar, so the task reads "due yesterday" at any hour.
function yesterdayNoon() {
  const today = new Intl.DateTimeFormat('en-CA', { timeZone: TIME_ZONE }).format(new Date());
  const noon = new Date(`${today}T12:00:00Z`);
  noon.setUTCDate(noon.getUTCDate() - 1);
  return noon.toISOString();
}

export function seed() {
  return {
    accounts: [
      { ...ANN, displayName: 'Ann Example', email: 'ann@example.test' },
      { ...BOB, displayName: 'Bob Example' },
    ],
    boards: [
      {
        title: 'Alpha',
        owner: 'ann',
        createdAt: at(240 * HOUR),
        lastChangeAt: at(48 * HOUR),
        members: [{ name: 'bob', role: 'member' }],
        categories: [
          {
            name: 'Design',
            items: [
              { title: 'Wire frames', status: 'blocked', statusReason: 'Waiting for API review', createdAt: at(60 * HOUR), updatedAt: at(50 * HOUR) },
              { title: 'Sketch', status: 'inprogress', percentComplete: 40, createdAt: at(60 * HOUR), updatedAt: at(49 * HOUR) },
              { title: 'Old draft', status: 'done', createdAt: at(60 * HOUR), updatedAt: at(49 * HOUR) },
            ],
          },
          { name: 'Build', items: [{ title: 'Server', status: 'todo', createdAt: at(60 * HOUR), updatedAt: at(48 * HOUR) }] },
          { name: 'Ship', items: [] },
        ],
      },
      {
        title: 'Beta',
        owner: 'ann',
        createdAt: at(100 * HOUR),
        categories: [
          {
            name: 'Launch',
            items: [
              { title: 'Deploy', status: 'failed', statusReason: 'Disk full', createdAt: at(10 * HOUR), updatedAt: at(HOUR) },
              { title: 'Write docs', status: 'todo', dueAt: yesterdayNoon(), createdAt: at(10 * HOUR), updatedAt: at(2 * HOUR) },
            ],
          },
        ],
      },
      {
        title: 'Gamma',
        owner: 'ann',
        createdAt: at(400 * HOUR),
        archivedAt: at(72 * HOUR),
        archiveSource: 'auto',
        categories: [{ name: 'Misc', items: [{ title: 'Archived blocker', status: 'blocked' }] }],
      },
    ],
  };
}

// A fresh server and a signed-in browser; `options` go to the browser context, `data` is the seed.
export async function open(t, options = {}, data = seed()) {
  const server = await startServer({ seed: data });
  t.after(() => server.stop());
  const browser = await launchBrowser(options);
  t.after(() => browser.close());
  await signIn(browser.page, server.origin, ANN.name, ANN.password);
  // The loading card is drawn first; tests start from Home with its boards.
  await browser.page.waitForSelector('.board-row');
  return { server, browser, page: browser.page };
}

export async function screenshot(page, name) {
  await mkdir(SCREENSHOTS, { recursive: true });
  await page.evaluate(() => document.activeElement?.blur());
  await page.screenshot({ path: path.join(SCREENSHOTS, `${name}.png`) });
}

// For screenshots in both themes; the theme switch itself is tested through Settings.
export async function setTheme(page, theme) {
  await page.evaluate((value) => {
    const root = document.documentElement;
    if (value === 'system') root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', value);
  }, theme);
}

export const texts = (page, selector) => page.locator(selector).allTextContents();

export async function openBoard(page, title) {
  await page.locator('.board-row', { hasText: title }).first().click();
  await page.waitForSelector('.work');
}

// The toast that shows `text`, once it is up.
export const toast = (page, text) => page.locator('#toast.show', { hasText: text }).waitFor();
export const card = (page, title) => page.locator('.task-card', { hasText: title }).first();

// Opens a card of the open board in the inspector.
export async function openTask(page, title) {
  await card(page, title).locator('a').first().click();
  await page.waitForSelector('#inspector form[data-form="insp"]');
}

// A board (archived ones too) and its item of that title, as the API gives them to `request`.
export async function itemByTitle(request, boardTitle, title) {
  const boards = await request('GET', 'track/boards/?includeArchived=1');
  const board = boards.find((b) => b.title === boardTitle);
  const items = await request('GET', `track/items/?boardId=${encodeURIComponent(board.boardId)}`);
  return { board, item: items.find((i) => i.titleMarkdown === title) };
}

// Font sizes of every element that holds text, apart from avatars (whose initial is sized to
// the circle): the look allows only the five sizes of its type scale.
export const TYPE_SCALE = ['12px', '14px', '16px', '18px', '24px'];
export function fontSizesOffScale(page) {
  return page.evaluate((scale) => {
    const off = new Set();
    for (const el of document.querySelectorAll('#root *')) {
      if (el.closest('.avatar')) continue;
      if (![...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
      const size = getComputedStyle(el).fontSize;
      if (!scale.includes(size)) off.add(`${size} ${el.className || el.tagName}`);
    }
    return [...off];
  }, TYPE_SCALE);
}
