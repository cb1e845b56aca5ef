// The List's orders besides the server's: by priority or by due date. Open work still comes
// first, paused next and finished last at every level; the chosen order applies within each
// of those, and ties keep the server's order.
import { timeOf } from '../core/dates.js';
import { isNote } from '../core/items.js';
import { DEFAULT_PRIORITY, numberOf } from '../core/numbers.js';
import { workRank } from '../core/statuses.js';

export const LIST_SORTS = Object.freeze(['work', 'priority', 'due']);
export const DEFAULT_SORT = 'work';

export const sortKey = (value) => (LIST_SORTS.includes(value) ? value : DEFAULT_SORT);

// Higher priority first; a task without one counts as Normal, as the inspector shows it; notes
// have none and go last.
function priorityOf(item) {
  if (isNote(item)) return -Infinity;
  const n = numberOf(item.priority);
  return n === null ? DEFAULT_PRIORITY : n;
}

// Earliest due first; no due date (and every note) last.
function dueOf(item) {
  const at = isNote(item) ? null : timeOf(item.dueAt);
  return at === null ? Infinity : at;
}

const byPriority = (a, b) => priorityOf(b) - priorityOf(a);
const byDue = (a, b) => {
  const x = dueOf(a);
  const y = dueOf(b);
  return x === y ? 0 : x < y ? -1 : 1;
};
const COMPARE = {
  priority: (a, b) => byPriority(a, b) || byDue(a, b),
  due: (a, b) => byDue(a, b) || byPriority(a, b),
};

// Each node list's levels in each order, as sorted before: a board's trees are built once per
// item list and never changed (see tree.js), so a redraw of the same list sorts nothing again.
const sorted = new WeakMap();

// Tree nodes ({item, depth, children}) in the chosen order, each level on its own; the nodes are
// copied, never changed.
export function sortTree(nodes, key) {
  const compare = COMPARE[key];
  if (!compare || !Array.isArray(nodes)) return nodes;
  const kept = sorted.get(nodes);
  if (kept?.[key]) return kept[key];
  const out = nodes
    .map((node, at) => ({ node, at }))
    .sort((a, b) => workRank(a.node.item) - workRank(b.node.item) || compare(a.node.item, b.node.item) || a.at - b.at)
    .map(({ node }) => (node.children?.length ? { ...node, children: sortTree(node.children, key) } : node));
  sorted.set(nodes, { ...kept, [key]: out });
  return out;
}
