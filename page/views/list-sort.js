// The List's order control: the server's work order, priority or due date, chosen per board.
import { sortKey } from '../model/sort.js';

const CHOICES = [
  ['work', 'Work order'],
  ['priority', 'Priority'],
  ['due', 'Due date'],
];

export function renderListSort(current) {
  const on = sortKey(current);
  const buttons = CHOICES.map(
    ([key, label]) =>
      `<button type="button" id="list-sort-${key}" role="radio" aria-checked="${key === on}" class="seg-btn${key === on ? ' is-on' : ''}" ` +
      `data-action="list-sort" data-sort="${key}">${label}</button>`,
  ).join('');
  return (
    '<div class="list-sort"><span class="list-sort-label" id="list-sort-label">Sort by</span>' +
    `<div class="seg" role="radiogroup" aria-labelledby="list-sort-label">${buttons}</div></div>`
  );
}
