// The board controller: boards (new, renamed, archived, restored, kept active), the Work view's
// categories, layouts and filters, the Team page and the Settings page, turned from clicks,
// changes and submissions into data-layer actions. Its dialogs are views/board-dialogs.js, the
// Team page's changes views/team-controller.js; what concerns one task is views/tasks.js.
import { isInactive } from '../core/boards.js';
import { boardRoute } from '../data/router.js';
import { boardById, categoriesOf, findItem } from '../data/store.js';
import { DEFAULT_WEEKS } from '../model/reports.js';
import { createBoardDialogs } from './board-dialogs.js';
import { createExport } from './export.js';
import { focusMade } from './focus-made.js';
import { moveOrder, movedText } from './reorder.js';
import { createTeamUi } from './team-controller.js';

const toggleIn = (set, value) => (set.has(value) ? set.delete(value) : set.add(value));

const boardRouteFor = (r, changes) =>
  boardRoute(r.boardId, { tab: r.tab, layout: r.layout, category: r.category, taskId: r.taskId, ...changes });

// `env`: document, window, store, router, settings, viewPrefs, serverSettings, members, actions,
// sync, platform, view (the page's view state), route(), caps(), board() (the open board),
// vertical(), openedFor and chosenExportBoard (views/screens.js), page (the page's element),
// closeMenus(), clearSearch(), afterPaint(work), report(error), drawHeader(), drawPage(),
// drawOverlay(), drawAll().
export function createBoardUi(env) {
  const { document: doc, window: win, store, router, settings, viewPrefs, actions, platform, view } = env;
  const { route, caps, board: openBoard, vertical, closeMenus, clearSearch, afterPaint, report } = env;
  const { drawHeader, drawPage, drawOverlay, drawAll } = env;
  const state = store.state;

  const team = createTeamUi({
    store,
    members: env.members,
    board: openBoard,
    toast: (text) => actions.toast(text),
    report,
    FormData: win.FormData,
  });

  const dialogs = createBoardDialogs({
    store,
    router,
    actions,
    sync: env.sync,
    drawOverlay,
    FormData: win.FormData,
    afterPaint,
    focusPage: () => env.page.focus({ preventScroll: true }),
    focusMade: (what) => focusMade(doc, afterPaint, what),
  });

  const runExport = createExport({
    state,
    actions,
    platform,
    win,
    exportState: view.exportState,
    chosenBoard: env.chosenExportBoard,
    redrawPage: drawPage,
  });

  function categoryName(id) {
    return state.categories.find((c) => String(c.categoryId) === String(id))?.name ?? '';
  }

  async function moveCategory(categoryId, how, text) {
    const board = openBoard();
    if (!board || isInactive(board) || !caps().reorder) return false;
    const ids = categoriesOf(state, board.boardId).map((c) => String(c.categoryId));
    const order = moveOrder(ids, categoryId, how);
    if (!order) return false;
    const name = categoryName(categoryId);
    const took = await actions.reorderCategories(board.boardId, order);
    if (took) actions.toast(text ?? movedText(name, how.step, vertical()));
    return took;
  }

  async function dropTask(item, categoryId) {
    try {
      const moved = await actions.dropOnCategory(item, categoryId);
      if (moved) actions.toast(`Moved to “${categoryName(categoryId) || 'the other category'}”`);
    } catch (error) {
      const status = error?.status;
      if (status >= 400 && status <= 499 && status !== 401) actions.toast(error.message);
      else report(error);
    }
  }

  const handlers = {
    'open-board': ({ board, category }) => {
      clearSearch();
      // The board that is already open is no new route, so its menu entry closes the menu here.
      closeMenus();
      router.push(boardRoute(board, { category }));
    },
    'toggle-attention': () => {
      view.attentionAll = !view.attentionAll;
      drawPage();
    },
    'restore-board': async ({ board }) => {
      await actions.restoreBoard(board);
      actions.toast('Board restored');
    },
    'pick-category': ({ category }) => {
      const r = route();
      router.replace(boardRouteFor(r, { category }));
      doc.getElementById(`col-${category}`)?.scrollIntoView({ behavior: 'smooth', block: 'nearest', inline: 'start' });
    },
    'toggle-group': ({ category }) => {
      toggleIn(view.folded, category);
      drawPage();
    },
    'toggle-accordion': ({ category }) => {
      const r = route();
      toggleIn(env.openedFor(String(r.boardId), categoriesOf(state, r.boardId), r.category), category);
      drawPage();
    },
    'list-sort': ({ sort }) => {
      const board = openBoard();
      if (!board) return;
      viewPrefs.setListSort(board.boardId, sort);
      drawPage();
    },
    'toggle-hide-closed': () => {
      const board = openBoard();
      if (!board) return;
      viewPrefs.setHideClosed(board.boardId, !viewPrefs.hideClosed(board.boardId));
      drawHeader();
      drawPage();
    },
    'set-setting': async ({ key, value }) => {
      await settings.set(key, value);
      drawPage();
    },
    'toggle-setting': async ({ key }) => {
      await settings.set(key, !settings.get(key));
      drawPage();
    },
    // In a browser, turning notices on asks for the browser's permission first.
    'toggle-notify': async () => {
      const on = !settings.get('notifyAttention');
      const allowed = !on || !platform.notices || (await platform.notices.request()) === 'granted';
      await settings.set('notifyAttention', on && allowed);
      drawPage();
    },
    'toggle-auto-archive': () => env.serverSettings.setAutoArchive(!env.serverSettings.state.autoArchiveBoards),
    'retry-auto-archive': () => env.serverSettings.retry(),
    'export-csv': () => runExport(),
    'toggle-keep-active': async ({ board }) => {
      closeMenus();
      const record = boardById(state, board);
      const kept = Boolean(record?.keepActive);
      await actions.setKeepActive(board, !kept);
      actions.toast(kept ? 'This board can be archived automatically' : 'This board is kept active');
    },
    'select-person': ({ key }) => {
      view.team.selected = key;
      drawPage();
    },
    'toggle-person': ({ key }) => {
      toggleIn(view.team.collapsed, key);
      drawPage();
    },
    tab: ({ tab }) => {
      const r = route();
      router.replace(boardRoute(r.boardId, { tab, layout: r.layout, category: r.category }));
    },
    layout: async ({ layout }) => {
      await settings.set('workLayout', layout);
      const r = route();
      if (r.level === 'board') router.replace(boardRouteFor(r, { layout }));
      else drawAll();
    },
    'open-settings': () => {
      closeMenus();
      router.push({ level: 'settings' });
    },
    'sign-in': async () => {
      closeMenus();
      await platform.signIn();
    },
    'cancel-sign-in': () => platform.cancelSignIn?.(),
    'sign-out': async () => {
      closeMenus();
      await platform.signOut();
    },
    'move-category': async ({ category, to }) => {
      closeMenus();
      const step = to === 'earlier' ? -1 : 1;
      await moveCategory(category, { step });
      afterPaint(() =>
        doc.querySelector(`[data-action="toggle-menu"][data-menu="cat:${win.CSS.escape(category)}"]`)?.focus(),
      );
    },
    ...dialogs.handlers,
    ...team.handlers,
  };

  const submits = { ...dialogs.submits, ...team.submits };

  const changes = {
    'select[data-setting]': (el) => settings.set(el.dataset.setting, el.value).then(drawPage, report),
    '[data-setting-export]': (el) => {
      view.exportState.boardId = el.value;
      view.exportState.message = '';
      view.exportState.error = false;
      drawPage();
    },
    '#report-weeks': (el) => {
      const weeks = Number(el.value);
      view.weeks = Number.isFinite(weeks) && weeks > 0 ? weeks : DEFAULT_WEEKS;
      drawPage();
    },
  };

  const inputs = {
    '#people-search': (el) => {
      view.team.query = el.value;
      drawPage();
    },
  };

  const toggles = {
    '[data-fold="archive"]': (el) => {
      view.archiveOpen = el.open;
      drawPage();
    },
  };

  // What dragging a card or a category does.
  const drag = {
    itemById: (id) => findItem(state, id),
    moveCategory: (id, how) => moveCategory(id, how, `${categoryName(id) || 'Category'} moved.`).catch(report),
    dropTask,
  };

  return { handlers, submits, changes, inputs, toggles, drag, moveCategory };
}
