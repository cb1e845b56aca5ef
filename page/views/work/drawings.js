// How the Work view's markup is put together cheaply: joined by plain concatenation, and each
// card's or row's drawing kept while all it is drawn from holds.

// Plain concatenation keeps the engine's string ropes, so the markup is flattened once, when it is
// written, instead of once per nesting level as nested joins would.
export function each(list, draw) {
  let out = '';
  for (let i = 0; i < list.length; i += 1) out += draw(list[i], i);
  return out;
}

// Drawing a card or row again only when it would come out different: a board of thousands of items is drawn again for every change, most of it the same as before.
// The last markup of each card and row is kept with all it was drawn from (the records of its
// tree, which of them are open or saving, whether it may be dragged, where its links lead) and
// the moment its relative times next move on; while all of that holds, it is used again.
function sameDeps(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

// A card's or row's drawing: its `name`, unique to all it is drawn from, and its `markup`, drawn
// when first asked for, so a card that is only named in a later part (see deferred) costs no
// drawing. `deps` lists what the markup is drawn from and `untilOf()` when its texts move on
// from `from`, asked only when the drawing is next met.
let drawings = 0;
class Drawing {
  constructor(deps, from, untilOf, draw) {
    this.name = (drawings += 1).toString(36);
    this.deps = deps;
    this.from = from;
    this.until = null;
    this.untilOf = untilOf;
    this.draw = draw;
    this.text = null;
  }

  // Whether the drawing still stands for `deps` at `now`.
  holds(now, deps) {
    if (now < this.from || !sameDeps(this.deps, deps)) return false;
    this.until ??= this.untilOf();
    return now < this.until;
  }

  get markup() {
    if (this.text === null) {
      this.text = this.draw();
      // Reading a character makes the engine join the pieces once, so a board drawn again from
      // kept cards is a join of a few thousand strings rather than of every piece of every card.
      this.text.charCodeAt(0);
      this.draw = null;
    }
    return this.text;
  }
}

export function remembered(cache, item, now, deps, untilOf, draw) {
  const kept = cache.get(item);
  if (kept?.holds(now, deps)) return kept;
  const drawing = new Drawing(deps, now, untilOf, draw);
  cache.set(item, drawing);
  return drawing;
}
