// A board as a CSV file that spreadsheets open safely: formula-like cells defused, quoting only
// where needed, CRLF line ends and a byte order mark so the text is read as UTF-8.
import { hasParent, isNote } from '../core/items.js';
import { numberOf, priorityName, roundHalfUp } from '../core/numbers.js';
import { idOf, isRecord, textOf } from '../core/records.js';
import { statusLabel } from '../core/statuses.js';
import { creatorOf, identityLabel, toActor } from './actors.js';

export const CSV_COLUMNS = Object.freeze([
  'Board',
  'Category',
  'Type',
  'Parent',
  'Title',
  'Status',
  'Status reason',
  'Percent complete',
  'Due',
  'Priority',
  'Flagged',
  'Notes',
  'Created by',
  'Created',
  'Updated by',
  'Updated',
  'Item id',
]);

export const BOM = '\uFEFF';
export const CRLF = '\r\n';
export const CSV_TYPE = 'text/csv;charset=utf-8';

const FORMULA_START = /^[=+\-@\t\r]/;
const NEEDS_QUOTES = /[",\r\n]/;

function cellText(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number' && Number.isFinite(value) && /e/i.test(String(value))) {
    // Plain decimal form, never exponent notation.
    return value.toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 20 });
  }
  return String(value);
}

export function csvCell(value) {
  let text = cellText(value);
  // Defuse first, then quote, so a defused cell with a comma starts with the quote mark inside.
  if (FORMULA_START.test(text)) text = `'${text}`;
  if (NEEDS_QUOTES.test(text)) text = `"${text.replaceAll('"', '""')}"`;
  return text;
}

const typeOf = (item) => {
  if (isNote(item)) return 'Note';
  return hasParent(item) ? 'Subtask' : 'Task';
};

function percentCell(item) {
  const n = isNote(item) ? null : numberOf(item.percentComplete);
  return n === null ? '' : roundHalfUp(n);
}

const actorCell = (actor) => (actor ? identityLabel(actor) : '');

function itemRow(boardTitle, categoryNames, titles, item) {
  const note = isNote(item);
  return [
    boardTitle,
    categoryNames.get(idOf(item.categoryId)) ?? '',
    typeOf(item),
    hasParent(item) ? (titles.get(idOf(item.parentId)) ?? '') : '',
    textOf(item.titleMarkdown),
    note ? '' : statusLabel(item.status),
    textOf(item.statusReason),
    percentCell(item),
    textOf(item.dueAt),
    note ? '' : priorityName(item.priority),
    item.flagged === true ? 'Yes' : '',
    textOf(item.descriptionMarkdown),
    actorCell(creatorOf(item)),
    textOf(item.createdAt),
    actorCell(toActor(item.updatedBy)),
    textOf(item.updatedAt),
    textOf(item.itemId),
  ];
}

const firstOnly = (map, key, value) => {
  if (!map.has(key)) map.set(key, value);
};

export function boardCsv(board, categories, items) {
  const boardTitle = isRecord(board) ? textOf(board.title) : '';
  const list = Array.isArray(items) ? items.filter(isRecord) : [];
  const categoryNames = new Map();
  for (const category of Array.isArray(categories) ? categories.filter(isRecord) : []) {
    firstOnly(categoryNames, idOf(category.categoryId), textOf(category.name));
  }
  const titles = new Map();
  for (const item of list) firstOnly(titles, idOf(item.itemId), textOf(item.titleMarkdown));
  const rows = list.map((item) => itemRow(boardTitle, categoryNames, titles, item));
  rows.unshift(CSV_COLUMNS);
  return BOM + rows.map((row) => row.map(csvCell).join(',') + CRLF).join('');
}

export function csvFileName(board) {
  const title = isRecord(board) ? textOf(board.title) : '';
  const base = title
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .toLowerCase();
  return `${base || 'board'}.csv`;
}
