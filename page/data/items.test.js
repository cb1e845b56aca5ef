import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createFakeClock, deferred } from '../../tests/fakes/clock.js';
import { createFakeTransport, HTML_404, httpError } from '../../tests/fakes/transport.js';
import { createFeatures } from './features.js';
import { conflictFields, createItemActions } from './items.js';
import { createStore } from './store.js';

function setup() {
  const store = createStore();
  const transport = createFakeTransport();
  const calls = [];
  // A sync whose `follow` takes the answer's list changes as they come (a server without them
  // gives none, and then nothing is followed).
  const sync = {
    refreshBoard: async (id) => calls.push('refresh ' + id),
    load: async () => calls.push('load'),
    follow: (map, lists) => {
      if (!lists) return null;
      calls.push('follow');
      const next = new Map(map);
      for (const change of lists) next.set(change.boardId, change.items);
      return next;
    },
  };
  const clock = createFakeClock();
  const actions = createItemActions({ transport, store, sync, features: createFeatures(store), clock });
  const toasts = [];
  store.subscribe('toast', (s) => toasts.push(s.toast.text));
  store.state.boards = [
    { boardId: 'b1', title: 'Work' },
    { boardId: 'cur', title: 'Current' },
  ];
  store.state.categories = [
    { categoryId: 'c1', boardId: 'b1', name: 'To do', position: 0 },
    { categoryId: 'c2', boardId: 'b1', name: 'Doing', position: 1 },
    { categoryId: 'c3', boardId: 'b2', name: 'Done', position: 0 },
  ];
  const task = {
    itemId: '9',
    boardId: 'b1',
    categoryId: 'c1',
    titleMarkdown: 'A',
    flagged: false,
    fieldVersions: { title: 1, flag: 2 },
  };
  store.state.itemsByBoard = new Map([['b1', [{ itemId: '8', boardId: 'b1' }, task]]]);
  return { store, transport, calls, actions, toasts, task };
}

describe('conflictFields', () => {
  it("labels only changed fields of stale groups, once each, in the changes' order", () => {
    const cases = [
      [{ titleMarkdown: 'x', flagged: true }, ['flag'], ['Flag']],
      [{ titleMarkdown: 'x', flagged: true }, ['lifecycle'], ['This task']],
      [
        { status: 'done', percentComplete: 5, titleMarkdown: 't' },
        ['title', 'state'],
        ['Status', 'Percent complete', 'Title'],
      ],
      [{ iconId: '1', iconName: null }, ['icon'], ['Icon']],
      [{ dueAt: null }, [], ['This task']],
    ];
    for (const [changes, groups, want] of cases) assert.deepEqual(conflictFields(changes, groups), want);
  });
});

describe('item actions shown at once', () => {
  const titles = (t) =>
    t.store.state.itemsByBoard.get('b1').map((i) => `${i.itemId}:${i.titleMarkdown ?? ''}:${i.categoryId ?? ''}`);
  const saving = (t) => [...t.store.state.saving];

  it('a patch, a new task and a move show before the answer, marked as saving, and settle with it', async () => {
    const t = setup();
    t.store.state.account = { accountId: 'a1', name: 'ann' };
    const answers = { patch: deferred(), create: deferred(), move: deferred() };
    t.transport
      .on('PATCH', 'track/items/9/', () => answers.patch.promise)
      .on('POST', 'track/items/', () => answers.create.promise)
      .on('POST', 'track/items/9/move/', () => answers.move.promise);
    let drawn = 0;
    t.store.subscribe('data', () => drawn++);

    const patched = t.actions.patchItem(t.task, { titleMarkdown: 'B', iconName: 'star' });
    assert.equal(drawn, 1, 'drawn in the same turn as the input');
    assert.deepEqual(titles(t), ['8::', '9:B:c1']);
    assert.equal(t.store.state.itemsByBoard.get('b1')[1].iconName, undefined, 'an icon waits for the answer');
    assert.deepEqual(saving(t), ['9']);
    answers.patch.resolve({ item: { itemId: '9', titleMarkdown: 'B', categoryId: 'c1', fieldVersions: { title: 2 } } });
    await patched;
    assert.deepEqual(t.store.state.itemsByBoard.get('b1')[1].fieldVersions, { title: 2 });
    assert.deepEqual(saving(t), []);

    const created = t.actions.createItem({ boardId: 'b1', categoryId: 'c2', title: ' New ' });
    const guess = t.store.state.itemsByBoard.get('b1')[2];
    assert.deepEqual(
      [guess.titleMarkdown, guess.status, guess.categoryId, guess.creator.account],
      ['New', 'todo', 'c2', 'ann'],
    );
    assert.deepEqual(saving(t), [guess.itemId]);
    const moved = t.actions.moveItem(t.task, 'b1', 'c2');
    assert.deepEqual(titles(t), ['8::', '9:B:c2', `${guess.itemId}:New:c2`], 'both show while both are out');
    assert.deepEqual(saving(t), [guess.itemId, '9']);
    answers.create.resolve({ itemId: '10', titleMarkdown: 'New', categoryId: 'c2' });
    await created;
    assert.deepEqual(titles(t), ['8::', '9:B:c2', '10:New:c2'], "the server's record takes the guess's place");
    answers.move.resolve(null);
    await moved;
    assert.deepEqual(saving(t), []);
    assert.deepEqual(
      t.calls,
      ['refresh b1', 'refresh b1'],
      'without list changes in the answers, the board is read again',
    );
  });

  it('a refusal takes the write back and passes the failure on', async () => {
    const t = setup();
    const refused = httpError(403, { detail: 'You do not have permission to do that.' });
    t.transport
      .on('PATCH', 'track/items/9/', refused)
      .on('POST', 'track/items/', refused)
      .on('POST', 'track/items/9/move/', refused);
    const shown = t.store.state.itemsByBoard;
    await assert.rejects(t.actions.patchItem(t.task, { titleMarkdown: 'B' }), { status: 403 });
    await assert.rejects(t.actions.createItem({ boardId: 'b1', categoryId: 'c1', title: 'New' }), { status: 403 });
    await assert.rejects(t.actions.dropOnCategory(t.task, 'c2'), { status: 403 });
    assert.deepEqual(t.store.state.itemsByBoard, shown);
    assert.deepEqual(saving(t), []);
    assert.deepEqual(t.calls, []);
  });

  it('an answer that says what changed in the list is followed without a read', async () => {
    const t = setup();
    const list = [
      { itemId: '8', boardId: 'b1', effectiveProgressPercent: 50 },
      { itemId: '9', boardId: 'b1', titleMarkdown: 'B' },
    ];
    const itemLists = [{ boardId: 'b1', before: '"1"', after: '"2"', items: list, removed: [] }];
    t.transport
      .on('PATCH', 'track/items/9/', { item: list[1], itemLists })
      .on('POST', 'track/items/', { itemId: '10', itemLists });
    await t.actions.patchItem(t.task, { titleMarkdown: 'B' });
    assert.equal(
      t.store.state.itemsByBoard.get('b1')[0].effectiveProgressPercent,
      50,
      "the parent's roll-up came with the answer",
    );
    assert.deepEqual(
      await t.actions.createItem({ boardId: 'b1', categoryId: 'c1', title: 'New' }),
      { itemId: '10' },
      'kept out of the record',
    );
    assert.deepEqual(t.calls, ['follow', 'follow']);
  });
});

describe('item actions', () => {
  it('a patch sends the versions and replaces the item in a new list at its place', async () => {
    const t = setup();
    const before = t.store.state.itemsByBoard.get('b1');
    t.transport.on('PATCH', 'track/items/9/', (options) => ({
      item: { itemId: '9', titleMarkdown: 'B', sent: options.body },
    }));
    const outcome = await t.actions.patchItem(t.task, { titleMarkdown: 'B' });
    assert.deepEqual(outcome.item.sent, { expectedVersions: { title: 1, flag: 2 }, changes: { titleMarkdown: 'B' } });
    assert.equal(outcome.item.boardId, 'b1');
    assert.equal(outcome.linkedSaved, false);
    const after = t.store.state.itemsByBoard.get('b1');
    assert.notEqual(after, before);
    assert.deepEqual(
      after.map((i) => i.itemId),
      ['8', '9'],
    );
    assert.equal(after[1].titleMarkdown, 'B');
    assert.deepEqual(t.calls, [], 'nothing is read again');
    const linked = await t.actions.patchItem({ ...t.task, elvoListLinked: true }, { status: 'done' }, { state: 4 });
    assert.equal(linked.linkedSaved, true);
    assert.deepEqual(linked.item.sent.expectedVersions, { state: 4 });
  });

  it("a subtask's status or percentage reads its board again, so the parent's roll-up follows", async () => {
    const cases = [
      [{ parentId: '1' }, { status: 'done' }, ['refresh b1']],
      [{ parentId: '1' }, { percentComplete: 50, titleMarkdown: 'B' }, ['refresh b1']],
      [{ parentId: '1' }, { titleMarkdown: 'B', flagged: true }, []],
      [{ parentId: null }, { status: 'done' }, []],
    ];
    for (const [over, changes, want] of cases) {
      const t = setup();
      t.transport.on('PATCH', 'track/items/9/', { item: { itemId: '9', ...changes } });
      await t.actions.patchItem({ ...t.task, ...over }, changes);
      assert.deepEqual(t.calls, want, JSON.stringify([over, changes]));
    }
  });

  it('a field conflict reads the board again and names the stale fields', async () => {
    const t = setup();
    t.transport.on(
      'PATCH',
      'track/items/9/',
      httpError(409, { error: { code: 'fieldConflict', detail: 'Changed.', conflictingGroups: ['flag'] } }),
    );
    const outcome = await t.actions.patchItem(t.task, { titleMarkdown: 'B', flagged: true });
    assert.deepEqual(outcome, { conflict: { fields: ['Flag'], groups: ['flag'] } });
    assert.deepEqual(t.calls, ['refresh b1']);
    t.transport.on('PATCH', 'track/items/9/', httpError(409, { detail: 'Other.' }));
    await assert.rejects(t.actions.patchItem(t.task, { flagged: true }), { message: 'Other.', status: 409 });
  });

  it('creates items with the documented body and reads the board again', async () => {
    const t = setup();
    const bodies = [];
    t.transport.on('POST', 'track/items/', (o) => (bodies.push(o.body), { itemId: '10' }));
    assert.deepEqual(await t.actions.createItem({ boardId: 'b1', categoryId: 'c1', title: '  New  ' }), {
      itemId: '10',
    });
    await t.actions.createItem({
      boardId: 'b1',
      categoryId: 'c1',
      parentId: '9',
      title: 'ignored',
      elvoListTodoId: '42',
      iconName: 'star',
    });
    assert.deepEqual(bodies, [
      { boardId: 'b1', categoryId: 'c1', parentId: null, titleMarkdown: 'New' },
      { boardId: 'b1', categoryId: 'c1', parentId: '9', titleMarkdown: '', elvoListTodoId: 42, iconName: 'star' },
    ]);
    assert.deepEqual(t.calls, ['refresh b1', 'refresh b1']);
  });

  it('moves read the boards involved; a drop on its own category does nothing', async () => {
    const t = setup();
    t.transport.on('POST', 'track/items/9/move/', null);
    await t.actions.moveItem(t.task, 'b2', 'c3');
    assert.deepEqual(t.calls, ['refresh b1', 'refresh b2']);
    assert.equal(await t.actions.dropOnCategory(t.task, 'c1'), false);
    assert.equal(await t.actions.dropOnCategory(t.task, 'c2'), true);
    assert.deepEqual(t.calls, ['refresh b1', 'refresh b2', 'refresh b1']);
    assert.deepEqual(t.transport.calls.at(-1).options.body, { boardId: 'b1', categoryId: 'c2' });
  });

  it('refuses a duplicate category name before any request, in any letter case', async () => {
    const t = setup();
    t.transport.on('POST', 'track/categories/', null).on('PATCH', 'track/categories/c1/', { name: 'to DO' });
    await assert.rejects(t.actions.createCategory('b1', '  doing '), {
      message: 'This board already has a category named \u201cDoing\u201d.',
      status: 400,
    });
    await assert.rejects(t.actions.renameCategory('c1', 'DOING'), { status: 400 });
    assert.equal(t.transport.calls.length, 0);
    await t.actions.createCategory('b1', ' Done ');
    assert.deepEqual(t.transport.calls[0].options.body, { boardId: 'b1', name: 'Done' });
    await t.actions.renameCategory('c1', 'to DO');
    assert.equal(t.store.state.categories[0].name, 'to DO');
    assert.deepEqual(t.calls, ['load', 'load']);
  });

  it('refuses board renames by the board rules before any request', async () => {
    const t = setup();
    t.transport.on('PATCH', 'track/boards/b1/', null);
    await assert.rejects(t.actions.renameBoard('cur', 'Current'), {
      message: 'The Current board keeps its name. Make another board for other work.',
      status: 400,
    });
    await assert.rejects(t.actions.renameBoard('b1', ' current '), { status: 400 });
    assert.equal(t.transport.calls.length, 0);
    await t.actions.renameBoard('b1', '  Plans ');
    assert.deepEqual(t.transport.calls[0].options.body, { title: 'Plans' });
    assert.deepEqual(t.calls, ['load']);
  });

  it('reorders at once, and on failure puts the old order back with the right toast', async () => {
    const cases = [
      [null, true, [], ['load']],
      [HTML_404(), false, ['Moving categories is not available on this server yet.'], []],
      [
        httpError(409, { detail: 'Stale.' }),
        false,
        ['Someone else changed the categories. The order shown is the current one; try again.'],
        ['load'],
      ],
      [httpError(500, { detail: 'Broken.' }), false, ['The order was not changed. Broken.'], []],
    ];
    for (const [answer, ok, toasts, calls] of cases) {
      const t = setup();
      const before = t.store.state.categories;
      let seenDuringRequest;
      t.transport.on('POST', 'track/boards/b1/categories/order/', () => {
        seenDuringRequest = t.store.state.categories.map((c) => `${c.categoryId}:${c.position}`);
        if (answer) throw answer;
        return null;
      });
      assert.equal(await t.actions.reorderCategories('b1', ['c2', 'c1']), ok);
      assert.deepEqual(seenDuringRequest, ['c1:1', 'c2:0', 'c3:0']);
      assert.deepEqual(t.transport.calls[0].options.body, { categoryIds: ['c2', 'c1'] });
      if (!ok) assert.equal(t.store.state.categories, before);
      assert.deepEqual(t.toasts, toasts);
      assert.deepEqual(t.calls, calls);
    }
  });

  it('deleting a category passes the move target and names a missing route', async () => {
    const t = setup();
    t.transport.on('DELETE', 'track/categories/c1/?moveTo=c%202', { deletedCategoryId: 'c1', movedItems: 2 });
    assert.deepEqual(await t.actions.deleteCategory('c1', 'c 2'), { deletedCategoryId: 'c1', movedItems: 2 });
    const notEmpty = httpError(409, {
      error: { code: 'categoryNotEmpty', detail: 'Not empty.', taskCount: 2, noteCount: 1 },
    });
    t.transport.on('DELETE', 'track/categories/c2/', notEmpty);
    await assert.rejects(t.actions.deleteCategory('c2'), (e) => e === notEmpty);
    t.transport.on('DELETE', 'track/categories/c3/', HTML_404());
    await assert.rejects(t.actions.deleteCategory('c3'), {
      message: 'Deleting a category is not available on this server yet.',
      status: 404,
      missing: true,
    });
    assert.ok(t.store.state.missing.has('categoryDelete'));
  });

  it('item activity is null on a server without the route, and other reads default to lists', async () => {
    const t = setup();
    t.transport.on('GET', 'track/items/9/activity/', { events: [{ action: 'title' }] });
    assert.deepEqual(await t.actions.itemActivity('9'), [{ action: 'title' }]);
    t.transport.on('GET', 'track/items/9/activity/', HTML_404());
    assert.equal(await t.actions.itemActivity('9'), null);
    t.transport.on('GET', 'track/items/9/activity/', httpError(404, { detail: 'Gone.' }));
    await assert.rejects(t.actions.itemActivity('9'), { message: 'Gone.' });
    t.transport.on('GET', 'track/items/?boardId=b%201&includeArchived=1', { not: 'a list' });
    assert.deepEqual(await t.actions.boardExportItems('b 1'), []);
    t.transport.on('GET', 'track/items/elvo-list/', [{ todoId: 1 }]);
    assert.deepEqual(await t.actions.elvoListCandidates(), [{ todoId: 1 }]);
  });

  it('link, unlink, delete and board writes send their routes', async () => {
    const t = setup();
    for (const [m, p] of [
      ['POST', 'track/items/9/link-elvo-list/'],
      ['POST', 'track/items/9/unlink-elvo-list/'],
      ['DELETE', 'track/items/9/'],
      ['POST', 'track/boards/'],
      ['POST', 'track/boards/b1/archive/'],
      ['POST', 'track/boards/b1/restore/'],
      ['PATCH', 'track/boards/b1/'],
    ]) {
      t.transport.on(m, p, { ok: p });
    }
    await t.actions.linkElvoList(t.task, '5');
    await t.actions.unlinkElvoList(t.task);
    await t.actions.removeItem(t.task);
    assert.deepEqual(await t.actions.createBoard(' Plans ', ' Next '), { ok: 'track/boards/' });
    await t.actions.archiveBoard('b1');
    await t.actions.restoreBoard('b1');
    await t.actions.setKeepActive('b1', 1);
    const bodies = t.transport.calls.map((c) => c.options.body);
    assert.deepEqual(bodies, [
      { todoId: 5 },
      undefined,
      undefined,
      { title: 'Plans', description: 'Next' },
      undefined,
      undefined,
      { keepActive: true },
    ]);
    assert.deepEqual(t.calls, ['refresh b1', 'refresh b1', 'refresh b1', 'load', 'load', 'load', 'load']);
  });
});
