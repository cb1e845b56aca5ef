// The board controller's dialogs: a new board, renaming and archiving the open board, and adding,
// renaming and deleting its categories; the state each opens with and its submission. Part of
// createBoardUi (views/board-controller.js), kept apart as the task controller's dialogs are.
import { RENAME_EMPTY, boardRenameRefusal } from '../core/boards.js';
import { sameId } from '../core/records.js';
import { boardRoute } from '../data/router.js';
import { boardById, categoriesOf, itemsOf } from '../data/store.js';
import { writeFailure } from '../data/transport.js';
import { createDialogFlow } from './dialog-flow.js';
import { deleteCategoryToast } from './dialogs.js';

export const TOASTS = Object.freeze({
  boardCreated: 'Board created',
  categoryAdded: 'Category added',
  archived: 'Board archived',
});
export const NOT_CREATED = 'The board was not created.';
export const NO_CATEGORY_NAME = 'Give the category a name';
export const WORK_ARRIVED = 'Work was added to this category since you opened this. Choose where it goes.';
export const NOT_DELETED = 'The category was not deleted.';

const renamed = (name) => `Renamed to “${name}”`;
const errorCode = (error) => error?.data?.error?.code ?? error?.data?.code;

// `env`: store, router, actions, sync, drawOverlay(), FormData, afterPaint(work), focusPage()
// (after a new board opens), focusMade(what) (views/focus-made.js, bound to the page).
export function createBoardDialogs(env) {
  const { store, router, actions, sync, drawOverlay, afterPaint, focusMade } = env;
  const state = store.state;
  const flow = createDialogFlow({ store, actions, drawOverlay });
  const { toast, open, close, openNow, run, refuse, typedName } = flow;

  const opening = {
    'new-board'() {
      open({ kind: 'new-board', title: '', description: '' });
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
  };

  // Busy while sending, so a double click makes one board; what was typed stays after a
  // refusal or a failed send.
  async function newBoard(d, form) {
    const data = new env.FormData(form);
    d.title = String(data.get('title') ?? '');
    d.description = String(data.get('description') ?? '');
    if (!d.title.trim()) return refuse(d, RENAME_EMPTY);
    d.busy = true;
    d.error = '';
    drawOverlay();
    try {
      const board = await actions.createBoard(d.title, d.description);
      if (openNow(d)) close();
      if (board?.boardId !== undefined) {
        router.push(boardRoute(board.boardId));
        afterPaint(env.focusPage);
      }
      toast(TOASTS.boardCreated);
    } catch (error) {
      d.busy = false;
      d.error = writeFailure(error) || NOT_CREATED;
      if (openNow(d)) drawOverlay();
    }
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
      if (sameId(state.route.category, d.categoryId))
        router.replace(boardRoute(d.boardId, { tab: 'work', layout: state.route.layout, category: null }));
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

  const submitting = {
    'new-board': newBoard,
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

  return { handlers: opening, ...flow.submissions(submitting) };
}
