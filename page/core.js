// The tracker's vocabulary and the small operations every other model module and view share.
// Every function here is pure and answers for any input: unreadable values give '', false or null.

const freeze = (list) => Object.freeze([...list]);

export const STATUS_ORDER = freeze([
  'todo',
  'inprogress',
  'paused',
  'blocked',
  'done',
  'failed',
  'cancelled',
  'skipped',
  'abandoned',
]);

const statusEntry = (key, label, tone, base, mark, markTone) =>
  Object.freeze({ key, label, tone, glyph: Object.freeze({ base, mark, markTone }) });

export const STATUS = Object.freeze({
  todo: statusEntry('todo', 'To do', 'slate', 'outline', 'none', 'none'),
  inprogress: statusEntry('inprogress', 'In progress', 'blue', 'half', 'none', 'none'),
  paused: statusEntry('paused', 'Paused', 'amber', 'filled', 'bars', 'white'),
  blocked: statusEntry('blocked', 'Blocked', 'orange', 'outline', 'slash', 'status'),
  done: statusEntry('done', 'Done', 'green', 'filled', 'tick', 'white'),
  failed: statusEntry('failed', 'Failed', 'red', 'outline', 'cross', 'status'),
  cancelled: statusEntry('cancelled', 'Cancelled', 'violet', 'filled', 'minus', 'white'),
  skipped: statusEntry('skipped', 'Skipped', 'teal', 'filled', 'skip', 'white'),
  abandoned: statusEntry('abandoned', 'Abandoned', 'stone', 'dashed', 'fall', 'status'),
});

export const FINISHED_STATUSES = freeze(['done', 'cancelled', 'skipped', 'abandoned']);
export const OPEN_STATUSES = freeze(['todo', 'inprogress', 'paused', 'blocked', 'failed']);
export const TERMINAL_STATUSES = freeze(['done', 'cancelled', 'skipped', 'abandoned', 'failed']);
export const STALE_STATUSES = freeze(['todo', 'inprogress', 'paused', 'blocked']);
export const REASON_STATUSES = freeze(['blocked', 'failed', 'paused', 'cancelled', 'skipped', 'abandoned']);

export const TASK_KIND = 'task';
export const NOTE_KIND = 'note';

export const CURRENT_BOARD = 'Current';
export const BOARD_TITLE_MAX = 120;

export const RENAME_EMPTY = 'Give the board a name';
export const RENAME_TOO_LONG = 'A board name can be at most 120 characters.';
export const RENAME_CURRENT_BOARD = 'The Current board keeps its name. Make another board for other work.';
export const RENAME_TO_CURRENT = "Current is the name of each account's default board, so no other board can take it.";
export const RENAME_ARCHIVED = 'This board is archived. Restore it to rename it.';

// Priority names for the numbers 0 to 4 (older servers use only 1 to 3).
export const PRIORITY_NAMES = freeze(['Lowest', 'Low', 'Normal', 'High', 'Highest']);
export const DEFAULT_PRIORITY = 2;

// The name of a priority number, or '' for anything that is not one of the five.
export function priorityName(value) {
  const n = numberOf(value);
  return Number.isInteger(n) && n >= 0 && n < PRIORITY_NAMES.length ? PRIORITY_NAMES[n] : '';
}

// Which item fields each version group guards; a patch names the versions it began from.
export const VERSION_GROUPS = Object.freeze({
  title: freeze(['titleMarkdown']),
  description: freeze(['descriptionMarkdown']),
  state: freeze(['status', 'statusReason', 'percentComplete']),
  flag: freeze(['flagged']),
  priority: freeze(['priority']),
  dueDate: freeze(['dueAt']),
  icon: freeze(['iconId', 'iconName']),
  lifecycle: freeze([]),
});

// British abbreviations from a fixed table, so no system locale can change them.
export const MONTHS_SHORT = freeze([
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
export const WEEKDAYS_SHORT = freeze(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']);

export const DAY_MS = 86_400_000;

// ---- small readers shared by the model modules ----

export const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

const field = (record, name) => (isRecord(record) ? record[name] : undefined);

// A text field as text: strings as they are, finite numbers in decimal, anything else empty.
export function textOf(value) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'bigint') return String(value);
  return '';
}

// An id as the text the page compares ids by; '' when there is none.
export const idOf = (value) => textOf(value);
// Two ids name the same record: both present and equal as text (the server's numbers and the
// page's strings alike).
export const sameId = (a, b) =>
  a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);

export const hasParent = (item) => idOf(field(item, 'parentId')) !== '';

export const isNote = (item) => field(item, 'kind') === NOTE_KIND;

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

export const statusOf = (item) => field(item, 'status');

const inSet = (set, status) => typeof status === 'string' && set.includes(status);

export const isFinished = (status) => inSet(FINISHED_STATUSES, status);

const listOf = (value) => (Array.isArray(value) ? value.filter(isRecord) : []);

// ---- statuses ----

export function statusInfo(status) {
  return typeof status === 'string' && Object.hasOwn(STATUS, status) ? STATUS[status] : STATUS.todo;
}

export const statusLabel = (status) => statusInfo(status).label;

export function workRank(item) {
  const status = statusOf(item);
  if (isFinished(status)) return 2;
  return status === 'paused' ? 1 : 0;
}

// Stable partition: open work first, paused next, finished last; the server's order stands within.
export function byWorkState(rows) {
  const ranks = [[], [], []];
  for (const row of listOf(rows)) ranks[workRank(row)].push(row);
  return ranks.flat();
}

export const tasksOnly = (items) => listOf(items).filter((item) => !isNote(item));

export const isActive = (item) => isRecord(item) && !isNote(item) && !isFinished(statusOf(item));

export function statusCounts(items) {
  const counts = Object.fromEntries(STATUS_ORDER.map((key) => [key, 0]));
  for (const item of tasksOnly(items)) {
    const status = statusOf(item);
    if (inSet(STATUS_ORDER, status)) counts[status] += 1;
  }
  return counts;
}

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

export function isOverdue(item, now) {
  const due = timeOf(field(item, 'dueAt'));
  if (due === null || inSet(TERMINAL_STATUSES, statusOf(item))) return false;
  return due < nowOf(now);
}

export function overdueItems(items, now) {
  const at = nowOf(now);
  return tasksOnly(items).filter((item) => isOverdue(item, at));
}

// Breadth first: the id, its children in list order, their children, and so on.
export function subtreeIds(items, itemId) {
  const children = childrenById(items);
  const root = idOf(itemId);
  const ids = [root];
  const seen = new Set(ids);
  for (let i = 0; i < ids.length; i += 1) {
    for (const child of children.get(ids[i]) ?? []) {
      const id = idOf(field(child, 'itemId'));
      // A malformed parent cycle must not loop forever.
      if (seen.has(id)) continue;
      seen.add(id);
      ids.push(id);
    }
  }
  return ids;
}

// Map from a parent id to its children, in list order.
export function childrenById(items) {
  const children = new Map();
  for (const item of listOf(items)) {
    if (!isRecord(item) || !hasParent(item)) continue;
    const parent = idOf(item.parentId);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(item);
  }
  return children;
}

// ---- boards ----

export function isInactive(board) {
  const archivedAt = field(board, 'archivedAt');
  return archivedAt !== undefined && archivedAt !== null && archivedAt !== '';
}

const CURRENT_KEY = CURRENT_BOARD.toLowerCase();
const isCurrentTitle = (title) => textOf(title).trim().toLowerCase() === CURRENT_KEY;

export const isCurrentBoard = (board) => isCurrentTitle(field(board, 'title'));

export function boardRenameRefusal(board, title) {
  const wanted = textOf(title).trim();
  if (wanted === '') return RENAME_EMPTY;
  if ([...wanted].length > BOARD_TITLE_MAX) return RENAME_TOO_LONG;
  if (isCurrentBoard(board)) return RENAME_CURRENT_BOARD;
  if (isCurrentTitle(wanted)) return RENAME_TO_CURRENT;
  if (isInactive(board)) return RENAME_ARCHIVED;
  return '';
}

// The session answer names its account by `accountId`, or by `id` on servers that send that.
export function accountIdOf(account) {
  if (!isRecord(account)) return '';
  const id = account.accountId ?? account.id;
  return idOf(id);
}

// ---- dates ----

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

// ---- edits ----

const savedText = (value) => textOf(value);
const isEmptyValue = (value) => value === null || value === undefined || value === '';

// The form shows Normal for an item without a priority, so that is what an edit compares with.
const savedPriority = (value) => numberOf(value) ?? DEFAULT_PRIORITY;

// The API's `changes` for an edit: only the fields whose form value differs from the saved item.
// A field missing from `values` was not in the form and is left alone.
export function changedFields(item, values) {
  const saved = isRecord(item) ? item : {};
  const form = isRecord(values) ? values : {};
  const has = (name) => form[name] !== undefined;
  const changes = {};

  if (has('titleMarkdown')) {
    const title = textOf(form.titleMarkdown).trim();
    if (title !== savedText(saved.titleMarkdown)) changes.titleMarkdown = title;
  }
  if (has('descriptionMarkdown')) {
    const notes = textOf(form.descriptionMarkdown);
    if (notes !== savedText(saved.descriptionMarkdown)) changes.descriptionMarkdown = notes;
  }
  if (has('status') && form.status !== saved.status) changes.status = form.status;
  if (has('statusReason')) {
    const reason = textOf(form.statusReason);
    if (reason !== savedText(saved.statusReason)) changes.statusReason = reason;
  }
  if (has('percentComplete')) {
    const percent = numberOf(form.percentComplete);
    const before = numberOf(saved.percentComplete);
    if (percent !== before) changes.percentComplete = percent;
  }
  const priority = numberOf(form.priority);
  // An unreadable priority is never sent; the saved one stands.
  if (priority !== null && priority !== savedPriority(saved.priority)) {
    changes.priority = priority;
  }
  if (has('dueAt')) {
    const before = timeOf(saved.dueAt);
    if (isEmptyValue(form.dueAt)) {
      if (before !== null) changes.dueAt = null;
    } else {
      const text = textOf(form.dueAt).trim();
      const due = localInputTime(text);
      // The form shows minutes only, and the hour repeated at a clock change reads twice: a form
      // still showing the saved wall-clock time is no edit. An unreadable date changes nothing.
      const unchanged = before !== null && text === dateTimeInputValue(before);
      if (due !== null && due !== before && !unchanged) changes.dueAt = new Date(due).toISOString();
    }
  }
  if (has('flagged') && Boolean(form.flagged) !== Boolean(saved.flagged)) {
    changes.flagged = Boolean(form.flagged);
  }
  return changes;
}
