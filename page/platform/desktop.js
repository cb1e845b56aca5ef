// The platform object of the desktop window: every host call goes through the bridge the
// host injects; history lives in memory and the kept copy in the host's private file.
import { desktopCacheBackend } from '../data/cache.js';
import { desktopNotices } from './notices.js';
import { windowEvents } from './window-events.js';

// The host's injected bridge, or null when this window has none.
export function hostBridge(win) {
  const host = win?.ElvoHost;
  return host && host.core && typeof host.core.invoke === 'function' ? host.core : null;
}

// Session storage passed straight through; the drafts guard their own writes.
function passThroughSession(win) {
  let storage = null;
  try {
    storage = win.sessionStorage ?? null;
  } catch {
    return null;
  }
  if (!storage) return null;
  return {
    get: (key) => storage.getItem(key),
    set: (key, value) => storage.setItem(key, value),
    remove: (key) => storage.removeItem(key),
  };
}

export function createDesktopPlatform(win) {
  const bridge = hostBridge(win);
  const desktop = {
    invoke: (command, args = {}) => bridge.invoke(command, args),
  };
  return {
    name: 'desktop',
    isDesktop: true,
    desktop,
    base: '',
    history: null,
    location: null,
    listen() {},
    storage: null,
    sessionStorage: passThroughSession(win),
    cookie: () => '',
    fetchImpl: null,
    ...windowEvents(win),
    cacheBackend: desktopCacheBackend(desktop),
    matchNarrow: null,
    notices: desktopNotices(win, desktop),
  };
}
