// Unsaved edits per task, with the field versions each edit began from, kept in the window's
// session storage so that a redraw or reload does not lose them.
import { VERSION_GROUPS } from '../core/changes.js';

export const DRAFT_PREFIX = 'elvotrack.draft.';

const copyVersions = (item) => ({ ...(item?.fieldVersions ?? {}) });
const hasFields = (draft) => Boolean(draft) && Object.keys(draft.fields ?? {}).length > 0;

export function createDrafts({ storage = null } = {}) {
  const memory = new Map();

  // Storage that refuses (private mode, full) is ignored: the draft lives in memory.
  const quietly = (fn) => {
    try {
      return fn();
    } catch {
      return null;
    }
  };

  function get(itemId) {
    const id = String(itemId);
    if (memory.has(id)) return memory.get(id);
    const text = storage ? quietly(() => storage.get(DRAFT_PREFIX + id)) : null;
    if (typeof text !== 'string') return undefined;
    let draft;
    try {
      draft = JSON.parse(text);
    } catch {
      return undefined;
    }
    if (!draft || typeof draft !== 'object' || typeof draft.fields !== 'object' || draft.fields === null)
      return undefined;
    draft = { versions: { ...(draft.versions ?? {}) }, fields: { ...draft.fields } };
    memory.set(id, draft);
    return draft;
  }

  function write(itemId, draft) {
    const id = String(itemId);
    memory.set(id, draft);
    if (storage) quietly(() => storage.set(DRAFT_PREFIX + id, JSON.stringify(draft)));
  }

  function clear(itemId) {
    const id = String(itemId);
    memory.delete(id);
    if (storage) quietly(() => storage.remove(DRAFT_PREFIX + id));
  }

  return {
    get,
    keep(item, field, value) {
      const existing = get(item.itemId);
      const draft = existing
        ? { versions: existing.versions, fields: { ...existing.fields } }
        : { versions: copyVersions(item), fields: {} };
      draft.fields[field] = value;
      write(item.itemId, draft);
    },
    // After a save: drop the fields sent (a list of names, or a map whose values must still
    // match the draft), and move on the versions of the groups that were sent.
    settle(itemId, sent, versions) {
      const draft = get(itemId);
      if (!draft) return;
      const names = Array.isArray(sent) ? sent.map(String) : Object.keys(sent ?? {});
      const fields = { ...draft.fields };
      for (const name of names) {
        if (!(name in fields)) continue;
        if (Array.isArray(sent) || JSON.stringify(fields[name]) === JSON.stringify(sent[name])) delete fields[name];
      }
      if (Object.keys(fields).length === 0) {
        clear(itemId);
        return;
      }
      const nextVersions = { ...draft.versions };
      if (versions && typeof versions === 'object') {
        for (const [group, version] of Object.entries(versions)) {
          if ((VERSION_GROUPS[group] ?? []).some((f) => names.includes(f))) nextVersions[group] = version;
        }
      }
      write(itemId, { versions: nextVersions, fields });
    },
    clear,
    state(item) {
      const draft = get(item.itemId);
      if (!hasFields(draft)) return 'none';
      const current = item.fieldVersions ?? {};
      const moved = Object.entries(draft.versions ?? {}).some(
        ([group, version]) => !(group in current) || String(current[group]) !== String(version),
      );
      return moved ? 'stale' : 'draft';
    },
    rebase(item) {
      const draft = get(item.itemId);
      if (!draft) return;
      write(item.itemId, { versions: copyVersions(item), fields: { ...draft.fields } });
    },
  };
}
