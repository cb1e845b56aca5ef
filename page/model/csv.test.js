import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CSV_COLUMNS, csvCell, boardCsv, csvFileName } from './csv.js';

const HEADER =
  'Board,Category,Type,Parent,Title,Status,Status reason,Percent complete,Due,Priority,' +
  'Flagged,Notes,Created by,Created,Updated by,Updated,Item id';

test('one cell: defuse formulas first, then quote only when needed', () => {
  const cases = [
    [null, ''],
    [undefined, ''],
    ['', ''],
    ['plain text', 'plain text'],
    [62, '62'],
    [0.5, '0.5'],
    [1e21, '1000000000000000000000'],
    ['=1+1', "'=1+1"],
    ['-5', "'-5"],
    [-5, "'-5"],
    ['+x', "'+x"],
    ['@Scout (Ann)', "'@Scout (Ann)"],
    ['\tindent', "'\tindent"],
    ['\rreturn', `"'\rreturn"`],
    [' =not a formula', ' =not a formula'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['=a,b', `"'=a,b"`],
    ['=HYPERLINK("x","y")', `"'=HYPERLINK(""x"",""y"")"`],
  ];
  for (const [value, want] of cases) assert.equal(csvCell(value), want, JSON.stringify(value));
});

test('a hostile board comes out byte for byte', () => {
  const board = { boardId: 'b1', title: 'Launch' };
  const categories = [
    { categoryId: 'c1', name: 'Build, test' },
    { categoryId: 'c2', name: '=Ops' },
  ];
  const items = [
    {
      itemId: 't1',
      kind: 'task',
      categoryId: 'c1',
      parentId: null,
      titleMarkdown: '=1+1',
      status: 'blocked',
      statusReason: '\tneeds "QA"',
      percentComplete: 62.5,
      effectiveProgressPercent: 10,
      dueAt: '2026-10-28T16:00:00Z',
      priority: 4,
      flagged: true,
      descriptionMarkdown: 'line1\nline2, "quoted"',
      creator: { account: 'Ann', override: 'Scout', accountId: 1 },
      createdAt: '2026-03-01T09:00:00Z',
      updatedBy: { account: 'Bo', override: '' },
      updatedAt: '2026-03-02T09:00:00Z',
    },
    {
      itemId: 's1',
      kind: 'task',
      categoryId: 'c2',
      parentId: 't1',
      titleMarkdown: '-5',
      status: 'weird',
      statusReason: '\rcarriage',
      percentComplete: null,
      priority: 9,
      createdBy: 'Cy',
    },
    {
      itemId: 'a1',
      kind: 'task',
      categoryId: 'c1',
      titleMarkdown: 'Old, "one"',
      status: 'done',
      archivedAt: '2026-02-01T00:00:00Z',
      priority: 0,
      percentComplete: '100',
      updatedBy: { account: '', override: 'Bot' },
      updatedAt: '2026-01-01T00:00:00Z',
    },
    {
      itemId: 's2',
      kind: 'task',
      categoryId: 'c1',
      parentId: 'a1',
      titleMarkdown: '=HYPERLINK("x","y")',
      status: 'todo',
      priority: 2,
    },
    {
      itemId: 'n1',
      kind: 'note',
      categoryId: 'missing',
      parentId: 'gone',
      titleMarkdown: '@mention',
      status: 'done',
      percentComplete: 40,
      priority: 2,
      flagged: false,
      descriptionMarkdown: 'plain',
    },
  ];
  const lines = [
    HEADER,
    `Launch,"Build, test",Task,,'=1+1,Blocked,"'\tneeds ""QA""",63,2026-10-28T16:00:00Z,` +
      `Highest,Yes,"line1\nline2, ""quoted""",'@Scout (Ann),2026-03-01T09:00:00Z,Bo,` +
      `2026-03-02T09:00:00Z,t1`,
    `Launch,'=Ops,Subtask,'=1+1,'-5,To do,"'\rcarriage",,,,,,Cy,,,,s1`,
    `Launch,"Build, test",Task,,"Old, ""one""",Done,,100,,Lowest,,,,,Bot,2026-01-01T00:00:00Z,a1`,
    `Launch,"Build, test",Subtask,"Old, ""one""","'=HYPERLINK(""x"",""y"")",To do,,,,Normal,` + `,,,,,,s2`,
    `Launch,,Note,,'@mention,,,,,,,plain,,,,,n1`,
  ];
  const want = '\uFEFF' + lines.join('\r\n') + '\r\n';
  const got = boardCsv(board, categories, items);
  assert.equal(got, want);
  assert.deepEqual(Buffer.from(got, 'utf8').subarray(0, 3), Buffer.from([0xef, 0xbb, 0xbf]));
});

test('an empty board is the mark, the header and one line end', () => {
  assert.equal(CSV_COLUMNS.length, 17);
  assert.equal(boardCsv({ title: 'x' }, [], []), `\uFEFF${HEADER}\r\n`);
  assert.equal(boardCsv(null, null, null), `\uFEFF${HEADER}\r\n`);
  const junk = boardCsv(undefined, undefined, [null, 'x', { itemId: 5 }]);
  assert.equal(junk, `\uFEFF${HEADER}\r\n,,Task,,,To do,,,,,,,,,,,5\r\n`);
});

test('file names', () => {
  const cases = [
    ['Q3 Launch — Web & App', 'q3-launch-web-app.csv'],
    ['Доска задач', 'board.csv'],
    ['   ', 'board.csv'],
    ['', 'board.csv'],
    ['--Hello__World--', 'hello-world.csv'],
    ['ÉTÉ 2026', 't-2026.csv'],
    ['Current', 'current.csv'],
  ];
  for (const [title, want] of cases) assert.equal(csvFileName({ title }), want, title);
  assert.equal(csvFileName(null), 'board.csv');
  assert.equal(csvFileName({}), 'board.csv');
});
