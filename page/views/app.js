// The page controller: the only code that writes into the document. Every screen is markup from a
// pure render function; this module decides where it goes and redraws regions when a store topic
// says so. The task and board controllers (views/tasks.js, views/board-controller.js) hold the
// actions; views/events.js and views/keys.js turn clicks, inputs, submissions, drags and keys
// into them.
import { HOME } from '../data/router.js';
import { boardById, categoriesOf, itemsOf } from '../data/store.js';
import { DEFAULT_WEEKS } from '../model/reports.js';
import { capabilities } from '../model/server.js';
import { boardUpdatedAt, homeModel } from '../model/summary.js';
import { hiddenByFilter } from '../model/tree.js';
import { createBoardUi } from './board-controller.js';
import { setHeaderHtml } from './caption.js';
import { installEvents } from './events.js';
import { renderHeader, renderLive } from './frame.js';
import { installKeys } from './keys.js';
import { createLinkHandlers } from './links.js';
import { WHOLE, forget, keepFocus, paint } from './paint.js';
import { KEYS } from './keyboard-map.js';
import { installGlyphStyles } from './parts/glyph-styles.js';
import { createScreens } from './screens.js';
import { renderSearchResults, searchResults } from './search.js';
import { onlyTaskChanged, showSelected } from './selection.js';
import { installTooltip } from './tooltip.js';
import { renderDialog } from './dialogs.js';
import { createTaskUi } from './tasks.js';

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
  // Once the page is idle (soon after, on a page that never is): work that no frame waits for.
  const whenIdle = (work) =>
    win.requestIdleCallback ? win.requestIdleCallback(work, { timeout: 500 }) : win.setTimeout(work, 50);
  const taskUi = createTaskUi({
    document: doc,
    window: win,
    store,
    router,
    items: actions,
    drafts: env.drafts,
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

  // The route the page region was last drawn for, and whether a redraw waits for the next frame
  // to be drawn (see drawSelected).
  let drawnRoute = null;
  let pageDue = false;

  function drawPage() {
    const r = route();
    drawnRoute = r;
    pageDue = false;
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
    if (r.taskId) taskUi.showDirty?.();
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

  // A task opened or closed beside the Work view: the inspector and the selected card show in the
  // next frame, and the board is drawn again from its markup once the page is idle after it.
  function drawSelected() {
    drawHeader();
    showSelected(pageEl, route().taskId);
    drawPanel();
    drawOverlay();
    if (pageDue) return;
    pageDue = true;
    whenIdle(() => {
      if (pageDue) drawPage();
    });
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

  // ---- the board controller and the frame's own actions ----

  const boardUi = createBoardUi({
    document: doc,
    window: win,
    store,
    router,
    settings,
    viewPrefs,
    serverSettings: env.serverSettings,
    members: env.members,
    actions,
    sync,
    platform,
    view,
    route,
    caps,
    board: openBoard,
    vertical,
    openedFor,
    chosenExportBoard,
    page: pageEl,
    closeMenus,
    clearSearch,
    afterPaint,
    report,
    drawHeader,
    drawPage,
    drawOverlay,
    drawAll,
  });

  const handlers = {
    'go-home': () => router.push(HOME),
    'close-dialog': () => store.set('ui', { dialog: null }),
    'keyboard-map': () => store.set('ui', { dialog: { kind: 'keys' }, menu: null }),
    'toggle-menu': ({ menu }) => store.set('ui', { menu: state.ui.menu === menu ? null : menu }),
    'close-menu': closeMenus,
    'focus-search': () => {
      view.searchOpen = true;
      drawHeader();
      doc.getElementById('search')?.focus();
    },
    ...boardUi.handlers,
    ...taskUi.handlers,
    ...createLinkHandlers({ platform, window: win, toast: (text) => actions.toast(text) }),
  };

  // ---- events ----

  installEvents(root, {
    store,
    handlers,
    submits: { ...taskUi.submits, ...boardUi.submits },
    inputs: { ...taskUi.inputs, '#search': (el) => setQuery(el.value), ...boardUi.inputs },
    changes: { ...taskUi.changes, ...boardUi.changes },
    toggles: boardUi.toggles,
    drag: boardUi.drag,
    showPicker: (target) => taskUi.showPicker(target),
    dropFile: (file) => taskUi.uploadFile(file),
    closeMenus,
    report,
  });

  installTooltip(root, root.querySelector('#chart-tip'), win);

  installKeys({
    document: doc,
    window: win,
    store,
    router,
    handlers,
    taskUi,
    actions,
    afterPaint,
    route,
    query: () => view.query,
    clearSearch,
    closeMenus,
    moveCategory: boardUi.moveCategory,
    vertical,
    report,
  });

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
    const menu = state.ui.menu;
    if (menu) state.ui = { ...state.ui, menu: null };
    const r = route();
    const hides = r.level === 'board' && viewPrefs.hideClosed(r.boardId);
    revealTask();
    const wide = state.ui.mode !== 'docked' && !state.ui.dialog;
    if (
      wide &&
      !menu &&
      hides === (r.level === 'board' && viewPrefs.hideClosed(r.boardId)) &&
      onlyTaskChanged(drawnRoute, r)
    )
      drawSelected();
    else drawAll();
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
