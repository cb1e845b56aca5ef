// Every change a person makes: each action calls the API, then updates the store from the
// answer or by reading again. A patch that meets a newer version comes back as a conflict
// outcome naming the fields, never as an overwrite.
//
// A patch, a new task and a move show at once, marked as saving, and settle with the server's
// answer (see optimistic); a refusal takes them back. What the write changed elsewhere in the
// board's list (a parent's roll-up) comes with the answer when the server says so, and is read
// again (conditionally) only when it does not.
//
// Patch outcome: `{ item, linkedSaved }` on success, `{ conflict: { fields, groups } }` when
// the server refused stale versions.
import { boardRenameRefusal } from '../core/boards.js';
import { VERSION_GROUPS } from '../core/changes.js';
import { subtreeIds } from '../core/items.js';
import { accountIdOf, sameId } from '../core/records.js';
import { systemClock } from './clock.js';
import { createOptimistic, replaced, withList } from './optimistic.js';
import { boardById, categoriesOf } from './store.js';
import { apiError } from './transport.js';

export const GROUP_FIELDS = VERSION_GROUPS;
export const FIELD_LABELS = Object.freeze({
  titleMarkdown: 'Title',
  descriptionMarkdown: 'Notes',
  status: 'Status',
  statusReason: 'Status reason',
  percentComplete: 'Percent complete',
  flagged: 'Flag',
  priority: 'Priority',
  dueAt: 'Due date',
  iconId: 'Icon',
  iconName: 'Icon',
});
export const WHOLE_TASK_LABEL = 'This task';
export const REORDER_MISSING = 'Moving categories is not available on this server yet.';
export const REORDER_CONFLICT = 'Someone else changed the categories. The order shown is the current one; try again.';
export const REORDER_FAILED = 'The order was not changed. ';
export const DELETE_CATEGORY_MISSING = 'Deleting a category is not available on this server yet.';

const encode = encodeURIComponent;
const ROLLUP_FIELDS = ['status', 'percentComplete'];

// The labels of the changed fields whose group went stale, in the changes' order, each once.
export function conflictFields(changes, groups) {
  const stale = new Set((groups ?? []).flatMap((g) => GROUP_FIELDS[g] ?? []));
  const labels = [];
  for (const field of Object.keys(changes ?? {})) {
    const label = FIELD_LABELS[field];
    if (stale.has(field) && label && !labels.includes(label)) labels.push(label);
  }
  return labels.length ? labels : [WHOLE_TASK_LABEL];
}

const errorCode = (error) => error?.data?.error?.code ?? error?.data?.code;

// The fields a patch's guess shows before the answer: those that are the record's own. An icon
// is known by its address only once the server answers.
const GUESSED_FIELDS = Object.entries(VERSION_GROUPS)
  .filter(([group]) => group !== 'icon')
  .flatMap(([, fields]) => fields);

function duplicateRefusal(categories, name, exceptId = null) {
  const wanted = String(name ?? '')
    .trim()
    .toLowerCase();
  const twin = categories.find(
    (c) =>
      String(c.name ?? '')
        .trim()
        .toLowerCase() === wanted &&
      (exceptId === null || String(c.categoryId) !== String(exceptId)),
  );
  if (!twin) return null;
  return apiError(`This board already has a category named \u201c${twin.name}\u201d.`, { status: 400 });
}

export function createItemActions({
  transport,
  store,
  sync,
  features,
  clock = systemClock,
  optimistic = createOptimistic(store),
}) {
  const state = store.state;
  const send = (path, method, body) => transport.request(path, body === undefined ? { method } : { method, body });
  const itemPath = (item) => `track/items/${item.itemId}/`;
  let made = 0;

  // The person as a record's actor, for a task shown before the server has it.
  function me() {
    const account = state.account;
    if (!account?.name) return null;
    return { account: account.name, override: '', accountId: accountIdOf(account) };
  }

  async function patchItem(item, changes, versions) {
    const boardId = String(item.boardId);
    const guess = Object.fromEntries(Object.entries(changes ?? {}).filter(([field]) => GUESSED_FIELDS.includes(field)));
    const write = optimistic.begin([item.itemId], (map) =>
      withList(map, boardId, (list) => list.map((i) => (sameId(i.itemId, item.itemId) ? { ...i, ...guess } : i))),
    );
    let answer;
    try {
      answer = await send(itemPath(item), 'PATCH', { expectedVersions: versions ?? item.fieldVersions ?? {}, changes });
    } catch (error) {
      optimistic.undo(write);
      if (errorCode(error) !== 'fieldConflict') throw error;
      await sync.refreshBoard(item.boardId);
      const groups = error.data?.error?.conflictingGroups ?? error.data?.conflictingGroups ?? [];
      return { conflict: { fields: conflictFields(changes, groups), groups } };
    }
    const updated = { ...answer?.item, boardId: item.boardId };
    let followed = null;
    optimistic.settle(
      write,
      (map) =>
        (followed = sync.follow(map, answer?.itemLists)) ?? withList(map, boardId, (list) => replaced(list, [updated])),
    );
    // The server rolls a subtask's progress up into its parents: when the answer did not say
    // how, read the board (a conditional read) rather than show a stale parent until the next
    // poll, which may be off.
    if (!followed && item.parentId && ROLLUP_FIELDS.some((field) => field in (changes ?? {})))
      await sync.refreshBoard(item.boardId);
    return { item: updated, linkedSaved: Boolean(item.elvoListLinked) && 'status' in (changes ?? {}) };
  }

  // A new task (not one from an ElvoList to-do, whose title only the server knows) shows at the
  // end of its board's list, where the server puts it.
  function showNew(body) {
    if (body.elvoListTodoId !== undefined) return null;
    const now = new Date(clock.now()).toISOString();
    const who = me();
    const guess = {
      boardId: String(body.boardId),
      itemId: `new-${(made += 1)}`,
      kind: 'task',
      categoryId: body.categoryId,
      parentId: body.parentId,
      titleMarkdown: body.titleMarkdown,
      descriptionMarkdown: '',
      status: 'todo',
      statusReason: '',
      percentComplete: null,
      priority: 2,
      dueAt: null,
      flagged: false,
      icon: body.iconName ? { kind: 'builtin', name: body.iconName } : null,
      elvoListLinked: false,
      createdAt: now,
      updatedAt: now,
      creator: who,
      updatedBy: who,
    };
    return optimistic.begin([guess.itemId], (map) => withList(map, body.boardId, (list) => [...list, guess]));
  }

  async function createItem({
    boardId,
    categoryId,
    parentId = null,
    title = '',
    elvoListTodoId = null,
    iconId = null,
    iconName = null,
  }) {
    const fromTodo = elvoListTodoId !== null && elvoListTodoId !== undefined;
    const body = {
      boardId,
      categoryId,
      parentId: parentId ?? null,
      titleMarkdown: fromTodo ? '' : String(title ?? '').trim(),
    };
    if (fromTodo) body.elvoListTodoId = Number(elvoListTodoId);
    if (iconId !== null && iconId !== undefined) body.iconId = iconId;
    if (iconName !== null && iconName !== undefined) body.iconName = iconName;
    const write = showNew(body);
    let answer;
    try {
      answer = await send('track/items/', 'POST', body);
    } catch (error) {
      if (write) optimistic.undo(write);
      throw error;
    }
    const { itemLists, ...created } = answer ?? {};
    let followed = null;
    const settle = (map) => {
      followed = sync.follow(map, itemLists);
      return followed ?? withList(map, boardId, (list) => [...list, { boardId: String(boardId), ...created }]);
    };
    if (write) optimistic.settle(write, settle);
    else optimistic.confirm(settle);
    if (!followed) await sync.refreshBoard(boardId);
    return created;
  }

  async function moveItem(item, boardId, categoryId) {
    const from = String(item.boardId);
    const to = String(boardId);
    const ids = subtreeIds(state.itemsByBoard.get(from) ?? [], item.itemId).map(String);
    const inTree = new Set(ids);
    const moved = (i) => ({
      ...i,
      boardId: to,
      categoryId,
      ...(sameId(i.itemId, item.itemId) ? { parentId: null } : {}),
    });
    const apply = (map) => {
      const source = map.get(from) ?? [];
      if (from === to)
        return withList(map, from, () => source.map((i) => (inTree.has(String(i.itemId)) ? moved(i) : i)));
      const next = withList(map, from, () => source.filter((i) => !inTree.has(String(i.itemId))));
      if (!map.has(to)) return next;
      return withList(next, to, (list) => [...list, ...source.filter((i) => inTree.has(String(i.itemId))).map(moved)]);
    };
    const write = optimistic.begin(ids, apply);
    let answer;
    try {
      answer = await send(itemPath(item) + 'move/', 'POST', { boardId, categoryId });
    } catch (error) {
      optimistic.undo(write);
      throw error;
    }
    let followed = null;
    // Until the reads below, the guess stands for what the server holds.
    optimistic.settle(write, (map) => (followed = sync.follow(map, answer?.itemLists)) ?? apply(map));
    if (!followed) await sync.refreshBoard(item.boardId);
    if (to !== from) await sync.refreshBoard(boardId);
  }

  async function reorderCategories(boardId, categoryIds) {
    const remembered = state.categories;
    const order = categoryIds.map(String);
    store.set('data', {
      categories: remembered.map((c) => {
        const at = String(c.boardId) === String(boardId) ? order.indexOf(String(c.categoryId)) : -1;
        return at < 0 ? c : { ...c, position: at };
      }),
    });
    try {
      await send(`track/boards/${boardId}/categories/order/`, 'POST', { categoryIds });
    } catch (error) {
      store.set('data', { categories: remembered });
      if (features.missing('categoryOrder', error)) toast(REORDER_MISSING);
      else if (error?.status === 409) {
        await sync.load();
        toast(REORDER_CONFLICT);
      } else toast(REORDER_FAILED + (error?.message || 'Try again.'));
      return false;
    }
    await sync.load();
    return true;
  }

  function toast(text) {
    store.set('toast', { text, at: clock.now() });
  }

  // A write followed by a full read of everything.
  const thenLoad = async (promise) => {
    const answer = await promise;
    await sync.load();
    return answer;
  };

  return {
    patchItem,
    createItem,
    moveItem,
    async dropOnCategory(item, categoryId) {
      if (String(item.categoryId) === String(categoryId)) return false;
      await moveItem(item, item.boardId, categoryId);
      return true;
    },
    async removeItem(item) {
      await send(itemPath(item), 'DELETE');
      await sync.refreshBoard(item.boardId);
    },
    async linkElvoList(item, todoId) {
      await send(itemPath(item) + 'link-elvo-list/', 'POST', { todoId: Number(todoId) });
      await sync.refreshBoard(item.boardId);
    },
    async unlinkElvoList(item) {
      await send(itemPath(item) + 'unlink-elvo-list/', 'POST');
      await sync.refreshBoard(item.boardId);
    },
    async elvoListCandidates() {
      const answer = await transport.request('track/items/elvo-list/');
      return Array.isArray(answer) ? answer : [];
    },
    // The item's events, newest first; null when the server has no activity route.
    async itemActivity(itemId) {
      try {
        const answer = await transport.request(`track/items/${itemId}/activity/`);
        return Array.isArray(answer?.events) ? answer.events : [];
      } catch (error) {
        if (features.missing('activity', error)) return null;
        throw error;
      }
    },
    createBoard: (title, description = '') =>
      thenLoad(
        send('track/boards/', 'POST', {
          title: String(title ?? '').trim(),
          description: String(description ?? '').trim(),
        }),
      ),
    async createCategory(boardId, name) {
      const refusal = duplicateRefusal(categoriesOf(state, boardId), name);
      if (refusal) throw refusal;
      await thenLoad(send('track/categories/', 'POST', { boardId, name: String(name ?? '').trim() }));
    },
    async renameCategory(categoryId, name) {
      const category = state.categories.find((c) => String(c.categoryId) === String(categoryId));
      const trimmed = String(name ?? '').trim();
      const refusal = category ? duplicateRefusal(categoriesOf(state, category.boardId), name, categoryId) : null;
      if (refusal) throw refusal;
      const answer = await send(`track/categories/${categoryId}/`, 'PATCH', { name: trimmed });
      const newName = typeof answer?.name === 'string' ? answer.name : trimmed;
      store.set('data', {
        categories: state.categories.map((c) =>
          String(c.categoryId) === String(categoryId) ? { ...c, name: newName } : c,
        ),
      });
      await sync.load();
    },
    reorderCategories,
    async deleteCategory(categoryId, moveTo = null) {
      const query = moveTo !== null && moveTo !== undefined ? '?moveTo=' + encode(moveTo) : '';
      let answer;
      try {
        answer = await send(`track/categories/${categoryId}/${query}`, 'DELETE');
      } catch (error) {
        if (features.missing('categoryDelete', error)) {
          throw apiError(DELETE_CATEGORY_MISSING, { status: error.status, missing: true });
        }
        throw error;
      }
      await sync.load();
      return answer ?? {};
    },
    archiveBoard: (boardId) => thenLoad(send(`track/boards/${boardId}/archive/`, 'POST')),
    async renameBoard(boardId, title) {
      const refusal = boardRenameRefusal(boardById(state, boardId), title);
      if (refusal) throw apiError(refusal, { status: 400 });
      return thenLoad(send(`track/boards/${boardId}/`, 'PATCH', { title: String(title).trim() }));
    },
    restoreBoard: (boardId) => thenLoad(send(`track/boards/${boardId}/restore/`, 'POST')),
    setKeepActive: (boardId, flag) =>
      thenLoad(send(`track/boards/${boardId}/`, 'PATCH', { keepActive: Boolean(flag) })),
    async boardExportItems(boardId) {
      const answer = await transport.request(`track/items/?boardId=${encode(boardId)}&includeArchived=1`);
      return Array.isArray(answer) ? answer : [];
    },
    toast,
  };
}
