// Visibility and connectivity hooks, the same in the desktop window and a browser tab.
export function windowEvents(win) {
  const doc = win.document;
  return {
    isHidden: () => Boolean(doc?.hidden),
    onVisible(handler) {
      doc?.addEventListener('visibilitychange', () => {
        if (!doc.hidden) handler();
      });
    },
    onOnline(handler) {
      win.addEventListener('online', () => handler());
    },
  };
}

// Storage reached through a getter, because merely touching `window.localStorage` throws
// when the browser blocks it. Failures read as null and writes quietly do nothing.
export function wrapStorage(getStorage) {
  const attempt = (fn, fallback) => {
    try {
      const storage = getStorage();
      return storage ? fn(storage) : fallback;
    } catch {
      return fallback;
    }
  };
  return {
    get: (key) => attempt((s) => s.getItem(key), null),
    set: (key, value) => attempt((s) => s.setItem(key, value), undefined),
    remove: (key) => attempt((s) => s.removeItem(key), undefined),
  };
}
