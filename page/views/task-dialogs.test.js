import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStore } from '../data/store.js';
import { boardRoute, createRouter } from '../data/router.js';
import { createDrafts } from '../data/drafts.js';
import { httpError, offlineError } from '../../tests/fakes/transport.js';
import { createTaskDialogs, NO_CATEGORY_NAME, NO_TITLE, WORK_ARRIVED } from './task-dialogs.js';

const cat = (id, name, boardId = 'b1') => ({ categoryId: id, boardId, name });
const task = (id, over = {}) => ({
  itemId: id,
  boardId: 'b1',
  kind: 'task',
  categoryId: 'c1',
  parentId: null,
  status: 'todo',
  titleMarkdown: `T${id}`,
  ...over,
});

function setup({
  categories = [cat('c1', 'One'), cat('c2', 'Two'), cat('c3', 'Three')],
  items = [task('1')],
  route = boardRoute('b1'),
  fail = {},
} = {}) {
  const store = createStore();
  Object.assign(store.state, {
    boards: [
      { boardId: 'b1', title: 'Board one', memberRole: 'moderator' },
      { boardId: 'b2', title: 'Board two' },
      { boardId: 'b3', title: 'Old', archivedAt: '2026-01-01T00:00:00Z' },
    ],
    categories: [...categories, cat('k1', 'Elsewhere', 'b2')],
    itemsByBoard: new Map([['b1', items]]),
    route,
  });
  const router = createRouter();
  router.subscribe((r) => (store.state.route = r));
  router.replace(route);
  const calls = [];
  const toasts = [];
  const record =
    (name) =>
    async (...args) => {
      calls.push([name, ...args]);
      if (fail[name]) throw typeof fail[name] === 'function' ? fail[name]() : fail[name];
      return {};
    };
  const actions = new Proxy(
    { toast: (t) => toasts.push(t), elvoListCandidates: async () => [{ todoId: 7, title: 'Milk', completed: true }] },
    {
      get: (target, name) => (name in target ? target[name] : record(name)),
    },
  );
  let overlays = 0;
  const drafts = createDrafts();
  const dialogs = createTaskDialogs({
    store,
    router,
    actions,
    drafts,
    sync: { load: async () => calls.push(['load']) },
    drawOverlay: () => (overlays += 1),
    currentItem: () => store.state.itemsByBoard.get('b1').find((i) => i.itemId === store.state.route.taskId) || null,
  });
  return { store, router, dialogs, calls, toasts, drafts, overlays: () => overlays };
}

const dialogOf = (s) => s.store.state.ui.dialog;

test("add task needs a category; defaults to the asked, the route's, else the first category", () => {
  const none = setup({ categories: [] });
  none.dialogs.handlers['add-task']({});
  assert.equal(dialogOf(none), null);
  assert.deepEqual(none.toasts, ['Add a category first']);

  const cases = [
    [{ category: 'c3' }, boardRoute('b1', { category: 'c2' }), 'c3'],
    [{}, boardRoute('b1', { category: 'c2' }), 'c2'],
    [{ category: 'nope' }, boardRoute('b1'), 'c1'],
  ];
  for (const [args, route, want] of cases) {
    const s = setup({ route });
    s.dialogs.handlers['add-task'](args);
    assert.equal(dialogOf(s).categoryId, want);
    assert.equal(dialogOf(s).subtask, false);
  }
});

test('add subtask fixes the parent; a blank title is refused before any request', async () => {
  const s = setup({ route: boardRoute('b1', { taskId: '1' }) });
  s.dialogs.handlers['add-subtask']();
  const d = dialogOf(s);
  assert.deepEqual([d.kind, d.parentId, d.parentLocked, d.subtask, d.categoryId], ['add-task', '1', true, true, 'c1']);
  d.title = '   ';
  await s.dialogs.submitDialog({ dataset: { form: 'dlg-add-task' } });
  assert.equal(d.error, NO_TITLE);
  assert.deepEqual(s.calls, []);
  d.title = 'Child';
  await s.dialogs.submitDialog({ dataset: { form: 'dlg-add-task' } });
  assert.deepEqual(s.calls[0][1], {
    boardId: 'b1',
    categoryId: 'c1',
    parentId: '1',
    title: 'Child',
    elvoListTodoId: null,
    iconId: null,
    iconName: null,
  });
  assert.deepEqual(s.toasts, ['Subtask added']);
  assert.equal(dialogOf(s), null);
});

test('changing the category resets the parent; choosing a parent drops the icon', () => {
  const s = setup({ items: [task('1'), task('2', { categoryId: 'c2' })] });
  s.dialogs.handlers['add-task']({});
  const d = dialogOf(s);
  assert.deepEqual(
    d.parents.map((p) => p.item.itemId),
    ['1'],
  );
  d.icon = { kind: 'builtin', name: 'star' };
  d.pickerOpen = true;
  s.dialogs.onDialogField({ dataset: { dlg: 'parentId' }, value: '1' });
  assert.deepEqual([d.parentId, d.icon, d.pickerOpen], ['1', null, false]);
  s.dialogs.onDialogField({ dataset: { dlg: 'categoryId' }, value: 'c2' });
  assert.deepEqual([d.categoryId, d.parentId], ['c2', null]);
  assert.deepEqual(
    d.parents.map((p) => p.item.itemId),
    ['2'],
  );
});

test('a new top-level task carries its icon; the ElvoList source sends the to-do', async () => {
  const s = setup();
  s.dialogs.handlers['add-task']({});
  const d = dialogOf(s);
  Object.assign(d, { title: 'New', icon: { kind: 'image', iconId: 'i9', url: '/x' } });
  await s.dialogs.submitDialog({ dataset: { form: 'dlg-add-task' } });
  assert.equal(s.calls[0][1].iconId, 'i9');
  assert.deepEqual(s.toasts, ['Task added']);

  const e = setup();
  e.dialogs.handlers['add-task']({});
  e.dialogs.handlers['dlg-source']({ source: 'elvo' });
  await new Promise((r) => setImmediate(r));
  const elvo = dialogOf(e);
  assert.deepEqual([elvo.source, elvo.todoId, elvo.candidates.length], ['elvo', '7', 1]);
  await e.dialogs.submitDialog({ dataset: { form: 'dlg-add-task' } });
  assert.equal(e.calls[0][1].elvoListTodoId, '7');
  assert.deepEqual(e.toasts, ['ElvoList item added to Track']);
});

test('a failed write keeps the dialog with the failure, "Nothing was saved" when unreached', async () => {
  const cases = [
    [
      httpError(400, { error: { code: 'x', message: 'Bad title.' } }),
      (msg) => msg.length > 0 && !msg.startsWith('Nothing was saved.'),
    ],
    [offlineError('GET'), (msg) => msg.startsWith('Nothing was saved. ')],
  ];
  for (const [error, check] of cases) {
    const s = setup({ fail: { createCategory: error } });
    s.dialogs.handlers['add-category']();
    const d = dialogOf(s);
    await s.dialogs.submitDialog({
      dataset: { form: 'dlg-new-category' },
      querySelector: () => ({ value: ' Ideas ' }),
    });
    assert.equal(dialogOf(s), d, 'still open');
    assert.equal(d.busy, false);
    assert.ok(check(d.error), d.error);
    assert.equal(d.typed, ' Ideas ', 'the typed name survives the redraw');
    assert.deepEqual(s.toasts, []);
  }
  const blank = setup();
  blank.dialogs.handlers['add-category']();
  await blank.dialogs.submitDialog({ dataset: { form: 'dlg-new-category' }, querySelector: () => ({ value: '  ' }) });
  assert.equal(dialogOf(blank).error, NO_CATEGORY_NAME);
  assert.deepEqual(blank.calls, []);
});

test('delete category: counts, proposed target, toast and the route filter', async () => {
  const items = [
    task('1', { categoryId: 'c2' }),
    task('2', { categoryId: 'c2', parentId: '1' }),
    task('n', { categoryId: 'c2', kind: 'note' }),
  ];
  const s = setup({ items, route: boardRoute('b1', { category: 'c2' }) });
  s.dialogs.handlers['delete-category']({ category: 'c2' });
  const d = dialogOf(s);
  assert.deepEqual([d.taskCount, d.noteCount, d.moveTo, d.others.map((c) => c.categoryId)], [2, 1, 'c1', ['c1', 'c3']]);
  await s.dialogs.submitDialog({ dataset: { form: 'dlg-delete-category' } });
  assert.deepEqual(s.calls[0], ['deleteCategory', 'c2', 'c1']);
  assert.deepEqual(s.toasts, ['Deleted “Two”; 2 tasks moved to “One”']);
  assert.equal(s.store.state.route.category, null, 'the filter on the deleted category is dropped');

  const first = setup({ items: [] });
  first.dialogs.handlers['delete-category']({ category: 'c1' });
  assert.equal(dialogOf(first).moveTo, 'c2', 'the first category proposes the second');
  await first.dialogs.submitDialog({ dataset: { form: 'dlg-delete-category' } });
  assert.deepEqual(first.calls[0], ['deleteCategory', 'c1', null]);
  assert.deepEqual(first.toasts, ['Deleted “One”']);
});

test('delete category corrects its counts when work arrived meanwhile', async () => {
  const conflict = () => httpError(409, { error: { code: 'categoryNotEmpty', message: 'Not empty.', taskCount: 3 } });
  const s = setup({ items: [], fail: { deleteCategory: conflict } });
  s.dialogs.handlers['delete-category']({ category: 'c3' });
  const d = dialogOf(s);
  assert.equal(d.taskCount, 0);
  await s.dialogs.submitDialog({ dataset: { form: 'dlg-delete-category' } });
  assert.deepEqual(
    s.calls.map((c) => c[0]),
    ['deleteCategory', 'load'],
  );
  assert.deepEqual([d.taskCount, d.noteCount, d.moveTo, d.error, d.busy], [3, 0, 'c2', WORK_ARRIVED, false]);
  const other = setup({ items: [], fail: { deleteCategory: () => Object.assign(new Error(''), { status: 500 }) } });
  other.dialogs.handlers['delete-category']({ category: 'c3' });
  await other.dialogs.submitDialog({ dataset: { form: 'dlg-delete-category' } });
  assert.equal(dialogOf(other).error, 'The category was not deleted.');
});

test('rename board: same name sends nothing, refusals need no request', async () => {
  const cases = [
    ['Board one', null, []],
    [' current ', "Current is the name of each account's default board, so no other board can take it.", []],
    ['', 'Give the board a name', []],
    ['x'.repeat(121), 'A board name can be at most 120 characters.', []],
    ['Renamed', null, [['renameBoard', 'b1', 'Renamed']]],
  ];
  for (const [typed, error, calls] of cases) {
    const s = setup();
    s.dialogs.handlers['rename-board']();
    const d = dialogOf(s);
    await s.dialogs.submitDialog({ dataset: { form: 'dlg-rename-board' }, querySelector: () => ({ value: typed }) });
    assert.deepEqual(s.calls, calls, typed);
    if (error) assert.equal(d.error, error);
    else assert.equal(dialogOf(s), null);
  }
});

test('move: targets, copy, drafts of the subtree cleared, the task closes when the board changes', async () => {
  const items = [task('1'), task('2', { parentId: '1' }), task('3', { parentId: '2', kind: 'note' })];
  const s = setup({ items, route: boardRoute('b1', { taskId: '1', layout: 'list' }) });
  s.drafts.keep(items[1], 'titleMarkdown', 'typed');
  s.dialogs.handlers['move-task']();
  const d = dialogOf(s);
  assert.deepEqual(
    d.boards.map((b) => b.boardId),
    ['b1', 'b2'],
    'archived boards are no target',
  );
  assert.deepEqual([d.boardId, d.categoryId], ['b2', 'k1']);
  assert.equal(d.copy, 'Moves "T1" with its 2 subtasks.');
  s.dialogs.onDialogField({ dataset: { dlg: 'boardId' }, value: 'b1' });
  assert.deepEqual([d.categoryId, d.categories.length], ['c1', 3]);
  s.dialogs.onDialogField({ dataset: { dlg: 'boardId' }, value: 'b2' });
  await s.dialogs.submitDialog({ dataset: { form: 'dlg-move' } });
  assert.deepEqual(s.calls[0].slice(2), ['b2', 'k1']);
  assert.ok(!s.drafts.get('2'), 'the subtask draft is gone');
  assert.deepEqual([s.store.state.route.taskId, s.store.state.route.layout], [null, 'list']);
  assert.deepEqual(s.toasts, ['Moved to Board two']);

  const within = setup({ items, route: boardRoute('b1', { taskId: '2' }) });
  within.dialogs.handlers['move-task']();
  assert.equal(dialogOf(within).copy, 'Moves "T2" with its 1 subtask. It becomes a top-level task there.');
  within.dialogs.onDialogField({ dataset: { dlg: 'boardId' }, value: 'b1' });
  await within.dialogs.submitDialog({ dataset: { form: 'dlg-move' } });
  assert.equal(within.store.state.route.taskId, '2', 'a move within the board keeps the task open');
});

test('delete task: copy names subtasks and links, then closes the task', async () => {
  const items = [task('1'), task('2', { parentId: '1', elvoListLinked: true })];
  const s = setup({ items, route: boardRoute('b1', { taskId: '1' }) });
  s.dialogs.handlers['delete-task']();
  assert.equal(
    dialogOf(s).copy,
    '"T1" will be removed from this board with its 1 subtask. Linked ElvoList items stay in ElvoList.',
  );
  await s.dialogs.submitDialog({ dataset: { form: 'dlg-delete' } });
  assert.deepEqual(s.toasts, ['Task deleted']);
  assert.equal(s.store.state.route.taskId, null);
});
