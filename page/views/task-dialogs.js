// The task controller's dialogs: the state each dialog opens with, its field changes and its
// submission. Part of createTaskUi (views/tasks.js), kept apart so each file stays one concept.
import { boardRenameRefusal } from '../core/boards.js';
import { subtreeIds } from '../core/items.js';
import { sameId } from '../core/records.js';
import { moveTargets, parentOptions } from '../model/attach.js';
import { boardById, categoriesOf, itemsOf } from '../data/store.js';
import { boardRoute } from '../data/router.js';
import { writeFailure } from '../data/transport.js';
import { deleteCategoryToast, deleteCopy, moveCopy } from './dialogs.js';

export const TOASTS = Object.freeze({
  noCategory: 'Add a category first',
  taskAdded: 'Task added',
  subtaskAdded: 'Subtask added',
  elvoAdded: 'ElvoList item added to Track',
  linked: 'ElvoList item linked',
  deleted: 'Task deleted',
  categoryAdded: 'Category added',
  archived: 'Board archived',
});
export const NO_TITLE = 'Give the task a title';
export const NO_CATEGORY_NAME = 'Give the category a name';
export const WORK_ARRIVED = 'Work was added to this category since you opened this. Choose where it goes.';
export const NOT_DELETED = 'The category was not deleted.';

const renamed = (name) => `Renamed to “${name}”`;
const errorCode = (error) => error?.data?.error?.code ?? error?.data?.code;

export function createTaskDialogs(env) {
  const {
    store,
    router,
    actions,
    drafts,
    sync,
    drawOverlay,
    currentItem,
    focusMade = () => {},
    lastSeen = () => null,
  } = env;
  const state = store.state;
  const toast = (text) => actions.toast(text);
  const open = (dialog) => store.set('ui', { dialog: { error: '', busy: false, ...dialog }, menu: null });
  const close = () => store.set('ui', { dialog: null });
  const openNow = (d) => state.ui.dialog === d;
  const findItem = (boardId, itemId) => itemsOf(state, boardId).find((i) => sameId(i.itemId, itemId)) || null;

  function loadCandidates(d) {
    if (d.candidatesAsked) return;
    d.candidatesAsked = true;
    actions.elvoListCandidates().then(
      (list) => {
        d.candidates = Array.isArray(list) ? list : [];
        d.todoId = d.candidates.length ? String(d.candidates[0].todoId) : '';
        if (openNow(d)) drawOverlay();
      },
      () => {
        d.candidates = 'error';
        if (openNow(d)) drawOverlay();
      },
    );
  }

  // Marks the dialog busy, performs the change, and closes with the toast it yields; a
  // failure stays in the dialog's error line. `done` runs after a success, the dialog closed.
  async function run(d, perform, done = null) {
    d.busy = true;
    d.error = '';
    drawOverlay();
    try {
      const text = await perform();
      if (openNow(d)) close();
      if (text) toast(text);
      done?.();
    } catch (error) {
      d.busy = false;
      d.error = writeFailure(error);
      if (openNow(d)) drawOverlay();
    }
  }

  function refuse(d, message) {
    d.error = message;
    drawOverlay();
  }

  const workRoute = (boardId, category = state.route.category) =>
    boardRoute(boardId, { tab: 'work', layout: state.route.layout, category });

  const opening = {
    'add-task'({ category } = {}) {
      const boardId = state.route.boardId;
      const categories = categoriesOf(state, boardId);
      if (!categories.length) return toast(TOASTS.noCategory);
      const known = (id) => categories.some((c) => sameId(c.categoryId, id));
      const categoryId = known(category)
        ? category
        : known(state.route.category)
          ? state.route.category
          : categories[0].categoryId;
      return open(addTaskState(boardId, categories, String(categoryId), null));
    },
    'add-subtask'() {
      const item = currentItem();
      if (!item) return undefined;
      return open(addTaskState(item.boardId, categoriesOf(state, item.boardId), String(item.categoryId), item));
    },
    'link-elvo'() {
      const item = currentItem();
      if (!item) return;
      const d = { kind: 'link-elvo', itemId: item.itemId, boardId: item.boardId, candidates: null, todoId: '' };
      open(d);
      loadCandidates(state.ui.dialog);
    },
    'move-task'() {
      const item = currentItem();
      if (!item) return;
      const boards = moveTargets(state.boards);
      const target = boards.find((b) => !sameId(b.boardId, item.boardId)) || boards[0];
      const categories = target ? categoriesOf(state, target.boardId) : [];
      open({
        kind: 'move',
        itemId: item.itemId,
        currentBoardId: item.boardId,
        boards,
        boardId: target ? String(target.boardId) : '',
        categories,
        categoryId: categories.length ? String(categories[0].categoryId) : '',
        copy: moveCopy(item, itemsOf(state, item.boardId)),
      });
    },
    'delete-task'() {
      const item = currentItem();
      if (!item) return;
      open({
        kind: 'delete',
        itemId: item.itemId,
        boardId: item.boardId,
        copy: deleteCopy(item, itemsOf(state, item.boardId)),
      });
    },
    'add-category'() {
      open({ kind: 'new-category', boardId: state.route.boardId });
    },
    'rename-category'({ category } = {}) {
      const c = state.categories.find((x) => sameId(x.categoryId, category));
      if (c) open({ kind: 'rename-category', boardId: c.boardId, categoryId: c.categoryId, name: c.name });
    },
    'delete-category'({ category } = {}) {
      const c = state.categories.find((x) => sameId(x.categoryId, category));
      if (!c) return;
      const all = categoriesOf(state, c.boardId);
      const inside = itemsOf(state, c.boardId).filter((i) => sameId(i.categoryId, c.categoryId));
      const at = all.findIndex((x) => sameId(x.categoryId, c.categoryId));
      const neighbour = all[at - 1] || all[at + 1] || null;
      open({
        kind: 'delete-category',
        boardId: c.boardId,
        categoryId: c.categoryId,
        name: c.name,
        taskCount: inside.filter((i) => i.kind !== 'note').length,
        noteCount: inside.filter((i) => i.kind === 'note').length,
        others: all.filter((x) => !sameId(x.categoryId, c.categoryId)),
        moveTo: neighbour ? String(neighbour.categoryId) : null,
      });
    },
    'rename-board'() {
      const board = boardById(state, state.route.boardId);
      if (board) open({ kind: 'rename-board', boardId: board.boardId, title: board.title });
    },
    'archive-board'() {
      const board = boardById(state, state.route.boardId);
      if (board) open({ kind: 'archive-board', boardId: board.boardId, title: board.title });
    },
    // A task deleted elsewhere while it held a draft: the add-task dialog with what was typed,
    // in the task's old place where that still exists.
    'readd-task'() {
      const route = state.route;
      const draft = route?.taskId ? drafts.get(route.taskId) : null;
      if (!draft) return undefined;
      const categories = categoriesOf(state, route.boardId);
      if (!categories.length) return toast(TOASTS.noCategory);
      const was = lastSeen(route.taskId);
      const known = (id) => categories.some((c) => sameId(c.categoryId, id));
      const categoryId = [was?.categoryId, route.category].find(known) ?? categories[0].categoryId;
      const d = addTaskState(route.boardId, categories, String(categoryId), null);
      const { titleMarkdown, ...rest } = draft.fields;
      d.title = titleMarkdown ?? was?.titleMarkdown ?? '';
      if (was?.parentId && d.parents.some((p) => sameId(p.item?.itemId, was.parentId)))
        d.parentId = String(was.parentId);
      d.carry = { itemId: route.taskId, fields: rest };
      return open(d);
    },
    'dlg-source'({ source } = {}) {
      const d = state.ui.dialog;
      if (!d || d.kind !== 'add-task') return;
      d.source = source === 'elvo' ? 'elvo' : 'new';
      d.error = '';
      if (d.source === 'elvo') loadCandidates(d);
      drawOverlay();
    },
  };

  function addTaskState(boardId, categories, categoryId, parent) {
    return {
      kind: 'add-task',
      boardId,
      source: 'new',
      title: '',
      categoryId,
      parentId: parent ? String(parent.itemId) : null,
      parentLocked: Boolean(parent),
      subtask: Boolean(parent),
      categories,
      parents: parentOptions(itemsOf(state, boardId), categoryId),
      candidates: null,
      todoId: '',
      icon: null,
      pickerOpen: false,
      picker: { recent: null, busy: false, error: '' },
    };
  }

  function onDialogField(el) {
    const d = state.ui.dialog;
    const name = el?.dataset?.dlg;
    if (!d || !name) return;
    const value = el.value;
    if (name === 'categoryId' && d.kind === 'add-task') {
      d.categoryId = value;
      d.parentId = null;
      d.parents = parentOptions(itemsOf(state, d.boardId), value);
      drawOverlay();
    } else if (name === 'parentId') {
      d.parentId = value || null;
      if (d.parentId) {
        d.icon = null;
        d.pickerOpen = false;
      }
      drawOverlay();
    } else if (name === 'boardId' && d.kind === 'move') {
      d.boardId = value;
      d.categories = categoriesOf(state, value);
      d.categoryId = d.categories.length ? String(d.categories[0].categoryId) : '';
      drawOverlay();
    } else {
      d[name] = value;
    }
  }

  // Typed names live in the state so that a redraw (busy, a refusal) keeps them.
  const typedName = (form, d) => {
    const input = form?.querySelector?.('input[name]');
    if (input) d.typed = input.value;
    return String(d.typed ?? '').trim();
  };

  const submitting = {
    'add-task'(d) {
      const elvo = d.source === 'elvo';
      if (!elvo && !String(d.title ?? '').trim()) return refuse(d, NO_TITLE);
      const icon = !elvo && !d.parentId ? d.icon : null;
      let created = null;
      return run(
        d,
        async () => {
          created = await actions.createItem({
            boardId: d.boardId,
            categoryId: d.categoryId,
            parentId: d.parentId || null,
            title: elvo ? '' : d.title,
            elvoListTodoId: elvo ? d.todoId : null,
            iconId: icon?.kind === 'image' ? icon.iconId : null,
            iconName: icon?.kind === 'builtin' ? icon.name : null,
          });
          if (d.carry && created?.itemId !== undefined) carryDraft(d, created);
          return elvo ? TOASTS.elvoAdded : d.parentId ? TOASTS.subtaskAdded : TOASTS.taskAdded;
        },
        () => {
          if (d.carry || created?.itemId === undefined) return;
          focusMade({ itemId: created.itemId, inInspector: d.subtask });
        },
      );
    },
    'link-elvo'(d) {
      const item = findItem(d.boardId, d.itemId);
      return run(d, async () => {
        await actions.linkElvoList(item, d.todoId);
        return TOASTS.linked;
      });
    },
    move(d) {
      const item = findItem(d.currentBoardId, d.itemId);
      return run(d, async () => {
        const ids = subtreeIds(itemsOf(state, item.boardId), item.itemId);
        await actions.moveItem(item, d.boardId, d.categoryId);
        ids.forEach((id) => drafts.clear(id));
        if (!sameId(d.boardId, d.currentBoardId)) router.replace(workRoute(d.currentBoardId));
        const board = boardById(state, d.boardId);
        return `Moved to ${board?.title ?? 'the other board'}`;
      });
    },
    delete(d) {
      const item = findItem(d.boardId, d.itemId);
      return run(d, async () => {
        const ids = subtreeIds(itemsOf(state, item.boardId), item.itemId);
        await actions.removeItem(item);
        ids.forEach((id) => drafts.clear(id));
        router.replace(workRoute(d.boardId));
        return TOASTS.deleted;
      });
    },
    'new-category'(d, form) {
      const name = typedName(form, d);
      if (!name) return refuse(d, NO_CATEGORY_NAME);
      const named = (c) =>
        String(c.name ?? '')
          .trim()
          .toLowerCase() === name.toLowerCase();
      return run(
        d,
        async () => {
          await actions.createCategory(d.boardId, name);
          return TOASTS.categoryAdded;
        },
        () => {
          const made = categoriesOf(state, d.boardId).find(named);
          if (made) focusMade({ categoryId: made.categoryId });
        },
      );
    },
    'rename-category'(d, form) {
      const name = typedName(form, d);
      if (!name) return refuse(d, NO_CATEGORY_NAME);
      if (name === d.name) return close();
      return run(d, async () => {
        await actions.renameCategory(d.categoryId, name);
        return renamed(name);
      });
    },
    'delete-category': deleteCategory,
    'rename-board'(d, form) {
      const name = typedName(form, d);
      if (name === String(d.title ?? '').trim()) return close();
      const refusal = boardRenameRefusal(boardById(state, d.boardId), name);
      if (refusal) return refuse(d, refusal);
      return run(d, async () => {
        await actions.renameBoard(d.boardId, name);
        return renamed(name);
      });
    },
    'archive-board'(d) {
      return run(d, async () => {
        await actions.archiveBoard(d.boardId);
        return TOASTS.archived;
      });
    },
  };

  // The draft of the deleted task goes to the task made from it, which opens with the edits
  // still to save; the title was sent with the new task.
  function carryDraft(d, created) {
    const made = findItem(d.boardId, created.itemId) ?? { ...created, boardId: d.boardId };
    for (const [field, value] of Object.entries(d.carry.fields)) drafts.keep(made, field, value);
    drafts.clear(d.carry.itemId);
    router.replace(
      boardRoute(d.boardId, {
        tab: 'work',
        layout: state.route.layout,
        category: state.route.category,
        taskId: created.itemId,
      }),
    );
  }

  async function deleteCategory(d) {
    const work = d.taskCount > 0 || d.noteCount > 0;
    d.busy = true;
    d.error = '';
    drawOverlay();
    try {
      await actions.deleteCategory(d.categoryId, work ? d.moveTo : null);
      const target = work ? d.others.find((c) => sameId(c.categoryId, d.moveTo)) : null;
      if (openNow(d)) close();
      if (sameId(state.route.category, d.categoryId)) router.replace(workRoute(d.boardId, null));
      toast(deleteCategoryToast(d, target?.name));
    } catch (error) {
      d.busy = false;
      if (error?.status === 409 && errorCode(error) === 'categoryNotEmpty') {
        await sync.load().catch(() => {});
        const body = error.data?.error ?? error.data ?? {};
        if (Number.isFinite(Number(body.taskCount))) d.taskCount = Number(body.taskCount);
        if (Number.isFinite(Number(body.noteCount))) d.noteCount = Number(body.noteCount);
        d.others = categoriesOf(state, d.boardId).filter((c) => !sameId(c.categoryId, d.categoryId));
        if (!d.others.some((c) => sameId(c.categoryId, d.moveTo)))
          d.moveTo = d.others.length ? String(d.others[0].categoryId) : null;
        d.error = WORK_ARRIVED;
      } else {
        d.error = error?.message || NOT_DELETED;
      }
      if (openNow(d)) drawOverlay();
    }
  }

  // Called with the form, or with the form's name and then the form.
  async function submitDialog(formOrName, maybeForm) {
    const named = typeof formOrName === 'string';
    const form = named ? maybeForm : formOrName;
    const name = named ? formOrName : form?.dataset?.form;
    const d = state.ui.dialog;
    if (!d || d.busy || name !== `dlg-${d.kind}`) return;
    const submit = submitting[d.kind];
    if (submit) await submit(d, form);
  }

  // Each dialog's form by name (`dlg-` and its kind).
  const submits = Object.fromEntries(
    Object.keys(submitting).map((kind) => [`dlg-${kind}`, (form) => submitDialog(`dlg-${kind}`, form)]),
  );

  return { handlers: opening, onDialogField, submitDialog, submits, loadCandidates };
}
