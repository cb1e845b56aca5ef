import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boardRoute } from '../data/router.js';
import { httpError, offlineError } from '../../tests/fakes/transport.js';
import { createDialogFixture, task } from '../../tests/fakes/dialogs.js';
import { createBoardDialogs, NO_CATEGORY_NAME, WORK_ARRIVED } from './board-dialogs.js';

function setup(options) {
  const fixture = createDialogFixture(options);
  const dialogs = createBoardDialogs({
    store: fixture.store,
    router: fixture.router,
    actions: fixture.actions,
    sync: fixture.sync,
    drawOverlay: fixture.drawOverlay,
    focusMade: () => {},
  });
  return { ...fixture, dialogs };
}

const dialogOf = (s) => s.store.state.ui.dialog;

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
