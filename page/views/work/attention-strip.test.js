import assert from 'node:assert/strict';
import { test } from 'node:test';
import { attentionList } from '../../model/attention.js';
import { NOW, count, item, workContext } from '../testing/records.js';
import { renderBoardAttention } from './attention-strip.js';

function entries(kinds) {
  const items = kinds.map((status) => item({ status, statusReason: `Reason ${status}` }));
  return attentionList(items, NOW);
}

test('wide attention strip: one cell per kind with "+N", Show all, expanded list', () => {
  assert.match(renderBoardAttention([], workContext()), /Nothing needs you\./);
  const list = entries([...Array(10).fill('blocked'), 'failed']);
  const strip = renderBoardAttention(list, workContext());
  assert.match(strip, /<b>11 items need attention<\/b>/);
  assert.equal(count(strip, 'class="strip-cell kind-'), 2);
  assert.match(strip, /strip-cell kind-blocked[\s\S]*<span class="plus-chip">\+9<\/span>/);
  const failedCell = strip.slice(strip.indexOf('strip-cell kind-failed'));
  assert.doesNotMatch(failedCell, /plus-chip/);
  assert.match(strip, /aria-expanded="false">Show all 11</);
  assert.equal(count(strip, 'class="stack-row'), 0);
  const open = renderBoardAttention(list, workContext({ attentionAll: true }));
  assert.match(open, /aria-expanded="true">Show fewer</);
  assert.equal(count(open, 'class="stack-row'), 11);
  const single = renderBoardAttention(entries(['failed']), workContext());
  assert.match(single, /1 item needs attention/);
  assert.doesNotMatch(single, /Show all/);
  // The detail reads after the kind with its first letter lowered.
  assert.match(single, /reason failed <span class="dot" aria-hidden="true">&bull;<\/span> Updated 1h ago/);
});

test('docked attention strip: three stacked rows and "Show 2 more"', () => {
  const list = entries(['blocked', 'failed', 'blocked', 'failed', 'blocked']);
  const docked = renderBoardAttention(list, workContext({ mode: 'docked' }));
  assert.match(docked, /<h2>Needs attention \(5\)<\/h2>/);
  assert.equal(count(docked, 'class="stack-row'), 3);
  assert.match(docked, />Show 2 more</);
  assert.equal(
    count(renderBoardAttention(list, workContext({ mode: 'docked', attentionAll: true })), 'class="stack-row'),
    5,
  );
  assert.doesNotMatch(
    renderBoardAttention(entries(['blocked', 'failed', 'blocked']), workContext({ mode: 'docked' })),
    /Show/,
  );
});
