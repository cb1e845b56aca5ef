import assert from 'node:assert/strict';
import { test } from 'node:test';
import { workModel } from '../../model/tree.js';
import { renderWork } from '../board-work.js';
import { expand } from '../deferred.js';
import { renderHome } from '../home.js';
import { NOW, category, item } from '../testing/records.js';
import { taskMarks } from './marks.js';

const labels = (markup) =>
  [...markup.matchAll(/class="tmark [^"]*" role="img" aria-label="([^"]+)"/g)].map((m) => m[1]);

test('flag and priority marks: which items get which, with their names', () => {
  const cases = [
    [{ flagged: true, priority: 4 }, {}, ['Flagged', 'Highest priority']],
    [{ priority: 3 }, {}, ['High priority']],
    [{ priority: '3' }, {}, ['High priority']],
    [{ priority: 2 }, {}, []],
    [{ priority: 1 }, { lowest: true }, []],
    [{ priority: 0 }, {}, []],
    [{ priority: 0 }, { lowest: true }, ['Lowest priority']],
    [{ priority: null, flagged: 'yes' }, {}, []],
    [{ kind: 'note', flagged: true, priority: 4 }, {}, []],
  ];
  for (const [fields, options, want] of cases) {
    assert.deepEqual(labels(taskMarks(item(fields), options)), want, JSON.stringify(fields));
  }
  assert.equal(taskMarks(item()), '');
  assert.equal(taskMarks(null), '');
});

test('cards, List rows and attention rows carry the marks; Lowest only in the List', () => {
  const cats = [category('c1', 'Design', 0)];
  const items = [
    item({ titleMarkdown: 'Urgent', flagged: true, priority: 4, status: 'blocked' }),
    item({ titleMarkdown: 'Someday', priority: 0 }),
  ];
  const ctx = {
    base: '/track/',
    now: NOW,
    iconSrc: (u) => u,
    mode: 'wide',
    layout: 'columns',
    opened: new Set(),
    collapsed: new Set(),
  };
  const model = workModel(cats, items, NOW, true);
  const columns = expand(renderWork(model, ctx));
  const card = columns.slice(columns.indexOf('<article'));
  assert.deepEqual(labels(card), ['Flagged', 'Highest priority']);
  const strip = columns.slice(0, columns.indexOf('<article'));
  assert.deepEqual(labels(strip), ['Flagged', 'Highest priority']);
  const list = expand(renderWork(model, { ...ctx, layout: 'list' }));
  const rows = list.slice(list.indexOf('class="lrow'));
  assert.deepEqual(labels(rows), ['Flagged', 'Highest priority', 'Lowest priority']);
  const home = renderHome(
    { summaries: [], attention: model.attention.map((e) => ({ ...e, board: { boardId: 'b1', title: 'B' } })) },
    { now: NOW },
  );
  assert.deepEqual(labels(home), ['Flagged', 'Highest priority']);
});
