// The data layer's browser flavour against the local Track server: Node's fetch with a cookie
// jar stands in for the browser, and the real transport, sync and item actions run over it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { categoriesOf, createStore } from '../../../page/data/store.js';
import { createFeatures } from '../../../page/data/features.js';
import { createItemActions } from '../../../page/data/items.js';
import { createSync } from '../../../page/data/sync.js';
import { createTransport } from '../../../page/data/transport.js';
import { readSession } from '../../../page/main.js';
import { startServer } from '../lib/server.js';
import { apiSession, signedInFetch } from '../lib/web.js';

const ANN = { name: 'ann', password: 'ann-secret-1' };
const BOB = { name: 'bob', password: 'bob-secret-1' };

function seed() {
  return {
    accounts: [
      { ...ANN, displayName: 'Ann Example' },
      { ...BOB, displayName: 'Bob Example' },
    ],
    boards: [
      {
        title: 'Plans',
        owner: 'ann',
        members: [{ name: 'bob', role: 'member' }],
        categories: [
          { name: 'Next', items: [{ title: 'Write the brief', status: 'todo' }] },
          { name: 'Later', items: [] },
          { name: 'Done', items: [] },
        ],
      },
    ],
  };
}

test('the browser data layer reads, polls, patches, meets a conflict and reorders', async (t) => {
  const server = await startServer({ seed: seed() });
  t.after(() => server.stop());
  const { fetch: fetchImpl, cookie } = await signedInFetch(server.origin, ANN.name, ANN.password);

  const store = createStore();
  const transport = createTransport({ fetchImpl, cookie, knownOffline: () => store.state.offline });
  const session = await readSession(transport, 3000);
  assert.equal(session?.signedIn, true);
  assert.ok(session.account.accountId ?? session.account.id);

  const sync = createSync({ transport, store, settings: { get: (k) => ({ autoRefresh: false, refreshSeconds: 5 })[k] } });
  const actions = createItemActions({ transport, store, sync, features: createFeatures(store) });
  let notified = 0;
  store.subscribe('data', () => notified++);

  // A full load.
  await sync.load();
  const state = store.state;
  assert.deepEqual(state.connection, { kind: 'online', text: 'Live' });
  const board = state.boards.find((b) => b.title === 'Plans');
  assert.ok(board, 'the seeded board is read');
  assert.ok('lastChangeAt' in board, 'a current server');
  const items = state.itemsByBoard.get(String(board.boardId));
  assert.deepEqual(items.map((i) => i.titleMarkdown), ['Write the brief']);
  assert.equal(items[0].boardId, String(board.boardId));
  assert.equal(notified, 1);

  // A poll that finds nothing new notifies nobody.
  const before = state.refreshedAt;
  await new Promise((resolve) => setTimeout(resolve, 5));
  await sync.poll({ force: true });
  assert.equal(notified, 1);
  assert.notEqual(state.refreshedAt, before);

  // A patch replaces the item from the answer.
  const task = items[0];
  const saved = await actions.patchItem(task, { titleMarkdown: 'Write the short brief' });
  assert.equal(saved.item.titleMarkdown, 'Write the short brief');
  assert.equal(state.itemsByBoard.get(String(board.boardId))[0].titleMarkdown, 'Write the short brief');

  // Someone else changes the status; a patch from the old versions is a conflict on Status.
  const bob = await apiSession(server.origin, BOB.name, BOB.password);
  await bob('PATCH', `track/items/${task.itemId}/`, { expectedVersions: saved.item.fieldVersions, changes: { status: 'blocked' } });
  const outcome = await actions.patchItem(saved.item, { status: 'done', titleMarkdown: 'Mine' });
  assert.deepEqual(outcome.conflict.fields, ['Status']);
  assert.deepEqual(outcome.conflict.groups, ['state']);
  const current = state.itemsByBoard.get(String(board.boardId))[0];
  assert.equal(current.status, 'blocked', 'the board was read again');
  assert.equal(current.titleMarkdown, 'Write the short brief', 'nothing of the refused patch applied');

  // A category reorder goes through and reads everything again.
  const order = categoriesOf(state, board.boardId).map((c) => c.categoryId);
  assert.equal(await actions.reorderCategories(board.boardId, [...order].reverse()), true);
  assert.deepEqual(categoriesOf(state, board.boardId).map((c) => c.name), ['Done', 'Later', 'Next']);

  // An order that no longer matches the board's categories is refused and undone.
  const toasts = [];
  store.subscribe('toast', (s) => toasts.push(s.toast.text));
  assert.equal(await actions.reorderCategories(board.boardId, order.slice(1)), false);
  assert.deepEqual(categoriesOf(state, board.boardId).map((c) => c.name), ['Done', 'Later', 'Next']);
  assert.deepEqual(toasts, ['Someone else changed the categories. The order shown is the current one; try again.']);
});
