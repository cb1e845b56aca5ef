import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boardRoute } from '../data/router.js';
import { createDrafts } from '../data/drafts.js';
import { createDialogFixture, task } from '../../tests/fakes/dialogs.js';
import { createTaskDialogs, NO_TITLE } from './task-dialogs.js';

function setup(options) {
  const fixture = createDialogFixture(options);
  const { store } = fixture;
  const drafts = createDrafts();
  const dialogs = createTaskDialogs({
    store,
    router: fixture.router,
    actions: fixture.actions,
    drafts,
    drawOverlay: fixture.drawOverlay,
    currentItem: () => store.state.itemsByBoard.get('b1').find((i) => i.itemId === store.state.route.taskId) || null,
  });
  return { ...fixture, dialogs, drafts };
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
