import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deleteCategoryLabel, deleteCategoryToast, renderDialog } from './dialogs.js';

const base = { error: '', busy: false };
const submit = (html) => (html.match(/<button type="submit"[^>]*>[^<]*<\/button>/) || [''])[0];

test('every kind is a native dialog with its form, heading, close, error line and foot', () => {
  const cases = [
    [{ kind: 'new-board' }, 'dlg-new-board', 'New board', 'Create board', 'btn-primary'],
    [{ kind: 'add-task', categories: [], parents: [] }, 'dlg-add-task', 'Add task', 'Add task', 'btn-primary'],
    [
      { kind: 'add-task', subtask: true, parentLocked: true, parentId: '1', categories: [], parents: [] },
      'dlg-add-task',
      'Add subtask',
      'Add subtask',
      'btn-primary',
    ],
    [
      { kind: 'link-elvo', candidates: [{ todoId: 1, title: 'A' }] },
      'dlg-link-elvo',
      'Link ElvoList item',
      'Link item',
      'btn-primary',
    ],
    [
      { kind: 'move', boards: [], categories: [{ categoryId: 'c', name: 'C' }], copy: 'Moves "x".' },
      'dlg-move',
      'Move to another board',
      'Move task',
      'btn-primary',
    ],
    [
      { kind: 'delete', copy: '"x" will be removed from this board.' },
      'dlg-delete',
      'Delete task',
      'Delete task',
      'btn-danger',
    ],
    [{ kind: 'new-category' }, 'dlg-new-category', 'New category', 'Add category', 'btn-primary'],
    [{ kind: 'rename-category', name: 'Old' }, 'dlg-rename-category', 'Rename category', 'Save name', 'btn-primary'],
    [
      { kind: 'delete-category', name: 'C', taskCount: 0, noteCount: 0, others: [] },
      'dlg-delete-category',
      'Delete category',
      'Delete category',
      'btn-danger',
    ],
    [{ kind: 'rename-board', title: 'B' }, 'dlg-rename-board', 'Rename board', 'Save name', 'btn-primary'],
    [{ kind: 'archive-board', title: 'B' }, 'dlg-archive-board', 'Archive board', 'Archive board', 'btn-danger'],
    [{ kind: 'add-person', title: 'B' }, 'dlg-add-person', 'Add person', 'Add person', 'btn-primary'],
    [
      { kind: 'remove-person', title: 'B', account: 'bo' },
      'dlg-remove-person',
      'Remove from board',
      'Remove person',
      'btn-danger',
    ],
  ];
  for (const [state, id, heading, label, tone] of cases) {
    const html = renderDialog({ ...base, ...state, error: 'Oops <b>' }, { caps: {} });
    assert.ok(html.startsWith(`<dialog id="${id}" class="dlg" aria-labelledby="${id}-h">`), id);
    assert.ok(html.includes(`<form method="dialog" data-form="${id}" novalidate>`), id);
    assert.ok(html.includes(`<h2 id="${id}-h">${heading}</h2>`), id);
    assert.ok(html.includes('data-action="close-dialog" aria-label="Close"'), id);
    assert.ok(html.includes('<p class="dlg-error error-line" role="alert">Oops &lt;b&gt;</p>'), id);
    assert.ok(html.includes('data-action="close-dialog">Cancel</button>'), id);
    assert.ok(submit(html).includes(tone) && submit(html).endsWith(`>${label}</button>`), `${id}: ${submit(html)}`);
  }
  const icon = renderDialog({ kind: 'icon', recent: [], current: null, error: 'Too big.' }, { caps: {} });
  assert.ok(icon.startsWith('<dialog id="dlg-icon" class="dlg dialog-wide"'));
  assert.ok(icon.includes('Task icon') && !icon.includes('type="submit"'));
  assert.ok(icon.includes('Too big.'));
  assert.equal(renderDialog(null), '');
  assert.equal(renderDialog({ kind: 'nope' }), '');
  assert.match(submit(renderDialog({ kind: 'delete', copy: '', busy: true })), / disabled>/);
});

test('delete category: copy, button labels and target', () => {
  const cases = [
    [
      { taskCount: 1, noteCount: 2 },
      'Move 1 task and delete',
      '“C” has 1 task and 2 notes. Choose where they go; the category is then deleted.',
    ],
    [{ taskCount: 3, noteCount: 0 }, 'Move 3 tasks and delete', '“C” has 3 tasks.'],
    [{ taskCount: 0, noteCount: 2 }, 'Move 2 notes and delete', '“C” has 2 notes.'],
    [{ taskCount: 0, noteCount: 1 }, 'Move 1 note and delete', '“C” has 1 note.'],
    [{ taskCount: 0, noteCount: 0 }, 'Delete category', 'Delete “C”? This cannot be undone.'],
  ];
  for (const [counts, label, copy] of cases) {
    const d = {
      kind: 'delete-category',
      name: 'C',
      others: [{ categoryId: 'o', name: 'Other' }],
      moveTo: 'o',
      ...counts,
      ...base,
    };
    assert.equal(deleteCategoryLabel(d), label);
    const html = renderDialog(d);
    assert.ok(html.includes(copy), copy);
    assert.equal(html.includes('id="dlg-move-to"'), counts.taskCount + counts.noteCount > 0);
  }
  const stuck = renderDialog({
    kind: 'delete-category',
    name: 'C',
    taskCount: 1,
    noteCount: 0,
    others: [],
    moveTo: null,
    ...base,
  });
  assert.match(submit(stuck), / disabled>/);
  assert.equal(
    deleteCategoryToast({ name: 'C', taskCount: 0, noteCount: 2 }, 'D'),
    'Deleted “C”; 2 notes moved to “D”',
  );
  assert.equal(deleteCategoryToast({ name: 'C', taskCount: 1, noteCount: 2 }, 'D'), 'Deleted “C”; 1 task moved to “D”');
  assert.equal(deleteCategoryToast({ name: 'C', taskCount: 1, noteCount: 0 }, undefined), 'Deleted “C”');
});

test('add task: source switch, parents indented, hints, icon row and candidate states', () => {
  const parents = [
    { item: { itemId: 'p', titleMarkdown: 'Parent' }, depth: 0 },
    { item: { itemId: 'q', titleMarkdown: 'Deep <x>' }, depth: 2 },
  ];
  const d = {
    kind: 'add-task',
    source: 'new',
    title: 'Typed',
    categories: [{ categoryId: 'c', name: 'C' }],
    categoryId: 'c',
    parents,
    parentId: null,
    picker: {},
    ...base,
  };
  const html = renderDialog(d, { caps: { icons: true } });
  assert.ok(html.includes('role="radiogroup" aria-label="Where the task comes from"'));
  assert.match(
    html,
    /<input id="dlg-title" data-dlg="title" maxlength="500" required autocomplete="off" value="Typed" autofocus>/,
  );
  assert.ok(
    html.includes(
      '<option value="" selected>None (top-level task)</option><option value="p">Parent</option><option value="q">\u00a0\u00a0\u00a0\u00a0└ Deep &lt;x&gt;</option>',
    ),
  );
  assert.ok(html.includes('Choose a parent to add a subtask.'));
  assert.ok(html.includes('data-action="toggle-icon-picker" aria-expanded="false">Change icon'));
  assert.ok(!html.includes('data-drop="icon"'));
  assert.ok(renderDialog({ ...d, pickerOpen: true }, { caps: { icons: true } }).includes('data-drop="icon"'));
  assert.ok(!renderDialog(d, { caps: { icons: false } }).includes('toggle-icon-picker'));
  assert.ok(renderDialog({ ...d, parentId: 'p' }, { caps: { icons: true } }).includes('Subtasks do not have an icon.'));
  const locked = renderDialog({ ...d, parentId: 'p', parentLocked: true, subtask: true }, { caps: {} });
  assert.match(locked, /<select id="dlg-category" data-dlg="categoryId" disabled/);
  assert.match(locked, /<select id="dlg-parent" data-dlg="parentId" disabled/);
  assert.ok(locked.includes('This task will be a subtask of the one you chose.'));
  assert.ok(!locked.includes('radiogroup'));

  const elvo = { ...d, source: 'elvo' };
  const states = [
    [null, 'Loading ElvoList items', true],
    ['error', 'ElvoList items could not be loaded.', true],
    [[], 'There are no unlinked ElvoList items you can edit.', true],
    [
      [
        { todoId: 3, title: 'Milk', completed: true },
        { todoId: 4, title: 'Eggs' },
      ],
      '<option value="3" selected>Milk (done)</option><option value="4">Eggs</option>',
      false,
    ],
  ];
  for (const [candidates, text, disabled] of states) {
    const out = renderDialog({ ...elvo, candidates, todoId: '3' }, { caps: { icons: true } });
    assert.ok(out.includes(text), text);
    assert.equal(/ disabled>Add task</.test(submit(out)), disabled, text);
    assert.ok(!out.includes('toggle-icon-picker'), 'no icon row for ElvoList items');
  }
});

test('move dialog marks the own board and handles a target without categories', () => {
  const d = {
    kind: 'move',
    currentBoardId: 'b1',
    boards: [
      { boardId: 'b1', title: 'Mine' },
      { boardId: 'b2', title: 'Yours' },
    ],
    boardId: 'b2',
    categories: [],
    copy: 'Moves "x".',
    ...base,
  };
  const html = renderDialog(d);
  assert.ok(html.includes('<option value="b1">Mine (this board)</option><option value="b2" selected>Yours</option>'));
  assert.ok(html.includes('<option value="" selected>This board has no categories yet</option>'));
  assert.match(html, /id="dlg-move-category" data-dlg="categoryId" disabled/);
  assert.match(submit(html), / disabled>Move task/);
  assert.match(html, /<select id="dlg-board" data-dlg="boardId" autofocus>/);
});

test('archive copy and rename fields hold the current or typed name', () => {
  assert.ok(
    renderDialog({ kind: 'archive-board', title: 'Q<3>', ...base }).includes(
      'Q&lt;3&gt; will become read only and move to Archived boards on Home. A moderator can restore it at any time.',
    ),
  );
  assert.match(
    renderDialog({ kind: 'rename-board', title: 'B', ...base }),
    /id="dlg-board-title" name="title" maxlength="120" required autocomplete="off" value="B"/,
  );
  assert.match(renderDialog({ kind: 'rename-board', title: 'B', typed: 'C', ...base }), /value="C"/);
  assert.match(
    renderDialog({ kind: 'rename-category', name: 'N', ...base }),
    /maxlength="80" required autocomplete="off" value="N"/,
  );
});

test('new board: what was typed is drawn again, escaped, and busy disables the submit', () => {
  const html = renderDialog({
    kind: 'new-board',
    title: 'Q3 <plan>',
    description: 'For "us" & them',
    busy: true,
    error: '',
  });
  assert.ok(
    html.includes('name="title" data-dlg="title" maxlength="120" required autocomplete="off" value="Q3 &lt;plan&gt;"'),
  );
  assert.ok(html.includes('data-dlg="description" rows="3">For &quot;us&quot; &amp; them</textarea>'));
  assert.match(submit(html), / disabled>Create board</);
});

test('people: the typed name and role are kept, names are quoted and escaped', () => {
  const add = renderDialog({ kind: 'add-person', title: 'Launch <1>', account: 'b<o>', role: 'moderator', error: '' });
  assert.ok(add.includes('name="account"') && add.includes('value="b&lt;o&gt;"'));
  assert.ok(add.includes('<option value="moderator" selected>Moderator</option>'));
  assert.ok(add.includes('They see Launch &lt;1&gt; and its work at their next refresh.'));
  const remove = renderDialog({ kind: 'remove-person', title: 'Launch', account: 'b<o>', error: '' });
  assert.ok(remove.includes('“b&lt;o&gt;” will no longer see Launch. The work they did stays on the board.'));
});
