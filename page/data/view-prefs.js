// Per-board view choices (Hide completed, the List's order), kept on this device only. A memory
// map in front of the storage keeps choices for the page's life when storage is blocked.
import { DEFAULT_SORT, sortKey } from '../model/sort.js';

export const HIDE_CLOSED_PREFIX = 'elvotrack.hideClosed.';
export const LIST_SORT_PREFIX = 'elvotrack.listSort.';

export function createViewPrefs({ storage = null, legacyHide = false } = {}) {
  const chosen = new Map();

  function stored(key) {
    if (chosen.has(key)) return { value: chosen.get(key) };
    try {
      return { text: storage?.getItem(key) ?? null };
    } catch {
      return { text: null };
    }
  }

  function keep(key, value, text) {
    chosen.set(key, value);
    try {
      storage?.setItem(key, text);
    } catch {
      // Blocked storage: the choice lasts for this page.
    }
  }

  return {
    hideClosed(boardId) {
      const { value, text } = stored(HIDE_CLOSED_PREFIX + String(boardId));
      if (value !== undefined) return value;
      if (text === '1') return true;
      if (text === '0') return false;
      return Boolean(legacyHide);
    },
    setHideClosed(boardId, value) {
      keep(HIDE_CLOSED_PREFIX + String(boardId), Boolean(value), value ? '1' : '0');
    },
    listSort(boardId) {
      const { value, text } = stored(LIST_SORT_PREFIX + String(boardId));
      return value !== undefined ? value : sortKey(text ?? DEFAULT_SORT);
    },
    setListSort(boardId, key) {
      const value = sortKey(key);
      keep(LIST_SORT_PREFIX + String(boardId), value, value);
    },
  };
}
