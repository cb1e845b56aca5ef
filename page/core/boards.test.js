import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boardRenameRefusal, isCurrentBoard, isInactive } from './boards.js';

test('boards: inactive, Current, and the rename refusal in its order', () => {
  assert.equal(isInactive({ archivedAt: '2026-01-01T00:00:00Z' }), true);
  assert.equal(isInactive({ archivedAt: null }), false);
  assert.equal(isInactive(undefined), false);
  assert.equal(isCurrentBoard({ title: 'CURRENT' }), true);
  assert.equal(isCurrentBoard({ title: '  current ' }), true);
  assert.equal(isCurrentBoard({ title: 'Currently' }), false);
  assert.equal(isCurrentBoard(null), false);

  const plain = { title: 'Launch' };
  const current = { title: 'Current' };
  const archived = { title: 'Old', archivedAt: '2026-01-01T00:00:00Z' };
  const emoji = '😀'.repeat(120);
  const cases = [
    [plain, '   ', 'Give the board a name'],
    [plain, undefined, 'Give the board a name'],
    [plain, 'a'.repeat(121), 'A board name can be at most 120 characters.'],
    [plain, ` ${'a'.repeat(120)} `, ''],
    [plain, emoji, ''],
    [plain, emoji + 'x', 'A board name can be at most 120 characters.'],
    [current, 'Current', 'The Current board keeps its name. Make another board for other work.'],
    [current, 'Other', 'The Current board keeps its name. Make another board for other work.'],
    [plain, '  current ', "Current is the name of each account's default board, so no other board can take it."],
    [archived, 'New', 'This board is archived. Restore it to rename it.'],
    [archived, '', 'Give the board a name'],
    [plain, '  Launch 2 ', ''],
    [null, 'Anything', ''],
  ];
  for (const [board, title, want] of cases) {
    assert.equal(boardRenameRefusal(board, title), want, `${JSON.stringify(board)} ${title}`);
  }
});
