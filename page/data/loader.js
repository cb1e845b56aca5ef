// A cache of entries read on demand and read again when their stamp moves (a board's
// `lastChangeAt`). Old rows stay shown as "ready" while the new read runs; "unavailable"
// (the server lacks the route) is final. `read(entry, args)` fills the entry in. `get.renew(key)`
// makes the next `get` read again whatever its stamp, still showing the old rows meanwhile.
export function createStampedLoader({ read, empty, onChange = () => {} }) {
  const entries = new Map();
  function get(key, stamp, args) {
    const old = entries.get(key);
    if (old && (old.stamp === stamp || old.status === 'unavailable')) return old;
    const entry = {
      ...empty(),
      ...(old ? dataOf(old) : {}),
      stamp,
      status: old?.status === 'ready' ? 'ready' : 'loading',
      error: null,
    };
    entries.set(key, entry);
    read(entry, args).finally(() => {
      // A read overtaken by a newer stamp stays silent; the newer one will announce itself.
      if (entries.get(key) === entry) onChange();
    });
    return entry;
  }
  get.renew = (key) => {
    const old = entries.get(key);
    if (old && old.status !== 'unavailable') old.stamp = RENEW;
  };
  return get;
}

// A stamp no caller passes, so the entry reads again.
const RENEW = Symbol('renew');

function dataOf(old) {
  const { stamp: _stamp, status: _status, error: _error, ...data } = old;
  return data;
}
