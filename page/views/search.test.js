import assert from 'node:assert/strict';
import { test } from 'node:test';
import { renderSearchResults, searchResults } from './search.js';
import { HOSTILE, board, count, item } from './testing/records.js';

function state(boards, items) {
  const itemsByBoard = new Map();
  for (const it of items) itemsByBoard.set(it.boardId, [...(itemsByBoard.get(it.boardId) ?? []), it]);
  return { boards, itemsByBoard };
}

test('boards first, then tasks, at most eight; notes never, archived boards yes', () => {
  const boards = [
    board({ boardId: 'b1', title: 'Planning' }),
    board({ boardId: 'b2', title: 'Release plan' }),
    board({ boardId: 'b3', title: 'Old plans', archivedAt: '2026-01-01T00:00:00Z' }),
  ];
  const tasks = Array.from({ length: 10 }, (_, i) => item({ boardId: 'b1', titleMarkdown: `Plan step ${i}` }));
  const note = item({ boardId: 'b2', kind: 'note', titleMarkdown: 'Plan note' });
  const found = searchResults(state(boards, [note, ...tasks]), '  PLAN ');
  assert.equal(found.length, 8);
  assert.deepEqual(
    found.slice(0, 3).map((r) => r.board.title),
    ['Planning', 'Release plan', 'Old plans'],
  );
  assert.deepEqual(
    found.slice(3).map((r) => r.item.titleMarkdown),
    ['Plan step 0', 'Plan step 1', 'Plan step 2', 'Plan step 3', 'Plan step 4'],
  );
  assert.ok(found.every((r) => r.item?.kind !== 'note'));
  assert.deepEqual(searchResults(state(boards, tasks), '   '), []);
  const byNotes = searchResults(
    state(boards, [item({ boardId: 'b1', titleMarkdown: 'Deploy', descriptionMarkdown: 'needs the rollback script' })]),
    'rollback',
  );
  assert.equal(byNotes.length, 1);
  assert.equal(byNotes[0].item.titleMarkdown, 'Deploy');
  assert.equal(byNotes[0].board.boardId, 'b1');
});

test('drop-down: placed under the box, first row marked, status symbol without an icon', () => {
  const b = board({ title: HOSTILE });
  const results = [
    { type: 'board', board: b },
    { type: 'task', item: item({ status: 'blocked', titleMarkdown: HOSTILE }), board: b },
    { type: 'task', item: item({ icon: { kind: 'builtin', name: 'star' } }), board: b },
  ];
  const html = renderSearchResults(results, 'x', (u) => u, { bottom: 100.4, left: 20.6, width: 200 });
  assert.match(html, /style="top:106px;left:21px;width:320px"/);
  assert.match(
    html,
    /class="sr-row is-first" role="option" aria-selected="true" data-action="open-board" data-board="b1">/,
  );
  assert.match(html, /<small class="sr-where">Board<\/small>/);
  assert.match(
    html,
    /data-action="open-task" data-board="b1" data-item="i\d+"><i class="sym px20" data-status="blocked"/,
  );
  assert.match(html, /class="ticon ticon-builtin[ "]/);
  assert.ok(!html.includes('<img src=x'));
  assert.equal(count(html, 'aria-selected="true"'), 1);
  assert.equal(
    renderSearchResults([], '  ', (u) => u, null),
    '',
  );
  assert.match(
    renderSearchResults([], 'xyz', (u) => u, { bottom: 0, left: 0, width: 400 }),
    /width:400px.*Nothing found/,
  );
});
