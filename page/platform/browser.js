// The platform object of a browser tab: history in the address bar, preferences and the
// kept copy in local storage, the API through same-origin fetch with the session cookie.
import { browserCacheBackend } from '../data/cache.js';
import { browserNotices } from './notices.js';
import { windowEvents, wrapStorage } from './window-events.js';

export const NARROW_QUERY = '(max-width: 640px)';
// The offline page worker lies beside the page, one folder up from this module.
const WORKER_URL = new URL('../sw.js', import.meta.url).href;

const guarded = (fn) => {
  try {
    return fn();
  } catch {
    return null;
  }
};

export function createBrowserPlatform(win) {
  const local = () => win.localStorage;
  return {
    name: 'browser',
    isDesktop: false,
    desktop: null,
    base: '/track/',
    history: win.history,
    location: win.location,
    listen(handler) {
      win.addEventListener('popstate', handler);
    },
    storage: wrapStorage(local),
    sessionStorage: wrapStorage(() => win.sessionStorage),
    cookie: () => guarded(() => win.document.cookie) ?? '',
    fetchImpl: typeof win.fetch === 'function' ? win.fetch.bind(win) : null,
    ...windowEvents(win),
    cacheBackend: browserCacheBackend(local),
    matchNarrow: typeof win.matchMedia === 'function' ? win.matchMedia(NARROW_QUERY) : null,
    registerWorker: () => registerWorker(win),
    notices: browserNotices(win),
  };
}

// Registers the offline page worker and hands it every file this page has loaded so far,
// so that a reload without a connection works straight after the first visit.
export async function registerWorker(win, scriptUrl = WORKER_URL) {
  const container = win.navigator?.serviceWorker;
  if (!container) return false;
  await container.register(scriptUrl, { scope: './' });
  const registration = await container.ready;
  const resources = win.performance?.getEntriesByType?.('resource') ?? [];
  registration.active?.postMessage({
    type: 'keep',
    urls: [win.location.href, ...resources.map((entry) => entry.name)],
  });
  return true;
}
