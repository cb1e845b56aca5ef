// Every change a person makes: each action calls the API, then updates the store from the
// answer or by reading again. A patch that meets a newer version comes back as a conflict
// outcome naming the fields, never as an overwrite.
//
// Patch outcome: `{ item, linkedSaved }` on success, `{ conflict: { fields, groups } }` when
// the server refused stale versions.
import { boardRenameRefusal, VERSION_GROUPS } from "../core.js";
import { systemClock } from "./clock.js";
import { boardById, categoriesOf } from "./store.js";
import { apiError } from "./transport.js";

export const GROUP_FIELDS = VERSION_GROUPS;
export const FIELD_LABELS = Object.freeze({
  titleMarkdown: "Title",
  descriptionMarkdown: "Notes",
  status: "Status",
  statusReason: "Status reason",
  percentComplete: "Percent complete",
  flagged: "Flag",
  priority: "Priority",
  dueAt: "Due date",
  iconId: "Icon",
  iconName: "Icon",
});
export const WHOLE_TASK_LABEL = "This task";
export const REORDER_MISSING = "Moving categories is not available on this server yet.";
export const REORDER_CONFLICT = "Someone else changed the categories. The order shown is the current one; try again.";
export const REORDER_FAILED = "The order was not changed. ";
export const DELETE_CATEGORY_MISSING = "Deleting a category is not available on this server yet.";

const encode = encodeURIComponent;
const ROLLUP_FIELDS = ["status", "percentComplete"];

// The labels of the changed fields whose group went stale, in the changes' order, each once.
export function conflictFields(changes, groups) {
  const stale = new Set((groups ?? []).flatMap((g) => GROUP_FIELDS[g] ?? []));
  const labels = [];
  for (const field of Object.keys(changes ?? {})) {
    const label = FIELD_LABELS[field];
    if (stale.has(field) && label && !labels.includes(label)) labels.push(label);
  }
  return labels.length ? labels : [WHOLE_TASK_LABEL];
}

const errorCode = (error) => error?.data?.error?.code ?? error?.data?.code;

function duplicateRefusal(categories, name, exceptId = null) {
  const wanted = String(name ?? "").trim().toLowerCase();
  const twin = categories.find(
    (c) => String(c.name ?? "").trim().toLowerCase() === wanted && (exceptId === null || String(c.categoryId) !== String(exceptId)),
  );
  if (!twin) return null;
  return apiError(`This board already has a category named \u201c${twin.name}\u201d.`, { status: 400 });
}

export function createItemActions({ transport, store, sync, features, clock = systemClock }) {
  const state = store.state;
  const send = (path, method, body) => transport.request(path, body === undefined ? { method } : { method, body });
  const itemPath = (item) => `track/items/${item.itemId}/`;

  function replaceItem(boardId, updated) {
    const id = String(boardId);
    const list = state.itemsByBoard.get(id) ?? [];
    const at = list.findIndex((i) => String(i.itemId) === String(updated.itemId));
    if (at < 0) return;
    // A new list rather than a change in place: lists are shared with the kept copy and the
    // signature memory, which rely on them never changing.
    const next = list.slice();
    next[at] = updated;
    const itemsByBoard = new Map(state.itemsByBoard);
    itemsByBoard.set(id, next);
    store.set("data", { itemsByBoard });
  }

  async function patchItem(item, changes, versions) {
    let answer;
    try {
      answer = await send(itemPath(item), "PATCH", { expectedVersions: versions ?? item.fieldVersions ?? {}, changes });
    } catch (error) {
      if (errorCode(error) !== "fieldConflict") throw error;
      await sync.refreshBoard(item.boardId);
      const groups = error.data?.error?.conflictingGroups ?? error.data?.conflictingGroups ?? [];
      return { conflict: { fields: conflictFields(changes, groups), groups } };
    }
    const updated = { ...answer?.item, boardId: item.boardId };
    replaceItem(item.boardId, updated);
    // The server rolls a subtask's progress up into its parents: read the board (a conditional
    // read) rather than show a stale parent until the next poll, which may be off.
    if (item.parentId && ROLLUP_FIELDS.some((field) => field in (changes ?? {}))) await sync.refreshBoard(item.boardId);
    return { item: updated, linkedSaved: Boolean(item.elvoListLinked) && "status" in (changes ?? {}) };
  }

  async function createItem({ boardId, categoryId, parentId = null, title = "", elvoListTodoId = null, iconId = null, iconName = null }) {
    const fromTodo = elvoListTodoId !== null && elvoListTodoId !== undefined;
    const body = { boardId, categoryId, parentId: parentId ?? null, titleMarkdown: fromTodo ? "" : String(title ?? "").trim() };
    if (fromTodo) body.elvoListTodoId = Number(elvoListTodoId);
    if (iconId !== null && iconId !== undefined) body.iconId = iconId;
    if (iconName !== null && iconName !== undefined) body.iconName = iconName;
    const created = await send("track/items/", "POST", body);
    await sync.refreshBoard(boardId);
    return created;
  }

  async function moveItem(item, boardId, categoryId) {
    await send(itemPath(item) + "move/", "POST", { boardId, categoryId });
    await sync.refreshBoard(item.boardId);
    if (String(boardId) !== String(item.boardId)) await sync.refreshBoard(boardId);
  }

  async function reorderCategories(boardId, categoryIds) {
    const remembered = state.categories;
    const order = categoryIds.map(String);
    store.set("data", {
      categories: remembered.map((c) => {
        const at = String(c.boardId) === String(boardId) ? order.indexOf(String(c.categoryId)) : -1;
        return at < 0 ? c : { ...c, position: at };
      }),
    });
    try {
      await send(`track/boards/${boardId}/categories/order/`, "POST", { categoryIds });
    } catch (error) {
      store.set("data", { categories: remembered });
      if (features.missing("categoryOrder", error)) toast(REORDER_MISSING);
      else if (error?.status === 409) {
        await sync.load();
        toast(REORDER_CONFLICT);
      } else toast(REORDER_FAILED + (error?.message || "Try again."));
      return false;
    }
    await sync.load();
    return true;
  }

  function toast(text) {
    store.set("toast", { text, at: clock.now() });
  }

  // A write followed by a full read of everything.
  const thenLoad = async (promise) => {
    const answer = await promise;
    await sync.load();
    return answer;
  };

  return {
    patchItem,
    createItem,
    moveItem,
    async dropOnCategory(item, categoryId) {
      if (String(item.categoryId) === String(categoryId)) return false;
      await moveItem(item, item.boardId, categoryId);
      return true;
    },
    async removeItem(item) {
      await send(itemPath(item), "DELETE");
      await sync.refreshBoard(item.boardId);
    },
    async linkElvoList(item, todoId) {
      await send(itemPath(item) + "link-elvo-list/", "POST", { todoId: Number(todoId) });
      await sync.refreshBoard(item.boardId);
    },
    async unlinkElvoList(item) {
      await send(itemPath(item) + "unlink-elvo-list/", "POST");
      await sync.refreshBoard(item.boardId);
    },
    async elvoListCandidates() {
      const answer = await transport.request("track/items/elvo-list/");
      return Array.isArray(answer) ? answer : [];
    },
    // The item's events, newest first; null when the server has no activity route.
    async itemActivity(itemId) {
      try {
        const answer = await transport.request(`track/items/${itemId}/activity/`);
        return Array.isArray(answer?.events) ? answer.events : [];
      } catch (error) {
        if (features.missing("activity", error)) return null;
        throw error;
      }
    },
    createBoard: (title, description = "") =>
      thenLoad(send("track/boards/", "POST", { title: String(title ?? "").trim(), description: String(description ?? "").trim() })),
    async createCategory(boardId, name) {
      const refusal = duplicateRefusal(categoriesOf(state, boardId), name);
      if (refusal) throw refusal;
      await thenLoad(send("track/categories/", "POST", { boardId, name: String(name ?? "").trim() }));
    },
    async renameCategory(categoryId, name) {
      const category = state.categories.find((c) => String(c.categoryId) === String(categoryId));
      const trimmed = String(name ?? "").trim();
      const refusal = category ? duplicateRefusal(categoriesOf(state, category.boardId), name, categoryId) : null;
      if (refusal) throw refusal;
      const answer = await send(`track/categories/${categoryId}/`, "PATCH", { name: trimmed });
      const newName = typeof answer?.name === "string" ? answer.name : trimmed;
      store.set("data", {
        categories: state.categories.map((c) => (String(c.categoryId) === String(categoryId) ? { ...c, name: newName } : c)),
      });
      await sync.load();
    },
    reorderCategories,
    async deleteCategory(categoryId, moveTo = null) {
      const query = moveTo !== null && moveTo !== undefined ? "?moveTo=" + encode(moveTo) : "";
      let answer;
      try {
        answer = await send(`track/categories/${categoryId}/${query}`, "DELETE");
      } catch (error) {
        if (features.missing("categoryDelete", error)) {
          throw apiError(DELETE_CATEGORY_MISSING, { status: error.status, missing: true });
        }
        throw error;
      }
      await sync.load();
      return answer ?? {};
    },
    archiveBoard: (boardId) => thenLoad(send(`track/boards/${boardId}/archive/`, "POST")),
    async renameBoard(boardId, title) {
      const refusal = boardRenameRefusal(boardById(state, boardId), title);
      if (refusal) throw apiError(refusal, { status: 400 });
      return thenLoad(send(`track/boards/${boardId}/`, "PATCH", { title: String(title).trim() }));
    },
    restoreBoard: (boardId) => thenLoad(send(`track/boards/${boardId}/restore/`, "POST")),
    setKeepActive: (boardId, flag) => thenLoad(send(`track/boards/${boardId}/`, "PATCH", { keepActive: Boolean(flag) })),
    async boardExportItems(boardId) {
      const answer = await transport.request(`track/items/?boardId=${encode(boardId)}&includeArchived=1`);
      return Array.isArray(answer) ? answer : [];
    },
    toast,
  };
}
