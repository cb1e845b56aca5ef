// The page's one state record and its notification hub: five topics, listeners told in the
// order they subscribed.
import { sameId } from '../core/records.js';
import { HOME } from './router.js';

export const TOPICS = Object.freeze(['data', 'route', 'ui', 'connection', 'toast']);

export function initialState() {
  return {
    boards: [],
    categories: [],
    itemsByBoard: new Map(),
    loadedBoards: new Set(),
    needsSignIn: false,
    ready: false,
    offline: false,
    fromCache: false,
    refreshedAt: '',
    staleBoards: new Set(),
    missing: new Set(),
    // ids of items whose writes are on their way to the server (shown at once, marked saving)
    saving: new Set(),
    account: null,
    connection: { kind: '', text: 'Connecting' },
    toast: null,
    ui: { menu: null, dialog: null, mode: 'wide' },
    route: HOME,
    scroll: new Map(),
  };
}

export function createStore() {
  const state = initialState();
  const listeners = new Map(TOPICS.map((topic) => [topic, []]));

  const listenersOf = (topic) => {
    const list = listeners.get(topic);
    if (!list) throw new Error(`Unknown topic ${topic}`);
    return list;
  };
  const emit = (topic) => {
    for (const listener of [...listenersOf(topic)]) listener(state);
  };

  return {
    state,
    set(topic, partial) {
      listenersOf(topic);
      if (topic === 'ui') state.ui = { ...state.ui, ...partial };
      else if (topic === 'data') Object.assign(state, partial);
      else state[topic] = partial;
      emit(topic);
    },
    emit,
    subscribe(topic, listener) {
      const list = listenersOf(topic);
      list.push(listener);
      return () => {
        const i = list.indexOf(listener);
        if (i >= 0) list.splice(i, 1);
      };
    },
    saveScroll(key, position) {
      state.scroll.set(key, { x: Number(position?.x) || 0, y: Number(position?.y) || 0 });
    },
    scrollFor: (key) => state.scroll.get(key) ?? { x: 0, y: 0 },
  };
}

export const boardById = (state, boardId) => state.boards.find((b) => sameId(b?.boardId, boardId));

export const itemsOf = (state, boardId) => state.itemsByBoard.get(String(boardId)) ?? [];

// A board's categories by `position`, ties in arrival order; arrival order alone when any
// of them lacks a finite position.
export function categoriesOf(state, boardId) {
  const mine = state.categories.filter((c) => sameId(c?.boardId, boardId));
  if (!mine.every((c) => Number.isFinite(c.position))) return mine;
  return mine
    .map((category, index) => ({ category, index }))
    .sort((a, b) => a.category.position - b.category.position || a.index - b.index)
    .map((entry) => entry.category);
}

export function findItem(state, itemId) {
  for (const items of state.itemsByBoard.values()) {
    const found = items.find((item) => sameId(item?.itemId, itemId));
    if (found) return found;
  }
  return undefined;
}
