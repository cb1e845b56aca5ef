import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { boardById, categoriesOf, createStore, findItem, itemsOf, TOPICS } from './store.js';

describe('store', () => {
  it('starts with the documented state', () => {
    const { state } = createStore();
    assert.deepEqual(TOPICS, ['data', 'route', 'ui', 'connection', 'toast']);
    assert.deepEqual(state.connection, { kind: '', text: 'Connecting' });
    assert.deepEqual(state.ui, { menu: null, dialog: null, mode: 'wide' });
    assert.deepEqual(state.route, { level: 'home' });
    assert.equal(state.ready, false);
    assert.ok(state.itemsByBoard instanceof Map && state.loadedBoards instanceof Set && state.missing instanceof Set);
  });

  it('merges ui and data, replaces the other topics, and tells listeners in order', () => {
    const store = createStore();
    const seen = [];
    store.subscribe('ui', () => seen.push('ui1'));
    const remove = store.subscribe('ui', () => seen.push('ui2'));
    store.subscribe('data', (s) => seen.push('data:' + s.ready));
    store.subscribe('connection', () => seen.push('conn'));
    store.set('ui', { menu: 'boards' });
    assert.deepEqual(store.state.ui, { menu: 'boards', dialog: null, mode: 'wide' });
    remove();
    store.set('ui', { mode: 'docked' });
    store.set('data', { ready: true });
    store.set('connection', { kind: 'online', text: 'Live' });
    store.emit('data');
    assert.deepEqual(store.state.connection, { kind: 'online', text: 'Live' });
    assert.deepEqual(seen, ['ui1', 'ui2', 'ui1', 'data:true', 'conn', 'data:true']);
    assert.throws(() => store.subscribe('nope', () => {}), { message: 'Unknown topic nope' });
  });

  it('remembers scroll offsets by key', () => {
    const store = createStore();
    assert.deepEqual(store.scrollFor('home::'), { x: 0, y: 0 });
    store.saveScroll('home::', { x: 3, y: 40 });
    assert.deepEqual(store.scrollFor('home::'), { x: 3, y: 40 });
  });
});

describe('read helpers', () => {
  const cat = (id, position, boardId = 'b1') => ({
    categoryId: id,
    boardId,
    ...(position === undefined ? {} : { position }),
  });
  const state = (categories) => ({ ...createStore().state, categories });

  it("orders a board's categories by position, ties and gaps in arrival order", () => {
    const cases = [
      [
        [cat('a', 2), cat('b', 0), cat('c', 1), cat('x', 0, 'b2')],
        ['b', 'c', 'a'],
      ],
      [
        [cat('a', 2), cat('b'), cat('c', 1)],
        ['a', 'b', 'c'],
      ],
      [
        [cat('a', 1), cat('b', 0), cat('c', 1)],
        ['b', 'a', 'c'],
      ],
      [
        [cat('a', 1), cat('b', Number.NaN)],
        ['a', 'b'],
      ],
    ];
    for (const [categories, want] of cases) {
      assert.deepEqual(
        categoriesOf(state(categories), 'b1').map((c) => c.categoryId),
        want,
      );
    }
  });

  it('finds boards and items by id as text', () => {
    const s = createStore().state;
    s.boards = [{ boardId: '1' }, { boardId: '2' }];
    s.itemsByBoard = new Map([
      ['1', [{ itemId: '9' }]],
      ['2', [{ itemId: '10' }]],
    ]);
    assert.equal(boardById(s, 2).boardId, '2');
    assert.equal(boardById(s, '3'), undefined);
    assert.deepEqual(itemsOf(s, '1'), [{ itemId: '9' }]);
    assert.deepEqual(itemsOf(s, '3'), []);
    assert.deepEqual(findItem(s, 10), { itemId: '10' });
    assert.equal(findItem(s, '11'), undefined);
  });
});
