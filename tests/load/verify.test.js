import assert from 'node:assert/strict';
import { test } from 'node:test';
import { verifyWrites } from './verify.js';

const task = (title, percent, titleV, stateV) => ({
  itemId: 't1', titleMarkdown: title, percentComplete: percent, fieldVersions: { title: titleV, state: stateV, lifecycle: 1 },
});
const event = (action, override) => ({ action, actor: { account: 'ann', override, accountId: '1' } });

// Two writers: A titles the task twice, B sets its percentage once; A's second title is the newest.
function run() {
  return {
    initial: new Map([['t1', task('Start', null, 1, 1)]]),
    final: new Map([['t1', task('A2', 40, 3, 2)]]),
    applied: [
      { writer: 'A', taskId: 't1', field: 'titleMarkdown', value: 'A1', sent: 1, got: 2 },
      { writer: 'B', taskId: 't1', field: 'percentComplete', value: 40, sent: 1, got: 2 },
      { writer: 'A', taskId: 't1', field: 'titleMarkdown', value: 'A2', sent: '2', got: '3' },
    ],
    events: new Map([['t1', [event('title', 'A'), event('percent', 'B'), event('title', 'A'), event('created', '')]]]),
  };
}

test('a run where every applied write is accounted for has no problems', () => {
  assert.deepEqual(verifyWrites(run()), []);
  const quiet = run();
  quiet.applied = [];
  quiet.final = quiet.initial;
  quiet.events = new Map();
  assert.deepEqual(verifyWrites(quiet), []);
});

test('each kind of lost or misrecorded write is reported', () => {
  const cases = [
    ['the final title is not the newest write', (r) => { r.final.get('t1').titleMarkdown = 'A1'; }, /titleMarkdown: holds "A1", the last applied write set "A2"/],
    ['two writes applied on the same base', (r) => { r.applied[2].sent = 1; r.applied[2].got = 2; }, /applied versions 2, 2, expected 2, 3/],
    ['a write applied over a version it never saw', (r) => { r.applied[0].got = 3; r.applied[2].got = 2; }, /sent with version 1 was applied as 3/],
    ['the version moved further than the writes', (r) => { r.final.get('t1').fieldVersions.state = 3; }, /percentComplete: version moved from 1 to 3 for 1 applied writes/],
    ['an applied write left no activity', (r) => { r.events.get('t1').splice(1, 1); }, /B had 1 writes applied, the activity records 0/],
    ['activity of a write nobody saw applied', (r) => { r.events.get('t1').push(event('title', 'C')); }, /C had 0 writes applied, the activity records 1/],
    ['the task vanished', (r) => { r.final.delete('t1'); }, /task t1 is gone/],
  ];
  for (const [name, spoil, want] of cases) {
    const r = run();
    spoil(r);
    const problems = verifyWrites(r);
    assert.ok(problems.some((p) => want.test(p)), `${name}: ${JSON.stringify(problems)}`);
  }
});

test('a write whose answer never came may have been applied, or not', () => {
  const lostAnswer = { writer: 'B', taskId: 't1', field: 'titleMarkdown', value: 'B1' };
  // Not applied: everything as before.
  const notApplied = run();
  notApplied.unconfirmed = [lostAnswer];
  assert.deepEqual(verifyWrites(notApplied), []);
  // Applied after A's writes: one more version step, its value and its event.
  const applied = run();
  applied.unconfirmed = [lostAnswer];
  Object.assign(applied.final.get('t1'), { titleMarkdown: 'B1' });
  applied.final.get('t1').fieldVersions.title = 4;
  applied.events.get('t1').push(event('title', 'B'));
  assert.deepEqual(verifyWrites(applied), []);
  // But it accounts for one step only, and never hides a lost acknowledged write.
  const tooFar = run();
  tooFar.unconfirmed = [lostAnswer];
  tooFar.final.get('t1').fieldVersions.title = 5;
  assert.match(verifyWrites(tooFar).join('\n'), /version moved from 1 to 5 for 2 applied writes and 1 unconfirmed/);
  const lost = run();
  lost.unconfirmed = [lostAnswer];
  lost.final.get('t1').titleMarkdown = 'A1';
  assert.match(verifyWrites(lost).join('\n'), /holds "A1", the last applied write set "A2"/);
});
