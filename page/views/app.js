// The page controller: the only code that writes into the document. Every screen is markup from a
// pure render function; this module decides where it goes, redraws regions when a store topic
// says so, and turns clicks, keys, inputs, submissions and drags into data-layer actions.
import { RENAME_EMPTY, isInactive } from '../core.js';
import { HOME, boardRoute } from '../data/router.js';
import { boardById, categoriesOf, findItem, itemsOf } from '../data/store.js';
import { writeFailure } from '../data/transport.js';
import { DEFAULT_WEEKS } from '../model/reports.js';
import { capabilities } from '../model/server.js';
import { boardUpdatedAt, homeModel } from '../model/summary.js';
import { hiddenByFilter } from '../model/tree.js';
import { setHeaderHtml } from './caption.js';
import { createExport } from './export.js';
import { installDrag } from './drag.js';
import { renderHeader, renderLive } from './frame.js';
import { createLinkHandlers } from './links.js';
import { WHOLE, forget, keepFocus, paint } from './paint.js';
import { menuButtonName, menuKey } from './menu-keys.js';
import { KEYS, createKeyboardMap, isTyping } from './keyboard-map.js';
import { installGlyphStyles } from './parts/glyph-styles.js';
import { moveOrder, movedText } from './reorder.js';
import { createScreens } from './screens.js';
import { renderSearchResults, searchResults } from './search.js';
import { installTooltip } from './tooltip.js';
import { renderDialog } from './dialogs.js';
import { createTaskUi } from './tasks.js';
import { createTeamUi } from './team-controller.js';

export const TOAST_MS = 3200;
export const TICK_MS = 60000;

const SKELETON =
  '<div id="app" class="app" data-mode="wide">' +
  '<div id="hdr" class="hdr-host"></div>' +
  `<main id="page" class="page" tabindex="-1" aria-keyshortcuts="${KEYS.page}"></main>` +
  '<div id="inspector-host" class="inspector-host"></div>' +
  '<div id="overlay" class="overlay"></div>' +
  '<div id="toast" class="toast" role="status" aria-live="polite"></div>' +
  '<div id="chart-tip" class="chart-tip" hidden></div>' +
  '</div>';

export function mountApp(env) {
  const { store, router, settings, viewPrefs, sync, actions, platform } = env;
  const win = env.window ?? globalThis.window;
  const doc = win.document;
  const root = env.root ?? doc.getElementById('root');
  const state = store.state;
  const base = platform.base ?? '';
  const clock = env.now ?? (() => Date.now());

  // View state held for the life of the page, never stored.
  const view = {
    query: '',
    searchOpen: false,
    archiveOpen: false,
    attentionAll: false,
    folded: new Set(),
    opened: new Map(),
    team: { selected: null, collapsed: new Set(), query: '' },
    weeks: DEFAULT_WEEKS,
    exportState: { boardId: null, busy: false, message: '', error: false },
  };

  installGlyphStyles(doc);
  root.innerHTML = SKELETON;
  const appEl = root.querySelector('#app');
  const hdrEl = root.querySelector('#hdr');
  const pageEl = root.querySelector('#page');
  const panelEl = root.querySelector('#inspector-host');
  const overlayEl = root.querySelector('#overlay');
  const toastEl = root.querySelector('#toast');

  const iconSrc = platform.isDesktop ? (url) => env.iconCache?.dataUrl(url) ?? '' : (url) => url;
  const caps = () => capabilities(state.boards, state.missing);
  const report = (error) => sync.report(error);
  const route = () => state.route ?? HOME;
  const openBoard = () => (route().level === 'board' ? (boardById(state, route().boardId) ?? null) : null);
  const isModerator = (board) => board?.memberRole === 'moderator';
  const vertical = () => state.ui.mode === 'docked' || currentLayout() === 'list';
  const currentLayout = () => route().layout || settings.get('workLayout');

  function closeMenus() {
    if (state.ui.menu) store.set('ui', { menu: null });
  }

  // Opening the route that is already open redraws nothing, so the results go here.
  function clearSearch() {
    const shown = view.query.trim() !== '';
    view.query = '';
    view.searchOpen = false;
    const box = doc.getElementById('search');
    if (box) box.value = '';
    if (shown) drawOverlay();
  }

  // ---- the task controller plugs in here ----

  const afterPaint = (work) => win.setTimeout(work, 0);
  const taskUi = createTaskUi({
    document: doc,
    window: win,
    store,
    router,
    items: actions,
    drafts: env.drafts,
    sync,
    settings,
    iconSrc,
    base,
    now: clock,
    caps,
    panel: panelEl,
    paint: (element, markup) => paint(doc, element, markup),
    forget,
    clearSearch,
    afterPaint,
    drawOverlay: () => drawOverlay(),
    redrawPage: () => drawPage(),
  });

  const teamUi = createTeamUi({
    store,
    members: env.members,
    board: openBoard,
    toast: (text) => actions.toast(text),
    report,
    FormData: win.FormData,
  });

  // ---- header ----

  let liveMarkup = null;

  function headerModel() {
    const r = route();
    const board = openBoard();
    const now = clock();
    return {
      route: r,
      mode: state.ui.mode,
      board,
      platform,
      base,
      query: view.query,
      searchOpen: view.searchOpen,
      menu: state.ui.menu,
      layout: currentLayout(),
      caps: caps(),
      hideClosed: board ? viewPrefs.hideClosed(board.boardId) : false,
      hasCategories: board ? categoriesOf(state, board.boardId).length > 0 : true,
      connection: state.connection,
      needsSignIn: state.needsSignIn,
      account: state.account,
      moderator: isModerator(board),
      taskPage: r.level === 'board' && Boolean(r.taskId),
      summaries: state.ui.menu === 'boards' ? homeModel(state.boards, state.itemsByBoard, now).summaries : null,
      updatedAt: board ? boardUpdatedAt(board, itemsOf(state, board.boardId)) : null,
      now,
    };
  }

  function drawHeader() {
    const model = headerModel();
    const markup = renderHeader(model);
    keepFocus(doc, hdrEl, () => setHeaderHtml(hdrEl, markup));
    liveMarkup = renderLive(model.connection, model.needsSignIn);
  }

  function drawLive() {
    const markup = renderLive(state.connection, state.needsSignIn);
    const live = doc.getElementById('live');
    if (!live || markup === liveMarkup) return;
    live.outerHTML = markup;
    liveMarkup = markup;
  }

  // ---- page ----

  let pageKey = null;

  function scrollKey(r) {
    const tab = r.level === 'board' ? r.tab || 'work' : '';
    const key = [r.level ?? '', r.boardId ?? '', tab].join(':');
    return state.ui.mode === 'docked' && r.taskId ? `${key}:${r.taskId}` : key;
  }

  const screens = createScreens({
    state,
    settings,
    viewPrefs,
    people: env.people,
    reports: env.reports,
    serverSettings: env.serverSettings,
    platform,
    view,
    caps,
    clock,
    iconSrc,
    base,
    layout: () => currentLayout(),
    taskPage: () => taskUi.pageMarkup?.() ?? '',
  });
  const { openedFor, chosenExportBoard } = screens;

  function drawPage() {
    const r = route();
    const key = scrollKey(r);
    if (key !== pageKey) {
      pageKey = key;
      forget(pageEl);
    }
    const markup = screens.pageMarkup();
    pageEl.classList.toggle('page-columns', markup.includes('class="work work-columns"'));
    // Scroll boxes written anew take the offsets last seen under this page's key (the scroll
    // listener below keeps them as the person scrolls).
    const changed = paint(doc, pageEl, markup, { scrolls: (name) => store.scrollFor(`${key}#${name}`) });
    // The page is a size container, so its menus cannot rise above the scrim on their own.
    appEl.classList.toggle('menu-in-page', Boolean(state.ui.menu && pageEl.querySelector('.menu')));
    if (!changed) return;
    if (r.level === 'settings') {
      const about = doc.getElementById('about-body');
      if (about) win.ElvoAbout?.fill(about);
    }
    if (changed === WHOLE) pageEl.scrollTop = store.scrollFor(key).y;
  }

  // ---- overlay ----

  function drawOverlay() {
    let markup = renderDialog(state.ui.dialog, { iconSrc, caps: caps() }) || '';
    const box = doc.getElementById('search');
    if (view.query.trim() && box) {
      const results = searchResults(state, view.query);
      markup += renderSearchResults(results, view.query, iconSrc, box.getBoundingClientRect());
    }
    if (state.ui.menu) markup += '<div class="scrim" data-action="close-menu"></div>';
    paint(doc, overlayEl, markup, {
      after() {
        const dialog = overlayEl.querySelector('dialog');
        if (!dialog || dialog.open) return;
        dialog.addEventListener('close', () => {
          if (dialog.isConnected && state.ui.dialog) store.set('ui', { dialog: null });
        });
        dialog.showModal();
      },
    });
  }

  function drawPanel() {
    taskUi.draw?.();
  }

  function drawAll() {
    appEl.dataset.mode = state.ui.mode === 'docked' ? 'docked' : 'wide';
    appEl.classList.toggle('has-dialog', Boolean(state.ui.dialog));
    drawHeader();
    drawPage();
    drawPanel();
    drawOverlay();
  }

  function setQuery(text) {
    view.query = String(text ?? '');
    drawOverlay();
  }

  // ---- revealing the open task ----

  function revealTask() {
    const r = route();
    if (r.level !== 'board' || !r.taskId || !viewPrefs.hideClosed(r.boardId)) return;
    if (!hiddenByFilter(itemsOf(state, r.boardId), r.taskId)) return;
    viewPrefs.setHideClosed(r.boardId, false);
    actions.toast('Hide completed is off so that task shows.');
  }

  // ---- toast ----

  let toastTimer = null;
  function showToast() {
    toastEl.textContent = state.toast?.text ?? '';
    toastEl.classList.add('show');
    win.clearTimeout(toastTimer);
    toastTimer = win.setTimeout(() => toastEl.classList.remove('show'), TOAST_MS);
  }

  // ---- moving categories and tasks ----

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

  // ---- opening search results ----

  function openResult(result) {
    clearSearch();
    if (result.type === 'board') {
      router.push(boardRoute(result.board.boardId));
      return;
    }
    const boardId = result.board?.boardId ?? result.item.boardId;
    if (handlers['open-task']) handlers['open-task']({ board: String(boardId), item: String(result.item.itemId) });
    else router.push(boardRoute(boardId, { taskId: result.item.itemId }));
  }

  // ---- actions ----

  const runExport = createExport({
    state,
    actions,
    platform,
    win,
    exportState: view.exportState,
    chosenBoard: chosenExportBoard,
    redrawPage: drawPage,
  });

  const boardRouteFor = (r, changes) =>
    boardRoute(r.boardId, { tab: r.tab, layout: r.layout, category: r.category, taskId: r.taskId, ...changes });

  const toggleIn = (set, value) => (set.has(value) ? set.delete(value) : set.add(value));

  const handlers = {
    'go-home': () => router.push(HOME),
    'open-board': ({ board, category }) => {
      clearSearch();
      // The board that is already open is no new route, so its menu entry closes the menu here.
      closeMenus();
      router.push(boardRoute(board, { category }));
    },
    'new-board': () =>
      store.set('ui', {
        dialog: { kind: 'new-board', error: '', busy: false, title: '', description: '' },
        menu: null,
      }),
    'toggle-attention': () => {
      view.attentionAll = !view.attentionAll;
      drawPage();
    },
    'close-dialog': () => store.set('ui', { dialog: null }),
    'keyboard-map': () => store.set('ui', { dialog: { kind: 'keys' }, menu: null }),
    'toggle-menu': ({ menu }) => store.set('ui', { menu: state.ui.menu === menu ? null : menu }),
    'close-menu': closeMenus,
    'focus-search': () => {
      view.searchOpen = true;
      drawHeader();
      doc.getElementById('search')?.focus();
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
      toggleIn(openedFor(String(r.boardId), categoriesOf(state, r.boardId), r.category), category);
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
    ...taskUi.handlers,
    ...createLinkHandlers({ platform, window: win, toast: (text) => actions.toast(text) }),
    ...teamUi.handlers,
  };

  // ---- events ----

  root.addEventListener('click', (event) => {
    const target = event.target;
    const due = target.closest?.('.due-field');
    if (due) taskUi.showPicker?.(due);
    if (state.ui.menu && !target.closest?.('.menu') && !target.closest?.('[data-action="toggle-menu"]')) closeMenus();
    const el = target.closest?.('[data-action]');
    if (!el || !root.contains(el)) return;
    const handler = handlers[el.dataset.action];
    if (!handler) return;
    if (el.closest('.menu-board')) closeMenus();
    if (el.tagName === 'A' && (event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0)) return;
    event.preventDefault();
    Promise.resolve()
      .then(() => handler({ ...el.dataset }, el, event))
      .catch(report);
  });

  function onValue(event) {
    const el = event.target;
    if (!el?.dataset) return false;
    if (el.dataset.field !== undefined) {
      taskUi.onField?.(el, event);
      return true;
    }
    if (el.dataset.dlg !== undefined) {
      taskUi.onDialogField?.(el, event);
      return true;
    }
    return false;
  }

  root.addEventListener('input', (event) => {
    if (onValue(event)) return;
    const el = event.target;
    if (el.id === 'search') setQuery(el.value);
    else if (el.id === 'people-search') {
      view.team.query = el.value;
      drawPage();
    }
  });

  root.addEventListener('change', (event) => {
    if (onValue(event)) return;
    const el = event.target;
    if (el.dataset.setting !== undefined && el.tagName === 'SELECT') {
      settings.set(el.dataset.setting, el.value).then(drawPage, report);
    } else if (el.hasAttribute('data-setting-export')) {
      view.exportState.boardId = el.value;
      view.exportState.message = '';
      view.exportState.error = false;
      drawPage();
    } else if (el.id === 'report-weeks') {
      const weeks = Number(el.value);
      view.weeks = Number.isFinite(weeks) && weeks > 0 ? weeks : DEFAULT_WEEKS;
      drawPage();
    } else if (el.hasAttribute('data-icon-file')) {
      const file = el.files?.[0];
      el.value = '';
      if (file) taskUi.uploadFile?.(file);
    }
  });

  // `toggle` does not bubble, so the fold is watched in the capture phase.
  root.addEventListener(
    'toggle',
    (event) => {
      if (event.target.matches?.('[data-fold="archive"]')) {
        view.archiveOpen = event.target.open;
        drawPage();
      }
    },
    true,
  );

  root.addEventListener('submit', (event) => {
    const form = event.target;
    const name = form.dataset?.form;
    if (!name) return;
    event.preventDefault();
    if (name === 'insp') Promise.resolve(taskUi.save?.()).catch(report);
    else if (name === 'dlg-new-board') submitNewBoard(form).catch(report);
    else if (name === 'dlg-add-person' || name === 'dlg-remove-person') teamUi.submit(name, form).catch(report);
    else if (name.startsWith('dlg-')) Promise.resolve(taskUi.submitDialog?.(name, form, event)).catch(report);
  });

  // Busy while sending, so a double click makes one board; what was typed stays after a
  // refusal or a failed send.
  async function submitNewBoard(form) {
    const d = state.ui.dialog;
    if (d?.kind !== 'new-board' || d.busy) return;
    const data = new win.FormData(form);
    d.title = String(data.get('title') ?? '');
    d.description = String(data.get('description') ?? '');
    if (!d.title.trim()) {
      d.error = RENAME_EMPTY;
      drawOverlay();
      return;
    }
    d.busy = true;
    d.error = '';
    drawOverlay();
    try {
      const board = await actions.createBoard(d.title, d.description);
      if (state.ui.dialog === d) store.set('ui', { dialog: null });
      if (board?.boardId !== undefined) {
        router.push(boardRoute(board.boardId));
        afterPaint(() => pageEl.focus({ preventScroll: true }));
      }
      actions.toast('Board created');
    } catch (error) {
      d.busy = false;
      d.error = writeFailure(error) || 'The board was not created.';
      if (state.ui.dialog === d) drawOverlay();
    }
  }

  // Files dragged onto an icon drop zone.
  const dropZone = (event) =>
    event.dataTransfer?.types?.includes('Files') ? event.target.closest?.('[data-drop]') : null;
  root.addEventListener('dragover', (event) => {
    const zone = dropZone(event);
    if (!zone) return;
    event.preventDefault();
    zone.classList.add('is-over');
  });
  root.addEventListener('dragleave', (event) => {
    const zone = dropZone(event);
    if (zone && !zone.contains(event.relatedTarget)) zone.classList.remove('is-over');
  });
  root.addEventListener('drop', (event) => {
    const zone = dropZone(event);
    if (!zone) return;
    event.preventDefault();
    zone.classList.remove('is-over');
    const file = event.dataTransfer.files?.[0];
    if (file) taskUi.uploadFile?.(file);
  });

  installDrag(root, {
    itemById: (id) => findItem(state, id),
    moveCategory: (id, how) => moveCategory(id, how, `${categoryName(id) || 'Category'} moved.`).catch(report),
    dropTask,
  });

  installTooltip(root, root.querySelector('#chart-tip'), win);

  const keyboard = createKeyboardMap({ document: doc, store, handlers, taskUi, actions, afterPaint });

  // Scroll offsets of the page and its inner regions are remembered under the page's key.
  root.addEventListener(
    'scroll',
    (event) => {
      const el = event.target;
      if (pageKey === null) return;
      if (el === pageEl) store.saveScroll(pageKey, { x: el.scrollLeft, y: el.scrollTop });
      const name = el?.getAttribute?.('data-keep-scroll');
      if (name) store.saveScroll(`${pageKey}#${name}`, { x: el.scrollLeft, y: el.scrollTop });
    },
    { capture: true, passive: true },
  );

  const ARROWS = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -1, ArrowDown: 1 };

  function categoryKey(event) {
    const step = ARROWS[event.key];
    if (!step || !event.altKey || event.ctrlKey || event.metaKey) return false;
    const active = doc.activeElement;
    const id =
      active?.closest?.('[data-drag-cat].chip')?.dataset.dragCat ?? active?.closest?.('.cat-menu')?.dataset.category;
    if (id === undefined) return false;
    const upDown = event.key === 'ArrowUp' || event.key === 'ArrowDown';
    if (upDown !== vertical()) return true;
    moveCategory(id, { step }).catch(report);
    return true;
  }

  doc.addEventListener('keydown', (event) => {
    const active = doc.activeElement;
    if (categoryKey(event)) {
      event.preventDefault();
      return;
    }
    if (menuKey(event, doc, (menu) => store.set('ui', { menu }))) {
      event.preventDefault();
      return;
    }
    if (event.key === 'Escape') {
      if (state.ui.dialog) return; // the open dialog closes itself
      if (view.query !== '') {
        clearSearch();
      } else if (state.ui.menu) {
        const button = menuButtonName(doc);
        closeMenus();
        if (button !== null)
          doc.querySelector(`[data-action="toggle-menu"][data-menu="${win.CSS.escape(button)}"]`)?.focus();
      } else if (route().taskId) taskUi.closeTask?.();
      else return;
      event.preventDefault();
      return;
    }
    if (event.key === 'Enter' && active?.id === 'search') {
      const first = searchResults(state, view.query)[0];
      event.preventDefault();
      if (first) openResult(first);
      return;
    }
    if ((event.key === 'Enter' || event.key === ' ') && active?.dataset?.action === 'select-person') {
      event.preventDefault();
      active.click();
      return;
    }
    const shortcut = keyboard.key(event);
    if (shortcut) {
      event.preventDefault();
      shortcut.catch(report);
      return;
    }
    const slash = event.key === '/' && !event.ctrlKey && !event.metaKey && !event.altKey;
    const findKey = (event.key === 'k' || event.key === 'K') && (event.ctrlKey || event.metaKey);
    if ((slash || findKey) && !isTyping(active)) {
      event.preventDefault();
      handlers['focus-search']();
    }
  });

  // ---- store topics ----

  router.subscribe((next) => store.set('route', next));

  store.subscribe('data', () => {
    revealTask();
    drawHeader();
    drawPage();
    drawPanel();
    drawOverlay();
  });

  let onSettings = route().level === 'settings';
  store.subscribe('route', () => {
    if (pageKey !== null) store.saveScroll(pageKey, { x: pageEl.scrollLeft, y: pageEl.scrollTop });
    const toSettings = route().level === 'settings';
    if (toSettings && !onSettings) env.serverSettings?.visit();
    onSettings = toSettings;
    if (state.ui.menu) state.ui = { ...state.ui, menu: null };
    revealTask();
    drawAll();
    taskUi.routeChanged?.();
  });

  store.subscribe('ui', drawAll);
  store.subscribe('connection', drawLive);
  store.subscribe('toast', showToast);

  function tick() {
    drawHeader();
    if (route().level === 'home') drawPage();
  }
  win.setInterval(tick, TICK_MS);

  return { drawAll, handlers, tick, setQuery };
}
