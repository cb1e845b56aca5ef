// The pass signature: one JSON text of boards, categories and (board id, items) pairs.
// Item lists are treated as immutable (every change makes a new list), so the text of a list
// is remembered per list object; an unchanged poll then rebuilds the signature from remembered
// pieces instead of serialising every item again.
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
  const pairs = [];
  for (const [boardId, items] of itemsByBoard) {
    pairs.push("[" + JSON.stringify(boardId) + "," + listText(items) + "]");
  }
  return "[" + JSON.stringify(boards ?? []) + "," + JSON.stringify(categories ?? []) + ",[" + pairs.join(",") + "]]";
}
