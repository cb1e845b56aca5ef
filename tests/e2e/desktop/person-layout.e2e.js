// The desktop window at the sizes a person gives it, under a window manager, next to Chromium
// showing the web build at the same size: the cards of Columns keep their whole height and the
// column scrolls; the header keeps search, status and the account menu in reach on every page.
// Compared by what matters (every card's box holds its content, every control is on screen and
// answers a click), read from the page's layout, not by pixels: the two draw text in different
// fonts, so the same card wraps differently. The screenshots are there to look at.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { SCREENSHOTS, launchBrowser } from '../lib/browser.js';
import { deviceToken, startServer } from '../lib/server.js';
import { signIn } from '../lib/web.js';
import { ANN, createHome, openWindow } from './harness.js';
import { person, startWindowManager, xdotool } from './person.js';

const MIN = [430, 640];
// Once Live the first read is drawn, and a click is not lost to the header being redrawn under it.
const LIVE = `document.querySelector('#live .live-text')?.textContent === 'Live'`;
const SIZES = [[1340, 800], [1024, 700], MIN];

// Cards of every height: subtasks, reasons, percentages, due dates, long titles.
function cardsFor(category, count) {
  return Array.from({ length: count }, (_, i) => ({
    title: `${category} task ${i + 1}${i % 3 === 0 ? ' with a title long enough to wrap over more than one line' : ''}`,
    status: ['inprogress', 'blocked', 'todo', 'paused'][i % 4],
    percentComplete: (i * 17) % 100,
    ...(i % 4 === 1 ? { statusReason: 'Waiting for the supplier to answer the second question' } : {}),
    ...(i % 2 === 0
      ? { children: [{ title: `Step ${i + 1}.1`, status: 'done' }, { title: `Step ${i + 1}.2`, status: 'todo' }] }
      : {}),
  }));
}

const seed = () => ({
  accounts: [{ ...ANN, displayName: 'Ann Example', email: 'ann@example.test' }],
  boards: [
    {
      title: 'Roadmap',
      owner: 'ann',
      categories: [
        { name: 'Now', items: cardsFor('Now', 9) },
        { name: 'Next', items: cardsFor('Next', 6) },
        { name: 'Later', items: cardsFor('Later', 3) },
      ],
    },
  ],
});

// Every card in sight of what scrolls it (its column, or the page in a narrow browser's
// accordion): how far its content reaches past its inner box (`cut`) and how much it would
// scroll (`overflow`); both are 0 for a card that keeps its full height.
const CARDS_IN_SIGHT = `
  const cards = [];
  for (const card of document.querySelectorAll('.task-card')) {
    const sight = (card.closest('.col-body') || document.querySelector('.page')).getBoundingClientRect();
    {
      const r = card.getBoundingClientRect();
      if (r.bottom <= sight.top || r.top >= sight.bottom) continue;
      const style = getComputedStyle(card);
      const inner = r.bottom - parseFloat(style.paddingBottom) - parseFloat(style.borderBottomWidth);
      const reach = Math.max(...Array.from(card.children, (c) => c.getBoundingClientRect().bottom));
      cards.push({
        title: card.querySelector('.tc-title')?.textContent ?? '',
        height: Math.round(r.height),
        cut: Math.round(reach - inner),
        overflow: card.scrollHeight - card.clientHeight,
      });
    }
  }
  return cards;`;

// The first column's body scrolled to `top`; yields what it can scroll.
const scrollFirstColumn = (top) => `
  const body = document.querySelector('.col-body');
  body.scrollTop = ${top};
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return { top: body.scrollTop, room: body.scrollHeight - body.clientHeight };`;

function assertWhole(cards, where) {
  assert.ok(cards.length > 0, `${where}: cards in sight`);
  for (const card of cards) {
    assert.ok(card.cut <= 1 && card.overflow <= 1, `${where}: "${card.title}" is cut short ${JSON.stringify(card)}`);
  }
}

// Where a header control is and whether a person can reach it: inside the window, of some size,
// and the thing under its centre.
const REACH = (selector) => `
  const el = document.querySelector(${JSON.stringify(selector)});
  if (!el) return { found: false };
  const r = el.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return { found: true, left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height,
           inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
           onTop: Boolean(hit && (hit === el || el.contains(hit))) };`;

const HEADER_PARTS = { search: '#search, [data-action="focus-search"]', status: '#live', account: '[data-menu="account"]' };
const MENU_ENTRIES = '.menu-account [data-action="open-settings"], .menu-account [data-action="sign-out"]';

let wm;
let server;
let home;

before(async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  wm = await startWindowManager();
  server = await startServer({ seed: seed() });
  const token = await deviceToken(server.origin, ANN);
  home = await createHome({ accountToken: token, trackApiBase: `${server.origin}/api`, accountSite: server.origin });
});

after(async () => {
  await wm?.stop();
  await server?.stop();
  await home?.remove();
});

async function openBoardInWindow() {
  const window = await openWindow(home);
  await window.waitFor(`document.querySelectorAll('.eo-caption-btn').length === 3 && document.body.innerText.includes('Roadmap') && ${LIVE}`);
  const hand = person(window);
  await hand.clickOn('a[data-action="open-board"]', { text: 'Roadmap' });
  await window.waitFor(`document.querySelectorAll('.col-body .task-card').length >= 18`);
  return { window, hand };
}

async function resizeWindow(window, [width, height]) {
  const { xid } = await window.geometry();
  await xdotool('windowsize', '--sync', xid, width, height);
  await window.waitFor(`innerWidth === ${width} && innerHeight === ${height}`);
  await window.eval(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;`);
}

test('cards in Columns keep their full height at every window size, as in Chromium, and the column scrolls', async () => {
  const { window, hand } = await openBoardInWindow();
  const browser = await launchBrowser();
  try {
    await signIn(browser.page, server.origin, ANN.name, ANN.password, `/track/b/${server.ids.boards.Roadmap}/work`);
    await browser.page.waitForSelector('.col-body .task-card');
    for (const size of SIZES) {
      const label = `${size[0]}x${size[1]}`;
      await resizeWindow(window, size);
      await window.snapshot(path.join(SCREENSHOTS, `desktop-columns-${label}.png`));
      const desktop = await window.eval(CARDS_IN_SIGHT);
      assertWhole(desktop, `desktop window at ${label}`);

      await browser.page.setViewportSize({ width: size[0], height: size[1] });
      await browser.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      // A narrow browser stacks the categories: the person scrolls down to the first cards.
      await browser.page.mouse.move(size[0] / 2, size[1] / 2);
      for (let i = 0; i < 20 && !(await browser.page.evaluate(`(() => {${CARDS_IN_SIGHT}})().length`)); i++) {
        await browser.page.mouse.wheel(0, 200);
        await browser.page.waitForTimeout(100);
      }
      await browser.page.screenshot({ path: path.join(SCREENSHOTS, `chromium-columns-${label}.png`) });
      const chromium = await browser.page.evaluate(`(() => {${CARDS_IN_SIGHT}})()`);
      assertWhole(chromium, `Chromium at ${label}`);
    }

    // At the smallest size the first column holds more than it shows: the wheel scrolls it, and
    // the cards it brings into sight are whole too.
    const start = await window.eval(scrollFirstColumn(0));
    assert.ok(start.room > 0, 'the first column has more cards than room');
    const at = await window.eval(`const r = document.querySelector('.col-body').getBoundingClientRect();
      return [r.left + r.width / 2, (Math.max(r.top, 0) + Math.min(r.bottom, innerHeight)) / 2];`);
    await hand.wheel(at[0], at[1], 10);
    await window.waitFor(`document.querySelector('.col-body').scrollTop > 0`);
    assertWhole(await window.eval(CARDS_IN_SIGHT), 'desktop window after scrolling');
    await window.eval(scrollFirstColumn(1e6));
    assertWhole(await window.eval(CARDS_IN_SIGHT), 'desktop window scrolled to the end');
    await window.snapshot(path.join(SCREENSHOTS, 'desktop-columns-scrolled.png'));
  } finally {
    await browser.close();
    await window.close();
  }
});

// Every header part on screen and uncovered; the account menu opens with Settings and Sign out
// in reach. `open(selector)` clicks as a person does in that program.
async function assertHeaderReachable(read, open, where) {
  for (const [part, selector] of Object.entries(HEADER_PARTS)) {
    const seen = await read(REACH(selector));
    assert.ok(seen.found && seen.width > 0 && seen.height > 0, `${where}: the ${part} is shown ${JSON.stringify(seen)}`);
    assert.ok(seen.inside && seen.onTop, `${where}: the ${part} is within reach ${JSON.stringify(seen)}`);
  }
  await open(HEADER_PARTS.account);
  for (const selector of MENU_ENTRIES.split(', ')) {
    const seen = await read(REACH(selector));
    assert.ok(seen.found && seen.inside && seen.onTop, `${where}: ${selector} in the open account menu ${JSON.stringify(seen)}`);
  }
  await open(HEADER_PARTS.account); // closes it again
}

test('at the smallest window and in a 600 px browser the header keeps search, status and the account menu in reach on every page', async () => {
  const { window, hand } = await openBoardInWindow();
  const browser = await launchBrowser({ viewport: { width: 600, height: 800 } });
  try {
    await resizeWindow(window, MIN);
    const board = server.ids.boards.Roadmap;
    await signIn(browser.page, server.origin, ANN.name, ANN.password, `/track/b/${board}/work`);
    const pages = [
      ['board', `/track/b/${board}/work`, null],
      ['Home', '/track/', 'a[data-action="go-home"]'],
      ['Settings', '/track/settings', null],
    ];
    for (const [name, address, desktopWay] of pages) {
      // Desktop: a person gets there with the pointer (Settings through the account menu).
      if (name === 'Settings') {
        await hand.clickOn(HEADER_PARTS.account);
        await window.waitFor(`document.querySelector('.menu-account [data-action="open-settings"]')`);
        await hand.clickOn('.menu-account [data-action="open-settings"]');
      } else if (desktopWay) {
        await hand.clickOn(desktopWay);
      }
      await window.waitFor(name === 'board' ? `document.querySelector('.col-body')` : `document.querySelector('h1, .crumb')?.textContent.includes(${JSON.stringify(name)})`);
      await window.snapshot(path.join(SCREENSHOTS, `desktop-header-430-${name.toLowerCase()}.png`));
      await assertHeaderReachable(
        (script) => window.eval(script),
        async (selector) => {
          const wasOpen = await window.eval(`return Boolean(document.querySelector('.menu-account'))`);
          await hand.clickOn(selector);
          await window.waitFor(`${wasOpen ? '!' : ''}document.querySelector('.menu-account')`);
        },
        `desktop window at 430 px, ${name}`,
      );

      await browser.page.goto(`${server.origin}${address}`);
      await browser.page.waitForSelector('#app #page > *');
      await browser.page.screenshot({ path: path.join(SCREENSHOTS, `chromium-header-600-${name.toLowerCase()}.png`) });
      await assertHeaderReachable(
        (script) => browser.page.evaluate(`(() => {${script}})()`),
        async (selector) => {
          const box = await browser.page.locator(selector).first().boundingBox();
          await browser.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
          await browser.page.waitForTimeout(100);
        },
        `Chromium at 600 px, ${name}`,
      );
    }
  } finally {
    await browser.close();
    await window.close();
  }
});
