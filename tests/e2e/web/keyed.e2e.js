// Keyed painting, in Chromium: a redraw of the Work view rewrites only the parts whose markup
// changed, keeps every other element (a card moved to another column is the same element), and
// whatever the changes, the region always ends exactly as one whole write of the last markup.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openWorkFixture } from './work-fixture.js';

let b;
before(async () => {
  b = await openWorkFixture();
});
after(async () => {
  await b?.close();
});

// Runs in the page: paints `list` after `change`, and says which elements are new and which of
// the ones there before are still there.
const CHANGES = () => {
  window.repaint = async (layout, list, extra = {}) => {
    const before = new Set(page.querySelectorAll('*'));
    paint(document, page, markupOf(layout, extra, list));
    const now = [...page.querySelectorAll('*')];
    return { written: now.filter((el) => !before.has(el)).length, kept: now.filter((el) => before.has(el)).length, before: before.size };
  };
  window.cardOf = (id) => page.querySelector(`[data-key="card:${id}"]`);
  window.rowOf = (id) => page.querySelector(`[data-key="row:${id}"]`);
};

test('a change to one task writes that card or row alone; a finished task moves to its column end', async () => {
  await b.page.evaluate(CHANGES);
  for (const layout of ['columns', 'list']) {
    const result = await b.page.evaluate(async (layout) => {
      await writeSeen(markupOf(layout));
      const partOf = layout === 'list' ? rowOf : cardOf;
      const target = items.find((it) => it.itemId === 't6');
      const old = partOf('t6');
      // Another open status: the same place in the list.
      const blocked = items.map((it) => (it === target ? { ...it, status: 'inprogress', statusReason: '' } : it));
      const first = await repaint(layout, blocked);
      const replaced = partOf('t6') !== old && partOf('t6').dataset.status !== 'blocked';
      const neighbour = partOf('t12');
      // Done: the card goes to the end of its column, out of what the window shows.
      const done = items.map((it) => (it === target ? { ...it, status: 'done' } : it));
      const second = await repaint(layout, done);
      await whenSeen(page);
      await scrollThrough();
      return { first, second, replaced, neighbourKept: neighbour.isConnected, same: page.innerHTML === whole(markupOf(layout, {}, done)) };
    }, layout);
    assert.ok(result.replaced, layout);
    // A card with two subtasks is a few dozen elements, a List row a dozen; the board is thousands.
    assert.ok(result.first.written > 0 && result.first.written < 80, `${layout}: ${result.first.written} written for one task`);
    assert.ok(result.first.kept > result.first.before - 80, `${layout}: ${result.first.kept} of ${result.first.before} kept`);
    assert.ok(result.second.written < 160, `${layout}: ${result.second.written} written for one finished task`);
    assert.ok(result.neighbourKept, layout);
    assert.ok(result.same, `${layout}: the page differs from a whole write`);
  }
});

test('a card dragged to another column is the same element there, and the rest stays', async () => {
  await b.page.evaluate(CHANGES);
  const result = await b.page.evaluate(async () => {
    await writeSeen(markupOf('columns'));
    // t7 sits in Cat 1; it moves to Cat 0, where the open work keeps the list's order: third.
    const card = cardOf('t7');
    const moved = items.map((it) => (it.itemId === 't7' || it.parentId === 't7' ? { ...it, categoryId: 'c0' } : it));
    const counts = await repaint('columns', moved);
    const now = cardOf('t7');
    return { counts, same: now === card, column: now?.closest('.column')?.id ?? 'not written' };
  });
  assert.deepEqual([result.same, result.column], [true, 'col-c0']);
  assert.ok(result.counts.written < 40, `${result.counts.written} written for a move`);
});

test('an attention row written anew while it holds the focus gives it back to the same task', async () => {
  await b.page.evaluate(CHANGES);
  const result = await b.page.evaluate(async () => {
    // Every task that needs attention listed: rows of the same action, told apart by their task.
    const all = { attentionAll: true };
    await writeSeen(markupOf('columns', all));
    const cells = [...page.querySelectorAll('a.stack-row')];
    const target = cells[1];
    const id = target.dataset.item;
    target.focus();
    const renamed = items.map((it) => (it.itemId === id ? { ...it, titleMarkdown: 'Renamed' } : it));
    paint(document, page, markupOf('columns', all, renamed));
    return { id, first: cells[0].dataset.item, rewritten: !target.isConnected, focused: document.activeElement?.dataset?.item ?? null };
  });
  assert.ok(result.rewritten, 'the cell was written anew');
  assert.notEqual(result.first, result.id);
  assert.equal(result.focused, result.id);
});

test('whatever the changes, the region ends exactly as one whole write', async () => {
  await b.page.evaluate(CHANGES);
  const mismatches = await b.page.evaluate(async () => {
    // A fixed sequence of pseudo-random changes: statuses, new tasks, moves, removals, the open
    // task, Hide completed, folded groups and scrolling, in both layouts.
    let seed = 7;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const statuses = ['todo', 'inprogress', 'paused', 'blocked', 'done', 'cancelled'];
    let list = items.slice();
    let made = 0;
    const bad = [];
    for (const layout of ['columns', 'list']) {
      await writeSeen(markupOf(layout, {}, list));
      for (let step = 0; step < 40; step += 1) {
        const pick = list[random(list.length)];
        const kind = random(6);
        if (kind === 0) list = list.map((it) => (it === pick ? { ...it, status: statuses[random(statuses.length)] } : it));
        else if (kind === 1) {
          made += 1;
          const task = { ...pick, itemId: `n${made}`, parentId: null, titleMarkdown: `New ${made}`, status: 'todo' };
          list = [...list.slice(0, random(list.length)), task, ...list.slice(random(list.length))].filter((it, i, all) => all.indexOf(it) === i);
        } else if (kind === 2 && !pick.parentId) {
          const to = `c${random(6)}`;
          list = list.map((it) => (it === pick || it.parentId === pick.itemId ? { ...it, categoryId: to } : it));
        } else if (kind === 3 && !pick.parentId) list = list.filter((it) => it !== pick && it.parentId !== pick.itemId);
        else if (kind === 4) {
          for (const box of [page, ...page.querySelectorAll('[data-keep-scroll]')]) box.scrollTop += random(3000);
          await frame();
        }
        const extra = { selectedId: random(3) ? null : pick.itemId, collapsed: new Set(random(4) ? [] : ['c2']) };
        paint(document, page, markupOf(layout, extra, list));
        await frame();
        if (gapInView()) bad.push(`${layout} ${step}: an empty slot in view`);
        if (step % 8 === 7) {
          await scrollThrough();
          if (page.innerHTML !== whole(markupOf(layout, extra, list))) bad.push(`${layout} ${step}: differs from a whole write`);
        }
      }
    }
    return bad;
  });
  assert.deepEqual(mismatches, []);
  assert.deepEqual(b.errors.filter((e) => !/Failed to load resource/.test(e.message)), []);
});
