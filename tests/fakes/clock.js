// A clock whose time and timers the test drives. `advance` fires due timers in time order and
// lets promise chains settle between them, so code that awaits after a timer runs to its end.
export const START = Date.parse("2026-03-02T09:00:00.000Z");

// Lets every pending promise reaction run (the microtask queue drains before a macrotask).
export const settle = () => new Promise((resolve) => setImmediate(resolve));

export function createFakeClock(start = START) {
  let now = start;
  let seq = 0;
  const timers = new Map();

  const add = (fn, ms, every) => {
    const id = ++seq;
    const wait = Math.max(0, Number(ms) || 0);
    timers.set(id, { id, at: now + wait, fn, every: every ? Math.max(1, wait) : 0 });
    return id;
  };
  const due = (limit) => {
    let next = null;
    for (const t of timers.values()) {
      if (t.at <= limit && (!next || t.at < next.at || (t.at === next.at && t.id < next.id))) next = t;
    }
    return next;
  };

  const clock = {
    now: () => now,
    iso: () => new Date(now).toISOString(),
    setTimeout: (fn, ms) => add(fn, ms, false),
    setInterval: (fn, ms) => add(fn, ms, true),
    clearTimeout: (id) => void timers.delete(id),
    clearInterval: (id) => void timers.delete(id),
    // Pending timers as { at, every, inMs }, soonest first.
    pending: () =>
      [...timers.values()]
        .sort((a, b) => a.at - b.at || a.id - b.id)
        .map((t) => ({ at: t.at, every: t.every, inMs: t.at - now })),
    async advance(ms) {
      const end = now + ms;
      await settle();
      for (let t = due(end); t; t = due(end)) {
        now = t.at;
        if (t.every) t.at += t.every;
        else timers.delete(t.id);
        t.fn();
        await settle();
      }
      now = end;
      await settle();
    },
    // Moves time without firing anything (a machine that slept).
    jump(ms) {
      now += ms;
    },
  };
  return clock;
}

// A promise with its resolve and reject exposed, for answers a test releases by hand.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
