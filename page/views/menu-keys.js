// Keys in the page's menus and the status list: the up and down arrows move between entries
// (round at the ends), Home and End go to the ends, and an arrow on a closed menu's button opens
// it and steps in (down: the chosen entry or the first; up: the last).
const ENTRY = '[role="menuitem"], [role="menuitemcheckbox"], [role="menuitemradio"], [role="option"]';
const STEPS = new Set(['ArrowDown', 'ArrowUp', 'Home', 'End']);

// The entry to focus among `count` when `key` is pressed on entry `at` (-1: on the button).
function stepIndex(count, at, key) {
  if (count === 0) return -1;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (key === 'ArrowDown') return at < 0 ? 0 : (at + 1) % count;
  if (key === 'ArrowUp') return at < 0 ? count - 1 : (at - 1 + count) % count;
  return at;
}

const entriesOf = (menu) =>
  [...menu.querySelectorAll(ENTRY)].filter((el) => !el.disabled && el.getAttribute('aria-disabled') !== 'true');
const menuOf = (button) => button.closest('.menu-wrap')?.querySelector('.menu') ?? null;

// Handles the key when the focus is in a menu or on a menu's button; `open(name)` opens a menu
// and redraws at once. Answers whether the key was taken.
export function menuKey(event, doc, open) {
  if (!STEPS.has(event.key) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
  const active = doc.activeElement;
  let menu = active?.closest?.('.menu') ?? null;
  let at = -1;
  if (menu) {
    at = entriesOf(menu).indexOf(active);
  } else {
    const button = active?.closest?.('[data-action="toggle-menu"]');
    if (!button || event.key === 'Home' || event.key === 'End') return false;
    menu = menuOf(button);
    if (!menu) {
      const name = button.dataset.menu;
      open(name);
      // The redraw kept the focus on the button, now drawn anew.
      menu = menuOf(doc.activeElement?.closest?.('[data-action="toggle-menu"]') ?? button);
      if (!menu) return true;
    }
  }
  const entries = entriesOf(menu);
  const chosen = entries.findIndex((el) => el.getAttribute('aria-selected') === 'true');
  const next = at < 0 && event.key === 'ArrowDown' && chosen >= 0 ? chosen : stepIndex(entries.length, at, event.key);
  entries[next]?.focus();
  return true;
}

// Escape from inside a menu: the focus goes back to the menu's button once the menu is closed.
export function menuButtonName(doc) {
  const menu = doc.activeElement?.closest?.('.menu');
  return menu?.closest('.menu-wrap')?.querySelector('[data-action="toggle-menu"]')?.dataset.menu ?? null;
}
