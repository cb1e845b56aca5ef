// Load and poll: reads every wanted board in one pass, decides by signature whether anything
// changed, keeps good reads, reports failures and retries on its own while offline.
import { isInactive } from '../core/boards.js';
import { systemClock } from './clock.js';
import { dataOf } from './cache.js';
import { passSignature, sameSignature } from './signature.js';
import { isSignedOut } from './transport.js';
import { capabilities } from '../model/server.js';

export const RETRY_MS = Object.freeze([2000, 4000, 8000, 15000, 30000]);
export const VERIFY_EVERY_MS = 60 * 1000;
// While the window is hidden and the person wants notices, boards are still read this often.
export const HIDDEN_GAP_MS = 30 * 1000;

export const LIVE_TEXT = 'Live';
export const OFFLINE_TEXT = 'Offline';
export const SOME_BOARDS_TEXT = 'Some boards did not load';
export const PROBLEM_TEXT = 'Connection problem';
export const SIGNED_OUT_TEXT = 'Signed out';
export const COULD_NOT_READ = 'Could not read ';

const BOARDS_PATH = 'track/boards/?includeArchived=1';
const CATEGORIES_PATH = 'track/categories/';
export const itemsPath = (boardId) => 'track/items/?boardId=' + encodeURIComponent(boardId);

// Thrown inside a pass whose session ended meanwhile: nothing of it is shown or reported.
const UNSEEN = Symbol('unseen');

// The board's id on each item; a record's own `boardId` wins. A body the transport handed back
// unchanged (304) gives back the same tagged list, so its signature text is reused.
const tagged = new WeakMap();
function withBoardId(boardId, body) {
  const list = Array.isArray(body) ? body : [];
  const known = tagged.get(list);
  if (known && known.boardId === boardId) return known.items;
  const items = list.map((item) => ({ boardId, ...item }));
  tagged.set(list, { boardId, items });
  return items;
}

function emptied() {
  return {
    boards: [],
    categories: [],
    itemsByBoard: new Map(),
    loadedBoards: new Set(),
    staleBoards: new Set(),
    ready: false,
    offline: false,
    fromCache: false,
    refreshedAt: '',
  };
}

export function createSync({
  transport,
  store,
  settings,
  isHidden = () => false,
  cache = null,
  accountId = () => '',
  verifyAccount = async () => true,
  clock = systemClock,
  optimistic = null,
  news = null,
  pollHidden = () => false,
}) {
  const state = store.state;
  // Items as the server gave them, and as the page shows them (writes under way on top).
  const serverItems = () => optimistic?.server() ?? state.itemsByBoard;
  const shown = (itemsByBoard) => (optimistic ? optimistic.over(itemsByBoard) : itemsByBoard);
  let pollTimer = null;
  let armedGap = 0;
  let retryTimer = null;
  let retryStep = 0;
  let polling = false;
  let lastSignature = null;
  let lastRead = 0;
  let lastVerified = 0;
  let stopped = false;
  let generation = 0;

  const nowIso = () => new Date(clock.now()).toISOString();
  const connection = (kind, text) => store.set('connection', { kind, text });
  const toast = (text) => store.set('toast', { text, at: clock.now() });

  function wantedBoards() {
    const ids = state.boards.filter((b) => !isInactive(b)).map((b) => String(b.boardId));
    const open = state.route?.level === 'board' ? String(state.route.boardId) : '';
    if (open && !ids.includes(open)) ids.push(open);
    return ids;
  }

  async function read() {
    const began = generation;
    const check = () => {
      if (generation !== began) throw UNSEEN;
    };
    lastRead = clock.now();
    await cache?.begin();
    check();
    // The categories need nothing from the boards, so both are asked at once; the item reads
    // start as soon as the boards are known.
    const categoriesRead = transport.request(CATEGORIES_PATH);
    categoriesRead.catch(() => {}); // a failed board read ends the pass first
    const boards = await transport.read(BOARDS_PATH);
    check();
    const boardList = Array.isArray(boards) ? boards : [];
    state.boards = boardList;
    const wanted = wantedBoards();
    const before = serverItems();
    const results = new Map();
    const failedNames = [];
    const failedIds = [];
    const itemReads = Promise.all(
      wanted.map(async (boardId) => {
        try {
          results.set(boardId, withBoardId(boardId, await transport.read(itemsPath(boardId))));
        } catch (error) {
          if (isSignedOut(error)) throw error;
          const board = state.boards.find((b) => String(b.boardId) === boardId);
          failedNames.push(board?.title ?? boardId);
          failedIds.push(boardId);
          if (before.has(boardId)) results.set(boardId, before.get(boardId));
        }
      }),
    );
    itemReads.catch(() => {}); // a failed category read ends the pass first
    const categories = await categoriesRead;
    check();
    await itemReads;
    check();
    const itemsByBoard = new Map();
    for (const boardId of wanted) if (results.has(boardId)) itemsByBoard.set(boardId, results.get(boardId));
    const pass = {
      boards: boardList,
      categories: Array.isArray(categories) ? categories : [],
      itemsByBoard,
      failedNames,
      failedIds,
    };
    pass.signature = passSignature(pass.boards, pass.categories, itemsByBoard);
    return pass;
  }

  const dataOfPass = (pass) => ({
    boards: pass.boards,
    categories: pass.categories,
    itemsByBoard: shown(pass.itemsByBoard),
    loadedBoards: new Set(pass.itemsByBoard.keys()),
  });

  function current(pass, changed) {
    stopRetry();
    const now = nowIso();
    const showedOld = state.offline || state.fromCache || !state.ready;
    if (changed || showedOld || state.staleBoards.size > 0) {
      store.set('data', {
        ...dataOfPass(pass),
        needsSignIn: false,
        ready: true,
        offline: false,
        fromCache: false,
        refreshedAt: now,
        staleBoards: new Set(),
      });
    } else {
      state.refreshedAt = now;
    }
    // Keeping waits on the account check (a session read on the web); what is on screen
    // and the next pass need not wait for it.
    keepRead(pass, changed || showedOld).catch(() => {});
  }

  async function keepRead(pass, changed) {
    if (!cache || stopped) return;
    const began = generation;
    if (changed || clock.now() - lastVerified >= VERIFY_EVERY_MS) {
      let yes;
      try {
        yes = await verifyAccount();
      } catch {
        yes = false;
      }
      if (!yes) return;
      lastVerified = clock.now();
    }
    if (stopped || generation !== began) return;
    await cache.save(accountId(), pass.boards, pass.categories, pass.itemsByBoard);
  }

  // A pass read ahead of what decides whether it may be shown: its answers wait for `after`
  // (a promise), and a pass whose session ended meanwhile ends unseen.
  async function readAfter(after) {
    const began = generation;
    const outcome = read().then(
      (pass) => ({ pass }),
      (error) => ({ error }),
    );
    await after;
    const { pass, error } = await outcome;
    if (generation !== began) throw UNSEEN;
    if (error !== undefined) throw error;
    return pass;
  }

  // `after`: see readAfter; without it the pass is shown as soon as it is read.
  async function load({ after = null } = {}) {
    try {
      const pass = await (after ? readAfter(after) : read());
      const before = serverItems();
      lastSignature = pass.signature;
      if (pass.failedIds.length > 0) {
        stopRetry();
        store.set('data', {
          ...dataOfPass(pass),
          needsSignIn: false,
          ready: true,
          offline: false,
          fromCache: false,
          staleBoards: new Set(pass.failedIds),
        });
        connection('error', SOME_BOARDS_TEXT);
        toast(COULD_NOT_READ + pass.failedNames.join(', '));
      } else {
        current(pass, true);
        connection('online', LIVE_TEXT);
      }
      news?.seen(before, pass);
      if (pollTimer !== null && gap() !== armedGap) arm();
    } catch (error) {
      if (error !== UNSEEN) report(error);
    }
  }

  async function poll({ throttle = false, force = false } = {}) {
    if (state.needsSignIn || polling) return;
    if (!force && isHidden() && !(pollHidden() && clock.now() - lastRead >= HIDDEN_GAP_MS)) return;
    if (throttle && clock.now() - lastRead < gap()) return;
    polling = true;
    try {
      const pass = await read();
      // What the server gave before this read, writes under way left out: news is told against it.
      const before = serverItems();
      const last = typeof lastSignature === 'function' ? lastSignature() : lastSignature;
      const changed = !sameSignature(pass.signature, last);
      lastSignature = pass.signature;
      if (pass.failedIds.length > 0) {
        if (changed || pass.failedIds.length !== state.staleBoards.size) {
          store.set('data', { ...dataOfPass(pass), staleBoards: new Set(pass.failedIds) });
        }
        connection('error', SOME_BOARDS_TEXT);
      } else {
        current(pass, changed);
        connection('online', LIVE_TEXT);
      }
      news?.seen(before, pass);
    } catch (error) {
      if (error !== UNSEEN) report(error);
    } finally {
      polling = false;
    }
  }

  function gap() {
    const seconds = Number(settings.get('refreshSeconds')) || 0;
    return Math.max(seconds, capabilities(state.boards, state.missing).pollFloor) * 1000;
  }

  function arm() {
    if (pollTimer !== null) clock.clearInterval(pollTimer);
    pollTimer = null;
    armedGap = 0;
    if (!settings.get('autoRefresh')) return;
    armedGap = gap();
    pollTimer = clock.setInterval(() => poll(), armedGap);
  }

  function stopRetry() {
    if (retryTimer !== null) clock.clearTimeout(retryTimer);
    retryTimer = null;
    retryStep = 0;
  }

  // Retries run whatever the poll preference says: nothing else would bring the page back.
  function scheduleRetry() {
    if (retryTimer !== null || state.needsSignIn) return;
    const wait = RETRY_MS[Math.min(retryStep, RETRY_MS.length - 1)];
    retryStep += 1;
    retryTimer = clock.setTimeout(() => {
      retryTimer = null;
      if (state.needsSignIn) return;
      if (state.ready) poll({ force: true });
      else load();
    }, wait);
  }

  function goOffline() {
    if (!state.offline) store.set('data', { offline: true });
    connection('error', OFFLINE_TEXT);
    scheduleRetry();
  }

  function report(error) {
    if (isSignedOut(error)) {
      signedOut();
      return;
    }
    const text = typeof error === 'string' ? error : (error?.message ?? String(error));
    if (error?.offline) {
      goOffline();
      if (error.nothingSaved || error.unconfirmed) toast(text);
      return;
    }
    connection('error', PROBLEM_TEXT);
    toast(text);
  }

  function signedOut() {
    generation += 1;
    news?.reset();
    stopRetry();
    store.set('data', { ...emptied(), needsSignIn: true });
    connection('error', SIGNED_OUT_TEXT);
    return cache ? cache.clear() : Promise.resolve();
  }

  // The server's items with `boardId`'s list replaced.
  function withBoardList(itemsByBoard, boardId, items) {
    const map = new Map(itemsByBoard);
    map.set(boardId, items);
    return map;
  }

  // `itemsByBoard` becomes what the last pass read. Its signature is worked out when the next
  // pass compares, not in the middle of an answer being shown.
  function readAs(itemsByBoard) {
    const { boards, categories } = state;
    lastSignature = () => passSignature(boards, categories, itemsByBoard);
    return itemsByBoard;
  }

  async function refreshBoard(boardId) {
    const began = generation;
    const id = String(boardId);
    try {
      const items = withBoardId(id, await transport.read(itemsPath(id)));
      if (generation !== began) return;
      store.set('data', { itemsByBoard: shown(readAs(withBoardList(serverItems(), id, items))) });
    } catch (error) {
      if (generation === began) report(error);
    }
  }

  // A write's answer may say what it did to a board's list: the list's tag before and after,
  // the records that are new (at the end) or changed, and the ids that left. When the page holds
  // that list as of the tag before, it brings it up to date without reading it, and the tag
  // after stands for it from then on. Answers `itemsByBoard` so updated, or null when a list
  // cannot be followed (another write came between, or the list was never read).
  function follow(itemsByBoard, changes) {
    if (!Array.isArray(changes) || changes.length === 0 || state.needsSignIn) return null;
    let map = itemsByBoard;
    const held = [];
    for (const { boardId, before, after, items = [], removed = [] } of changes) {
      const id = String(boardId);
      const path = itemsPath(id);
      const list = transport.held?.(path);
      if (!list || !before || list.etag !== before || !after || !state.loadedBoards.has(id)) return null;
      const gone = new Set(removed.map(String));
      const records = new Map(items.map((record) => [String(record.itemId), record]));
      // The records the write left alone stay the very items shown: the views keep what they
      // drew from an item while it is the same one, so a write is drawn for its own change.
      const shownBefore = withBoardId(id, list.body);
      const body = [];
      const shown = [];
      (Array.isArray(list.body) ? list.body : []).forEach((record, at) => {
        const key = String(record.itemId);
        if (gone.has(key)) return;
        const changed = records.get(key);
        body.push(changed ?? record);
        shown.push(changed ? { boardId: id, ...changed } : shownBefore[at]);
        records.delete(key);
      });
      for (const record of records.values()) {
        body.push(record);
        shown.push({ boardId: id, ...record });
      }
      tagged.set(body, { boardId: id, items: shown });
      held.push([path, after, body]);
      map = withBoardList(map, id, shown);
    }
    for (const [path, etag, body] of held) transport.hold(path, etag, body);
    return readAs(map);
  }

  return {
    load,
    poll,
    arm,
    gap,
    refreshBoard,
    follow,
    report,
    restore(entry) {
      const data = dataOf(entry);
      lastSignature = passSignature(data.boards, data.categories, data.itemsByBoard);
      store.set('data', {
        ...data,
        itemsByBoard: shown(data.itemsByBoard),
        loadedBoards: new Set(data.itemsByBoard.keys()),
        needsSignIn: false,
        ready: true,
        fromCache: true,
        offline: false,
        refreshedAt: entry.checkedAt,
      });
    },
    reset() {
      generation += 1;
      news?.reset();
      stopRetry();
      lastSignature = null;
      store.set('data', emptied());
    },
    retryNow() {
      if (state.needsSignIn) return;
      stopRetry();
      if (state.ready) poll({ force: true });
      else load();
    },
    signedOut,
    keep() {
      if (!cache || stopped || !state.ready || state.fromCache || state.offline) return Promise.resolve(false);
      return cache.save(accountId(), state.boards, state.categories, state.itemsByBoard);
    },
    stop() {
      stopped = true;
      generation += 1;
      if (pollTimer !== null) clock.clearInterval(pollTimer);
      pollTimer = null;
      stopRetry();
    },
    start() {
      stopped = false;
    },
  };
}
