// Per-person, per-device preferences: the suite settings file on the desktop, local storage in
// a browser. Key names and prefixes are fixed so that earlier choices still apply.
export const DEFAULTS = Object.freeze({
  theme: 'system',
  startView: 'home',
  showCompleted: true,
  autoRefresh: true,
  refreshSeconds: 5,
  workLayout: 'columns',
  lastBoard: '',
  notifyAttention: false,
});
// The desktop notifies unless told not to; a browser only once the person allows it.
const DESKTOP_DEFAULTS = Object.freeze({ ...DEFAULTS, notifyAttention: true });
const ALLOWED = Object.freeze({
  theme: ['system', 'light', 'dark'],
  workLayout: ['columns', 'list'],
});
const REFRESH_CHOICES = [5, 10, 30];
const BOOLEAN_KEYS = new Set(['showCompleted', 'autoRefresh', 'notifyAttention']);
const DESKTOP_PREFIX = 'ui.';
const BROWSER_PREFIX = 'elvotrack.';

export function normalise(key, value) {
  if (key === 'startView') return value === 'last' ? 'last' : 'home';
  if (key === 'refreshSeconds') {
    const n = typeof value === 'number' || typeof value === 'string' ? Number(value) : NaN;
    return REFRESH_CHOICES.includes(n) ? n : DEFAULTS.refreshSeconds;
  }
  if (key in ALLOWED) return ALLOWED[key].includes(value) ? value : DEFAULTS[key];
  if (BOOLEAN_KEYS.has(key)) return Boolean(value);
  return value === undefined || value === null ? DEFAULTS[key] : value;
}

export function themeAttribute(theme) {
  return theme === 'light' || theme === 'dark' ? theme : null;
}

export function createSettings({ desktop = null, storage = null } = {}) {
  const defaults = desktop ? DESKTOP_DEFAULTS : DEFAULTS;
  const values = { ...defaults };
  const listeners = [];

  async function readOne(key) {
    if (desktop) {
      try {
        const value = await desktop.invoke('get_setting', { key: DESKTOP_PREFIX + key });
        return value === undefined || value === null ? defaults[key] : value;
      } catch {
        return defaults[key];
      }
    }
    const text = storage?.get(BROWSER_PREFIX + key);
    if (text === undefined || text === null) return defaults[key];
    try {
      return JSON.parse(text);
    } catch {
      return defaults[key];
    }
  }

  // Failures are not worth a message: the choice lasts until the window closes.
  async function writeOne(key, value) {
    if (desktop) {
      try {
        await desktop.invoke('set_setting', { key: DESKTOP_PREFIX + key, value });
      } catch {
        // Kept in memory only.
      }
      return;
    }
    storage?.set(BROWSER_PREFIX + key, JSON.stringify(value));
  }

  return {
    // Every key asked for at once: on the desktop each is a call to the host, and the first
    // drawing waits for them all.
    async load() {
      const keys = Object.keys(DEFAULTS);
      const read = await Promise.all(keys.map(readOne));
      keys.forEach((key, i) => (values[key] = normalise(key, read[i])));
      return { ...values };
    },
    get: (key) => values[key],
    all: () => ({ ...values }),
    async set(key, value) {
      if (!(key in DEFAULTS)) throw new Error('Unknown setting ' + key);
      const next = normalise(key, value);
      values[key] = next;
      await writeOne(key, next);
      for (const listener of [...listeners]) listener(key, next);
    },
    onChange(listener) {
      listeners.push(listener);
      return () => {
        const i = listeners.indexOf(listener);
        if (i >= 0) listeners.splice(i, 1);
      };
    },
    themeAttribute,
  };
}
