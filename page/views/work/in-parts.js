// A long column, section or list drawn in parts: the first screen at once, the rest in parts
// written only when the person comes near them.
import { deferred } from '../deferred.js';
import { escapeHtml } from '../parts/escape.js';
import { later } from '../progressive.js';
import { each, remembered } from './drawings.js';
import { idText } from './item.js';

// The first part: the cards and rows that fill the first screen of each column, section or list,
// by their estimated height; the rest follows in parts of about PART_PX, each written when the
// person comes near it (see progressive). A List's and a section's first part is written at
// once; a column's first part too waits until the column is in view.
export const FIRST_SCREEN_PX = 1100;
const PART_PX = 1800;

// Where a later part may end: after an entry whose id, hashed, falls in its share of PART_PX,
// once the part holds a quarter of PART_PX (at three times PART_PX whatever comes). The bounds
// follow the entries, not their positions, so a task added, moved or removed changes its own
// part and leaves the others as they were written.
function hashOf(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; i += 1) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return h >>> 0;
}
function endsPart(id, height, partHeight) {
  if (partHeight >= PART_PX * 3) return true;
  if (partHeight < PART_PX / 4) return false;
  return hashOf(id) % 4096 < (4096 * height) / PART_PX;
}

// Every `data-item` of the nodes and their subtrees: what finding a task in a part looks for.
const itemsText = (nodes) =>
  each(nodes, (node) => `data-item="${escapeHtml(node.item.itemId)}"${itemsText(node.children ?? [])}`);

// The kept drawing of each later part, by the part's first entry's item (see remembered).
const parts = new WeakMap();

// Draws `entries` (tree nodes) with `drawer`: `drawingOf(entry)` answers an entry's drawing (see
// remembered), `depsOf(entry, out)` pushes what it is drawn from onto `out`, `untilOf(entry)`
// when its texts move on, `heightOf(entry)` its estimated height, `kind` names the entries' drawer, `shared` what every entry is
// drawn from and `now` the moment drawn for. Entries are drawn at once while the height so far
// is under `firstPx`, then in later parts of about PART_PX each, drawn only when written (`wrap`
// may put each part in a box of its own, given the part's number, and `name` names what the
// wrap draws from). A later part is named for all its entries are drawn from, not by each
// entry's drawing, so naming a board's thousands of later rows makes no drawing of each.
// Answers the markup and the height drawn at once. With `firstLater`, the first screen is a
// later part too, written only when its box is in view (a column scrolled out of a wide board
// waits until it is seen).
export function inParts(entries, drawer, firstPx, { wrap = (part) => part, name = '', firstLater = false } = {}) {
  const { kind, drawingOf, depsOf, untilOf, heightOf, shared, now } = drawer;
  let out;
  let shown = 0;
  let i = 0;
  let count = 0;
  const laterPart = (from, to, height) => {
    const nodes = entries.slice(from, to);
    const n = count++;
    const deps = [kind, n, height, ...shared];
    for (const node of nodes) depsOf(node, deps);
    const soonest = () => nodes.reduce((at, node) => Math.min(at, untilOf(node)), Infinity);
    const draw = () =>
      wrap(
        each(nodes, (node) => drawingOf(node).markup),
        height,
        n,
      );
    const drawing = remembered(parts, nodes[0].item, now, deps, soonest, draw);
    return later(
      deferred(
        `${name}${n}:${height}:${drawing.name}`,
        () => drawing.markup,
        () => itemsText(nodes),
      ),
      height,
    );
  };
  for (; i < entries.length && shown < firstPx; i += 1) shown += heightOf(entries[i]);
  if (firstLater) [out, shown] = [laterPart(0, i, shown), 0];
  else out = each(entries.slice(0, i), (entry) => drawingOf(entry).markup);
  while (i < entries.length) {
    const from = i;
    let height = 0;
    let ends = false;
    for (; i < entries.length && !ends; i += 1) {
      const own = heightOf(entries[i]);
      height += own;
      ends = endsPart(idText(entries[i].item.itemId), own, height);
    }
    out += laterPart(from, i, height);
  }
  return [out, shown];
}
