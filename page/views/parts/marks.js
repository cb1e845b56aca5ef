// The flag and priority marks that stand beside a task's title on cards, List rows and attention
// rows, so that flagged and urgent work stands out before the task is opened. Each is an image
// with an accessible name; notes carry none.
import { isNote } from '../../core/items.js';
import { numberOf } from '../../core/numbers.js';
import { lineIcon } from './icons.js';

export const FLAG_MARK = 'Flagged';
export const PRIORITY_MARKS = Object.freeze({ 4: 'Highest priority', 3: 'High priority', 0: 'Lowest priority' });

// Chevrons on the 24-unit grid: two up for Highest, one up for High, one down for Lowest.
const CHEVRONS = Object.freeze({
  4: 'M6.5 12.5L12 7l5.5 5.5M6.5 18L12 12.5l5.5 5.5',
  3: 'M6.5 15L12 9.5l5.5 5.5',
  0: 'M6.5 9.5L12 15l5.5-5.5',
});
const TONES = Object.freeze({ 4: 'highest', 3: 'high', 0: 'lowest' });

function mark(kind, label, drawing) {
  return `<span class="tmark tmark-${kind}" role="img" aria-label="${label}" title="${label}">${drawing}</span>`;
}

const chevrons = (path) =>
  `<svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="${path}"/></svg>`;

// `lowest`: whether Lowest is worth a mark here (the List, where priority can be sorted by).
export function taskMarks(item, { lowest = false } = {}) {
  if (!item || isNote(item)) return '';
  let out = item.flagged === true ? mark('flag', FLAG_MARK, lineIcon('flag', 16)) : '';
  const priority = numberOf(item.priority);
  if (priority === 4 || priority === 3 || (priority === 0 && lowest)) {
    out += mark(TONES[priority], PRIORITY_MARKS[priority], chevrons(CHEVRONS[priority]));
  }
  return out ? `<span class="tmarks">${out}</span>` : '';
}
