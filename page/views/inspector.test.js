import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  activityBody,
  conflictText,
  priorityChoices,
  renderDeletedTask,
  renderInspector,
  renderInspectorPage,
  renderMissingTask,
} from './inspector.js';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const CAPS = { icons: true, activity: true, priorities: [0, 1, 2, 3, 4] };
const OLDER = {
  icons: false,
  activity: false,
  priorities: [
    { value: 1, label: 'Low' },
    { value: 2, label: 'Normal' },
    { value: 3, label: 'High' },
  ],
};

function task(over = {}) {
  return {
    itemId: 't1',
    boardId: 'b1',
    kind: 'task',
    categoryId: 'c1',
    parentId: null,
    titleMarkdown: 'Ship <it>',
    status: 'inprogress',
    priority: 2,
    creator: { account: 'Ann', override: '', accountId: 1 },
    updatedAt: '2026-03-10T11:55:00Z',
    ...over,
  };
}

function model(over = {}) {
  const item = over.item || task();
  return {
    item,
    board: { boardId: 'b1', title: 'Board' },
    items: [item],
    category: { categoryId: 'c1', name: 'Build' },
    children: [],
    values: {
      titleMarkdown: item.titleMarkdown,
      descriptionMarkdown: '',
      status: item.status,
      statusReason: '',
      percentComplete: '',
      priority: item.priority,
      dueAt: '',
      flagged: false,
    },
    dirty: false,
    stale: false,
    conflict: null,
    readOnly: false,
    canManage: true,
    activity: { events: [] },
    caps: CAPS,
    now: NOW,
    ...over,
  };
}
const ctx = { base: '/track/', caps: CAPS, menu: null };
const has = (html, ...parts) => parts.every((p) => html.includes(p));
const fields = (html) => [...html.matchAll(/data-field="(\w+)"/g)].map((m) => m[1]);

test('a task shows every field; a note only title, creator, notes and activity', () => {
  const t = renderInspector(model(), ctx);
  assert.deepEqual(fields(t), [
    'titleMarkdown',
    'percentComplete',
    'percentNotSet',
    'dueAt',
    'priority',
    'statusReason',
    'descriptionMarkdown',
    'flagged',
  ]);
  assert.ok(
    has(
      t,
      'role="dialog" aria-modal="false" aria-label="Task: Ship &lt;it&gt;"',
      'id="insp-status"',
      'Link ElvoList item',
      'Add subtask',
      'No subtasks yet',
      'Change icon',
      'id="insp-more"',
      'Created by',
    ),
  );
  assert.ok(
    has(t, 'data-form="insp" novalidate', 'id="insp-dirty" class="insp-dirty" hidden', 'Save changes', 'Discard'),
  );
  const note = renderInspector(model({ item: task({ kind: 'note' }) }), ctx);
  assert.deepEqual(fields(note), ['titleMarkdown', 'descriptionMarkdown']);
  assert.ok(
    !has(note, 'insp-status') &&
      !note.includes('ElvoList') &&
      !note.includes('Subtasks') &&
      !note.includes('Change icon'),
  );
  assert.ok(has(note, 'Created by', '<h3>Activity</h3>'));
});

test('linked, done and parent tasks offer what they may', () => {
  const child = task({ itemId: 't2', parentId: 't1', titleMarkdown: 'Child', effectiveProgressPercent: 40 });
  const noteChild = { itemId: 'n1', kind: 'note', parentId: 't1', titleMarkdown: 'A note' };
  const parent = renderInspector(model({ items: [task(), child, noteChild], children: [child, noteChild] }), ctx);
  assert.ok(!parent.includes('Link ElvoList item'), 'a task with subtasks cannot be linked');
  assert.ok(
    has(
      parent,
      'data-item="t2"',
      '<span class="insp-sub-title">Child</span><span class="insp-sub-pct">40%</span>',
      '<span class="insp-sub-title">A note</span><span class="insp-sub-pct"></span>',
    ),
  );

  const linked = renderInspector(model({ item: task({ elvoListLinked: true, status: 'blocked' }) }), ctx);
  assert.ok(
    has(
      linked,
      'Linked to an ElvoList item',
      'Completion syncs both ways',
      'data-action="unlink-elvo"',
      'Unlink the ElvoList item to add subtasks.',
    ),
  );
  assert.ok(!linked.includes('data-action="add-subtask"'));

  const done = renderInspector(model({ item: task({ status: 'done' }) }), ctx);
  assert.ok(done.includes('Reopen this task to add a subtask.'));

  const sub = task({ itemId: 't3', parentId: 't1' });
  const subHtml = renderInspector(model({ item: sub, items: [task(), sub] }), ctx);
  assert.ok(
    subHtml.includes(
      'Subtask of <a href="/track/b/b1/t/t1" data-action="open-task" data-board="b1" data-item="t1">Ship &lt;it&gt;</a>',
    ),
  );
});

test('an archived board disables every control and drops the foot and More menu', () => {
  const html = renderInspector(model({ readOnly: true, item: task({ elvoListLinked: true }) }), ctx);
  assert.ok(html.indexOf('This board is archived. Restore it to change anything on it.') < html.indexOf('insp-title'));
  const controls = [...html.matchAll(/<(input|select|textarea)\b[^>]*>/g)].map((m) => m[0]);
  assert.ok(controls.length >= 7);
  for (const c of controls) assert.match(c, / disabled/, c);
  // Notes on an archived board are only read: rendered, with nothing to edit them by.
  assert.ok(!html.includes('<textarea') && html.includes('No notes') && !html.includes('edit-notes'));
  assert.match(html, /id="insp-status"[^>]* disabled/);
  assert.ok(
    !has(html, 'insp-foot') &&
      !html.includes('insp-more') &&
      !html.includes('Unlink') &&
      !html.includes('Change icon') &&
      !html.includes('Add subtask'),
  );
});

test('banners: conflict wording, stale note, conflict wins over stale', () => {
  const conflict = { fields: ['Status', 'Priority'], now: ['In progress, 40%, waiting', 'High priority'] };
  const html = renderInspector(model({ conflict, stale: true }), ctx);
  assert.ok(
    html.includes(
      '<p class="banner banner-warn" role="alert"><b>Status, Priority changed elsewhere.</b> It is now In progress, 40%, waiting; High priority. Your edit is still here: save again to replace it, or discard.</p>',
    ),
  );
  assert.ok(!html.includes('This task changed after you started editing.'));
  assert.deepEqual(conflictText({ fields: ['Icon'], now: [] }), {
    head: 'Icon changed elsewhere.',
    rest: ' Your edit is still here: save again to replace it, or discard.',
  });
  const stale = renderInspector(model({ stale: true }), ctx);
  assert.ok(
    stale.includes('This task changed after you started editing. Your edits are kept; saving checks each field.'),
  );
});

test("priority choices keep the task's own value on an older server", () => {
  const labels = (list) => list.map((c) => `${c.value}:${c.label}`);
  assert.deepEqual(labels(priorityChoices({ caps: OLDER }, 0)), ['0:Lowest', '1:Low', '2:Normal', '3:High']);
  assert.deepEqual(labels(priorityChoices({ caps: OLDER }, 9)), ['1:Low', '2:Normal', '3:High', '9:9']);
  assert.deepEqual(labels(priorityChoices({ caps: OLDER }, 2)), ['1:Low', '2:Normal', '3:High']);
  assert.equal(priorityChoices({ caps: CAPS }, 4).length, 5);
  const html = renderInspector(model({ item: task({ priority: 0 }), caps: OLDER }), { ...ctx, caps: OLDER });
  assert.match(
    html,
    /<select id="insp-priority" data-field="priority"><option value="0" selected>Lowest<\/option><option value="1">Low/,
  );
});

test('field states: not-set percentage, due date text, flag, dirty line, open status menu', () => {
  const blank = renderInspector(model(), ctx);
  assert.match(blank, /<span class="insp-percent-box is-off"><input id="insp-percent"[^>]* value="" disabled>/);
  assert.match(blank, /id="insp-notset" data-field="percentNotSet" checked/);
  assert.ok(blank.includes('<div class="due-field is-empty">') && blank.includes('>No due date</span>'));
  const values = { ...model().values, percentComplete: 40, dueAt: '2026-10-28T17:00', flagged: true };
  const set = renderInspector(model({ values, dirty: true }), { ...ctx, menu: 'status' });
  assert.match(set, /<input id="insp-percent"[^>]* value="40">/);
  assert.ok(set.includes('>28 Oct 2026, 17:00</span>') && set.includes('value="2026-10-28T17:00"'));
  assert.match(set, /id="insp-flag" data-field="flagged" checked/);
  assert.ok(set.includes('<span id="insp-dirty" class="insp-dirty">Unsaved changes</span>'));
  const options = [
    ...set.matchAll(/role="option"[^>]*aria-selected="(\w+)" data-action="pick-status" data-status="(\w+)"/g),
  ].map((m) => `${m[2]}${m[1] === 'true' ? '*' : ''}`);
  assert.deepEqual(options, [
    'todo',
    'inprogress*',
    'paused',
    'blocked',
    'done',
    'failed',
    'cancelled',
    'skipped',
    'abandoned',
  ]);
});

test('the More menu is for those who may manage the task', () => {
  assert.ok(!renderInspector(model({ canManage: false }), ctx).includes('insp-more'));
  const open = renderInspector(model(), { ...ctx, menu: 'task-more' });
  assert.ok(
    has(
      open,
      'data-action="move-task"',
      'Move to another board',
      'class="menu-item is-danger" data-action="delete-task"',
    ),
  );
});

test('activity states and the twelve newest events', () => {
  const cases = [
    [{ events: [] }, { activity: false }, 'Activity is not available on this server yet.'],
    [null, CAPS, 'Loading activity'],
    [{ loading: true, events: [] }, CAPS, 'Loading activity'],
    [{ error: new Error('x'), events: [] }, CAPS, 'Activity could not be loaded.'],
    [{ events: [] }, CAPS, 'No activity recorded yet.'],
    [{ unavailable: true }, CAPS, 'Activity is not available on this server yet.'],
  ];
  for (const [activity, caps, text] of cases) assert.ok(activityBody(activity, caps, NOW).includes(text), text);
  const events = Array.from({ length: 30 }, (_, i) => ({
    at: '2026-03-10T11:57:00Z',
    action: 'title',
    actor: { account: `P${i}`, override: '' },
  }));
  events[0] = { at: '2026-03-10T11:57:00Z', action: 'status', detail: { to: 'done' }, actor: null, source: 'system' };
  const html = activityBody({ events }, CAPS, NOW);
  assert.equal((html.match(/<li class="insp-event">/g) || []).length, 12);
  assert.ok(html.includes('<span class="badge-letter" aria-hidden="true">T</span><b>Track</b>'));
  assert.ok(html.includes('• Updated status to Done</span> <span class="muted">• 3 min ago'));
  // Events still showing while a new read is under way.
  assert.ok(activityBody({ loading: true, events: events.slice(1, 2) }, CAPS, NOW).includes('P1'));
});

test('docked page: back row, trail and the task icon beside the title; not-found panel', () => {
  const page = renderInspectorPage(model({ item: task({ icon: { kind: 'builtin', name: 'star' } }) }), {
    ...ctx,
    mode: 'docked',
  });
  assert.ok(
    has(
      page,
      'id="inspector" class="insp insp-page"',
      '<b>Back to Build</b>',
      'aria-label="Where this task is"',
      'data-action="go-home">Home</a>',
      'data-category="c1">Build</a>',
    ),
  );
  // Both links of the trail lead to the task's category, also when opened in a new tab.
  assert.equal((page.match(/href="\/track\/b\/b1\/work\?category=c1" data-action="open-board"/g) || []).length, 2);
  assert.match(page, /<div class="insp-top has-icon"><span class="ticon ticon-builtin px56"/);
  const noCategory = renderInspectorPage(model({ category: null }), ctx);
  assert.ok(noCategory.includes('<b>Back</b>'));
  for (const mode of ['wide', 'docked']) {
    const missing = renderMissingTask({ mode });
    assert.ok(
      has(
        missing,
        'aria-label="Task"',
        'This task was not found. It may have been deleted or moved.',
        'data-action="close-task" aria-label="Close"',
      ),
    );
    assert.equal(missing.includes('insp-page'), mode === 'docked');
  }
});

test('banners after an offline save, and the text a deleted task kept', () => {
  const unsent = renderInspector(model({ unsent: true, dirty: true, stale: true }), ctx);
  assert.ok(
    has(
      unsent,
      'Your changes are not saved yet: Track was offline when you saved them.',
      '<button type="submit" class="btn btn-small btn-primary">Save now</button>',
      'This task changed after you started editing.',
    ),
  );
  const conflict = renderInspector(model({ unsent: true, dirty: true, conflict: { fields: ['Title'], now: [] } }), ctx);
  assert.ok(!conflict.includes('not saved yet'), 'a conflict says enough');

  const html = renderDeletedTask(
    { titleMarkdown: 'New <t>', descriptionMarkdown: 'Notes', statusReason: '', status: 'done' },
    { mode: 'docked' },
  );
  assert.ok(
    has(
      html,
      'insp-page',
      'role="alert">This task was deleted. What you typed is kept below: copy it, or add it as a new task.',
    ),
  );
  assert.ok(
    html.includes(
      '<textarea id="insp-kept-titleMarkdown" class="insp-kept" readonly rows="2">New &lt;t&gt;</textarea>',
    ),
  );
  assert.ok(html.includes('id="insp-kept-descriptionMarkdown"') && !html.includes('insp-kept-statusReason'));
  assert.ok(
    has(html, 'data-action="readd-task">Add as a new task</button>', 'data-action="discard-task">Discard</button>'),
  );
});

test('notes read rendered until edited; an edit in progress and empty notes show the text as typed', () => {
  const notes = '**Ship** it: see [the plan](https://plan.test/x)';
  const read = renderInspector(
    model({ item: task({ descriptionMarkdown: notes }), values: { ...model().values, descriptionMarkdown: notes } }),
    ctx,
  );
  assert.ok(
    read.includes('<strong>Ship</strong>') &&
      read.includes('href="https://plan.test/x"') &&
      read.includes('data-action="edit-notes"'),
  );
  assert.ok(!read.includes('id="insp-notes"'));
  for (const over of [{ notesEditing: true }, { values: { ...model().values, descriptionMarkdown: '' } }]) {
    const html = renderInspector(
      model({
        item: task({ descriptionMarkdown: notes }),
        values: { ...model().values, descriptionMarkdown: notes },
        ...over,
      }),
      ctx,
    );
    assert.ok(html.includes('id="insp-notes"') && !html.includes('<strong>'), JSON.stringify(over));
  }
  const editing = renderInspector(
    model({ notesEditing: true, values: { ...model().values, descriptionMarkdown: notes } }),
    ctx,
  );
  assert.ok(editing.includes('**Ship** it: see [the plan](https://plan.test/x)</textarea>'));
});
