import assert from 'node:assert/strict';
import { test } from 'node:test';
import { workModel } from '../model/tree.js';
import { renderWork } from './board-work.js';
import { RUN, keyed, keyedGroup, parseParts, toHtml } from './keyed.js';
import { later } from './progressive.js';
import { HOSTILE, NOW, category, item, workContext } from './testing/records.js';

// Every key in a part, in document order.
const keysOf = (part) =>
  part.runs.flat().flatMap((entry) => (entry.later ? keysOf(entry) : [entry.key, ...keysOf(entry)]));

// A part as a plain outline: key, shell and runs (later parts as "later:<height>").
const outline = (part) => ({
  shell: part.shell,
  runs: part.runs.map((run) =>
    run.map((entry) =>
      entry.later
        ? { later: entry.height, pure: entry.pure, ...outline(entry) }
        : { key: entry.key, ...outline(entry) },
    ),
  ),
});

test('parseParts finds keyed parts, their runs and the later parts in them', () => {
  const card = (id) => keyed(`card:${id}`, `<article class="c">${id}</article>`);
  const markup = `<div class="w">${keyed('head', '<h2>H</h2>')}<ul>${card(1)}${card(2)}${later(card(3) + card(4), 80)}</ul><p>end</p></div>`;
  const root = parseParts(markup);
  assert.deepEqual(outline(root), {
    shell: `<div class="w">${RUN}<ul>${RUN}</ul><p>end</p></div>`,
    runs: [
      [{ key: 'head', shell: '<h2>H</h2>', runs: [] }],
      [
        { key: 'card:1', shell: '<article class="c">1</article>', runs: [] },
        { key: 'card:2', shell: '<article class="c">2</article>', runs: [] },
        {
          later: 80,
          pure: true,
          shell: RUN,
          runs: [
            [
              { key: 'card:3', shell: '<article class="c">3</article>', runs: [] },
              { key: 'card:4', shell: '<article class="c">4</article>', runs: [] },
            ],
          ],
        },
      ],
    ],
  });
  assert.deepEqual(keysOf(root), ['head', 'card:1', 'card:2', 'card:3', 'card:4']);
  const [, [first, , part]] = root.runs;
  assert.equal(first.open, '<article class="c">');
  assert.equal(first.html, '<article class="c">1</article>');
  assert.deepEqual(keysOf(part), ['card:3', 'card:4']);
  // A later part with anything but keyed parts in it is not one run.
  assert.equal(parseParts(later('<p>x</p>', 10)).runs[0][0].pure, false);
});

test('parseParts refuses markup it cannot match part by part', () => {
  const cases = [
    [`${keyed('a', '<i></i>')}${keyed('a', '<b></b>')}`, 'a key twice'],
    ['<!--key:a--><i></i>', 'a part left open'],
    ['<i></i><!--/key-->', 'a closing mark without its part'],
    [`<!--later:5-->${keyed('a', '<i></i>')}`, 'a later part left open'],
  ];
  for (const [markup, why] of cases) assert.equal(parseParts(markup), null, why);
  // Other comments are plain markup.
  assert.equal(parseParts('<p><!-- note --></p>').shell, '<p><!-- note --></p>');
});

test('toHtml names each part by its key and drops the marks; a group leaves no box', () => {
  assert.equal(
    toHtml(`<ul>${keyed('card:1', '<li class="x">a</li>')}${later(keyed('card:2', '<li>b</li>'), 9)}</ul>`),
    '<ul><li data-key="card:1" class="x">a</li><!--later:9--><li data-key="card:2">b</li><!--/later--></ul>',
  );
  assert.equal(keyed('k', ''), '');
  assert.equal(toHtml(keyedGroup('g', '<p>1</p><p>2</p>')), '<div data-key="g" class="kpart"><p>1</p><p>2</p></div>');
});

test('a board names every column, card, row and List part once, and a title cannot forge a mark', () => {
  const cats = [category('c1', 'A', 0), category('c2', 'B', 1)];
  const items = [];
  for (let n = 0; n < 60; n += 1) {
    const top = item({
      categoryId: cats[n % 2].categoryId,
      titleMarkdown: n === 5 ? `<!--key:card:x-->${HOSTILE}` : `Task ${n}`,
    });
    items.push(top, item({ categoryId: top.categoryId, parentId: top.itemId }));
  }
  const ctx = (layout) => workContext({ layout });
  const model = workModel(cats, items, NOW, true);
  const cards = keysOf(parseParts(renderWork(model, ctx('columns'))));
  assert.deepEqual(
    cards.filter((k) => k.startsWith('col:')),
    ['col:c1', 'col:c2'],
  );
  assert.equal(cards.filter((k) => k.startsWith('card:')).length, 60);
  assert.ok(!cards.includes('card:x'));
  const rows = keysOf(parseParts(renderWork(model, ctx('list'))));
  assert.equal(rows.filter((k) => k.startsWith('row:')).length, 120);
  assert.ok(
    rows.some((k) => k.startsWith('rows:')),
    'the List has later parts, each keyed',
  );
});

test('a change to one task moves the bounds of no later part but its own', () => {
  const cats = [category('c1', 'A', 0)];
  const items = Array.from({ length: 300 }, (_, n) => item({ categoryId: 'c1', titleMarkdown: `Task ${n}` }));
  const ctx = workContext({ layout: 'list' });
  const parts = (list) => {
    const root = parseParts(renderWork(workModel(cats, list, NOW, true), ctx));
    const laters = [];
    const walk = (part) => part.runs.flat().forEach((entry) => (entry.later ? laters.push(entry.html) : walk(entry)));
    walk(root);
    return laters;
  };
  const before = parts(items);
  // A new task near the top, and one finished (it moves to the end).
  const added = [items[0], item({ categoryId: 'c1', titleMarkdown: 'New' }), ...items.slice(1)];
  const finished = items.map((it, n) => (n === 150 ? { ...it, status: 'done' } : it));
  for (const after of [parts(added), parts(finished)]) {
    const same = after.filter((html) => before.includes(html)).length;
    assert.ok(before.length > 5 && same >= before.length - 3, `${same} of ${before.length} later parts kept`);
  }
});
