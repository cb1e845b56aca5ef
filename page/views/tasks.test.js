import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStore } from '../data/store.js';
import { boardRoute, createRouter } from '../data/router.js';
import { createDrafts } from '../data/drafts.js';
import { httpError } from '../../tests/fakes/transport.js';
import { createTaskUi, fieldValue, percentStart } from './tasks.js';

const task = (id, over = {}) => ({
  itemId: id,
  boardId: 'b1',
  kind: 'task',
  categoryId: 'c1',
  parentId: null,
  status: 'todo',
  titleMarkdown: `T${id}`,
  priority: 2,
  percentComplete: null,
  effectiveProgressPercent: 40,
  fieldVersions: { title: 1, state: 1 },
  updatedAt: '2026-03-01T00:00:00Z',
  ...over,
});

// Just the elements the controller touches outside its markup.
function fakeDoc() {
  const made = new Map();
  const element = (id) => {
    if (!made.has(id)) {
      const classes = new Set();
      made.set(id, {
        id,
        value: '',
        disabled: false,
        hidden: false,
        focused: 0,
        focus() {
          this.focused += 1;
        },
        closest: () => ({
          classList: {
            add: (c) => classes.add(c),
            remove: (c) => classes.delete(c),
            toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)),
          },
        }),
        classes,
      });
    }
    return made.get(id);
  };
  return { getElementById: element, querySelector: () => null, querySelectorAll: () => [], element };
}

function setup({ items = [task('1'), task('2')], route = boardRoute('b1'), actions: extra = {} } = {}) {
  const store = createStore();
  Object.assign(store.state, {
    boards: [{ boardId: 'b1', title: 'B', memberRole: 'moderator', lastChangeAt: 'x' }],
    categories: [{ categoryId: 'c1', boardId: 'b1', name: 'C' }],
    itemsByBoard: new Map([['b1', items]]),
    loadedBoards: new Set(['b1']),
  });
  const router = createRouter();
  router.subscribe((r) => store.set('route', r));
  router.replace(route);
  const toasts = [];
  const painted = [];
  const forgotten = [];
  const doc = fakeDoc();
  const panel = { innerHTML: '', style: { setProperty() {} } };
  const actions = {
    toast: (t) => toasts.push(t),
    itemActivity: async () => [],
    patchItem: async () => ({ item: items[0], linkedSaved: false }),
    ...extra,
  };
  const drafts = createDrafts();
  const ui = createTaskUi({
    document: doc,
    store,
    router,
    items: actions,
    drafts,
    sync: { load: async () => {} },
    panel,
    paint: (el, markup) => (painted.push(markup), (el.innerHTML = markup), true),
    forget: (el) => forgotten.push(el),
    afterPaint: (work) => work(),
    now: () => Date.parse('2026-03-02T00:00:00Z'),
  });
  return { store, router, ui, toasts, painted, forgotten, doc, panel, drafts, route: () => store.state.route };
}

test('field values: percentages clamp when committed, numbers and flags by type', () => {
  const cases = [
    ['percentComplete', { value: '150' }, true, 100],
    ['percentComplete', { value: '-5' }, true, 0],
    ['percentComplete', { value: '62.5' }, true, 63],
    ['percentComplete', { value: '150' }, false, 150],
    ['percentComplete', { value: '' }, true, ''],
    ['priority', { value: '4' }, false, 4],
    ['flagged', { checked: true }, false, true],
    ['titleMarkdown', { value: ' x ' }, false, ' x '],
  ];
  for (const [field, el, committed, want] of cases)
    assert.equal(fieldValue(field, el, committed), want, `${field} ${el.value}`);
  assert.equal(percentStart(task('1', { percentComplete: 30 })), 30);
  assert.equal(percentStart(task('1')), 40);
  assert.equal(percentStart(task('1', { effectiveProgressPercent: null })), 0);
});

test('opening one task after another and closing returns to the board; a start route closes by replacing', () => {
  const s = setup({ route: boardRoute('b1', { layout: 'list', category: 'c1' }) });
  s.ui.handlers['open-task']({ board: 'b1', item: '1' });
  s.ui.handlers['open-task']({ board: 'b1', item: '2' });
  assert.equal(s.route().taskId, '2');
  s.ui.closeTask();
  assert.deepEqual([s.route().taskId, s.route().layout, s.route().category], [null, 'list', 'c1']);

  const start = setup({ route: boardRoute('b1', { taskId: '1' }) });
  start.ui.closeTask();
  assert.equal(start.route().taskId, null);
  start.router.back();
  assert.equal(start.route().level, 'home', 'Back does not reopen the task');
});

test('field edits become drafts without a redraw; the dirty line follows', () => {
  const s = setup({ route: boardRoute('b1', { taskId: '1' }) });
  const el = { dataset: { field: 'percentComplete' }, value: '150' };
  s.ui.onField(el, { type: 'change' });
  assert.equal(el.value, '100');
  assert.equal(s.doc.element('insp-dirty').hidden, false);
  assert.equal(s.painted.length, 0, 'typing never redraws the form');
  // Unticking "Not set" starts from the rolled-up figure.
  s.ui.onField({ dataset: { field: 'percentNotSet' }, checked: false }, { type: 'change' });
  assert.deepEqual([s.doc.element('insp-percent').value, s.doc.element('insp-percent').focused], ['40', 1]);
  s.ui.onField({ dataset: { field: 'percentNotSet' }, checked: true }, { type: 'change' });
  assert.deepEqual([s.doc.element('insp-percent').value, s.doc.element('insp-percent').disabled], ['', true]);
  assert.equal(s.doc.element('insp-dirty').hidden, true, 'back to the saved value');
  s.ui.onField({ dataset: { field: 'dueAt' }, value: '2026-10-28T17:00', closest: () => null }, { type: 'input' });
  assert.equal(s.doc.element('insp-due-text').textContent, '28 Oct 2026, 17:00');
});

test('save: empty title, nothing to save, conflict, saved', async () => {
  let outcome = { conflict: { fields: ['Status'], groups: ['state'] } };
  const s = setup({ route: boardRoute('b1', { taskId: '1' }), actions: { patchItem: async () => outcome } });
  await s.ui.save();
  assert.deepEqual(s.toasts, ['No changes to save']);
  s.ui.onField({ dataset: { field: 'titleMarkdown' }, value: '  ' }, { type: 'input' });
  await s.ui.save();
  assert.equal(s.toasts[1], 'Give the task a title');
  assert.equal(s.doc.element('insp-title').focused, 1);
  s.ui.onField({ dataset: { field: 'titleMarkdown' }, value: 'New' }, { type: 'input' });
  await s.ui.save();
  assert.match(s.painted.at(-1), /<b>Status changed elsewhere\.<\/b> It is now To do\./);
  outcome = { item: task('1', { titleMarkdown: 'New', fieldVersions: { title: 2, state: 1 } }), linkedSaved: true };
  await s.ui.save();
  assert.equal(s.toasts.at(-1), 'Saved in Track and ElvoList');
  assert.ok(!s.painted.at(-1).includes('changed elsewhere'));
});

test('discard forgets the panel markup so the saved values are written back', () => {
  const s = setup({ route: boardRoute('b1', { taskId: '1' }) });
  s.ui.onField({ dataset: { field: 'titleMarkdown' }, value: 'Typed' }, { type: 'input' });
  s.ui.handlers['discard-task']();
  assert.deepEqual(s.forgotten, [s.panel]);
  assert.equal(s.toasts.at(-1), 'Edits discarded');
  assert.match(s.painted.at(-1), /value="T1"/);
});

test('a task deleted under its draft keeps the text and comes back as a new task holding the rest', async () => {
  const made = task('9', { categoryId: 'c1', titleMarkdown: 'Kept title', fieldVersions: { title: 1 } });
  const s = setup({
    route: boardRoute('b1', { taskId: '1' }),
    actions: {
      createItem: async (args) => {
        s.created = args;
        s.store.state.itemsByBoard = new Map([['b1', [task('2'), made]]]);
        return made;
      },
    },
  });
  s.ui.draw();
  s.ui.onField({ dataset: { field: 'titleMarkdown' }, value: 'Kept title' }, { type: 'input' });
  s.ui.onField({ dataset: { field: 'descriptionMarkdown' }, value: 'Kept <notes>' }, { type: 'input' });
  s.store.set('data', { itemsByBoard: new Map([['b1', [task('2')]]]) });
  s.ui.draw();
  assert.ok(s.painted.at(-1).includes('This task was deleted.'));
  assert.ok(s.painted.at(-1).includes('readonly rows="4">Kept &lt;notes&gt;</textarea>'));

  s.ui.handlers['readd-task']();
  const d = s.store.state.ui.dialog;
  assert.deepEqual([d.kind, d.title, d.categoryId], ['add-task', 'Kept title', 'c1']);
  await s.ui.submits['dlg-add-task']();
  assert.deepEqual([s.created.title, s.created.categoryId], ['Kept title', 'c1']);
  assert.equal(s.route().taskId, '9', 'the new task opens');
  assert.equal(s.drafts.get('1'), undefined, "the deleted task's draft is gone");
  assert.deepEqual(s.drafts.get('9').fields, { descriptionMarkdown: 'Kept <notes>' });

  // Without a draft, or with the draft let go, the plain "not found".
  const plain = setup({ route: boardRoute('b1', { taskId: '7' }) });
  plain.ui.draw();
  assert.ok(plain.painted.at(-1).includes('This task was not found.'));
});

test('a save that failed offline says so once Track is live again, until it is saved', async () => {
  let failure = Object.assign(new Error('Nothing was saved.'), { offline: true, nothingSaved: true });
  const s = setup({
    route: boardRoute('b1', { taskId: '1' }),
    actions: {
      patchItem: async () => {
        if (failure) throw failure;
        return { item: task('1', { titleMarkdown: 'New' }) };
      },
    },
  });
  s.ui.onField({ dataset: { field: 'titleMarkdown' }, value: 'New' }, { type: 'input' });
  s.store.state.offline = true;
  await assert.rejects(s.ui.save(), { message: 'Nothing was saved.' });
  s.ui.draw();
  assert.ok(!s.painted.at(-1).includes('not saved yet'), 'the offline line says it meanwhile');
  s.store.state.offline = false;
  s.ui.draw();
  assert.ok(s.painted.at(-1).includes('Your changes are not saved yet: Track was offline when you saved them.'));
  failure = null;
  await s.ui.save();
  assert.equal(s.toasts.at(-1), 'Saved');
  assert.ok(!s.painted.at(-1).includes('not saved yet'));
});

test('removing a recent image still in use shows the refusal and keeps it', async () => {
  const inUse = httpError(409, { error: { code: 'iconInUse', message: 'In use.' } });
  const s = setup({
    route: boardRoute('b1', { taskId: '1' }),
    actions: {
      recentIcons: async () => [
        { iconId: 'i1', url: '/u1' },
        { iconId: 'i2', url: '/u2' },
      ],
      deleteIcon: async (id) => {
        if (id === 'i1') throw inUse;
        throw httpError(404);
      },
    },
  });
  s.ui.handlers['change-icon']();
  await new Promise((r) => setImmediate(r));
  const d = s.store.state.ui.dialog;
  await s.ui.handlers['delete-icon']({ iconId: 'i1' });
  assert.equal(d.error, "A task still uses that image. Change the task's icon first, then remove it.");
  assert.deepEqual(
    d.recent.map((r) => r.iconId),
    ['i1', 'i2'],
  );
  await s.ui.handlers['delete-icon']({ iconId: 'i2' });
  assert.deepEqual([d.error, d.recent.map((r) => r.iconId)], ['', ['i1']], 'an image already gone just leaves');
});
