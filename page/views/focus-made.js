// After something was made, the focus goes to it once it is drawn: a task's card or row (a
// subtask's row in the inspector), or the first control of a category that the layout shows.
import { sameId } from '../core/records.js';
import { escapeHtml } from './parts/escape.js';
import { fillAll, fillTo, isFilling } from './progressive.js';

export function focusMade(doc, afterPaint, { itemId = null, categoryId = null, inInspector = false }) {
  afterPaint(() => {
    const page = doc.getElementById('page');
    // Whether an element is drawn is asked last: asking lays the page out, and a board holds
    // thousands of controls that the plain checks rule out for nothing.
    const matches = (el) =>
      (itemId !== null
        ? el.dataset.action === 'open-task' &&
          sameId(el.dataset.item, itemId) &&
          (!inInspector || el.closest('#inspector'))
        : sameId(el.dataset.category, categoryId) && el.closest('#page')) && el.getClientRects().length > 0;
    const find = () => [...doc.querySelectorAll('[data-action]')].find(matches);
    let found = find();
    // A task in a part not written yet: that part alone, with what is above it in its column
    // or list, rather than the whole board.
    if (!found && page && itemId !== null && fillTo(page, `data-item="${escapeHtml(itemId)}"`)) found = find();
    if (!found && page && isFilling(page)) {
      fillAll(page);
      found = find();
    }
    if (!found) return;
    const target = found.tagName === 'A' || found.tagName === 'BUTTON' ? found : found.querySelector('a') || found;
    target.focus({ preventScroll: true });
    (categoryId !== null ? (doc.getElementById(`col-${categoryId}`) ?? target) : target).scrollIntoView?.({
      block: 'nearest',
      inline: 'nearest',
    });
  });
}
