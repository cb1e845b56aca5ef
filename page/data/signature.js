// The pass signature: the JSON texts of the boards, the categories and each (board id, items)
// pair, in order. Two passes are the same when every part is equal.
//
// It is kept as a list of parts rather than one joined text so that an unchanged poll compares
// parts by identity: item lists are treated as immutable (every change makes a new list), the
// text of a list is remembered per list object, and a list the transport handed back unchanged
// (304) yields the very same text. Joining would copy and compare megabytes on every pass.
const listTexts = new WeakMap();

function listText(items) {
  if (!Array.isArray(items)) return JSON.stringify(items ?? null);
  let text = listTexts.get(items);
  if (text === undefined) {
    text = JSON.stringify(items);
    listTexts.set(items, text);
  }
  return text;
}

// `itemsByBoard` is a Map from board id to its item list, in the order the pairs are wanted.
export function passSignature(boards, categories, itemsByBoard) {
  const parts = [JSON.stringify(boards ?? []), JSON.stringify(categories ?? [])];
  for (const [boardId, items] of itemsByBoard) parts.push(String(boardId), listText(items));
  return parts;
}

export function sameSignature(a, b) {
  if (a === b) return true;
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
