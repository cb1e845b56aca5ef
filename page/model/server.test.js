import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { HTML_404, httpError } from '../../tests/fakes/transport.js';
import { createFeatures } from '../data/features.js';
import { createStore } from '../data/store.js';
import { capabilities, notYet, serverLevel } from './server.js';

describe('server capabilities', () => {
  it("tells the server's level from its boards", () => {
    const cases = [
      [[], 'unknown'],
      [undefined, 'unknown'],
      [[{ boardId: '1' }], 'older'],
      [[{ boardId: '1' }, { boardId: '2', keepActive: false }], 'current'],
      [[{ boardId: '1', archiveSource: null }], 'current'],
      [[{ boardId: '1', lastChangeAt: '2026-01-01' }], 'current'],
    ];
    for (const [boards, want] of cases) assert.equal(serverLevel(boards), want);
  });

  it('offers features by level and missing routes', () => {
    const older = capabilities([{ boardId: '1' }]);
    assert.equal(older.older, true);
    assert.equal(older.pollFloor, 30);
    assert.deepEqual(
      older.priorities.map((p) => p.label),
      ['Low', 'Normal', 'High'],
    );
    for (const f of ['activity', 'people', 'report', 'settings', 'icons', 'reorder', 'deleteCategory', 'keepActive'])
      assert.equal(older[f], false, f);
    const unknown = capabilities([]);
    assert.equal(unknown.people && unknown.icons && unknown.keepActive, true, 'nothing hidden before a board is read');
    const current = capabilities([{ boardId: '1', keepActive: true }], new Set(['activity', 'categoryOrder']));
    assert.deepEqual(
      ['activity', 'people', 'report', 'settings', 'icons', 'reorder', 'deleteCategory'].map((f) => current[f]),
      [false, false, true, true, true, false, true],
    );
    assert.equal(current.pollFloor, 0);
    assert.deepEqual(
      current.priorities.map((p) => [p.value, p.label]),
      [
        [0, 'Lowest'],
        [1, 'Low'],
        [2, 'Normal'],
        [3, 'High'],
        [4, 'Highest'],
      ],
    );
    assert.equal(notYet('Reports'), 'Reports is not available on this server yet.');
  });

  it('records a missing route once, and only for an HTML 404', () => {
    const store = createStore();
    let notified = 0;
    store.subscribe('data', () => notified++);
    const features = createFeatures(store);
    assert.equal(features.missing('settings', HTML_404()), true);
    assert.equal(features.missing('settings', HTML_404()), true);
    assert.equal(features.missing('icons', httpError(404, { detail: 'Item not found.' })), false);
    assert.deepEqual([...store.state.missing], ['settings']);
    assert.equal(notified, 1);
  });
});
