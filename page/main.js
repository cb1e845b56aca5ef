// The page's entry: picks the platform, builds every shared object in a fixed order, mounts
// the views, draws whatever can be drawn before the network answers, then reads and polls.
import { accountIdOf } from './core/records.js';
import { reconcileAccount, reconcileAndReload } from './data/account.js';
import { createDataCache } from './data/cache.js';
import { systemClock } from './data/clock.js';
import { createDrafts } from './data/drafts.js';
import { createFeatures } from './data/features.js';
import { createIconActions, createIconCache } from './data/icons.js';
import { createItemActions } from './data/items.js';
import { createMemberActions } from './data/members.js';
import { createNotices, NOTIFY_KEY } from './data/notices.js';
import { createOptimistic } from './data/optimistic.js';
import { createPeopleLoader } from './data/people.js';
import { createReportLoader } from './data/reports.js';
import { boardRoute, createRouter, routeFromAddress } from './data/router.js';
import { createServerSettings } from './data/server-settings.js';
import { createSettings, themeAttribute } from './data/settings.js';
import { boardById, createStore } from './data/store.js';
import { createSync, SIGNED_OUT_TEXT } from './data/sync.js';
import { archivedGuard, cookieValue, createTransport } from './data/transport.js';
import { createViewPrefs } from './data/view-prefs.js';
import { createBrowserPlatform } from './platform/browser.js';
import { createDesktopPlatform, hostBridge } from './platform/desktop.js';
// Imported up front, not on demand, so the views load alongside the rest of the page.
import { mountApp as defaultMountApp } from './views/app.js';

export const SESSION_WAIT_MS = 3000;
export const APP_ID = 'track';
export const APP_NAME = 'Track';
export const SIGNED_IN_FALLBACK = 'Signed in';
export const WEB_SIGN_IN = '/login/?next=%2Ftrack%2F';
export const WEB_ACCOUNT = '/account/';
export const WEB_NEXT = '/track/';
const DEFAULT_CSRF_COOKIE = 'csrftoken';
const SESSION_PATH = 'track/session/';

export function createPlatform(win) {
  return hostBridge(win) ? createDesktopPlatform(win) : createBrowserPlatform(win);
}

export function applyTheme(doc, theme) {
  const value = themeAttribute(theme);
  if (value) doc.documentElement.setAttribute('data-theme', value);
  else doc.documentElement.removeAttribute('data-theme');
}

// The session answer, or null when the call fails in any way.
export async function readSession(transport, timeoutMs = 0) {
  try {
    const answer = await transport.request(SESSION_PATH, timeoutMs > 0 ? { timeoutMs } : {});
    return answer && typeof answer === 'object' && !Array.isArray(answer) ? answer : null;
  } catch {
    return null;
  }
}

// The web sign-out: a real form post, so that the server's redirect is followed.
export function signOutForm(win, session) {
  const doc = win.document;
  const token = cookieValue(doc.cookie, session?.signOutCsrfCookie || DEFAULT_CSRF_COOKIE);
  if (!session?.signOutUrl || token === null) {
    win.location.assign(session?.accountUrl || WEB_ACCOUNT);
    return;
  }
  const form = doc.createElement('form');
  form.method = 'POST';
  form.action = session.signOutUrl;
  for (const [name, value] of [
    ['csrfmiddlewaretoken', token],
    ['next', WEB_NEXT],
  ]) {
    const input = doc.createElement('input');
    input.type = 'hidden';
    input.name = name;
    input.value = value;
    form.appendChild(input);
  }
  doc.body.appendChild(form);
  form.submit();
}

// The store's account on the web: the session's account with its addresses copied over.
const webAccount = (session) => ({
  ...(session.account ?? {}),
  signedIn: session.signedIn !== false,
  signInUrl: session.signInUrl,
  accountUrl: session.accountUrl,
});

const isBoardRoute = (route) => route?.level === 'board';

// Named moments of the start on the page's own clock, for the start benchmarks' account of where
// the time goes.
const markStart = (win, name) => win.performance?.mark?.(`elvo:${name}`);

export async function boot(env = {}) {
  const win = env.window ?? globalThis.window;
  const clock = env.clock ?? systemClock;
  const doc = win.document;
  markStart(win, 'boot');

  // 1. Platform.
  const platform = createPlatform(win);
  const desktop = platform.isDesktop;
  doc.body.classList.toggle('desktop-app', desktop);
  const account = env.account ?? win.Account;

  // 2. Preferences, before anything is drawn.
  const settings = createSettings({ desktop: platform.desktop, storage: platform.storage });
  await settings.load();
  markStart(win, 'settings');
  applyTheme(doc, settings.get('theme'));
  settings.onChange((key, value) => {
    if (key === 'theme') applyTheme(doc, value);
  });

  // 3. View preferences over local storage when it can be reached.
  let localStorage;
  try {
    localStorage = win.localStorage ?? null;
  } catch {
    localStorage = null;
  }
  const viewPrefs = createViewPrefs({ storage: localStorage, legacyHide: settings.get('showCompleted') === false });

  // 4. Store and router.
  const store = createStore();
  const state = store.state;
  const router = createRouter({
    base: platform.base,
    history: platform.history,
    location: platform.location,
    listen: platform.listen,
  });
  state.route = router.current();

  // 5. Transport, guarded by the board of the current route.
  const transport = createTransport({
    desktop: platform.desktop,
    fetchImpl: platform.fetchImpl,
    cookie: platform.cookie,
    guard: archivedGuard(() => (isBoardRoute(state.route) ? boardById(state, state.route.boardId) : undefined)),
    knownOffline: () => state.offline,
    clock,
  });

  // 6. Route-missing recorder and kept copy.
  const features = createFeatures(store);
  const cache = createDataCache({ backend: platform.cacheBackend, clock });

  // 7. The sync.
  const session = { current: null };
  const currentAccountId = () => accountIdOf(state.account);
  let sync = null;
  const verifyAccount = async () => {
    if (desktop) return true;
    const answer = await readSession(transport, SESSION_WAIT_MS);
    if (!answer) return false;
    if (answer.signedIn === false) {
      await sync.signedOut();
      return false;
    }
    session.current = answer;
    const id = accountIdOf(answer.account);
    if (!id) return false;
    const mine = currentAccountId();
    if (mine && mine !== id) {
      store.set('data', { account: { ...webAccount(answer), signedIn: true } });
      await cache.forget();
      sync.reset();
      sync.load();
      return false;
    }
    if (!mine) store.set('data', { account: { ...(state.account ?? {}), ...answer.account } });
    return true;
  };
  // Writes show at once; reads that land meanwhile keep them on screen.
  const optimistic = createOptimistic(store);
  sync = createSync({
    transport,
    store,
    settings,
    isHidden: platform.isHidden,
    cache,
    accountId: currentAccountId,
    verifyAccount,
    clock,
    optimistic,
    news: createNotices({ store, settings, notices: platform.notices, clock }),
    // Notices are for when the person is not looking, so boards are still read while hidden.
    pollHidden: () => settings.get(NOTIFY_KEY) && platform.notices?.state() === 'granted',
  });

  // 8. Actions; the icon cache only where images cannot carry the session.
  const notifyData = () => store.emit('data');
  const actions = {
    ...createItemActions({ transport, store, sync, features, clock, optimistic }),
    ...createIconActions({ transport, features }),
  };
  const iconCache = desktop ? createIconCache({ transport, onChange: notifyData }) : null;

  // 9. Window mode: a browser follows the narrow query; the desktop stays wide.
  const narrow = platform.matchNarrow;
  if (narrow) {
    const follow = () => store.set('ui', { mode: narrow.matches ? 'docked' : 'wide' });
    follow();
    narrow.addEventListener?.('change', follow);
  }

  // 10. Name the kept copy's account once live data arrives without one.
  let identifying = false;
  async function identify() {
    if (identifying || currentAccountId() || state.needsSignIn) return;
    identifying = true;
    try {
      const answer = await readSession(transport);
      if (answer) session.current = answer;
      const id = accountIdOf(answer?.account);
      if (!answer || answer.signedIn === false || !id) return;
      store.set('data', { account: { ...(state.account ?? {}), ...answer.account, signedIn: true } });
      if (!(await reconcileAccount(cache, sync, id))) await sync.keep();
    } finally {
      identifying = false;
    }
  }
  store.subscribe('data', (s) => {
    if (s.ready && !s.offline && !s.fromCache) identify();
  });

  // 11. Drafts, side loaders and server settings.
  const drafts = createDrafts({ storage: platform.sessionStorage });
  const people = createPeopleLoader({ transport, features, onChange: notifyData });
  const members = createMemberActions({ transport, people, sync, features });
  const reports = createReportLoader({ transport, features, onChange: notifyData });
  const serverSettings = createServerSettings({ transport, features, onChange: notifyData });
  settings.onChange((key) => {
    if (key === 'autoRefresh' || key === 'refreshSeconds') sync.arm();
  });

  // The sign-in waiting for the browser: a second click opens the browser again for it, and the
  // person can give it up (`platform.cancelSignIn`).
  let signInWait = null;
  platform.cancelSignIn = () => signInWait?.abort();
  const waitForBrowserSignIn = async () => {
    signInWait = new AbortController();
    try {
      return await account.signIn(APP_ID, APP_NAME, {
        signal: signInWait.signal,
        onStep: (text) => store.set('ui', { signInStep: text }),
      });
    } finally {
      signInWait = null;
      store.set('ui', { signInStep: null });
    }
  };
  platform.signIn = desktop
    ? async () => {
        if (signInWait) {
          account.signIn(APP_ID, APP_NAME).catch(() => {}); // the first click reports the outcome
          return;
        }
        let record;
        try {
          record = await waitForBrowserSignIn();
        } catch (error) {
          if (error?.name === 'AbortError') return; // the person gave it up: nothing to say
          throw error;
        }
        const answer = await readSession(transport);
        const sessionAccount = answer?.account ?? {};
        store.set('data', {
          account: { ...sessionAccount, name: account.displayName(record) || SIGNED_IN_FALLBACK, signedIn: true },
          needsSignIn: false,
        });
        cache.allow();
        sync.start();
        const id = accountIdOf(sessionAccount);
        const dropped = await reconcileAccount(cache, sync, id);
        // When the account cannot be told, nothing of the old one is kept.
        if (!dropped && cache.has() && !id) {
          await cache.forget();
          sync.reset();
        }
        await sync.load();
        sync.arm();
      }
    : async () => {
        win.location.assign(state.account?.signInUrl || WEB_SIGN_IN);
      };
  platform.signOut = async () => {
    sync.stop();
    await cache.clear();
    if (!desktop) {
      signOutForm(win, session.current);
      return;
    }
    await account.signOut();
    sync.reset();
    store.set('data', {
      needsSignIn: true,
      account: null,
      boards: [],
      categories: [],
      itemsByBoard: new Map(),
      loadedBoards: new Set(),
    });
    store.set('connection', { kind: 'error', text: SIGNED_OUT_TEXT });
  };

  // 12. Mount the views.
  const mountApp = env.mountApp ?? defaultMountApp;
  const app = mountApp({
    root: doc.getElementById('root'),
    store,
    router,
    settings,
    viewPrefs,
    sync,
    actions,
    drafts,
    people,
    members,
    reports,
    serverSettings,
    platform,
    iconCache,
    session,
    window: win,
  });
  markStart(win, 'mounted');
  // A notice opens its task, or its board when it tells of several.
  platform.notices?.onOpen(({ boardId, itemId }) => {
    if (itemId) app.handlers['open-task']({ board: boardId, item: itemId });
    else router.push(boardRoute(boardId));
  });
  // Remember the last board opened from the first change on: the kept copy may be shown, and a
  // board chosen, long before the first full read ends.
  router.subscribe((next) => {
    if (isBoardRoute(next) && settings.get('lastBoard') !== next.boardId) settings.set('lastBoard', next.boardId);
  });
  if (desktop) {
    addTitlebar(doc);
    // The menu loads scripts of its own; the page works without it.
    Promise.resolve(env.installContextMenu ?? import('./views/context-menu.js').then((m) => m.installContextMenu))
      .then((install) => install(win, { say: actions.toast }))
      .catch((error) => win.console?.error?.(error));
  }

  // 13. The desktop knows locally whether a device token is stored. The kept copy is read
  // meanwhile: both are local, and the first drawing waits for both.
  const signedInRead = desktop
    ? platform.desktop.invoke('account_signed_in', {}).then(
        (answer) => answer === true,
        () => false,
      )
    : null;
  const keptRead = cache.load();
  if (desktop) state.needsSignIn = !(await signedInRead);

  // 14-15. The kept copy; the desktop shows it before any request.
  const kept = await keptRead;
  markStart(win, 'local');
  if (desktop && kept.status === 'ready' && !state.needsSignIn) sync.restore(kept.entry);

  // 16. From here on the window is never blank.
  app.drawAll();
  markStart(win, 'shown');
  // A board's address given to the program (at its start or a later launch) opens the board.
  if (desktop) {
    win.ElvoOpenAddress = (address) => {
      const wanted = routeFromAddress(address);
      if (wanted) router.push(wanted);
      return Boolean(wanted);
    };
  }

  // The web's session answer: who is signed in, and whether the kept copy may be shown.
  async function settleSession() {
    const answer = await readSession(transport, SESSION_WAIT_MS);
    session.current = answer;
    const entry = kept.status === 'ready' ? kept.entry : null;
    if (answer) {
      store.set('data', { account: webAccount(answer) });
      if (answer.signedIn === false) {
        await sync.signedOut();
      } else {
        state.needsSignIn = false;
        const id = accountIdOf(answer.account);
        if (entry && entry.accountId && entry.accountId === id) sync.restore(entry);
        else if (entry) await cache.forget();
      }
      app.drawAll();
    } else if (entry) {
      if (!cache.fresh(entry)) await cache.forget();
      else if (entry.accountId) {
        sync.restore(entry);
        app.drawAll();
      }
    }
  }

  // 17. The network.
  let firstRead = null;
  if (desktop) {
    Promise.resolve()
      .then(async () => {
        let name;
        try {
          name = await account.whoAmI();
        } catch {
          name = null;
        }
        const answer = await readSession(transport);
        const sessionAccount = answer?.account ?? {};
        store.set('data', {
          account: { ...sessionAccount, name: name || sessionAccount.name || '', signedIn: Boolean(name) },
        });
        await reconcileAndReload(cache, sync, accountIdOf(sessionAccount));
      })
      .catch((error) => win.console?.error?.(error));
  } else {
    // The first read needs nothing from the session's answer, so it starts beside it; what it
    // finds is shown only once that answer has been dealt with, and not at all after a
    // signed-out one.
    let sessionSettled;
    firstRead = sync.load({ after: new Promise((resolve) => (sessionSettled = resolve)) });
    try {
      await settleSession();
    } finally {
      sessionSettled();
    }
  }

  // 18. The first full read (on the web already under way).
  if (firstRead) await firstRead;
  else if (!state.needsSignIn) await sync.load();

  // 19. The poll and its wake-ups.
  sync.arm();
  platform.onVisible(() => {
    if (settings.get('autoRefresh')) sync.poll({ throttle: true });
  });
  platform.onOnline(() => sync.retryNow());
  if (platform.registerWorker) platform.registerWorker().catch(() => {});

  // 20. Start view: reopen the last board, but never over a deep link on the web.
  const route = router.current();
  const lastBoard = settings.get('lastBoard');
  const atFront = desktop || String(win.location?.pathname ?? '').replace(/\/+$/, '') === '/track';
  if (
    route.level === 'home' &&
    settings.get('startView') === 'last' &&
    lastBoard &&
    boardById(state, lastBoard) &&
    atFront
  ) {
    router.replace(boardRoute(lastBoard));
  }

  return { store, router, settings, sync, actions, transport, platform, app };
}

function addTitlebar(doc) {
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = new URL('shell/titlebar.css', import.meta.url).href;
  doc.head.appendChild(link);
  const script = doc.createElement('script');
  script.src = new URL('shell/titlebar.js', import.meta.url).href;
  doc.head.appendChild(script);
}

// Runs once when the document is ready; a failed boot is written to the console, nothing more.
if (typeof window !== 'undefined' && window.document) {
  const start = () => boot().catch((error) => console.error(error));
  if (window.document.readyState === 'loading')
    window.document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
}
