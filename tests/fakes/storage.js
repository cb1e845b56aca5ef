// A Web Storage stand-in. Set `blocked` to make every access throw (private mode, policy)
// and `quota` to make writes beyond that many characters fail like a full storage.
export function createFakeStorage(entries = {}, { blocked = false, quota = Infinity } = {}) {
  const map = new Map(Object.entries(entries).map(([k, v]) => [k, String(v)]));
  const check = () => {
    if (storage.blocked) throw new Error("SecurityError: storage is blocked");
  };
  const used = () => [...map].reduce((n, [k, v]) => n + k.length + v.length, 0);
  const storage = {
    map,
    blocked,
    quota,
    writes: 0,
    getItem(key) {
      check();
      return map.has(key) ? map.get(key) : null;
    },
    setItem(key, value) {
      check();
      const text = String(value);
      const before = map.has(key) ? key.length + map.get(key).length : 0;
      if (used() - before + key.length + text.length > storage.quota) {
        const error = new Error("QuotaExceededError");
        error.name = "QuotaExceededError";
        throw error;
      }
      storage.writes += 1;
      map.set(key, text);
    },
    removeItem(key) {
      check();
      map.delete(key);
    },
    clear() {
      check();
      map.clear();
    },
    key(i) {
      check();
      return [...map.keys()][i] ?? null;
    },
    get length() {
      check();
      return map.size;
    },
  };
  return storage;
}
