// Writes shown at once. While a change is on its way to the server, the page shows the data as
// the server last gave it with every write under way applied on top, and marks the items those
// writes touch as saving (`saving` in the store). The write's answer settles it (the server's
// records take the place of the guess); a refusal takes it back, and what shows is the server's
// data again. Reads that land meanwhile pass through `over`, so a poll never takes a pending
// change off the screen.
export function createOptimistic(store) {
  const state = store.state;
  const writes = [];
  // The data as the server gave it, while any write is out (otherwise the store holds it).
  let base = null;

  const onTop = (itemsByBoard) => writes.reduce((map, write) => write.apply(map), itemsByBoard);
  const savingIds = () => new Set(writes.flatMap((write) => write.ids));

  function show() {
    store.set('data', { itemsByBoard: onTop(base), saving: savingIds() });
    if (writes.length === 0) base = null;
  }

  function drop(write) {
    const at = writes.indexOf(write);
    if (at >= 0) writes.splice(at, 1);
    return at >= 0;
  }

  return {
    // The items as the server last gave them, without the writes under way.
    server: () => base ?? state.itemsByBoard,
    // What the page shows for data just read from the server.
    over(itemsByBoard) {
      if (writes.length === 0) return itemsByBoard;
      base = itemsByBoard;
      return onTop(base);
    },
    // Shows a write at once: `apply` answers the items map with the write done, from one
    // without it (a new map; lists are never changed in place). `ids` are the items it marks.
    begin(ids, apply) {
      if (writes.length === 0) base = state.itemsByBoard;
      const write = { ids: ids.map(String), apply };
      writes.push(write);
      show();
      return write;
    },
    // The answer came: the write leaves the ones under way, and `confirm` (if given) brings the
    // server's data up to date with it, from the data before.
    settle(write, confirm = null) {
      if (!drop(write)) return;
      if (confirm) base = confirm(base);
      show();
    },
    // Data the server confirmed with no write shown before it (an answer taken in): `confirm`
    // brings the server's items up to date, from the items before.
    confirm(confirm) {
      base = confirm(base ?? state.itemsByBoard);
      show();
    },
    // The write was refused: it no longer shows.
    undo(write) {
      if (drop(write)) show();
    },
  };
}

// The items map with `boardId`'s list given by `change` (the list, or an empty one).
export function withList(itemsByBoard, boardId, change) {
  const id = String(boardId);
  const map = new Map(itemsByBoard);
  map.set(id, change(itemsByBoard.get(id) ?? []));
  return map;
}

// A list with each record whose id `records` holds replaced by it, in place.
export function replaced(list, records) {
  const byId = new Map(records.map((record) => [String(record.itemId), record]));
  return list.map((item) => byId.get(String(item.itemId)) ?? item);
}
