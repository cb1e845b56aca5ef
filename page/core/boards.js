// Boards: archived ones, the account's Current board, and the rules a board's new name must meet.
import { field, textOf } from './records.js';

export const CURRENT_BOARD = 'Current';
export const BOARD_TITLE_MAX = 120;

export const RENAME_EMPTY = 'Give the board a name';
export const RENAME_TOO_LONG = 'A board name can be at most 120 characters.';
export const RENAME_CURRENT_BOARD = 'The Current board keeps its name. Make another board for other work.';
export const RENAME_TO_CURRENT = "Current is the name of each account's default board, so no other board can take it.";
export const RENAME_ARCHIVED = 'This board is archived. Restore it to rename it.';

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
