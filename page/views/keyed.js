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
// one run and nothing else), and like a part `shell` and `runs`. Every part and later part lists
// in `keys` the keys inside it. Answers null when a key repeats or the marks do not nest, so the
// painter writes the whole markup instead.
export function parseParts(markup) {
  const seen = new Set();
  let failed = false;
  let at = 0;

  // Reads static text and entries into `part` from `at` up to the closing mark `until` (none:
  // the end of the markup), and leaves `at` after that mark.
  function body(part, until) {
    let shell = '';
    let run = null;
    let from = at;
    while (!failed) {
      const next = markup.indexOf('<!--', at);
      const ends = next >= 0 && until !== null && markup.startsWith(until, next);
      if (next < 0 || ends) {
        if (next < 0 && until !== null) failed = true;
        const end = next < 0 ? markup.length : next;
        shell += markup.slice(from, end);
        at = next < 0 ? end : next + until.length;
        break;
      }
      const isKey = markup.startsWith(OPEN, next);
      const isLater = !isKey && markup.startsWith(LATER_OPEN, next);
      if (!isKey && !isLater) {
        // Another part's closing mark out of turn; any other comment is static text.
        if (markup.startsWith(CLOSE, next) || markup.startsWith(LATER_CLOSE, next)) failed = true;
        at = next + 4;
        continue;
      }
      const headEnd = markup.indexOf('-->', next);
      if (headEnd < 0) {
        failed = true;
        break;
      }
      if (next > from) {
        shell += markup.slice(from, next);
        run = null;
      }
      const mark = markup.slice(next + (isKey ? OPEN : LATER_OPEN).length, headEnd);
      const close = isKey ? CLOSE : LATER_CLOSE;
      const entry = isKey ? { key: mark, runs: [], keys: [] } : { later: true, height: Number(mark) || 0, runs: [], keys: [] };
      at = headEnd + 3;
      const start = at;
      body(entry, close);
      entry.html = markup.slice(start, at - close.length);
      if (isKey) {
        if (seen.has(mark)) failed = true;
        seen.add(mark);
        part.keys.push(mark);
        const tagEnd = entry.html.indexOf('>');
        entry.open = entry.html.slice(0, tagEnd + 1);
      } else {
        entry.pure = entry.shell === RUN;
      }
      for (const key of entry.keys) part.keys.push(key);
      if (!run) {
        run = [];
        part.runs.push(run);
        shell += RUN;
      }
      run.push(entry);
      from = at;
    }
    part.shell = shell;
  }

  const root = { key: null, html: markup, runs: [], keys: [] };
  body(root, null);
  return failed ? null : root;
}
