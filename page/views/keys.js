// The page's keys, in the order they are tried: Alt and an arrow on a category moves it, arrows
// in a menu step through it, Escape closes what is on top (search, menu, task), Enter in the
// search opens the first result, Enter or Space picks a person, then the single-key shortcuts
// (views/keyboard-map.js) and / or Ctrl+K to the search.
import { boardRoute } from '../data/router.js';
import { createKeyboardMap, isTyping } from './keyboard-map.js';
import { menuButtonName, menuKey } from './menu-keys.js';
import { searchResults } from './search.js';

const ARROWS = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -1, ArrowDown: 1 };

// `env`: document, window, store, router, handlers (the controller's click table), taskUi,
// actions, afterPaint(work), route(), query() (the search's text), clearSearch(), closeMenus(),
// moveCategory(id, how) (views/board-controller.js), vertical(), report(error).
export function installKeys(env) {
  const { document: doc, window: win, store, router, handlers, taskUi, actions, afterPaint } = env;
  const { route, query, clearSearch, closeMenus, moveCategory, vertical, report } = env;
  const state = store.state;
  const keyboard = createKeyboardMap({ document: doc, store, handlers, taskUi, actions, afterPaint });

  function categoryKey(event) {
    const step = ARROWS[event.key];
    if (!step || !event.altKey || event.ctrlKey || event.metaKey) return false;
    const active = doc.activeElement;
    const id =
      active?.closest?.('[data-drag-cat].chip')?.dataset.dragCat ?? active?.closest?.('.cat-menu')?.dataset.category;
    if (id === undefined) return false;
    const upDown = event.key === 'ArrowUp' || event.key === 'ArrowDown';
    if (upDown !== vertical()) return true;
    moveCategory(id, { step }).catch(report);
    return true;
  }

  function openResult(result) {
    clearSearch();
    if (result.type === 'board') {
      router.push(boardRoute(result.board.boardId));
      return;
    }
    const boardId = result.board?.boardId ?? result.item.boardId;
    if (handlers['open-task']) handlers['open-task']({ board: String(boardId), item: String(result.item.itemId) });
    else router.push(boardRoute(boardId, { taskId: result.item.itemId }));
  }

  doc.addEventListener('keydown', (event) => {
    const active = doc.activeElement;
    if (categoryKey(event)) {
      event.preventDefault();
      return;
    }
    if (menuKey(event, doc, (menu) => store.set('ui', { menu }))) {
      event.preventDefault();
      return;
    }
    if (event.key === 'Escape') {
      if (state.ui.dialog) return; // the open dialog closes itself
      if (query() !== '') {
        clearSearch();
      } else if (state.ui.menu) {
        const button = menuButtonName(doc);
        closeMenus();
        if (button !== null)
          doc.querySelector(`[data-action="toggle-menu"][data-menu="${win.CSS.escape(button)}"]`)?.focus();
      } else if (route().taskId) taskUi.closeTask?.();
      else return;
      event.preventDefault();
      return;
    }
    if (event.key === 'Enter' && active?.id === 'search') {
      const first = searchResults(state, query())[0];
      event.preventDefault();
      if (first) openResult(first);
      return;
    }
    if ((event.key === 'Enter' || event.key === ' ') && active?.dataset?.action === 'select-person') {
      event.preventDefault();
      active.click();
      return;
    }
    const shortcut = keyboard.key(event);
    if (shortcut) {
      event.preventDefault();
      shortcut.catch(report);
      return;
    }
    const slash = event.key === '/' && !event.ctrlKey && !event.metaKey && !event.altKey;
    const findKey = (event.key === 'k' || event.key === 'K') && (event.ctrlKey || event.metaKey);
    if ((slash || findKey) && !isTyping(active)) {
      event.preventDefault();
      handlers['focus-search']();
    }
  });
}
