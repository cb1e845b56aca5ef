// Long views are written in two steps: what fills the first screens at once, and the rest right
// after, so a board of thousands of rows opens without a long pause. A view wraps each part that
// may wait in `later`; the writer puts an empty slot of the part's estimated height in its place,
// writes before the first frame every slot the window shows, parses the others a few
// milliseconds at a time outside the document, and puts them all in place at the end.
//
// A view's own markup never holds "<!--" otherwise: every value from data is escaped, so "<"
// cannot come from a title or a name, and the markers cannot be forged.
const OPEN = '<!--later:';
const CLOSE = '<!--/later-->';
const SLICE_MS = 8;

const SLOT_CLASS = 'later-slot';

// Marks `markup` as a part that may be written after the first screen, reserving `heightPx`.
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
    now += `${markup.slice(at, start)}<div class="${SLOT_CLASS}" style="height:${height}px" aria-hidden="true"></div>`;
    parts.push(markup.slice(headEnd + 3, end));
    at = end + CLOSE.length;
  }
  return { now: now + markup.slice(at), parts };
}

// Fill state per written element: the slots still empty, their parts and who waits for the end.
const fills = new WeakMap();

function fill(state, index) {
  const slot = state.slots[index];
  const holder = state.held[index];
  if (slot?.isConnected) {
    if (holder) slot.replaceWith(...holder.childNodes);
    else slot.outerHTML = state.parts[index];
  }
  state.slots[index] = null;
  state.held[index] = null;
}

function finish(element, state) {
  if (fills.get(element) !== state) return;
  fills.delete(element);
  for (const resolve of state.waiting) resolve();
}

// The element's scroll boxes: itself and every inner box that keeps its scroll across redraws.
const scrollBoxes = (element) => [element, ...element.querySelectorAll('[data-keep-scroll]')];

// Fills at once every slot that starts above the bottom or left of the right edge of the window,
// then puts back the scroll offsets the controller restored, so what the person sees is exactly
// what a full write would have shown, and later slices only ever grow the page below and beside it.
function fillSeen(element, state) {
  const win = element.ownerDocument?.defaultView;
  if (!win) return;
  const boxes = scrollBoxes(element).map((box) => [box, box.scrollLeft, box.scrollTop]);
  let filled = false;
  for (let i = 0; i < state.slots.length; i += 1) {
    const slot = state.slots[i];
    if (!slot?.isConnected) continue;
    const box = slot.getBoundingClientRect();
    if (box.top < win.innerHeight && box.left < win.innerWidth) {
      fill(state, i);
      filled = true;
    }
  }
  if (!filled) return;
  for (const [box, left, top] of boxes) {
    if (!box.isConnected) continue;
    box.scrollLeft = left;
    box.scrollTop = top;
  }
}

// Parses later parts into holders outside the document, a slice at a time: nothing on screen
// changes, so no frame has to be laid out or painted for them until they are put in place.
function parseSlice(doc, state, now) {
  const start = now();
  while (state.next < state.slots.length && now() - start < SLICE_MS) {
    if (state.slots[state.next]?.isConnected) {
      const holder = doc.createElement('div');
      holder.innerHTML = state.parts[state.next];
      state.held[state.next] = holder;
    }
    state.next += 1;
  }
}

// Puts every parsed part in its slot at once.
function placeHeld(state) {
  for (let i = 0; i < state.slots.length; i += 1) {
    const slot = state.slots[i];
    const holder = state.held[i];
    if (slot?.isConnected && holder) slot.replaceWith(...holder.childNodes);
    state.slots[i] = null;
    state.held[i] = null;
  }
}

// Writes `markup` into `element`: the first part at once, the later parts in slices after.
// Answers whether anything waits for later.
export function writeProgressively(element, markup) {
  // A fill under way is dropped with the markup it belonged to; whoever waited for it is done.
  const old = fills.get(element);
  if (old) finish(element, old);
  const { now, parts } = splitLater(markup);
  element.innerHTML = now;
  if (parts.length === 0) return false;
  const slots = [...element.querySelectorAll(`.${SLOT_CLASS}`)];
  const state = { parts, slots, held: new Array(slots.length).fill(null), next: 0, waiting: [], seen: false };
  fills.set(element, state);
  const win = element.ownerDocument.defaultView;
  const clock = () => win.performance.now();
  // The first look waits until the controller has put the scroll offsets back, which it does
  // right after the write; a frame or a task, whichever comes first, takes it.
  const look = () => {
    if (fills.get(element) !== state || state.seen) return;
    state.seen = true;
    fillSeen(element, state);
  };
  win.requestAnimationFrame(look);
  const channel = new win.MessageChannel();
  const step = () => {
    if (fills.get(element) !== state) return channel.port1.close();
    look();
    parseSlice(element.ownerDocument, state, clock);
    if (state.next < state.slots.length) channel.port2.postMessage(null);
    else {
      channel.port1.close();
      placeHeld(state);
      finish(element, state);
    }
  };
  // Message tasks are not clamped like nested timers are, and input and frames still come between.
  channel.port1.onmessage = step;
  channel.port2.postMessage(null);
  return true;
}

// Fills every slot still empty at once (a redraw that must find an element, a focus to restore).
export function fillAll(element) {
  const state = fills.get(element);
  if (!state) return;
  for (let i = 0; i < state.slots.length; i += 1) fill(state, i);
  finish(element, state);
}

export const isFilling = (element) => fills.has(element);

// Resolves once every later part of the element's last write is in the page.
export function whenFilled(element) {
  const state = fills.get(element);
  return state ? new Promise((resolve) => state.waiting.push(resolve)) : Promise.resolve();
}
