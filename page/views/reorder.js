// The new order of a board's categories after one move; null when nothing would change.
// `how` is { step: -1 | 1 } (one place earlier or later, clamped) or { target, side: 'before' | 'after' }.
export function moveOrder(ids, moved, how) {
  const list = ids.map(String);
  const id = String(moved);
  const from = list.indexOf(id);
  if (from < 0) return null;
  const rest = list.filter((other) => other !== id);
  let at;
  if (how.target !== undefined) {
    const target = rest.indexOf(String(how.target));
    if (target < 0) return null;
    at = how.side === 'after' ? target + 1 : target;
  } else {
    at = Math.max(0, Math.min(rest.length, from + how.step));
  }
  rest.splice(at, 0, id);
  return rest.every((other, index) => other === list[index]) ? null : rest;
}

const WORDS = {
  columns: { '-1': 'left', 1: 'right' },
  vertical: { '-1': 'up', 1: 'down' },
};

// "Sales moved left." – up and down where categories stack (List and docked), left and right in Columns.
export function movedText(name, step, vertical) {
  const word = WORDS[vertical ? 'vertical' : 'columns'][step];
  return `${name || 'Category'} moved ${word}.`;
}
