import { isNote } from '../core/items.js';
import { escapeHtml } from './parts/escape.js';
import { lineIcon } from './parts/icons.js';
import { statusSymbol } from './parts/status.js';
import { taskIcon } from './parts/task-icon.js';

export const SEARCH_LIMIT = 8;

const lower = (value) => String(value ?? '').toLocaleLowerCase();

function itemLists(itemsByBoard) {
  if (itemsByBoard instanceof Map) return [...itemsByBoard.entries()];
  return itemsByBoard && typeof itemsByBoard === 'object' ? Object.entries(itemsByBoard) : [];
}

export function searchResults(state, query, limit = SEARCH_LIMIT) {
  const needle = lower(String(query ?? '').trim());
  if (!needle) return [];
  const boards = Array.isArray(state?.boards) ? state.boards : [];
  const results = boards
    .filter((board) => lower(board.title).includes(needle))
    .map((board) => ({ type: 'board', board }));
  for (const [boardId, items] of itemLists(state?.itemsByBoard)) {
    if (results.length >= limit) break;
    const board = boards.find((candidate) => String(candidate.boardId) === String(boardId)) || null;
    for (const item of Array.isArray(items) ? items : []) {
      if (isNote(item)) continue;
      const text = `${item.titleMarkdown ?? ''} ${item.descriptionMarkdown ?? ''}`;
      if (lower(text).includes(needle)) results.push({ type: 'task', item, board });
    }
  }
  return results.slice(0, limit);
}

function row(result, index, iconSrc) {
  const first = index === 0 ? ' aria-selected="true"' : ' aria-selected="false"';
  if (result.type === 'board') {
    const id = escapeHtml(result.board.boardId);
    return (
      `<li class="sr-row${index === 0 ? ' is-first' : ''}" role="option"${first} data-action="open-board" data-board="${id}">` +
      `${lineIcon('folder', 20)}<span class="sr-title">${escapeHtml(result.board.title)}</span><small class="sr-where">Board</small></li>`
    );
  }
  const { item, board } = result;
  const mark = taskIcon(item.icon, 20, iconSrc) || statusSymbol(item.status, 20);
  const boardId = board?.boardId ?? item.boardId;
  return (
    `<li class="sr-row${index === 0 ? ' is-first' : ''}" role="option"${first} data-action="open-task" ` +
    `data-board="${escapeHtml(boardId)}" data-item="${escapeHtml(item.itemId)}">` +
    `${mark}<span class="sr-title">${escapeHtml(item.titleMarkdown)}</span><small class="sr-where">${escapeHtml(board?.title)}</small></li>`
  );
}

export function renderSearchResults(results, query, iconSrc, rect) {
  if (!String(query ?? '').trim()) return '';
  const box = rect || { bottom: 0, left: 0, width: 0 };
  const style =
    `top:${Math.round(box.bottom + 6)}px;left:${Math.round(box.left)}px;` +
    `width:${Math.round(Math.max(box.width, 320))}px`;
  const rows = results.length
    ? results.map((result, index) => row(result, index, iconSrc)).join('')
    : '<li class="sr-none" role="option" aria-disabled="true">Nothing found</li>';
  return `<ul class="search-results" id="search-results" role="listbox" aria-label="Search results" style="${style}">${rows}</ul>`;
}
