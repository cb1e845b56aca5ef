// Seeds for the benchmarks: boards of thousands of items shaped like real work (top-level tasks
// with subtasks two levels deep, notes now and then, every status, reasons, due dates, icons and
// update times from minutes to weeks ago), spread over their categories.
const STATUSES = ['todo', 'inprogress', 'paused', 'blocked', 'done', 'failed', 'cancelled', 'skipped', 'abandoned'];
const MINUTE = 60_000;
const DAY = 86_400_000;

export const BENCH_ACCOUNT = { name: 'bench', password: 'bench-secret-1' };

// The seed's item description for the i-th item of a board.
function seedItem(n, i, now) {
  const iso = (msAgo) => new Date(now - msAgo).toISOString();
  return {
    title: `Task ${n} with a title long enough to wrap now and then`,
    kind: i % 23 === 0 ? 'note' : 'task',
    status: STATUSES[i % STATUSES.length],
    statusReason: i % 3 ? 'Waiting for review' : '',
    percentComplete: (i * 7) % 100,
    priority: 2,
    dueAt: i % 5 === 0 ? iso(DAY * (i % 4)) : '',
    iconName: i % 4 === 0 ? 'star' : '',
    override: i % 5 ? '' : 'Scout',
    createdAt: iso(DAY * 10),
    updatedAt: iso(MINUTE * 7 * i),
  };
}

// `total` items over `categories` categories named "Category 0" onwards.
export function bigBoard(title, total, categories, now = Date.now()) {
  const cats = Array.from({ length: categories }, (_, c) => ({ name: `Category ${c}`, items: [] }));
  let count = 0;
  let i = 0;
  const next = () => seedItem(++count, i++, now);
  while (count < total) {
    const top = next();
    cats[i % categories].items.push(top);
    if (top.kind === 'note') continue;
    top.children = [];
    for (let k = 0; k < 3 && count < total; k += 1) {
      const sub = { ...next(), kind: 'task', iconName: '' };
      top.children.push(sub);
      if (k === 0 && count < total) sub.children = [{ ...next(), kind: 'task', iconName: '' }];
    }
  }
  return { title, owner: BENCH_ACCOUNT.name, categories: cats };
}

// The bench account with the given boards.
export function benchSeed(boards) {
  return { accounts: [{ ...BENCH_ACCOUNT, displayName: 'Bench Person' }], boards };
}
