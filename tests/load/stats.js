// Counting and timing of the load run: answers by status and latencies by kind of request.

// Nearest-rank percentile of an ascending list of numbers; 0 for an empty list.
export function percentile(sorted, p) {
  if (sorted.length === 0) return 0;
  const rank = Math.ceil((p / 100) * sorted.length);
  return sorted[Math.min(sorted.length, Math.max(1, rank)) - 1];
}

// { count, p50, p90, p99, max } of a list of milliseconds.
export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return {
    count: sorted.length,
    p50: percentile(sorted, 50),
    p90: percentile(sorted, 90),
    p99: percentile(sorted, 99),
    max: sorted.length ? sorted[sorted.length - 1] : 0,
  };
}

// Every answer of the run: its status and its latency under a kind ("poll 200", "write 409", …),
// and every network failure by kind.
export function createTally() {
  const statuses = new Map();
  const latencies = new Map();
  const failures = [];
  const cut = new Map();
  return {
    // A request under way when its server was killed: its answer is not the server's word.
    cutOff(kind) {
      cut.set(kind, (cut.get(kind) ?? 0) + 1);
    },
    answer(kind, status, ms) {
      statuses.set(status, (statuses.get(status) ?? 0) + 1);
      if (!latencies.has(kind)) latencies.set(kind, []);
      latencies.get(kind).push(ms);
    },
    failure(kind, error) {
      failures.push(`${kind}: ${error.message ?? error}`);
    },
    statuses: () => new Map([...statuses].sort(([a], [b]) => a - b)),
    requests: () => [...statuses.values()].reduce((sum, n) => sum + n, 0) + failures.length,
    latencies: (kind) => summary(latencies.get(kind) ?? []),
    failures: () => failures,
    cutOffs: () => new Map(cut),
  };
}
