// The desktop window's right-click menu: what was clicked (a task, a board, a List group)
// and which commands it gets. The menu itself is the suite's shared script.
import { COMMANDS } from '../track-commands.js';
import { trackMenuSpec } from '../track-menu.js';

export const MENU_LABEL = 'Track';
export const COPIED_TEXT = 'Copied.';
export const COPY_REFUSED_TEXT = 'The clipboard refused the copy.';

const SCRIPTS = ['../shell/icons.js', '../shell/context-menu.js', '../shell/registry-menu.js'];
const STYLE_SHEET = '../context-menu.css';
// The title element of a card, list row, subtask row, attention entry, search result or board row.
// The List view's group head (the shorter class is what the Work view draws).
const GROUP_HEAD = '.lgroup-head, .lg-head';
const TITLE_SELECTOR = '[data-title], .title, [class$="-title"], [class*="-title "]';

function elementOf(node) {
  return node && node.nodeType === 3 ? node.parentElement : node;
}

// The nearest task, else board, else List group head around the target; null for anything else.
export function placeOf(target) {
  const el = elementOf(target);
  if (!el || !el.closest) return null;
  const task = el.closest('[data-action="open-task"]');
  if (task) return { context: 'task', element: task };
  const board = el.closest('[data-action="open-board"]');
  if (board) return { context: 'board', element: board };
  const head = el.closest(GROUP_HEAD);
  if (head) {
    const fold = head.querySelector('[data-action="toggle-group"]') || head.querySelector('[aria-expanded]');
    return { context: 'group', element: fold || head };
  }
  return null;
}

export function titleOf(element) {
  const title = element.querySelector(TITLE_SELECTOR) || element;
  return String(title.textContent || '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function itemsFor(place, { copy, registryMenu = globalThis.RegistryMenu } = {}) {
  if (!place || !registryMenu) return [];
  const act = {
    run(id) {
      const command = COMMANDS.find((c) => c.id === id);
      if (!command) return;
      if (command.run === 'copy-title') copy(titleOf(place.element));
      else place.element.click();
    },
    blocked: () => false,
    active: () => false,
  };
  const folded = place.context === 'group' && place.element.getAttribute('aria-expanded') === 'false';
  return registryMenu.build({ registry: COMMANDS, context: place.context, spec: trackMenuSpec({ folded }), act });
}

function loadScript(doc, src) {
  return new Promise((resolve) => {
    const script = doc.createElement('script');
    script.src = src;
    script.onload = () => resolve(true);
    script.onerror = () => resolve(false);
    doc.head.appendChild(script);
  });
}

export async function installContextMenu(win, { say }) {
  const doc = win.document;
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = new URL(STYLE_SHEET, import.meta.url).href;
  doc.head.appendChild(link);
  for (const path of SCRIPTS) {
    if (!(await loadScript(doc, new URL(path, import.meta.url).href))) return false;
  }
  if (!win.ContextMenu || !win.RegistryMenu) return false;
  const copy = async (text) => {
    try {
      await win.navigator.clipboard.writeText(text);
      say(COPIED_TEXT);
    } catch {
      say(COPY_REFUSED_TEXT);
    }
  };
  win.ContextMenu.install({
    label: MENU_LABEL,
    doc,
    provide: (target) => itemsFor(placeOf(target), { copy, registryMenu: win.RegistryMenu }),
  });
  return true;
}
