// The kept copy: one JSON entry of the last good read, bound to one account.
import { systemClock } from './clock.js';
import { passSignature, sameSignature } from './signature.js';

export const CACHE_FORMAT = 1;
export const TOUCH_EVERY_MS = 60 * 1000;
export const MAX_ENTRY_CHARS = 48 * 1024 * 1024;
export const OFFLINE_LIMIT_MS = 30 * 24 * 60 * 60 * 1000;
export const MAX_CHARS = 1500000;
export const CACHE_KEY = 'elvotrack.cache';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isTime = (v) => typeof v === 'string' && v !== '' && Number.isFinite(Date.parse(v));

// An entry, or `{ reason }` ("corrupt", "older" or "newer") when there is none to use.
export function parseEntry(text) {
  let raw;
  try {
    raw = JSON.parse(text);
  } catch {
    return { reason: 'corrupt' };
  }
  if (!isObject(raw)) return { reason: 'corrupt' };
  if (!Number.isInteger(raw.format) || raw.format < 1) return { reason: 'older' };
  if (raw.format > CACHE_FORMAT) return { reason: 'newer' };
  const data = raw.data;
  if (!isTime(raw.savedAt) || !isObject(data)) return { reason: 'corrupt' };
  const { boards, categories, itemsByBoard } = data;
  if (!Array.isArray(boards) || !Array.isArray(categories) || !isObject(itemsByBoard)) {
    return { reason: 'corrupt' };
  }
  const listOfObjects = (list) => Array.isArray(list) && list.every(isObject);
  if (
    !boards.every((b) => isObject(b) && typeof b.boardId === 'string') ||
    !categories.every(isObject) ||
    !Object.values(itemsByBoard).every(listOfObjects)
  ) {
    return { reason: 'corrupt' };
  }
  return {
    format: raw.format,
    accountId: typeof raw.accountId === 'string' ? raw.accountId : '',
    savedAt: raw.savedAt,
    checkedAt: isTime(raw.checkedAt) ? raw.checkedAt : raw.savedAt,
    data: { boards, categories, itemsByBoard },
  };
}

// The entry's data as the store keeps it: items as a Map from board id to list.
export function dataOf(entry) {
  return {
    boards: entry.data.boards,
    categories: entry.data.categories,
    itemsByBoard: new Map(Object.entries(entry.data.itemsByBoard)),
  };
}

const signatureOf = (entry) => {
  const { boards, categories, itemsByBoard } = dataOf(entry);
  return passSignature(boards, categories, itemsByBoard);
};

export function createDataCache({ backend = null, clock = systemClock } = {}) {
  let entry = null;
  let signature = null;
  let lastWrite = 0;
  let open = true;
  let queue = Promise.resolve();

  const limit = () => (backend?.maxChars > 0 ? backend.maxChars : MAX_ENTRY_CHARS);

  // One writer at a time, in the order asked, whatever the previous one's outcome.
  function enqueue(task) {
    const run = queue.then(task, task);
    queue = run.catch(() => {});
    return run;
  }

  async function deleteNow() {
    entry = null;
    signature = null;
    try {
      await backend?.clear();
    } catch {
      // A copy that cannot be deleted is refused at the next load by its account or age.
    }
  }

  async function load() {
    if (!backend) return { status: 'none', reason: 'unavailable' };
    let text;
    try {
      text = await backend.read();
    } catch {
      return { status: 'none', reason: 'unreadable' };
    }
    if (text === undefined || text === null || text === '') return { status: 'none', reason: 'empty' };
    const parsed = typeof text === 'string' && text.length <= limit() ? parseEntry(text) : { reason: 'corrupt' };
    if (parsed.reason) {
      await enqueue(deleteNow);
      return { status: 'none', reason: parsed.reason };
    }
    entry = parsed;
    signature = signatureOf(parsed);
    lastWrite = clock.now();
    return { status: 'ready', entry: parsed };
  }

  function fresh(candidate = entry) {
    if (!candidate || !isTime(candidate.checkedAt)) return false;
    return clock.now() - Date.parse(candidate.checkedAt) <= OFFLINE_LIMIT_MS;
  }

  async function begin() {
    try {
      await backend?.begin?.();
    } catch {
      // The host then refuses the write, which is the safe outcome.
    }
  }

  function save(accountId, boards, categories, itemsByBoard) {
    if (!backend || !open) return Promise.resolve(false);
    if (backend.needsAccount && !accountId) return Promise.resolve(false);
    const account = accountId ? String(accountId) : '';
    const now = clock.now();
    const nextSignature = passSignature(boards, categories, itemsByBoard);
    const same = entry !== null && sameSignature(signature, nextSignature) && entry.accountId === account;
    if (same && now - lastWrite < TOUCH_EVERY_MS) return Promise.resolve(false);
    const stamp = new Date(now).toISOString();
    const next = {
      format: CACHE_FORMAT,
      accountId: account,
      savedAt: same ? entry.savedAt : stamp,
      checkedAt: stamp,
      data: { boards, categories, itemsByBoard: Object.fromEntries(itemsByBoard) },
    };
    return enqueue(async () => {
      // Read again at our turn: a sign-out while this waited means nothing may be written.
      if (!open) return false;
      const text = JSON.stringify(next);
      if (text.length > limit()) {
        await deleteNow();
        return false;
      }
      try {
        await backend.write(text);
      } catch {
        // Never leave an older copy behind to be shown as this account's boards.
        await deleteNow();
        return false;
      }
      entry = next;
      signature = nextSignature;
      lastWrite = now;
      return true;
    });
  }

  return {
    load,
    fresh,
    begin,
    save,
    clear() {
      open = false;
      return enqueue(deleteNow);
    },
    forget: () => enqueue(deleteNow),
    allow() {
      open = true;
    },
    accountId: () => entry?.accountId ?? '',
    has: () => entry !== null,
  };
}

// Browser backend over the window's local storage, reached through a getter because touching
// it can throw. Writes fail loudly (full or blocked); reads and clears never do.
export function browserCacheBackend(getStorage) {
  return {
    maxChars: MAX_CHARS,
    needsAccount: true,
    read() {
      try {
        return getStorage()?.getItem(CACHE_KEY) ?? null;
      } catch {
        return null;
      }
    },
    write(text) {
      const storage = getStorage();
      if (!storage) throw new Error('Storage is not available');
      storage.setItem(CACHE_KEY, text);
    },
    clear() {
      try {
        getStorage()?.removeItem(CACHE_KEY);
      } catch {
        // Nothing to do: the browser keeps nothing we could remove.
      }
    },
  };
}

// Desktop backend over the host's kept-copy commands. The tag names the sign-in a read runs
// under; the host refuses a write whose tag no longer matches.
export function desktopCacheBackend(desktop) {
  let tag = null;
  return {
    async begin() {
      // Forget the old tag first: if asking fails, the write is refused rather than kept
      // under a sign-in this read may not belong to.
      tag = null;
      tag = await desktop.invoke('track_cache_tag', {});
    },
    read: () => desktop.invoke('track_cache_read', {}),
    write: (text) => desktop.invoke('track_cache_write', { text, tag }),
    clear: () => desktop.invoke('track_cache_clear', {}),
  };
}
