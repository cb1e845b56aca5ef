// A page of its own for the Work view's painting tests: a board of 1,350 items (450 tasks with two
// subtasks each, over six categories) drawn by the real view into a page region, with helpers to
// compare what the region holds with one whole write of the markup.
import { launchBrowser } from '../lib/browser.js';
import { servePage } from '../lib/page-server.js';

const FIXTURE = `<!doctype html><html lang="en-GB"><head><meta charset="utf-8"><title>Slices</title>
${['tokens', 'base', 'views', 'work'].map((s) => `<link rel="stylesheet" href="/${s}.css">`).join('')}</head>
<body><div id="root"><div id="app" class="app" data-mode="wide"><main id="page" class="page"></main></div></div>
<script type="module">
  import { workModel } from '/model/tree.js';
  import { renderWork } from '/views/board-work.js';
  import { paint, forget } from '/views/paint.js';
  import { later, whenSeen, isFilling, fillTo, fillBetween } from '/views/progressive.js';
  import { toHtml } from '/views/keyed.js';
  import { expand } from '/views/deferred.js';
  import { installGlyphStyles } from '/views/parts/glyph-styles.js';
  installGlyphStyles(document);
  const now = Date.parse('2026-03-10T12:00:00.000Z');
  const cats = Array.from({ length: 6 }, (_, c) => ({ categoryId: 'c' + c, boardId: 'b1', name: 'Cat ' + c, position: c }));
  const items = [];
  for (let n = 0; n < 450; n += 1) {
    const base = { boardId: 'b1', kind: 'task', categoryId: 'c' + (n % 6), status: ['todo', 'blocked', 'done'][n % 3],
      statusReason: n % 2 ? 'Waiting' : '', effectiveProgressPercent: n % 100, updatedAt: new Date(now - n * 60000).toISOString(),
      creator: { account: 'ann' } };
    items.push({ ...base, itemId: 't' + n, parentId: null, titleMarkdown: 'Task ' + n });
    items.push({ ...base, itemId: 's' + n, parentId: 't' + n, titleMarkdown: 'Sub ' + n });
    items.push({ ...base, itemId: 'u' + n, parentId: 't' + n, titleMarkdown: 'Sub ' + n + ' b', status: 'inprogress' });
  }
  // One image source throughout, as the page's: a card is drawn again only when what it is
  // drawn from changes, and a new function is a change.
  const iconSrc = (u) => u;
  const ctx = (layout, extra = {}) => ({ base: '/track/', now, iconSrc, mode: 'wide', layout, layoutParam: null,
    category: null, selectedId: null, readOnly: false, renameCategory: true, reorder: true, canMoveTask: () => true,
    deleteCategory: true, menu: null, collapsed: new Set(), opened: new Set(), attentionAll: false, ...extra });
  const page = document.getElementById('page');
  const markupOf = (layout, extra, list = items) => renderWork(workModel(cats, list, now, true), ctx(layout, extra));
  // What one whole write of the markup gives, comments aside.
  const whole = (markup) => { const d = document.createElement('div'); d.innerHTML = toHtml(expand(markup)); return d.innerHTML.replace(/<!--.*?-->/g, ''); };
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  // Whether an empty slot stands in what its scroll box shows of the window.
  const gapInView = () => [...page.querySelectorAll('.later-slot')].some((slot) => {
    const box = slot.getBoundingClientRect();
    const shown = (slot.parentElement.closest('[data-keep-scroll]') ?? page).getBoundingClientRect();
    return box.top < Math.min(shown.bottom, innerHeight) && box.bottom > shown.top &&
      box.left < Math.min(shown.right, innerWidth) && box.right > shown.left;
  });
  // Scrolls every scroll box on, a screen at a time, until nothing is left to write; answers
  // how many drawn frames showed an empty slot.
  const scrollThrough = async () => {
    let gaps = 0;
    for (let pass = 0; pass < 300 && page.querySelector('.later-slot'); pass += 1) {
      for (const box of [page, ...page.querySelectorAll('[data-keep-scroll]')]) {
        box.scrollTop += box.clientHeight;
        box.scrollLeft += box.clientWidth;
      }
      await frame();
      if (gapInView()) gaps += 1;
    }
    return gaps;
  };
  // A write into an empty region scrolled to the top, once its first look is taken.
  const writeSeen = async (markup) => {
    forget(page);
    page.scrollTop = 0;
    paint(document, page, markup);
    await whenSeen(page);
  };
  Object.assign(window, { page, paint, forget, later, whenSeen, isFilling, fillTo, fillBetween, markupOf, whole, frame, gapInView, scrollThrough, writeSeen, items, now });
  window.ready = true;
</script></body></html>`;

// Serves the fixture and opens it in Chromium; yields { page, errors, close }.
export async function openWorkFixture() {
  const server = await servePage({ '/fixture.html': FIXTURE });
  const browser = await launchBrowser({ viewport: { width: 1400, height: 900 } });
  await browser.page.goto(`${server.origin}/fixture.html`);
  await browser.page.waitForFunction(() => window.ready === true);
  return {
    page: browser.page,
    errors: browser.errors,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
