import assert from 'node:assert/strict';
import { test } from 'node:test';
import { workModel } from '../model/tree.js';
import { renderWork } from './board-work.js';
import { contentOf, deferred, expand, hold, holds, isDeferred } from './deferred.js';
import { HOSTILE, NOW, category, item, workContext } from './testing/records.js';

// A part that counts how often it is drawn.
function counted(name, html, index = null) {
  const part = { draws: 0 };
  part.mark = deferred(
    name,
    () => {
      part.draws += 1;
      return html;
    },
    index,
  );
  return part;
}

test('a deferred part is drawn when first asked for, once, and expand draws every part in place', () => {
  const a = counted('t-a', '<li>a</li>');
  const b = counted('t-b', '<li>b</li>');
  assert.equal(a.draws + b.draws, 0);
  assert.ok(isDeferred(a.mark) && !isDeferred(`${a.mark}x`) && !isDeferred('<li>a</li>'));
  assert.equal(expand(`<ul>${a.mark}<li>c</li>${b.mark}</ul>`), '<ul><li>a</li><li>c</li><li>b</li></ul>');
  assert.equal(contentOf(a.mark), '<li>a</li>');
  assert.deepEqual([a.draws, b.draws], [1, 1]);
  // Plain markup stands for itself; a name already known keeps its first drawing.
  assert.equal(contentOf('<p>x</p>'), '<p>x</p>');
  const again = counted('t-a', '<li>other</li>');
  assert.equal(contentOf(again.mark), '<li>a</li>');
  assert.equal(again.draws, 0);
});

test('holds answers from the index without drawing, else from the markup', () => {
  const indexed = counted('t-i', '<a data-item="7">x</a>', () => 'data-item="7"');
  assert.equal(holds(indexed.mark, 'data-item="7"'), true);
  assert.equal(holds(indexed.mark, 'data-item="8"'), false);
  assert.equal(indexed.draws, 0);
  const plain = counted('t-p', '<a data-item="9">x</a>');
  assert.equal(holds(plain.mark, 'data-item="9"'), true);
  assert.equal(plain.draws, 1);
  assert.equal(holds('<b>data-item="3"</b>', 'data-item="3"'), true);
});

test('parts are forgotten once no region holds them; one just named outlives a write elsewhere', () => {
  const [one, two] = [{}, {}];
  const a = counted('h-a', 'A');
  const b = counted('h-b', 'B');
  hold(one, `<div>${a.mark}</div>`);
  hold(two, b.mark);
  assert.deepEqual([contentOf(a.mark), contentOf(b.mark)], ['A', 'B']);
  // Region one now writes markup without parts: its part goes, the other region's stays.
  hold(one, '<p>Home</p>');
  assert.deepEqual([contentOf(a.mark), contentOf(b.mark)], ['', 'B']);
  hold(two, '');
  assert.equal(contentOf(b.mark), '');
  // Parts of a drawing no region has written yet are forgotten at the second write, not the first.
  const [c, d] = [counted('h-c', 'C'), counted('h-d', 'D')];
  hold(one, d.mark);
  assert.equal(contentOf(c.mark), 'C');
  hold(one, d.mark);
  assert.deepEqual([contentOf(c.mark), contentOf(d.mark)], ['', 'D']);
});

test('a board drawn in parts is exactly the board drawn whole, and a title cannot forge a part', () => {
  const cats = [category('c1', 'A', 0), category('c2', 'B', 1)];
  const forged = `x<!--part:t-a-->${HOSTILE}`;
  const items = Array.from({ length: 200 }, (_, n) =>
    item({ categoryId: cats[n % 2].categoryId, titleMarkdown: n === 150 ? forged : `Task ${n}` }),
  );
  const ctx = workContext();
  for (const layout of ['columns', 'list']) {
    const markup = renderWork(workModel(cats, items, NOW, true), { ...ctx, layout });
    const whole = expand(markup);
    assert.ok(markup.includes('<!--part:') && markup.length < whole.length / 4, layout);
    assert.equal((whole.match(/data-action="open-task"/g) ?? []).length, 200, layout);
    assert.ok(!whole.includes('<!--part:') && !whole.includes('<img'), layout);
    assert.ok(whole.includes('x&lt;!--part:t-a--&gt;'), layout);
  }
});
