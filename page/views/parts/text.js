// Short text formats shared by every view; the time texts are the model's own.
export { exactTime, updatedAgo } from '../../model/attention.js';

// The dot between facts. An entity, not the character itself: markup of plain text then stays a
// one-byte string, half the memory and copying of a two-byte one on a board of thousands of cards.
export const BULLET = '<span class="dot" aria-hidden="true">&bull;</span>';

export function plural(count, singular, pluralWord = `${singular}s`) {
  return `${count} ${count === 1 ? singular : pluralWord}`;
}

// Lowers the first letter so a reason reads well after a colon, but keeps acronyms (API, CI).
export function lowerFirst(text) {
  const value = text === null || text === undefined ? '' : String(text);
  const chars = Array.from(value);
  if (chars.length < 2) return value.toLocaleLowerCase();
  if (/^[A-Z]$/.test(chars[1])) return value;
  return chars[0].toLocaleLowerCase() + chars.slice(1).join('');
}

export function percentText(value) {
  if (value === null || value === undefined || value === '') return '';
  const number = Number(value);
  return Number.isFinite(number) ? `${Math.floor(number + 0.5)}%` : '';
}
