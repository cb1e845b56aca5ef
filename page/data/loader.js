// A cache of entries read on demand and read again when their stamp moves (a board's
// `lastChangeAt`). Old rows stay shown as "ready" while the new read runs; "unavailable"
// (the server lacks the route) is final. `read(entry, args)` fills the entry in.
export function createStampedLoader({ read, empty, onChange = () => {} }) {
  const entries = new Map();
  return function get(key, stamp, args) {
    const old = entries.get(key);
    if (old && (old.stamp === stamp || old.status === "unavailable")) return old;
    const entry = {
      ...empty(),
      ...(old ? dataOf(old) : {}),
      stamp,
      status: old?.status === "ready" ? "ready" : "loading",
      error: null,
    };
    entries.set(key, entry);
    read(entry, args).finally(() => {
      // A read overtaken by a newer stamp stays silent; the newer one will announce itself.
      if (entries.get(key) === entry) onChange();
    });
    return entry;
  };
}

function dataOf(old) {
  const { stamp: _stamp, status: _status, error: _error, ...data } = old;
  return data;
}
