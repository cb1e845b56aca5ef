// Windowed long views, in Chromium: a board's Work view of 1,350 items painted into a page region
// holds only what the window shows, writes the rest as the person scrolls or tabs to it, and keeps
// the region's promises (nothing written for the same markup, focus and scroll as after a whole
// write) while parts are still to come.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openWorkFixture } from './work-fixture.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const AXE = await readFile(path.join(ROOT, 'node_modules/axe-core/axe.min.js'), 'utf8');

let b;
before(async () => {
  b = await openWorkFixture();
});
after(async () => {
  await b?.close();
});

test('every layout writes only what the window shows, and scrolled through ends exactly as one whole write', async () => {
  for (const layout of ['columns', 'list', 'docked']) {
    const result = await b.page.evaluate(async (layout) => {
      forget(page);
      page.scrollTop = 0;
      const docked = { mode: 'docked', opened: new Set(['c0', 'c1', 'c2', 'c3', 'c4', 'c5']) };
      const markup = layout === 'docked' ? markupOf('columns', docked) : markupOf(layout);
      paint(document, page, markup);
      const slots = page.querySelectorAll('.later-slot').length;
      await whenSeen(page);
      // Whatever the window shows is written, then and at every frame of the scroll through.
      const gap = gapInView();
      const seen = page.querySelectorAll('*').length;
      const filling = isFilling(page);
      const gaps = await scrollThrough();
      return { slots, gap, gaps, seen, filling, same: page.innerHTML === whole(markup), left: page.querySelectorAll('.later-slot').length, all: page.querySelectorAll('*').length };
    }, layout);
    assert.ok(result.filling && result.slots > 5, layout);
    assert.equal(result.gap, false, `${layout}: an empty slot in view`);
    assert.equal(result.gaps, 0, `${layout}: frames with an empty slot in view while scrolling`);
    assert.ok(result.seen < result.all / 4, `${layout}: ${result.seen} of ${result.all} written before scrolling`);
    assert.equal(result.left, 0, layout);
    assert.ok(result.same, `${layout}: the scrolled-through page differs from a whole write`);
  }
  // (The browser's own request for a favicon is the only miss the static server answers.)
  assert.deepEqual(b.errors.filter((e) => !/Failed to load resource/.test(e.message)), []);
});

test('Tab and Shift+Tab reach the cards of parts not written yet, in order', async () => {
  const steps = await b.page.evaluate(async () => {
    await writeSeen(markupOf('columns'));
    const body = page.querySelector('.column .col-body');
    return { written: body.querySelectorAll('a[href]').length, slots: body.querySelectorAll('.later-slot').length };
  });
  assert.ok(steps.written > 0 && steps.slots > 0);
  // Focus the last written card title of the first column, then Tab: the focus must land on the
  // next card of the same column, not skip to the column's foot.
  await b.page.evaluate(() => {
    const links = [...page.querySelector('.column .col-body').querySelectorAll('a[href]')];
    links.at(-1).focus();
  });
  await b.page.keyboard.press('Tab');
  const forward = await b.page.evaluate(() => ({
    inBody: Boolean(document.activeElement.closest('.col-body')),
    column: document.activeElement.closest('.column') === page.querySelector('.column'),
  }));
  assert.deepEqual(forward, { inBody: true, column: true });
  // From the column's foot, Shift+Tab lands on the column's very last card.
  await b.page.evaluate(() => page.querySelector('.column .col-foot button').focus());
  await b.page.keyboard.press('Shift+Tab');
  const back = await b.page.evaluate(() => {
    const body = page.querySelector('.column .col-body');
    const links = [...body.querySelectorAll('a[href]')];
    return { last: document.activeElement === links.at(-1), slots: body.querySelectorAll('.later-slot').length };
  });
  assert.deepEqual(back, { last: true, slots: 0 });
});

test('a step from the last written row writes the part it goes into and no other (J and K)', async () => {
  const result = await b.page.evaluate(async () => {
    await writeSeen(markupOf('list'));
    const rows = () => [...page.querySelectorAll('.lrow')];
    const before = rows();
    const last = before.at(-1);
    const slots = page.querySelectorAll('.later-slot').length;
    const wrote = fillBetween(page, last, null, true);
    const after = rows();
    const next = after[after.indexOf(last) + 1];
    return {
      wrote,
      // The row after the last one written before is one just written: nothing was skipped.
      follows: Boolean(next) && !before.includes(next),
      added: after.length - before.length,
      slots,
      left: page.querySelectorAll('.later-slot').length,
    };
  });
  assert.deepEqual([result.wrote, result.follows, result.left], [true, true, result.slots - 1]);
  assert.ok(result.added > 0 && result.added < 100, `${result.added} rows written`);
});

test('the scrolled-through List is still one table to assistive technology', async () => {
  await b.page.evaluate(async () => {
    await writeSeen(markupOf('list'));
    await scrollThrough();
  });
  await b.page.evaluate(AXE);
  const found = await b.page.evaluate(async () => {
    const result = await window.axe.run(document.getElementById('page'), { resultTypes: ['violations'] });
    return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id}: ${v.nodes[0].target.join(' ')}`);
  });
  assert.deepEqual(found, []);
  // Rows in a part still belong to the table's row groups.
  const owned = await b.page.evaluate(() => {
    const part = document.querySelector('.lrows-part .lrow');
    return part?.closest('[role="rowgroup"]') !== null && document.querySelectorAll('[role="rowgroup"] .lrow').length;
  });
  assert.equal(owned, 1350);
});

test('the same markup writes nothing, before or after parts are written', async () => {
  const result = await b.page.evaluate(async () => {
    forget(page);
    page.scrollTop = 0;
    const markup = markupOf('list');
    paint(document, page, markup);
    const seen = [];
    const observer = new MutationObserver((records) => seen.push(...records));
    observer.observe(page, { childList: true, subtree: true, attributes: true, characterData: true });
    const again = paint(document, page, markup);
    await whenSeen(page);
    await scrollThrough();
    const during = seen.length;
    seen.length = 0;
    const after = paint(document, page, markup);
    await frame();
    observer.disconnect();
    return { again, after, during, later: seen.length };
  });
  // Scrolling only replaces slots; once everything is written, a repaint touches nothing at all.
  assert.equal(result.again, false);
  assert.ok(result.during > 0);
  assert.equal(result.after, false);
  assert.equal(result.later, 0);
});

test('a redraw keeps the focus on a card in view without writing the whole board', async () => {
  const result = await b.page.evaluate(async () => {
    await writeSeen(markupOf('columns'));
    const link = page.querySelector('.column .col-body a[href]');
    link.focus();
    const href = link.getAttribute('href');
    // Another card changes: the focused one is not touched at all.
    paint(document, page, markupOf('columns', { selectedId: 't7' }));
    const kept = document.activeElement === link;
    // Every card changes (an hour later, each says so): the focus moves to the new card's link.
    paint(document, page, markupOf('columns', { selectedId: 't7', now: Date.parse('2026-03-10T13:00:00.000Z') }));
    return { kept, same: document.activeElement.getAttribute('href') === href && document.activeElement !== link, filling: isFilling(page) };
  });
  assert.deepEqual(result, { kept: true, same: true, filling: true });
});

test('a task in a part not written yet is written with what is above it in its own column or list only', async () => {
  for (const layout of ['columns', 'list']) {
    const result = await b.page.evaluate(async (layout) => {
      const markup = markupOf(layout);
      await writeSeen(markup);
      const all = (() => { const d = document.createElement('div'); d.innerHTML = whole(markup); return d.querySelectorAll('*').length; })();
      // The last task of the first category, far below what the window shows.
      const last = 't444';
      const missing = !page.querySelector(`[data-item="${last}"]`);
      const found = fillTo(page, `data-item="${last}"`);
      const target = page.querySelector(`[data-item="${last}"]`);
      // Nothing above it in its scroll box is left to estimate.
      const box = target.closest('[data-keep-scroll]') ?? page;
      const above = [...box.querySelectorAll('.later-slot')].filter((slot) => slot.compareDocumentPosition(target) & Node.DOCUMENT_POSITION_FOLLOWING);
      const written = page.querySelectorAll('*').length;
      const unknown = fillTo(page, 'data-item="nowhere"');
      await scrollThrough();
      return { missing, found, above: above.length, written, all, unknown, same: page.innerHTML === whole(markup) };
    }, layout);
    assert.ok(result.missing && result.found, layout);
    assert.equal(result.above, 0, layout);
    assert.equal(result.unknown, false, layout);
    assert.ok(result.same, `${layout}: the page differs from a whole write`);
    // In Columns the other five columns wait; in List the groups after the first one do.
    assert.ok(result.written < result.all / 2, `${layout}: ${result.written} of ${result.all} written`);
  }
});

test('a new write drops the parts of the one before it', async () => {
  const same = await b.page.evaluate(async () => {
    forget(page);
    page.scrollTop = 0;
    paint(document, page, markupOf('columns'));
    const pending = whenSeen(page);
    const markup = markupOf('list', { selectedId: 't7' });
    paint(document, page, markup);
    await pending;
    await whenSeen(page);
    await scrollThrough();
    return page.innerHTML === whole(markup) && page.querySelectorAll('.task-card').length === 0;
  });
  assert.ok(same);
});

test('focus in a part not written yet is written at once and kept; restored scroll shows the same rows and cards', async () => {
  const focus = await b.page.evaluate(async () => {
    forget(page);
    const tail = (label) => later(`<p>more</p><button type="button" id="deep">${label}</button>`, 40);
    paint(document, page, `<div>${later('<p>x</p>'.repeat(50), 900)}${tail('One')}</div>`);
    await whenSeen(page);
    await scrollThrough();
    document.getElementById('deep').focus();
    paint(document, page, `<div>${later('<p>y</p>'.repeat(50), 900)}${tail('Two')}</div>`);
    return [document.activeElement.id, document.activeElement.textContent];
  });
  assert.deepEqual(focus, ['deep', 'Two']);

  // The controller puts the page's scroll back right after the write; what shows there must be
  // the rows a whole write shows at that offset.
  const rows = await b.page.evaluate(async () => {
    const rowAt = () => document.elementFromPoint(700, 450)?.closest('.lrow')?.dataset.item ?? null;
    forget(page);
    const markup = markupOf('list');
    page.innerHTML = whole(markup);
    page.scrollTop = 20000;
    await frame();
    const want = [page.scrollTop, rowAt()];
    forget(page);
    page.innerHTML = '';
    paint(document, page, markup);
    page.scrollTop = 20000;
    await frame();
    const got = [page.scrollTop, rowAt()];
    await whenSeen(page);
    await frame();
    return { want, got, settled: [page.scrollTop, rowAt()] };
  });
  assert.ok(rows.want[1], 'a row shows at the offset');
  assert.deepEqual(rows.got, rows.want);
  assert.deepEqual(rows.settled, rows.want);

  // The same in Columns, where each column scrolls on its own and cards differ in height.
  const cards = await b.page.evaluate(async () => {
    const body = () => page.querySelector('.col-body');
    // The first card that reaches into the column's view, and where it stands.
    const cardAt = () => {
      const top = body().getBoundingClientRect().top;
      const card = [...body().querySelectorAll('.task-card')].find((el) => el.getBoundingClientRect().bottom > top + 1);
      return card ? `${card.dataset.item}@${Math.round(card.getBoundingClientRect().top - top)}` : null;
    };
    forget(page);
    const markup = markupOf('columns');
    page.innerHTML = whole(markup);
    body().scrollTop = 6000;
    await frame();
    const want = [body().scrollTop, cardAt()];
    forget(page);
    page.innerHTML = '';
    paint(document, page, markup);
    body().scrollTop = 6000;
    await frame();
    const got = [body().scrollTop, cardAt()];
    await whenSeen(page);
    await frame();
    return { want, got, settled: [body().scrollTop, cardAt()] };
  });
  assert.ok(cards.want[1], 'a card shows at the offset');
  assert.deepEqual(cards.got, cards.want);
  assert.deepEqual(cards.settled, cards.want);
});
