// Region painting: a region is rewritten only when its markup changed, and then only in the
// parts that changed (see reconcile); the person's focus, caret and inner scroll positions
// survive the rewrite.
import { hold } from './deferred.js';
import { parseParts } from './keyed.js';
import { fillAll, fillSeen, isFilling, writeProgressively } from './progressive.js';
import { reconcile } from './reconcile.js';
import { cssValue } from './parts/escape.js';

// Per region: the markup written last and its parsed parts.
const written = new WeakMap();
const parsed = new WeakMap();

// A control is found again by its action and these: a task's attention row and its card share
// the action, and only the task tells the rows apart.
const FOCUS_KEYS = ['menu', 'tab', 'layout', 'category', 'item'];

export function focusSelector(element) {
  if (!element || element.nodeType !== 1) return null;
  if (element.id) return `[id="${cssValue(element.id)}"]`;
  const action = element.getAttribute('data-action');
  // A link is known by where it goes and how it is drawn (a task's card and its attention row
  // both link to the task).
  if (!action && element.tagName === 'A' && element.hasAttribute('href')) {
    return `a[href="${cssValue(element.getAttribute('href'))}"][class="${cssValue(element.getAttribute('class') ?? '')}"]`;
  }
  if (!action) return null;
  let selector = `[data-action="${cssValue(action)}"]`;
  for (const key of FOCUS_KEYS) {
    const value = element.getAttribute(`data-${key}`);
    if (value !== null) selector += `[data-${key}="${cssValue(value)}"]`;
  }
  return selector;
}

const TEXT_TYPES = new Set(['text', 'search', 'url', 'tel', 'password', 'email', 'number', '']);

function isTextField(element) {
  if (element.tagName === 'TEXTAREA') return true;
  return element.tagName === 'INPUT' && TEXT_TYPES.has((element.getAttribute('type') || '').toLowerCase());
}

function caretOf(element) {
  if (!isTextField(element)) return null;
  try {
    return [element.selectionStart, element.selectionEnd];
  } catch {
    return null; // number inputs have no selection
  }
}

// Runs `write` inside `container` and puts the focus (and caret) back on the matching element.
export function keepFocus(doc, container, write) {
  const active = doc.activeElement;
  const inside = active && active !== container && container.contains(active);
  const selector = inside ? focusSelector(active) : null;
  const caret = inside ? caretOf(active) : null;
  const changed = write();
  if (changed && selector) {
    let again = container.querySelector(selector);
    // The focused element may sit in a part not written yet: write what the window shows now.
    // Only a control named by its id or action is worth writing everything for; a link that was
    // scrolled out of view is let go rather than write a whole board of them.
    if (!again && isFilling(container)) {
      fillSeen(container);
      again = container.querySelector(selector);
    }
    if (!again && isFilling(container) && (active.id || active.hasAttribute('data-action'))) {
      fillAll(container);
      again = container.querySelector(selector);
    }
    if (again) {
      if (doc.activeElement !== again) again.focus({ preventScroll: true });
      // Also when the rewrite itself focused the field (an opened dialog focuses its first
      // field): the caret goes back where the person was typing.
      if (caret && isTextField(again)) {
        try {
          again.setSelectionRange(caret[0], caret[1]);
        } catch {
          // a field that takes no selection keeps the browser's caret
        }
      }
    }
  }
  return changed;
}

// The inner scroll offsets of each region's scroll boxes (`data-keep-scroll`), noted as the person
// scrolls, so that a redraw never reads them: reading a layout figure right after another region
// was written would lay the page out in the middle of the redraw.
const offsets = new WeakMap();
// Scroll boxes whose offsets were put back already: a box the update kept keeps its own.
const placed = new WeakSet();

function noteScrolling(region) {
  if (offsets.has(region)) return;
  const memory = new Map();
  offsets.set(region, memory);
  const note = (event) => {
    const name = event.target?.getAttribute?.('data-keep-scroll');
    if (name) memory.set(name, { x: event.target.scrollLeft, y: event.target.scrollTop });
  };
  region.addEventListener('scroll', note, { capture: true, passive: true });
}

// Gives each scroll box the update made the offsets `lookup` has for its name.
function putScrolls(region, lookup) {
  for (const el of region.querySelectorAll('[data-keep-scroll]')) {
    if (placed.has(el)) continue;
    placed.add(el);
    const at = lookup(el.getAttribute('data-keep-scroll'));
    if (!at || (!at.x && !at.y)) continue;
    el.scrollLeft = at.x;
    el.scrollTop = at.y;
  }
}

export const lastMarkup = (element) => written.get(element);
export function forget(element) {
  written.delete(element);
  parsed.delete(element);
}

// The parsed parts of the markup last written into `element`, or none. A whole write is parsed
// when the page is next idle (or when the next update needs it), not while it is drawn.
function partsOf(element) {
  let parts = parsed.get(element);
  if (parts !== undefined) return parts;
  const markup = written.get(element);
  if (markup === undefined) return null;
  parts = parseParts(markup);
  parsed.set(element, parts);
  return parts;
}

// Writes `markup` into `element`, keyed part by keyed part when what is written is known.
// Answers WHOLE or KEYED.
export const WHOLE = 'whole';
export const KEYED = 'keyed';
// The markup before the first mark. Two markups whose heads differ differ in their frames too
// (another layout, another view), so they are never matched part by part: knowing it costs no
// reading of a board's thousands of marks.
const headOf = (markup) => {
  const at = markup.indexOf('<!--');
  return at < 0 ? markup : markup.slice(0, at);
};

function update(element, markup) {
  const was = written.get(element);
  const last = was !== undefined && headOf(was) === headOf(markup) ? partsOf(element) : null;
  const next = last ? parseParts(markup) : null;
  if (next && reconcile(element, last, next)) {
    parsed.set(element, next);
    return KEYED;
  }
  writeProgressively(element, markup);
  parsed.delete(element);
  const win = element.ownerDocument.defaultView;
  const soon = win?.requestIdleCallback ?? ((work) => win?.setTimeout(work, 50));
  soon?.(() => {
    if (written.get(element) === markup) partsOf(element);
  });
  return WHOLE;
}

// Answers false when nothing was written, else WHOLE or KEYED. Scroll boxes the update made get
// the offsets `scrolls` gives for their names (by default, the ones they had before).
// `after` runs between the rewrite and the refocus (a dialog must be open before it takes focus).
export function paint(doc, element, markup, { scrolls = null, after = null } = {}) {
  if (written.get(element) === markup) return false;
  if (!scrolls) noteScrolling(element);
  return keepFocus(doc, element, () => {
    const how = update(element, markup);
    written.set(element, markup);
    hold(element, markup);
    putScrolls(element, scrolls ?? ((name) => offsets.get(element).get(name)));
    after?.();
    return how;
  });
}
