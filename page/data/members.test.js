import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { settle } from '../../tests/fakes/clock.js';
import { createFakeTransport, HTML_404, httpError } from '../../tests/fakes/transport.js';
import { createFeatures } from './features.js';
import { createMemberActions, MEMBERS_MISSING } from './members.js';
import { createPeopleLoader } from './people.js';
import { createStore } from './store.js';

const PEOPLE = 'track/boards/b1/people/';
const ACTIVITY = 'track/boards/b1/activity/?limit=100';

function setup() {
  const store = createStore();
  const transport = createFakeTransport();
  transport.on('GET', PEOPLE, { people: [{ accountId: '1', account: 'ann', role: 'moderator' }] });
  transport.on('GET', ACTIVITY, { events: [] });
  const features = createFeatures(store);
  const people = createPeopleLoader({ transport, features, onChange: () => {} });
  let loads = 0;
  const sync = { load: async () => loads++ };
  const members = createMemberActions({ transport, people, sync, features });
  return { store, transport, people, members, loads: () => loads };
}

describe('member actions', () => {
  it('send each change to its route, then read the people and the boards again', async () => {
    const t = setup();
    t.people.get('b1', 'stamp');
    await settle();
    t.transport
      .on('POST', 'track/boards/b1/members/', { accountId: '2', account: 'bo', role: 'member' })
      .on('PATCH', 'track/boards/b1/members/2/', { accountId: '2', role: 'moderator' })
      .on('DELETE', 'track/boards/b1/members/2/', null);
    const cases = [
      [() => t.members.add('b1', '  bo ', 'member'), 'POST', { account: 'bo', role: 'member' }],
      [() => t.members.setRole('b1', '2', 'moderator'), 'PATCH', { role: 'moderator' }],
      [() => t.members.remove('b1', '2'), 'DELETE', undefined],
    ];
    for (const [run, method, body] of cases) {
      const before = t.transport.calls.length;
      const reads = t.transport.sent('GET').length;
      await run();
      await settle();
      const sent = t.transport.calls.slice(before);
      assert.equal(sent[0].method, method);
      assert.deepEqual(sent[0].options.body, body);
      // The same stamp reads the people again: a member change does not move the board's stamp.
      t.people.get('b1', 'stamp');
      await settle();
      assert.equal(t.transport.sent('GET').length, reads + 2, method);
    }
    assert.equal(t.loads(), 3);
  });

  it("a refusal reaches the caller with the server's sentence; a missing route says so", async () => {
    const t = setup();
    t.transport.on('POST', 'track/boards/b1/members/', httpError(400, { account: ['No account has that user name.'] }));
    await assert.rejects(t.members.add('b1', 'zed'), { message: 'No account has that user name.', status: 400 });
    t.transport.on('DELETE', 'track/boards/b1/members/2/', HTML_404());
    await assert.rejects(t.members.remove('b1', '2'), { message: MEMBERS_MISSING });
    assert.ok(t.store.state.missing.has('members'));
    assert.equal(t.loads(), 0);
  });
});
