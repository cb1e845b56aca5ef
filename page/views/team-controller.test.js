import { test } from 'node:test';
import assert from 'node:assert/strict';
import { httpError } from '../../tests/fakes/transport.js';
import { createStore } from '../data/store.js';
import { createTeamUi, NAME_NEEDED } from './team-controller.js';

// FormData over a plain record, as the browser's reads a form's named fields.
class FakeFormData {
  constructor(form) {
    this.fields = form;
  }
  get(name) {
    return this.fields[name] ?? null;
  }
}

function setup(answers = {}) {
  const store = createStore();
  const calls = [];
  const toasts = [];
  const reported = [];
  const call =
    (name) =>
    async (...args) => {
      calls.push([name, ...args]);
      if (answers[name]) throw answers[name];
    };
  const members = { add: call('add'), setRole: call('setRole'), remove: call('remove') };
  const ui = createTeamUi({
    store,
    members,
    board: () => ({ boardId: 'b1', title: 'Launch' }),
    toast: (text) => toasts.push(text),
    report: (error) => reported.push(error),
    FormData: FakeFormData,
  });
  return { store, ui, calls, toasts, reported, dialog: () => store.state.ui.dialog };
}

test('add person: the dialog asks for a name, sends it, closes and says so', async () => {
  const t = setup();
  t.ui.handlers['add-person']();
  assert.deepEqual(t.dialog(), {
    kind: 'add-person',
    boardId: 'b1',
    title: 'Launch',
    account: '',
    role: 'member',
    error: '',
  });
  await t.ui.submits['dlg-add-person']({ account: '  ', role: 'member' });
  assert.equal(t.dialog().error, NAME_NEEDED);
  assert.deepEqual(t.calls, []);
  await t.ui.submits['dlg-add-person']({ account: ' bo ', role: 'moderator' });
  assert.deepEqual(t.calls, [['add', 'b1', 'bo', 'moderator']]);
  assert.equal(t.dialog(), null);
  assert.deepEqual(t.toasts, ['Added “bo” to this board']);
});

test('a refused change keeps the dialog open with the server sentence and what was typed', async () => {
  const t = setup({ add: httpError(400, { account: ['No account has that user name.'] }) });
  t.ui.handlers['add-person']();
  await t.ui.submits['dlg-add-person']({ account: 'zed', role: 'member' });
  assert.equal(t.dialog().kind, 'add-person');
  assert.equal(t.dialog().account, 'zed');
  assert.equal(t.dialog().busy, false);
  assert.equal(t.dialog().error, 'No account has that user name.');
  assert.deepEqual(t.toasts, []);
});

test('the person menu: a role change is a toast either way; removal asks first', async () => {
  const t = setup({
    setRole: httpError(400, { error: { code: 'lastModerator', detail: 'A board needs a moderator.' } }),
  });
  t.store.set('ui', { menu: 'person:1' });
  await t.ui.handlers['person-role']({ accountId: '1', account: 'ann', role: 'member' });
  assert.equal(t.store.state.ui.menu, null);
  assert.deepEqual(t.toasts, ['A board needs a moderator.']);
  const ok = setup();
  await ok.ui.handlers['person-role']({ accountId: '2', account: 'bo', role: 'moderator' });
  assert.deepEqual(ok.toasts, ['“bo” is now a moderator']);

  ok.ui.handlers['remove-person']({ accountId: '2', account: 'bo' });
  assert.equal(ok.dialog().kind, 'remove-person');
  assert.deepEqual(
    ok.calls.filter(([name]) => name === 'remove'),
    [],
    'nothing is removed before the dialog is confirmed',
  );
  await ok.ui.submits['dlg-remove-person']({});
  assert.deepEqual(ok.calls.at(-1), ['remove', 'b1', '2']);
  assert.equal(ok.dialog(), null);
  assert.equal(ok.toasts.at(-1), 'Removed “bo” from this board');
  assert.equal(ok.ui.submits['dlg-new-board'], undefined);
});

test('a failure that is not a refusal goes to the connection report', async () => {
  const offline = Object.assign(new Error('Could not reach the server.'), { offline: true });
  const t = setup({ setRole: offline });
  await t.ui.handlers['person-role']({ accountId: '2', account: 'bo', role: 'moderator' });
  assert.deepEqual(t.reported, [offline]);
  assert.deepEqual(t.toasts, []);
});
