// Per-board view choices (Hide completed), kept on this device only. A memory map in front of
// the storage keeps choices for the page's life when storage is blocked.
export const HIDE_CLOSED_PREFIX = "elvotrack.hideClosed.";

export function createViewPrefs({ storage = null, legacyHide = false } = {}) {
  const chosen = new Map();
  return {
    hideClosed(boardId) {
      const id = String(boardId);
      if (chosen.has(id)) return chosen.get(id);
      let stored = null;
      try {
        stored = storage?.getItem(HIDE_CLOSED_PREFIX + id) ?? null;
      } catch {
        stored = null;
      }
      if (stored === "1") return true;
      if (stored === "0") return false;
      return Boolean(legacyHide);
    },
    setHideClosed(boardId, value) {
      const id = String(boardId);
      chosen.set(id, Boolean(value));
      try {
        storage?.setItem(HIDE_CLOSED_PREFIX + id, value ? "1" : "0");
      } catch {
        // Blocked storage: the choice lasts for this page.
      }
    },
  };
}
