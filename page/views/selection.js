// Opening or closing a task beside the Work view changes one mark there: the open task's card
// or row is drawn selected (`marks` in work/item.js). The controller sets that mark on the
// elements at once, for the frame that shows the inspector, and redraws the view from its
// markup after that frame: a board's thousands of cards are not drawn again to move one class.
import { boardRoute, sameRoute } from '../data/router.js';
import { cssValue } from './parts/escape.js';

const SELECTED = 'is-selected';
const MARKED = ['.task-card', '.sub-row', '.note-row', '.lrow'];

// Whether going from route `a` to route `b` changes only the task open beside the Work view.
export function onlyTaskChanged(a, b) {
  if (a?.level !== 'board' || b?.level !== 'board' || sameRoute(a, b)) return false;
  if ((a.tab || 'work') !== 'work' || (b.tab || 'work') !== 'work') return false;
  const workOf = (r) => boardRoute(r.boardId, { layout: r.layout, category: r.category });
  return sameRoute(workOf(a), workOf(b));
}

// Marks the cards and rows of `itemId` (none: no task) in `region` as the selected ones.
export function showSelected(region, itemId) {
  const wanted = new Set();
  if (itemId !== null && itemId !== undefined) {
    const id = `[data-item="${cssValue(itemId)}"]`;
    for (const el of region.querySelectorAll(MARKED.map((cls) => `${cls}${id}`).join(','))) wanted.add(el);
  }
  for (const el of region.querySelectorAll(MARKED.map((cls) => `${cls}.${SELECTED}`).join(',')))
    if (!wanted.has(el)) el.classList.remove(SELECTED);
  for (const el of wanted) el.classList.add(SELECTED);
}
