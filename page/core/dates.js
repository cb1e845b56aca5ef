// Instants as the tracker reads and shows them: ISO time texts read once each, `now`, and the
// due date's text and input value in the person's own zone.
import { textOf } from './records.js';

// British abbreviations from a fixed table, so no system locale can change them.
export const MONTHS_SHORT = Object.freeze([
  'Jan',
  'Feb',
  'Mar',
  'Apr',
  'May',
  'Jun',
  'Jul',
  'Aug',
  'Sep',
  'Oct',
  'Nov',
  'Dec',
]);
export const WEEKDAYS_SHORT = Object.freeze(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']);

export const DAY_MS = 86_400_000;

const ISO_START = /^([+-]?\d{4,6})-(\d{2})-(\d{2})/;

// The engine's parser rolls 31 February over into March; such a date is unreadable here.
function isCalendarDate(text) {
  const [, y, m, d] = ISO_START.exec(text);
  const year = Number(y);
  const month = Number(m);
  const day = Number(d);
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const length = month === 2 ? (leap ? 29 : 28) : month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
  return day <= length;
}

function parseTimeText(value) {
  const text = value.trim();
  return ISO_START.test(text) && isCalendarDate(text) ? Date.parse(text) : NaN;
}

// Every drawing reads the same few thousand time texts many times over (recency, staleness,
// ordering), so each text is parsed once; the memo is dropped whole when it grows large.
const parsedTimes = new Map();
const PARSED_TIMES_LIMIT = 50_000;

// Only texts that name their offset: one without reads in the zone of the moment, which may change.
const ZONED = /(?:z|[+-]\d{2}:?\d{2})$/i;

function parsedTime(text) {
  // Only zoned texts are kept, so a text found needs no second look at its zone.
  let ms = parsedTimes.get(text);
  if (ms !== undefined) return ms;
  if (!ZONED.test(text)) return parseTimeText(text);
  ms = parseTimeText(text);
  if (parsedTimes.size >= PARSED_TIMES_LIMIT) parsedTimes.clear();
  parsedTimes.set(text, ms);
  return ms;
}

// Milliseconds since the epoch of an instant given as ISO text, Date or number; null if unreadable.
export function timeOf(value) {
  let ms = NaN;
  if (typeof value === 'string') ms = parsedTime(value);
  else if (typeof value === 'number') ms = value;
  else if (value instanceof Date) ms = value.getTime();
  return Number.isFinite(ms) ? ms : null;
}

// Whether a record field holds a readable ISO time text (the wire never sends times as numbers).
export const isTimeText = (value) => typeof value === 'string' && timeOf(value) !== null;

// `now` as milliseconds: the present moment unless the caller passes a readable instant.
export function nowOf(now) {
  return timeOf(now) ?? Date.now();
}

const pad2 = (n) => String(n).padStart(2, '0');
const pad4 = (n) => (n < 0 ? '-' + String(-n).padStart(6, '0') : String(n).padStart(4, '0'));

// Wall-clock parts of an instant in the environment's time zone.
export function localParts(ms) {
  const d = new Date(ms);
  return {
    year: d.getFullYear(),
    month: d.getMonth(),
    day: d.getDate(),
    weekday: d.getDay(),
    hour: d.getHours(),
    minute: d.getMinutes(),
  };
}

// "28 Oct 2026, 17:00" in the person's own zone.
export function formatDueDate(value) {
  const ms = timeOf(value);
  if (ms === null) return '';
  const p = localParts(ms);
  return `${p.day} ${MONTHS_SHORT[p.month]} ${p.year}, ${pad2(p.hour)}:${pad2(p.minute)}`;
}

export function dateTimeInputValue(value) {
  const ms = timeOf(value);
  if (ms === null) return '';
  const p = localParts(ms);
  return `${pad4(p.year)}-${pad2(p.month + 1)}-${pad2(p.day)}T${pad2(p.hour)}:${pad2(p.minute)}`;
}

const LOCAL_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;

// A local date-and-time input value as an instant; full ISO instants are read as they are.
export function localInputTime(value) {
  const text = textOf(value).trim();
  const m = LOCAL_DATE_TIME.exec(text);
  if (!m) return timeOf(text);
  const [year, month, day, hour, minute, second = '0', milli = '0'] = m.slice(1);
  const date = new Date(
    Number(year),
    Number(month) - 1,
    Number(day),
    Number(hour),
    Number(minute),
    Number(second),
    Number(milli.padEnd(3, '0')),
  );
  // Reject values the Date constructor would roll over (month 13, 31 February...).
  if (date.getMonth() !== Number(month) - 1 || date.getDate() !== Number(day)) return null;
  const ms = date.getTime();
  return Number.isFinite(ms) ? ms : null;
}
