// The task controller's dialogs: the state each dialog opens with, its field changes and its
// submission. Part of createTaskUi (views/tasks.js), kept apart so each file stays one concept.
import { subtreeIds } from '../core/items.js';
import { sameId } from '../core/records.js';
import { moveTargets, parentOptions } from '../model/attach.js';
import { boardById, categoriesOf, itemsOf } from '../data/store.js';
import { boardRoute } from '../data/router.js';
import { createDialogFlow } from './dialog-flow.js';
import { deleteCopy, moveCopy } from './dialogs.js';

export const TOASTS = Object.freeze({
  noCategory: 'Add a category first',
  taskAdded: 'Task added',
  subtaskAdded: 'Subtask added',
  elvoAdded: 'ElvoList item added to Track',
  linked: 'ElvoList item linked',
  deleted: 'Task deleted',
});
export const NO_TITLE = 'Give the task a title';

export function createTaskDialogs(env) {
  const { store, router, actions, drafts, drawOverlay, currentItem, focusMade = () => {}, lastSeen = () => null } = env;
  const state = store.state;
  const flow = createDialogFlow({ store, actions, drawOverlay });
  const { toast, open, openNow, run, refuse } = flow;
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

  return { handlers: opening, onDialogField, ...flow.submissions(submitting), loadCandidates };
}
