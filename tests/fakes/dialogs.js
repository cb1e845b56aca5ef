// The tracker as the controllers' dialogs see it: a store with three boards (the last archived),
// their categories and items, a router that writes the store's route, and actions that record
// each call and fail as told (`fail`: action name → error, or a function making one).
import { createStore } from "../../page/data/store.js";
import { boardRoute, createRouter } from "../../page/data/router.js";

export const cat = (id, name, boardId = "b1") => ({ categoryId: id, boardId, name });
export const task = (id, over = {}) => ({
  itemId: id,
  boardId: "b1",
  kind: "task",
  categoryId: "c1",
  parentId: null,
  status: "todo",
  titleMarkdown: `T${id}`,
  ...over,
});

export function createDialogFixture({
  categories = [cat("c1", "One"), cat("c2", "Two"), cat("c3", "Three")],
  items = [task("1")],
  route = boardRoute("b1"),
  fail = {},
} = {}) {
  const store = createStore();
  Object.assign(store.state, {
    boards: [
      { boardId: "b1", title: "Board one", memberRole: "moderator" },
      { boardId: "b2", title: "Board two" },
      { boardId: "b3", title: "Old", archivedAt: "2026-01-01T00:00:00Z" },
    ],
    categories: [...categories, cat("k1", "Elsewhere", "b2")],
    itemsByBoard: new Map([["b1", items]]),
    route,
  });
  const router = createRouter();
  router.subscribe((r) => (store.state.route = r));
  router.replace(route);
  const calls = [];
  const toasts = [];
  const record =
    (name) =>
    async (...args) => {
      calls.push([name, ...args]);
      if (fail[name]) throw typeof fail[name] === "function" ? fail[name]() : fail[name];
      return {};
    };
  const actions = new Proxy(
    { toast: (t) => toasts.push(t), elvoListCandidates: async () => [{ todoId: 7, title: "Milk", completed: true }] },
    {
      get: (target, name) => (name in target ? target[name] : record(name)),
    },
  );
  let overlays = 0;
  return {
    store,
    router,
    actions,
    calls,
    toasts,
    sync: { load: async () => calls.push(["load"]) },
    drawOverlay: () => (overlays += 1),
    overlays: () => overlays,
  };
}
