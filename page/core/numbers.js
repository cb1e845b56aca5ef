// Numbers as the tracker reads them: percentages and their rounding, and the priority scale.
import { field, listOf } from './records.js';

// Whole-number rounding with halves upwards (62.5 gives 63), as Math.round does.
export const roundHalfUp = (value) => Math.round(value);

// A number given as a number or as text; null when it does not read as a finite number.
export function numberOf(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  // A blank text is "not set", never a silent 0.
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

export const percentIsSet = (value) => numberOf(value) !== null;

export function overallCompletion(items) {
  let sum = 0;
  let count = 0;
  for (const item of listOf(items)) {
    const value = numberOf(field(item, 'effectiveProgressPercent'));
    if (value === null) continue;
    sum += value;
    count += 1;
  }
  if (count === 0) return 0;
  return Math.min(100, Math.max(0, roundHalfUp(sum / count)));
}

// Priority names for the numbers 0 to 4 (older servers use only 1 to 3).
export const PRIORITY_NAMES = Object.freeze(['Lowest', 'Low', 'Normal', 'High', 'Highest']);
export const DEFAULT_PRIORITY = 2;

// The name of a priority number, or '' for anything that is not one of the five.
export function priorityName(value) {
  const n = numberOf(value);
  return Number.isInteger(n) && n >= 0 && n < PRIORITY_NAMES.length ? PRIORITY_NAMES[n] : '';
}
