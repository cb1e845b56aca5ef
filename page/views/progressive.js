// Long views are windowed: what fills the first screens is written at once, and each later part
// only when the person comes near it, so a board of thousands of rows opens as fast as one of a
// few dozen and the page holds a few screens of them, not thousands. A view wraps each part that
// may wait in `later`; the writer puts an empty slot of the part's estimated height in its place.
//
// A slot is filled before the frame that would show it: when the write is first seen, every slot
// that starts above the bottom (and left of the right edge) of what its scroll box shows; once
// the page is next idle and on each scroll or resize after, the same with a margin of NEAR_PX,
// so scrolling meets written rows.
// Everything above what is shown is always written, so a restored scroll offset shows exactly
// what a whole write would, and filling only ever grows the page below and beside the view.
//
// A view's own markup never holds "<!--" otherwise: every value from data is escaped, so "<"
// cannot come from a title or a name, and the markers cannot be forged.
//
// A keyed update (see reconcile) keeps the slots of parts that did not change and adds slots of
// its own; each slot is known by the markup it stands for (a part drawn only when written, see
// deferred, by its mark).
import { contentOf, holds } from './deferred.js';
import { toHtml } from './keyed.js';

const OPEN = '<!--later:';
const CLOSE = '<!--/later-->';
const NEAR_PX = 900;

const SLOT_CLASS = 'later-slot';
const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]';
const FOLLOWING = 4; // Node.DOCUMENT_POSITION_FOLLOWING

// An empty slot of the given height, as markup.
export const slotMarkup = (heightPx) =>
  `<div class="${SLOT_CLASS}" style="height:${Math.max(0, Math.round(heightPx))}px" aria-hidden="true"></div>`;

// Marks `markup` as a part that may be written when it comes near, reserving `heightPx`.
export function later(markup, heightPx) {
  if (!markup) return '';
  return `${OPEN}${Math.max(0, Math.round(heightPx))}-->${markup}${CLOSE}`;
}

// The markup to write at once, with a slot in place of each later part, and the parts in order.
export function splitLater(markup) {
  const parts = [];
  if (!markup.includes(OPEN)) return { now: markup, parts };
  let now = '';
  let at = 0;
  for (let start = markup.indexOf(OPEN); start >= 0; start = markup.indexOf(OPEN, at)) {
    const headEnd = markup.indexOf('-->', start);
    const end = headEnd < 0 ? -1 : markup.indexOf(CLOSE, headEnd);
    if (end < 0) break; // an unclosed marker: the rest is written as it stands
    const height = Number(markup.slice(start + OPEN.length, headEnd)) || 0;
    now += markup.slice(at, start) + slotMarkup(height);
    parts.push(markup.slice(headEnd + 3, end));
    at = end + CLOSE.length;
  }
  return { now: now + markup.slice(at), parts };
}

// Per written element: its empty slots (each with the markup it stands for), and who waits for
// the first look.
const fills = new WeakMap();
const watched = new WeakSet();

function register(state, slot, markup) {
  state.pending.set(slot, markup);
  state.byMarkup?.set(markup, slot);
}

function unregister(state, slot) {
  const markup = state.pending.get(slot);
  state.pending.delete(slot);
  if (state.byMarkup?.get(markup) === slot) state.byMarkup.delete(markup);
}

function fill(state, slot) {
  const markup = state.pending.get(slot);
  if (markup === undefined || !slot.isConnected) return;
  unregister(state, slot);
  slot.outerHTML = toHtml(contentOf(markup));
}

const emptySlots = (element) => element.querySelectorAll(`.${SLOT_CLASS}`);

// The element's scroll boxes: itself and every inner box that keeps its scroll across redraws.
const scrollBoxes = (element) => [element, ...element.querySelectorAll('[data-keep-scroll]')];

// What a scroll box shows, within the window.
function shownArea(box, win) {
  const rect = box.getBoundingClientRect();
  return { bottom: Math.min(rect.bottom, win.innerHeight), right: Math.min(rect.right, win.innerWidth) };
}

// Fills every slot that starts above the bottom and left of the right edge of what its scroll
// box shows, `margin` further on, then puts back the scroll offsets, so what the person sees is
// exactly what a whole write would have shown there.
function fillNear(element, state, margin) {
  const win = element.ownerDocument.defaultView;
  if (!win || state.pending.size === 0) return;
  const near = [];
  // A board holds hundreds of slots in a few scroll boxes: each box is measured once. The slots
  // are the ones waiting, not found by a search of a page that holds thousands of written rows.
  const areas = new Map();
  for (const slot of state.pending.keys()) {
    if (!slot.isConnected) continue;
    const box = slot.getBoundingClientRect();
    const scroller = boxOf(element, slot);
    let shown = areas.get(scroller);
    if (!shown) areas.set(scroller, (shown = shownArea(scroller, win)));
    if (box.top < shown.bottom + margin && box.left < shown.right + margin) near.push(slot);
  }
  if (near.length === 0) return;
  const offsets = scrollBoxes(element).map((box) => [box, box.scrollLeft, box.scrollTop]);
  for (const slot of near) fill(state, slot);
  for (const [box, left, top] of offsets) {
    // Only a box that moved is set back: setting one would end a smooth scroll under way.
    if (box.isConnected && box.scrollLeft !== left) box.scrollLeft = left;
    if (box.isConnected && box.scrollTop !== top) box.scrollTop = top;
  }
}

function finishLook(state) {
  state.seen = true;
  for (const resolve of state.waiting.splice(0)) resolve();
}

// Scrolls and resizes fill what comes near once a frame, before it is drawn; Tab fills what it
// would otherwise skip.
function watch(element) {
  if (watched.has(element)) return;
  watched.add(element);
  const win = element.ownerDocument.defaultView;
  let asked = false;
  const check = () => {
    if (asked) return;
    asked = true;
    win.requestAnimationFrame(() => {
      asked = false;
      const state = fills.get(element);
      if (state?.seen) fillNear(element, state, NEAR_PX);
    });
  };
  element.addEventListener('scroll', check, { capture: true, passive: true });
  win.addEventListener('resize', check, { passive: true });
  // Tab must not skip the rows of a slot: the slots between the focus and where Tab goes are
  // written before the browser moves the focus.
  element.addEventListener('keydown', (event) => {
    const state = fills.get(element);
    if (event.key !== 'Tab' || !state?.pending.size) return;
    const active = element.ownerDocument.activeElement;
    if (!element.contains(active)) return;
    const controls = [...element.querySelectorAll(FOCUSABLE)].filter((control) => control.tabIndex >= 0);
    const at = controls.indexOf(active);
    fillBetween(element, active, controls[event.shiftKey ? at - 1 : at + 1] ?? null, !event.shiftKey);
  });
}

// Writes what lies between `from` and `to` (the next element written in that direction, or none)
// before a step moves from one to the other, so the step reaches what comes between. Forward,
// the next slot is enough: its parts hold the next stop. Backward, every slot up to `from` is
// written, so nothing above what the step scrolls to stays estimated. Answers whether any was.
export function fillBetween(element, from, to, forward) {
  const state = fills.get(element);
  if (!state?.pending.size) return false;
  const [first, last] = forward ? [from, to] : [to, from];
  const between = [...emptySlots(element)].filter(
    (slot) =>
      (!first || first.compareDocumentPosition(slot) & FOLLOWING) &&
      (!last || slot.compareDocumentPosition(last) & FOLLOWING),
  );
  for (const slot of forward ? between.slice(0, 1) : between) fill(state, slot);
  return between.length > 0;
}

// A new look cycle for `element`: what the window shows is filled before the next frame, then
// the parts beyond it when the page is idle. Answers the state.
function startLook(element) {
  const old = fills.get(element);
  if (old) finishLook(old);
  const state = { pending: old?.pending ?? new Map(), byMarkup: old?.byMarkup ?? null, waiting: [], seen: false };
  fills.set(element, state);
  watch(element);
  const win = element.ownerDocument.defaultView;
  // The first look waits until the controller has put the scroll offsets back, which it does
  // right after the write; a frame or a task, whichever comes first, takes it.
  const look = () => {
    if (fills.get(element) !== state || state.seen) return;
    fillNear(element, state, 0);
    finishLook(state);
    // Then, when the page is idle, the parts just beyond the view, for the first scroll to meet.
    const beyond = () => {
      if (fills.get(element) === state) fillNear(element, state, NEAR_PX);
    };
    if (win.requestIdleCallback) win.requestIdleCallback(beyond);
    else win.setTimeout(beyond, 50);
  };
  state.look = look;
  win.requestAnimationFrame(look);
  const channel = new win.MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    look();
  };
  channel.port2.postMessage(null);
  return state;
}

// Writes `markup` into `element`: the first part at once, each later part when it comes near.
// Answers whether any part waits.
export function writeProgressively(element, markup) {
  const { now, parts: waiting } = splitLater(markup);
  element.innerHTML = toHtml(now);
  const old = fills.get(element);
  if (waiting.length === 0) {
    if (old) finishLook(old);
    fills.delete(element);
    return false;
  }
  if (old) {
    old.pending.clear();
    old.byMarkup = null;
  }
  const state = startLook(element);
  element.querySelectorAll(`.${SLOT_CLASS}`).forEach((slot, i) => register(state, slot, waiting[i]));
  return true;
}

// The empty slot of `element` that stands for `markup`, if any.
export function slotFor(element, markup) {
  const state = fills.get(element);
  if (!state?.pending.size) return null;
  if (!state.byMarkup) {
    state.byMarkup = new Map();
    for (const [slot, text] of state.pending) state.byMarkup.set(text, slot);
  }
  return state.byMarkup.get(markup) ?? null;
}

// After a keyed update of `element`: `slots` are the slots it made or kept, each with the markup
// it stands for; slots no longer in the document went with what was rewritten. What now shows
// is filled before the next frame.
export function updateSlots(element, slots) {
  const state = fills.get(element);
  if (state) for (const slot of [...state.pending.keys()]) if (!slot.isConnected) unregister(state, slot);
  if (slots.length === 0 && !state?.pending.size) {
    if (state) finishLook(state);
    fills.delete(element);
    return;
  }
  const next = startLook(element);
  for (const { slot, markup } of slots) register(next, slot, markup);
}

// Takes the first look at once: writes what the window shows (where a focus to restore most
// likely is).
export function fillSeen(element) {
  fills.get(element)?.look();
}

// The scroll box a slot scrolls with inside `element` (the element itself when none is inside).
function boxOf(element, slot) {
  const box = slot.parentElement?.closest('[data-keep-scroll]');
  return box && element.contains(box) ? box : element;
}

// Fills the first empty slot whose markup holds `text` and every empty slot before it in the
// same scroll box, as scrolling down to it would: what the focus brings into view then shows
// exactly as a whole write would, while the other boxes' parts (the other columns of a board)
// keep waiting. Answers whether such a slot was found.
export function fillTo(element, text) {
  const state = fills.get(element);
  if (!state?.pending.size) return false;
  const slots = [...emptySlots(element)];
  const target = slots.find((slot) => state.pending.has(slot) && holds(state.pending.get(slot), text));
  if (!target) return false;
  const box = boxOf(element, target);
  for (const slot of slots) {
    if (slot === target) break;
    if (boxOf(element, slot) === box) fill(state, slot);
  }
  fill(state, target);
  return true;
}

// Fills every slot still empty at once (a redraw that must find an element, a focus to restore).
export function fillAll(element) {
  const state = fills.get(element);
  if (!state) return;
  for (const slot of emptySlots(element)) fill(state, slot);
  if (!state.seen) finishLook(state);
}

// Whether parts of the element's last write are still unwritten.
export const isFilling = (element) => (fills.get(element)?.pending.size ?? 0) > 0;

// Resolves once the element's last write has been seen: everything its window shows is written.
export function whenSeen(element) {
  const state = fills.get(element);
  return state && !state.seen ? new Promise((resolve) => state.waiting.push(resolve)) : Promise.resolve();
}
