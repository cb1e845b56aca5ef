// Keyed parts of a view's markup. A view stays a pure function returning markup; it marks each
// part that stands for one record (a card, a row, a column, a board row, a field of the
// inspector) with `keyed`, so that the painter can rewrite only the parts whose markup changed,
// reuse the elements of the others, and move or insert single parts when a list changes.
//
// A keyed part is exactly one element; parts side by side with nothing between them form a run
// (the cards of a column, the rows of a list), whose order may change from one drawing to the
// next. A part that may be several elements or none is wrapped with `keyedGroup`, whose wrapper
// leaves no box of its own.
//
// Like the later marks (see progressive), the marks are comments; every value from data is
// escaped, so a title cannot forge one.
import { contentOf, isDeferred } from './deferred.js';

const OPEN = '<!--key:';
const CLOSE = '<!--/key-->';
const LATER_OPEN = '<!--later:';
const LATER_CLOSE = '<!--/later-->';

// The character that stands for a run in a part's shell; markup never holds it.
export const RUN = '\u0000';

export function keyed(key, markup) {
  if (!markup) return '';
  return `${OPEN}${key}-->${markup}${CLOSE}`;
}

export const keyedGroup = (key, markup) => keyed(key, `<div class="kpart">${markup}</div>`);

// The markup as written into the document: each keyed part's element names its key in
// `data-key`, and the marks are gone (later marks stay for the windowed writer).
const MARKS = /<!--key:([^>]*?)--><([a-zA-Z][a-zA-Z0-9-]*)|<!--\/key-->/g;
export function toHtml(markup) {
  if (!markup.includes(OPEN)) return markup;
  return markup.replace(MARKS, (mark, key, tag) => (tag ? `<${tag} data-key="${key}"` : ''));
}

// A parsed part: `key` (none for the whole markup), `html` (its markup, marks included, so two
// parts are the same exactly when their html is), `open` (a keyed part's start tag), `shell`
// (the markup with each run replaced by RUN) and `runs` (lists of entries: keyed parts and later
// parts). A later part has `later` true, `height`, `html` (its content), `pure` (its content is
// one run and nothing else), and like a part `shell` and `runs`. Answers null when a key repeats
// or the marks do not nest, so the painter writes the whole markup instead.
//
// One pass over the marks finds where each part ends; a part's inside is read only when asked
// for, so a redraw reads only the parts whose markup changed, however long the board.
export function parseParts(markup) {
  // Where each part that opens at a position ends (just after its closing mark).
  const ends = new Map();
  const seen = new Set();
  const open = [];
  for (let at = markup.indexOf('<!--'); at >= 0; at = markup.indexOf('<!--', at + 4)) {
    const isKey = markup.startsWith(OPEN, at);
    if (isKey || markup.startsWith(LATER_OPEN, at)) {
      const headEnd = markup.indexOf('-->', at);
      if (headEnd < 0) return null;
      if (isKey) {
        const key = markup.slice(at + OPEN.length, headEnd);
        if (seen.has(key)) return null;
        seen.add(key);
      }
      open.push(at);
      at = headEnd - 1;
    } else {
      const close = markup.startsWith(CLOSE, at) ? CLOSE : markup.startsWith(LATER_CLOSE, at) ? LATER_CLOSE : null;
      if (!close) continue;
      const from = open.pop();
      if (from === undefined || markup.startsWith(OPEN, from) !== (close === CLOSE)) return null;
      ends.set(from, at + close.length);
    }
  }
  if (open.length) return null;
  return part(markup, ends, 0, markup.length, { key: null });
}

const defineGetters = (target, getters) => Object.defineProperties(target, Object.getOwnPropertyDescriptors(getters));

// A part whose inside runs from `from` to `to` in `markup`; its fields read on first use.
function part(markup, ends, from, to, fields) {
  let html = null;
  let shell = null;
  let runs = null;

  // Static text and entries from `from` to `to`; each entry's inside is skipped by where it ends.
  // A later part drawn only when asked for (see deferred) is read from its drawn markup.
  function read() {
    const text = fields.later ? markup.slice(from, to) : '';
    if (isDeferred(text)) {
      const content = contentOf(text);
      const inside = parseParts(content);
      [shell, runs] = inside ? [inside.shell, inside.runs] : [content, []];
      return;
    }
    runs = [];
    shell = '';
    let run = null;
    let last = from;
    for (let at = markup.indexOf('<!--', from); at >= 0 && at < to;) {
      const end = ends.get(at);
      if (end === undefined) {
        at = markup.indexOf('<!--', at + 4);
        continue;
      }
      if (at > last) {
        shell += markup.slice(last, at);
        run = null;
      }
      const isKey = markup.startsWith(OPEN, at);
      const headEnd = markup.indexOf('-->', at);
      const mark = markup.slice(at + (isKey ? OPEN : LATER_OPEN).length, headEnd);
      const inside = [headEnd + 3, end - (isKey ? CLOSE : LATER_CLOSE).length];
      const entry = isKey
        ? part(markup, ends, ...inside, { key: mark })
        : part(markup, ends, ...inside, { later: true, height: Number(mark) || 0 });
      if (!run) {
        run = [];
        runs.push(run);
        shell += RUN;
      }
      run.push(entry);
      last = end;
      at = markup.indexOf('<!--', end);
    }
    shell += markup.slice(last, to);
  }

  // Defined, not assigned: assigning would call every getter at once, reading (and drawing) each
  // part of the board when the markup is parsed.
  return defineGetters(fields, {
    get html() {
      html ??= from === 0 && to === markup.length ? markup : markup.slice(from, to);
      return html;
    },
    get open() {
      return markup.slice(from, markup.indexOf('>', from) + 1);
    },
    get shell() {
      if (runs === null) read();
      return shell;
    },
    get runs() {
      if (runs === null) read();
      return runs;
    },
    get pure() {
      return this.shell === RUN;
    },
  });
}
