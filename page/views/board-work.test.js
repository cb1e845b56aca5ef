import assert from 'node:assert/strict';
import { test } from 'node:test';
import { workModel } from '../model/tree.js';
import { renderWork } from './board-work.js';
import { expand } from './deferred.js';
import { countText } from './work/category.js';
import { DAY, HOSTILE, NOW, ago, category, count, item, workContext } from './testing/records.js';

const cats = [category('c1', 'Design', 0), category('c2', 'Build', 1), category('c3', 'Ship', 2)];

function ctx(overrides = {}) {
  return workContext({ opened: new Set(['c1', 'c2', 'c3']), ...overrides });
}

// What a whole write of the board shows, every part drawn.
const draw = (items, options = {}, categories = cats, show = true) =>
  expand(renderWork(workModel(categories, items, NOW, show), ctx(options)));

test('count lines: tasks shown, closed hidden, and the empty texts', () => {
  const cases = [
    [{ taskCount: 1, hiddenCount: 0 }, '1 task'],
    [{ taskCount: 3, hiddenCount: 5 }, '3 tasks · 5 closed hidden'],
    [{ taskCount: 0, hiddenCount: 5 }, '0 tasks · 5 closed hidden'],
    [{ taskCount: 0, hiddenCount: 0 }, '0 tasks'],
  ];
  for (const [group, want] of cases) assert.equal(countText(group), want);

  const done = Array.from({ length: 5 }, () => item({ categoryId: 'c1', status: 'done' }));
  const hidden = draw(done, {}, cats, false);
  const first = hidden.slice(hidden.indexOf('id="col-c1"'), hidden.indexOf('id="col-c2"'));
  assert.match(first, /0 tasks · 5 closed hidden/);
  assert.match(first, /Nothing open/);
  assert.match(hidden.slice(hidden.indexOf('id="col-c2"')), /No tasks yet/);
  // A closed parent with an open subtask stays so the subtask has its context.
  const parent = item({ categoryId: 'c1', status: 'done', titleMarkdown: 'Closed parent' });
  const child = item({ categoryId: 'c1', parentId: parent.itemId, status: 'inprogress', titleMarkdown: 'Open child' });
  const kept = draw([parent, child], {}, cats, false);
  assert.match(kept, /Closed parent/);
  assert.match(kept, /Open child/);
});

test('hostile titles, reasons, names and category names are escaped in every layout', () => {
  const evil = [category('c1', HOSTILE, 0)];
  const parent = item({
    titleMarkdown: HOSTILE,
    status: 'blocked',
    statusReason: HOSTILE,
    creator: { account: HOSTILE, override: HOSTILE },
    elvoListLinked: true,
  });
  const child = item({ parentId: parent.itemId, titleMarkdown: HOSTILE, status: 'failed', statusReason: HOSTILE });
  const note = item({ kind: 'note', titleMarkdown: HOSTILE });
  for (const options of [
    { layout: 'columns', menu: 'cat:c1' },
    { layout: 'list', menu: 'cat:c1' },
    { mode: 'docked', opened: new Set(['c1']) },
  ]) {
    const html = draw([parent, child, note], options, evil);
    assert.ok(!html.includes('<img src=x'), JSON.stringify(options));
    assert.ok(html.includes('&lt;img src=x onerror=&quot;alert(&#039;x&#039;)&quot;&gt;&amp;'));
  }
});

test('an archived board offers no adding, no category menus and nothing draggable', () => {
  const items = [item({ categoryId: 'c1' }), item({ categoryId: 'c2' })];
  const readOnly = { readOnly: true, renameCategory: false, reorder: false, canMoveTask: null, deleteCategory: false };
  for (const layout of ['columns', 'list']) {
    const html = draw(items, { ...readOnly, layout });
    for (const absent of ['add-task', 'add-category', 'toggle-menu', 'draggable', 'data-axis']) {
      assert.ok(!html.includes(absent), `${layout}: ${absent}`);
    }
  }
  const live = draw(items, { layout: 'columns' });
  for (const present of [
    'data-action="add-task"',
    'data-action="add-category"',
    'data-menu="cat:c1"',
    'data-drag-item',
    'data-drag-cat="c1"',
  ]) {
    assert.ok(live.includes(present), present);
  }
  assert.equal(count(draw([], {}, []), 'No categories yet'), 1);
  assert.equal(count(draw([], readOnly, []), 'data-action="add-category"'), 0);
});

test('category menus: Move entries by layout, disabled at the ends, Delete only when allowed', () => {
  const menuOf = (html) =>
    html.slice(html.indexOf('role="menu"'), html.indexOf('</div></div>', html.indexOf('role="menu"')));
  const columns = menuOf(draw([], { menu: 'cat:c1' }));
  assert.match(columns, /data-to="earlier" disabled>Move left</);
  assert.match(columns, /data-to="later">Move right</);
  assert.match(columns, /Rename…[\s\S]*menu-rule[\s\S]*Move left[\s\S]*menu-rule[\s\S]*Delete category…/);
  const last = menuOf(draw([], { menu: 'cat:c3', layout: 'list' }));
  assert.match(last, /data-to="earlier">Move up</);
  assert.match(last, /data-to="later" disabled>Move down</);
  const docked = menuOf(draw([], { menu: 'cat:c2', mode: 'docked' }));
  assert.match(docked, /Move up[\s\S]*Move down/);

  const one = [category('c1', 'Only', 0)];
  const empty = menuOf(draw([], { menu: 'cat:c1' }, one));
  assert.doesNotMatch(empty, /Move/);
  assert.match(empty, /Delete category…/);
  const busy = menuOf(draw([item()], { menu: 'cat:c1' }, one));
  assert.doesNotMatch(busy, /Delete category…/);
  assert.match(busy, /Rename…/);
  // Nothing to offer: no menu button at all.
  const bare = draw([item()], { renameCategory: false, deleteCategory: false }, one);
  assert.doesNotMatch(bare, /toggle-menu/);
});

test('only top-level tasks are draggable, and nothing in docked mode', () => {
  const parent = item({ categoryId: 'c1' });
  const child = item({ categoryId: 'c1', parentId: parent.itemId });
  const note = item({ categoryId: 'c1', kind: 'note' });
  for (const layout of ['columns', 'list']) {
    const html = draw([parent, child, note], { layout });
    assert.equal(count(html, 'data-drag-item='), 1, layout);
    assert.ok(html.includes(`data-drag-item="${parent.itemId}"`));
  }
  const notMine = draw([parent], { canMoveTask: () => false });
  assert.equal(count(notMine, 'data-drag-item='), 0);
  const docked = draw([parent, child], { mode: 'docked', canMoveTask: null });
  assert.match(docked, /class="work work-accordion"/);
  assert.doesNotMatch(docked, /draggable/);
});

test('an item whose change is on its way shows it, marked as saving, and cannot be dragged meanwhile', () => {
  const parent = item({ categoryId: 'c1' });
  const child = item({ categoryId: 'c1', parentId: parent.itemId });
  const other = item({ categoryId: 'c1' });
  for (const layout of ['columns', 'list']) {
    const html = draw([parent, child, other], { layout, saving: new Set([parent.itemId, child.itemId]) });
    assert.equal(count(html, 'is-saving'), 2, layout);
    assert.equal(count(html, 'aria-busy="true"'), 2, layout);
    assert.ok(!html.includes(`data-drag-item="${parent.itemId}"`), layout);
    assert.ok(html.includes(`data-drag-item="${other.itemId}"`), layout);
  }
  assert.doesNotMatch(draw([parent, other]), /is-saving|aria-busy/);
});

test('wide Columns, List with folded groups and the docked accordion', () => {
  const items = [item({ categoryId: 'c1' }), item({ categoryId: 'c2', status: 'blocked', statusReason: 'Waiting' })];
  const columns = draw(items, { category: 'c2' });
  assert.match(
    columns,
    /<button type="button" class="chip is-active" aria-pressed="true" data-action="pick-category" data-category="c2"/,
  );
  assert.match(columns, /class="column cat-drop is-picked" id="col-c2"/);
  assert.match(columns, /data-keep-scroll="columns"/);
  const list = draw(items, { layout: 'list', collapsed: new Set(['c2']) });
  assert.match(list, /role="table" aria-label="Work"/);
  assert.match(list, /data-action="toggle-group" data-category="c1" aria-expanded="true"/);
  assert.match(list, /data-action="toggle-group" data-category="c2" aria-expanded="false"/);
  assert.equal(count(list, 'role="row" data-action="open-task"'), 1, 'the folded group hides its rows');
  const docked = draw(items, { mode: 'docked', opened: new Set(['c2']) });
  assert.match(docked, /aria-expanded="false">.*Design/);
  assert.match(docked, /aria-expanded="true">.*Build/);
  assert.equal(count(docked, 'class="card task-card'), 1);
  assert.match(docked, /add-task-dashed/);
});

test('cards open in place and link to the task route with the layout and category kept', () => {
  const task = item({ categoryId: 'c1', itemId: 't9', status: 'inprogress', effectiveProgressPercent: 62.5 });
  const html = draw([task], { layoutParam: 'list', category: 'c1', selectedId: 't9' });
  assert.match(
    html,
    /<article class="card task-card is-selected" data-status="inprogress" data-action="open-task" data-board="b1" data-item="t9"/,
  );
  assert.match(html, /href="\/track\/b\/b1\/t\/t9\?layout=list&amp;category=c1"/);
  assert.match(html, /<span class="tc-pct">63%<\/span>/);
  assert.match(html, /role="img" aria-label="63% complete"/);
  const unset = draw([item({ categoryId: 'c1' })]);
  assert.match(unset, /aria-label="No percentage set"/);
  const overdue = draw([item({ categoryId: 'c1', dueAt: new Date(NOW - DAY).toISOString() })]);
  assert.match(overdue, /class="tc-due">.*Due yesterday/);
});

// On a long board the same items sit in later parts, which are kept and named as a whole.
for (const filler of [0, 60]) {
  test(`a card or row drawn again from what it was drawn before is exactly what a fresh drawing gives (${filler} tasks before)`, () => {
    const before = Array.from({ length: filler }, () => item({ categoryId: 'c1', updatedAt: ago(DAY) }));
    const parent = item({ categoryId: 'c1', updatedAt: ago(2 * 60 * 60_000), dueAt: ago(-10 * 60_000) });
    const child = item({ categoryId: 'c1', parentId: parent.itemId, updatedAt: ago(3 * DAY) });
    const other = item({ categoryId: 'c2', updatedAt: ago(59_000) });
    let items = [...before, parent, child, other];
    // Each step changes one thing drawn from (time, the open task, saving, links, dragging, a
    // subtask's record) or nothing; the drawing must match one from fresh copies of the records.
    // The image source is one function throughout, as the page's is.
    const steps = [
      {},
      { now: NOW + 2_000 },
      { now: NOW + 5 * 60_000 },
      { now: NOW + 11 * 60_000 },
      { selectedId: child.itemId },
      { saving: new Set([child.itemId]) },
      { category: 'c2' },
      { layoutParam: 'list' },
      { canMoveTask: () => false },
      { change: () => (items = items.map((i) => (i === child ? { ...i, status: 'done' } : i))) },
      {},
    ];
    let options = { iconSrc: (url) => url };
    for (const [n, { change, ...step }] of steps.entries()) {
      change?.();
      options = { ...options, ...step };
      for (const layout of ['columns', 'list']) {
        const fresh = structuredClone(items);
        assert.equal(draw(items, { ...options, layout }), draw(fresh, { ...options, layout }), `step ${n} ${layout}`);
      }
    }
  });
}
