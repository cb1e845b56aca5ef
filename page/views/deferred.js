// Parts drawn only when they are written. A later part of a long view (see progressive) that
// holds a board's thousandth card need not be drawn when the board opens: the view puts a mark
// naming the part in its place, and its markup is drawn the first time a writer, a keyed update
// or a search asks for it. The view stays a pure function of its data: the name stands for
// exactly one markup, since it is made of what the part is drawn from (the kept drawings of its
// cards or rows, each named once for all it depends on), so two drawings with the same names
// are the same markup, and comparing markup compares what would be drawn.
//
// Parts are known from the moment they are named until a region that held them no longer does
// (`hold`); a part just named outlives one write into another region, since the region it was
// drawn for may be written next. Like the other marks they are comments, and no value from data
// can forge one.
const OPEN = '<!--part:';
const CLOSE = '-->';

// name → { draw, index, html, named }: `draw()` answers the part's markup, `index()` a text to
// search instead of drawing it (every `data-item` it holds), `html` the markup once drawn,
// `named` the count of holds when it was last named.
const known = new Map();
let holdings = 0;
// Region → the names its written markup holds.
const held = new Map();

// Names a part drawn by `draw` when first asked for; answers the mark that stands for it.
// A name already known keeps the part known under it: it is the same markup.
export function deferred(name, draw, index = null) {
  const part = known.get(name);
  if (part) part.named = holdings;
  else known.set(name, { draw, index, html: null, named: holdings });
  return `${OPEN}${name}${CLOSE}`;
}

const nameOf = (text) =>
  text.startsWith(OPEN) && text.endsWith(CLOSE) && text.indexOf(CLOSE, OPEN.length) === text.length - CLOSE.length
    ? text.slice(OPEN.length, -CLOSE.length)
    : null;

// Whether `text` is the mark of a deferred part and nothing else.
export const isDeferred = (text) => nameOf(text) !== null;

// The markup `text` stands for: a deferred part's markup (drawn now if it was not), else itself.
export function contentOf(text) {
  const name = nameOf(text);
  if (name === null) return text;
  const part = known.get(name);
  if (!part) return '';
  if (part.html === null) {
    part.html = part.draw();
    part.draw = null;
  }
  return part.html;
}

// Whether the markup `text` stands for holds `needle`, without drawing a part whose index says.
export function holds(text, needle) {
  const part = known.get(nameOf(text));
  if (part?.html === null && part.index) return part.index().includes(needle);
  return contentOf(text).includes(needle);
}

// The markup with every deferred part drawn in its place: what a whole write would show.
export function expand(markup) {
  if (!markup.includes(OPEN)) return markup;
  let out = '';
  let at = 0;
  for (let start = markup.indexOf(OPEN); start >= 0; start = markup.indexOf(OPEN, at)) {
    const end = markup.indexOf(CLOSE, start + OPEN.length) + CLOSE.length;
    out += markup.slice(at, start) + expand(contentOf(markup.slice(start, end)));
    at = end;
  }
  return out + markup.slice(at);
}

// Notes the parts `region` now holds (the markup just written into it) and forgets every part
// no region holds: the drawings of earlier boards and of parts that changed since.
export function hold(region, markup) {
  const names = new Set();
  for (let at = markup.indexOf(OPEN); at >= 0; at = markup.indexOf(OPEN, at + OPEN.length)) {
    names.add(markup.slice(at + OPEN.length, markup.indexOf(CLOSE, at + OPEN.length)));
  }
  if (names.size === 0 && !held.has(region)) return;
  if (names.size === 0) held.delete(region);
  else held.set(region, names);
  const sets = [...held.values()];
  for (const [name, part] of known) {
    if (part.named < holdings && !sets.some((set) => set.has(name))) known.delete(name);
  }
  holdings += 1;
}
