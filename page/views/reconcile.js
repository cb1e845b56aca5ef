// The keyed update of a region: the markup just drawn is compared, part by part, with the markup
// written last (both parsed by keyed.js), and only what changed is touched. A part whose markup
// is the same keeps its element; a part whose start tag alone changed gets the new attributes;
// a part whose content changed is rewritten, down to the smallest part that changed. Runs (the
// cards of a column, the rows of a list) are matched by key: parts that left are removed, new
// ones written, and the ones that stay are moved only when their order changed, the fewest moves
// that give the new order. A part may move from one run to another (a card to another column).
//
// Later parts (see progressive) take part too: one whose markup is unchanged keeps its slot; one
// holding parts already written is written out, so what the person sees never turns back into a
// slot; any other becomes a fresh slot.
//
// Answers false when the markup cannot be matched with what is written (the frame of the region
// changed, a part's structure is unknown); the caller then writes the whole markup.
import { contentOf } from './deferred.js';
import { RUN, keyed, toHtml } from './keyed.js';
import { slotFor, slotMarkup, splitLater, updateSlots } from './progressive.js';

const FORM_CONTROLS = new Set(['INPUT', 'SELECT', 'TEXTAREA', 'OPTION', 'BUTTON']);
const SLOT_CLASS = 'later-slot';

// The indexes (into `seq`) of a longest increasing subsequence of the values that are not -1.
function stayers(seq) {
  const tails = [];
  const prev = new Array(seq.length).fill(-1);
  for (let i = 0; i < seq.length; i += 1) {
    if (seq[i] < 0) continue;
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (seq[tails[mid]] < seq[i]) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) prev[i] = tails[lo - 1];
    tails[lo] = i;
  }
  const keep = new Set();
  for (let i = tails.length ? tails[tails.length - 1] : -1; i >= 0; i = prev[i]) keep.add(i);
  return keep;
}

// Matches `next` (the markup now drawn, parsed) with `last` (the one written, parsed) inside
// `region`. Answers whether it succeeded; on false nothing is promised about the region.
export function reconcile(region, last, next) {
  if (last.shell !== next.shell) return false;
  const template = region.ownerDocument.createElement('template');
  const elements = new Map();
  for (const el of region.querySelectorAll('[data-key]')) elements.set(el.getAttribute('data-key'), el);
  // The parsed parts written last, by key, as the runs that hold them are read.
  const lastParts = new Map();
  const claimed = new Set();
  const stale = [];
  const slots = [];

  // New elements for keyed `parts`, with their later parts as slots.
  function build(parts) {
    const splits = parts.map((part) => splitLater(keyed(part.key, part.html)));
    template.innerHTML = splits.map((split) => toHtml(split.now)).join('');
    const nodes = [...template.content.childNodes];
    if (nodes.length !== parts.length || nodes.some((node) => node.nodeType !== 1)) return null;
    nodes.forEach((node, i) => {
      const { parts: waiting } = splits[i];
      if (waiting.length)
        node.querySelectorAll(`.${SLOT_CLASS}`).forEach((slot, k) => slots.push({ slot, markup: waiting[k] }));
    });
    return nodes;
  }

  function newSlot(later) {
    template.innerHTML = slotMarkup(later.height);
    const slot = template.content.firstChild;
    slots.push({ slot, markup: later.html });
    return slot;
  }

  function replace(el, part) {
    const [node] = build([part]) ?? [];
    if (!node) return null;
    el.replaceWith(node);
    return node;
  }

  function syncAttributes(el, open) {
    template.innerHTML = open;
    const want = template.content.firstElementChild;
    if (!want || want.tagName !== el.tagName) return false;
    for (const { name } of [...el.attributes]) {
      if (name !== 'data-key' && !want.hasAttribute(name)) el.removeAttribute(name);
    }
    for (const { name, value } of want.attributes) {
      if (el.getAttribute(name) !== value) el.setAttribute(name, value);
    }
    return true;
  }

  // Brings `el`, written from `was`, to `part`; answers the element now standing for it.
  function updatePart(el, was, part) {
    if (was.html === part.html) return el;
    const [wasOpen, open] = [was.open, part.open];
    const sameInside =
      was.shell.length - wasOpen.length === part.shell.length - open.length &&
      was.shell.slice(wasOpen.length) === part.shell.slice(open.length);
    if (!sameInside || FORM_CONTROLS.has(el.tagName)) return replace(el, part);
    if (wasOpen !== open && !syncAttributes(el, open)) return replace(el, part);
    if (!updateRuns(was, part)) return replace(el, part);
    return el;
  }

  // The nodes now written for the entries of a run, in order; null when one is unknown.
  function nodesOf(entries, out = []) {
    for (const entry of entries) {
      if (!entry.later) {
        const el = elements.get(entry.key);
        if (!el) return null;
        lastParts.set(entry.key, entry);
        out.push(el);
        continue;
      }
      const slot = slotFor(region, entry.html);
      if (slot) out.push(slot);
      else if (!entry.pure || !nodesOf(entry.runs[0], out)) return null;
    }
    return out;
  }

  // Whether a keyed entry's element is written (a List part whose rows were written elsewhere is
  // not: its rows would all be written anew, so it waits in a slot like any other).
  const isWritten = (entry) => !entry.later && elements.has(entry.key);

  // A later part holding parts already written is written out, but only those: each stretch of
  // parts not written yet becomes a later part of its own (its height the stretch's share of the
  // part's), so a card pushed into a later part does not write the cards after it. Parts written
  // before and now in a later part that stays a slot are written again when they come near.
  function splitOut(later) {
    const run = later.runs[0];
    const out = [];
    for (let i = 0; i < run.length;) {
      if (run[i].later || isWritten(run[i])) {
        out.push(run[i]);
        i += 1;
        continue;
      }
      const stretch = [];
      for (; i < run.length && !run[i].later && !isWritten(run[i]); i += 1) stretch.push(run[i]);
      const html = stretch.map((entry) => keyed(entry.key, entry.html)).join('');
      const whole = contentOf(later.html).length;
      const height = whole ? (later.height * html.length) / whole : 0;
      out.push({ later: true, pure: true, html, height, runs: [stretch], shell: RUN });
    }
    return out;
  }

  // What stands for `entries` after the update, in order: existing elements (to be brought up
  // to date), new ones (`fresh`, to be written) and slots.
  function wanted(entries, out, fresh) {
    for (const entry of entries) {
      if (!entry.later) {
        const el = elements.get(entry.key);
        const was = lastParts.get(entry.key);
        if (el && was && !claimed.has(el)) {
          claimed.add(el);
          out.push({ el, was, part: entry });
        } else {
          const item = { part: entry };
          out.push(item);
          fresh.push(item);
        }
        continue;
      }
      const slot = slotFor(region, entry.html);
      if (slot && !claimed.has(slot)) {
        claimed.add(slot);
        slots.push({ slot, markup: entry.html });
        out.push({ el: slot });
      } else if (entry.pure && entry.runs[0].some(isWritten)) {
        wanted(splitOut(entry), out, fresh);
      } else {
        out.push({ el: newSlot(entry) });
      }
    }
  }

  // One run of the part written last brought to the same run of the part now drawn.
  function updateRun(oldRun, newRun) {
    const written = nodesOf(oldRun);
    if (!written) return false;
    // Parts another run took already left this one; the rest must stand side by side.
    const staying = written.filter((node) => !claimed.has(node));
    const container = staying[0]?.parentNode;
    if (!container) return false;
    for (let i = 1; i < staying.length; i += 1) {
      if (staying[i - 1].nextSibling !== staying[i]) return false;
    }
    const end = staying[staying.length - 1].nextSibling;

    const plan = [];
    const fresh = [];
    wanted(newRun, plan, fresh);
    if (fresh.length) {
      const nodes = build(fresh.map((item) => item.part));
      if (!nodes) return false;
      fresh.forEach((item, i) => {
        item.el = nodes[i];
      });
    }
    // The parts inside the ones that changed are known before any is updated, so a part that
    // moves from one of them to another (a card to another column) keeps its element.
    for (const item of plan) if (item.was && item.was.html !== item.part.html) introduce(item.was);
    for (const item of plan) {
      if (!item.was) continue;
      item.el = updatePart(item.el, item.was, item.part);
      if (!item.el) return false;
    }
    const position = new Map(staying.map((node, i) => [node, i]));
    const keep = stayers(plan.map((item) => position.get(item.el) ?? -1));
    let ref = end;
    for (let i = plan.length - 1; i >= 0; i -= 1) {
      const { el } = plan[i];
      if (!keep.has(i)) container.insertBefore(el, ref);
      ref = el;
    }
    const kept = new Set(plan.map((item) => item.el));
    for (const node of staying) if (!kept.has(node)) stale.push(node);
    return true;
  }

  function introduce(part) {
    for (const run of part.runs) {
      for (const entry of run) {
        if (!entry.later) lastParts.set(entry.key, entry);
        else if (entry.pure) introduce(entry);
      }
    }
  }

  function updateRuns(was, part) {
    const [oldRuns, newRuns] = [was.runs, part.runs];
    for (let i = 0; i < newRuns.length; i += 1) {
      if (!updateRun(oldRuns[i], newRuns[i])) return false;
    }
    return true;
  }

  if (!updateRuns(last, next)) return false;
  for (const node of stale) if (!claimed.has(node)) node.remove();
  updateSlots(region, slots);
  return true;
}
