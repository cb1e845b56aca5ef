import assert from 'node:assert/strict';
import { test } from 'node:test';
import { workModel } from '../model/tree.js';
import { renderWork } from './board-work.js';
import { contentOf, expand } from './deferred.js';
import { later, splitLater } from './progressive.js';
import { HOSTILE, NOW, category, item, workContext } from './testing/records.js';

const slot = (px) => `<div class="later-slot" style="height:${px}px" aria-hidden="true"></div>`;

test('splitLater puts a slot of the reserved height in place of each later part, in order', () => {
  const cases = [
    ['<p>all</p>', '<p>all</p>', []],
    [
      `<ul><li>1</li>${later('<li>2</li>', 46)}${later('<li>3</li><li>4</li>', 92.4)}</ul>`,
      `<ul><li>1</li>${slot(46)}${slot(92)}</ul>`,
      ['<li>2</li>', '<li>3</li><li>4</li>'],
    ],
    [`a${later('', 40)}b`, 'ab', []],
    [`${later('<i></i>', -5)}`, slot(0), ['<i></i>']],
    // A marker left open is not a part: the rest stands as written.
    [`<p>a</p><!--later:40--><p>b</p>`, '<p>a</p><!--later:40--><p>b</p>', []],
  ];
  for (const [markup, now, parts] of cases) assert.deepEqual(splitLater(markup), { now, parts }, markup);
});

// Big enough for both layouts to leave parts for later: 5 columns of 30 tasks with two subtasks.
function bigBoard(title = (n) => `Task ${n}`) {
  const cats = ['c1', 'c2', 'c3', 'c4', 'c5'].map((id, i) => category(id, `Cat ${i}`, i));
  const items = [];
  for (let n = 0; n < 150; n += 1) {
    const top = item({
      categoryId: cats[n % 5].categoryId,
      titleMarkdown: title(n),
      status: n % 3 ? 'todo' : 'blocked',
    });
    items.push(
      top,
      item({ categoryId: top.categoryId, parentId: top.itemId }),
      item({ categoryId: top.categoryId, parentId: top.itemId, status: 'done' }),
    );
  }
  return workModel(cats, items, NOW, true);
}

const ctx = (layout) => workContext({ layout });

test('Columns and List keep the first screens and leave the rest for later without losing a row', () => {
  const model = bigBoard();
  for (const layout of ['columns', 'list']) {
    const markup = renderWork(model, ctx(layout));
    const { now, parts } = splitLater(markup);
    assert.ok(parts.length > 3, layout);
    // Every item is drawn exactly once, either now or in a later part.
    const all = [now, ...parts.map(contentOf)].join('');
    const rows = layout === 'list' ? ['<div class="lrow '] : ['<article class="card task-card', '<div class="sub-row'];
    const drawn = rows.reduce((sum, mark) => sum + all.split(mark).length - 1, 0);
    assert.equal(drawn, 450, layout);
    // The first write holds every column or group frame, with its head and foot.
    assert.equal((now.match(/data-action="add-task"/g) ?? []).length, 5, layout);
    assert.ok(now.length < expand(markup).length / 3, layout);
  }
  // A small board is written whole.
  const small = renderWork(workModel([category('c1', 'A', 0)], [item(), item()], NOW, true), ctx('list'));
  assert.equal(splitLater(small).parts.length, 0);
});

test('a title cannot forge a later marker: data is escaped before it enters the markup', () => {
  const forged = `x<!--later:5-->${HOSTILE}<!--/later-->`;
  const markup = renderWork(
    bigBoard(() => forged),
    ctx('list'),
  );
  const { now, parts } = splitLater(markup);
  assert.ok(![now, ...parts.map(contentOf)].some((text) => text.includes('<!--later') || text.includes('<img')));
});
