// Measures the page-side work of one unchanged poll pass (signature and comparison) for 20
// boards of 500 items, and a kept-copy save of that data; then, for one board of 10,000 items in
// a browser, the unchanged poll of the page at a base commit beside this checkout's (which
// revalidates its lists itself, so the server's 304 reaches it). Run through `scripts/bench page`.
import { performance } from "node:perf_hooks";
import { createDataCache } from "../../page/data/cache.js";
import { passSignature, sameSignature } from "../../page/data/signature.js";
import { createStore } from "../../page/data/store.js";
import { createSync, itemsPath } from "../../page/data/sync.js";
import { createTransport } from "../../page/data/transport.js";
import { pageAt } from "./before-page.js";

const BOARDS = 20;
const ITEMS = 500;
const RUNS = Number(process.env.BENCH_RUNS) || 30;
const GOAL_MS = 10;

function item(b, i) {
  return {
    itemId: `${b}-${i}`,
    kind: i % 10 === 0 ? "note" : "task",
    categoryId: `c${b}-${i % 5}`,
    parentId: i % 4 === 0 ? null : `${b}-${i - (i % 4)}`,
    titleMarkdown: `Task ${i} on board ${b}: prepare the quarterly figures`,
    descriptionMarkdown: i % 3 === 0 ? "Notes with **markdown** and a [link](https://example.invalid/x)." : "",
    status: ["todo", "inprogress", "done", "blocked", "paused"][i % 5],
    statusReason: i % 5 === 3 ? "Waiting on review" : "",
    percentComplete: i % 2 ? (i * 7) % 100 : null,
    effectiveProgressPercent: (i * 3) % 100,
    priority: i % 5,
    dueAt: i % 6 === 0 ? "2026-10-28T16:00:00Z" : null,
    flagged: i % 9 === 0,
    icon: i % 8 === 0 ? { kind: "builtin", name: "star" } : null,
    elvoListLinked: false,
    fieldVersions: { title: i, description: 1, state: 2, flag: 1, priority: 1, dueDate: 1, icon: 1, lifecycle: 1 },
    entityRevision: i + 10,
    createdAt: "2026-01-05T09:00:00Z",
    updatedAt: "2026-02-20T14:30:00Z",
    creator: { account: "ann", override: "", accountId: "a1" },
    updatedBy: { account: "bob", override: "agent", accountId: "a2" },
  };
}

const boards = Array.from({ length: BOARDS }, (_, b) => ({
  boardId: `b${b}`,
  title: `Board ${b}`,
  archivedAt: null,
  keepActive: false,
  lastChangeAt: "2026-02-20T14:30:00Z",
  memberRole: "moderator",
}));
const categories = boards.flatMap((board, b) => Array.from({ length: 5 }, (_, c) => ({ categoryId: `c${b}-${c}`, boardId: board.boardId, name: `Column ${c}`, position: c })));
const bodies = new Map(boards.map((board, b) => [itemsPath(board.boardId), Array.from({ length: ITEMS }, (_, i) => item(b, i))]));

// A host that answers the first read of each list with a body and every later one with 304,
// as a server with entity tags does for an unchanged board.
const seen = new Set();
const host = {
  async invoke(_command, { path, ifNoneMatch }) {
    if (ifNoneMatch && seen.has(path)) return { status: 304, body: null, etag: ifNoneMatch };
    seen.add(path);
    if (path.startsWith("track/boards/")) return { status: 200, body: structuredClone(boards), etag: '"boards"' };
    if (path.startsWith("track/categories/")) return { status: 200, body: structuredClone(categories), etag: null };
    return { status: 200, body: structuredClone(bodies.get(path)), etag: `"${path}"` };
  },
};

function median(list) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const fmt = (ms) => ms.toFixed(2) + " ms";

async function timed(fn) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  return { median: median(times), max: Math.max(...times), first: times[0], p90: [...times].sort((a, b) => a - b)[Math.floor(times.length * 0.9)] };
}

// Builds a sync over `transport`, reads once, and times unchanged polls.
async function pollBench(transport) {
  const store = createStore();
  const backend = { text: "", read: () => backend.text, write: (t) => void (backend.text = t), clear: () => void (backend.text = "") };
  const cache = createDataCache({ backend });
  const sync = createSync({ transport, store, settings: { get: (k) => ({ autoRefresh: false, refreshSeconds: 5 })[k] }, cache, accountId: () => "a1" });
  await sync.load();
  // The first read's kept-copy write runs after the pass; let it finish before measuring.
  while (!backend.text) await new Promise((resolve) => setTimeout(resolve, 10));
  let notified = 0;
  store.subscribe("data", () => notified++);
  const times = await timed(() => sync.poll({ force: true }));
  if (notified !== 0) throw new Error("an unchanged poll notified the data topic");
  return { store, cache, backend, times };
}

// 1. Desktop: list bodies reused through entity tags (304).
const desktop = await pollBench(createTransport({ desktop: host }));
const { store, cache, backend } = desktop;
const poll = desktop.times;

// 2. Browser: every answer arrives as text again (the browser's cache revalidates on its own).
// Two separate copies of every answer text, used in turn, so that each pass compares real
// strings rather than one string with itself.
const answerTexts = new Map(
  [
    ["track/boards/?includeArchived=1", JSON.stringify(boards)],
    ["track/categories/", JSON.stringify(categories)],
    ...[...bodies].map(([path, body]) => [path, JSON.stringify(body)]),
  ].map(([path, text]) => [path, [Buffer.from(text).toString(), Buffer.from(text).toString()]]),
);
let served = 0;
const fetchImpl = async (url) => {
  const copies = answerTexts.get(String(url).replace("/api/", ""));
  const text = copies[Math.floor(served++ / answerTexts.size) % 2];
  return { status: 200, ok: true, text: async () => text };
};
const browser = (await pollBench(createTransport({ fetchImpl }))).times;

// 3. The signature and comparison alone when every list is new (a pass that did change).
const last = passSignature(store.state.boards, store.state.categories, store.state.itemsByBoard);
const copies = Array.from({ length: 5 }, () => new Map([...store.state.itemsByBoard].map(([id, list]) => [id, list.map((i) => ({ ...i }))])));
const sigOnly = [];
for (const map of copies) {
  const start = performance.now();
  if (!sameSignature(passSignature(store.state.boards, store.state.categories, map), last)) throw new Error("signature differs");
  sigOnly.push(performance.now() - start);
}

// 3. A kept-copy save of the whole data (a changed read, so it is written).
const saves = [];
for (let i = 0; i < 10; i++) {
  const changedBoards = store.state.boards.map((b) => ({ ...b, lastChangeAt: `2026-02-20T14:30:${String(i).padStart(2, "0")}Z` }));
  const start = performance.now();
  await cache.save("a1", changedBoards, store.state.categories, store.state.itemsByBoard);
  saves.push(performance.now() - start);
}

const chars = backend.text.length;
console.log(`data: ${BOARDS} boards x ${ITEMS} items, ${categories.length} categories; kept-copy text ${chars} characters (${(chars / 1024 / 1024).toFixed(1)} MiB)`);
console.log(
  `unchanged poll pass (desktop, 304 bodies reused): median ${fmt(poll.median)}, 90th percentile ${fmt(poll.p90)}, max ${fmt(poll.max)}, first ${fmt(poll.first)} over ${RUNS} runs (goal < ${GOAL_MS} ms)`,
);
console.log(`unchanged poll pass (browser, same answer texts): median ${fmt(browser.median)}, 90th percentile ${fmt(browser.p90)}, max ${fmt(browser.max)}`);
console.log(`signature + comparison when every list is new (a changed pass): median ${fmt(median(sigOnly))}`);
console.log(`kept-copy save of that data: median ${fmt(median(saves))}, max ${fmt(Math.max(...saves))}`);

// 4. One board of 10,000 items in a browser, against a server with entity tags: the browser's
// cache revalidates a plain read on its own and hands the page the whole text again; a read
// that names the tag itself gets the server's 304. The page at the base commit beside this one.
const HUGE = 10_000;
const hugeBoards = [{ ...boards[0], boardId: "huge", title: "Huge" }];
const hugeCategories = Array.from({ length: 20 }, (_, c) => ({ categoryId: `h-${c}`, boardId: "huge", name: `Column ${c}`, position: c }));
const hugeItems = Array.from({ length: HUGE }, (_, i) => ({ ...item(0, i), itemId: `h-${i}`, categoryId: `h-${i % 20}`, parentId: i % 4 === 0 ? null : `h-${i - (i % 4)}` }));
const hugeAnswers = new Map(
  [
    ["track/boards/?includeArchived=1", JSON.stringify(hugeBoards)],
    ["track/categories/", JSON.stringify(hugeCategories)],
    [itemsPath("huge"), JSON.stringify(hugeItems)],
  ].map(([path, text], i) => [path, { etag: `"t${i}"`, copies: [Buffer.from(text).toString(), Buffer.from(text).toString()] }]),
);
let hugeServed = 0;
const hugeFetch = async (url, init = {}) => {
  const answer = hugeAnswers.get(String(url).replace("/api/", ""));
  const headers = { get: (name) => (name.toLowerCase() === "etag" ? answer.etag : null) };
  if (init.headers?.["If-None-Match"] === answer.etag) return { status: 304, ok: false, headers, text: async () => "" };
  const text = answer.copies[hugeServed++ % 2];
  return { status: 200, ok: true, headers, text: async () => text };
};
async function hugePoll(dir) {
  const load = (name) => import(new URL(`${dir}/data/${name}.js`, "file://").href);
  const [{ createStore: makeStore }, { createSync: makeSync }, { createTransport: makeTransport }] = await Promise.all(
    ["store", "sync", "transport"].map(load),
  );
  const hugeStore = makeStore();
  const sync = makeSync({ transport: makeTransport({ fetchImpl: hugeFetch }), store: hugeStore, settings: { get: (k) => ({ autoRefresh: false, refreshSeconds: 5 })[k] } });
  await sync.load();
  let notified = 0;
  hugeStore.subscribe("data", () => notified++);
  const times = await timed(() => sync.poll({ force: true }));
  if (notified !== 0) throw new Error("an unchanged poll notified the data topic");
  return times;
}
const base = await pageAt();
let hugeBefore;
let hugeAfter;
try {
  hugeBefore = await hugePoll(base.dir);
  hugeAfter = await hugePoll(new URL("../../page", import.meta.url).pathname);
} finally {
  await base.remove();
}
console.log(
  `unchanged poll of one board of ${HUGE} items in a browser: median ${fmt(hugeBefore.median)} → ${fmt(hugeAfter.median)} ` +
    `(${(hugeAfter.median / hugeBefore.median).toFixed(2)}x), max ${fmt(hugeBefore.max)} → ${fmt(hugeAfter.max)}; nothing drawn in either (goal < ${GOAL_MS} ms)`,
);
console.log(poll.median < GOAL_MS && browser.median < GOAL_MS && hugeAfter.median < GOAL_MS ? "goal met" : "goal NOT met");
