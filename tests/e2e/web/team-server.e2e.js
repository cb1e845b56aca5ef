// A team's server: two instances on one PostgreSQL database behind nginx, dealt requests in turn.
// The web build's main flows run through the proxy, and two people whose requests land on
// different instances meet a conflict as they would on one server.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { launchBrowser } from '../lib/browser.js';
import { startPostgres } from '../lib/postgres.js';
import { startTeam } from '../lib/team.js';
import { apiSession, signedInFetch, signIn } from '../lib/web.js';
import { ANN, BOB, card, itemByTitle, openBoard, openTask, seed, toast } from './views-fixture.js';

const PUBLIC_NAME = 'track.test';

// The status of a request through the proxy under a given Host name.
function statusWithHost(port, host, path = '/api/track/session/') {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path, headers: { host } }, (res) => {
      res.resume();
      resolve(res.statusCode);
    }).on('error', reject);
  });
}

let postgres;
before(async () => {
  postgres = await startPostgres();
});
after(() => postgres?.stop());

async function team(t) {
  const started = await startTeam({ seed: seed(), postgres, publicName: PUBLIC_NAME });
  t.after(() => started.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  return { team: started, browser, page: browser.page };
}

test('through nginx to two instances: sign in, read, add, edit; each instance answers alike', async (t) => {
  const { team: server, page } = await team(t);
  // The instances answer their public name as the proxy passes it on, and no other.
  assert.equal(await statusWithHost(server.proxy.port, `${PUBLIC_NAME}:${server.proxy.port}`), 200);
  assert.equal(await statusWithHost(server.proxy.port, 'elsewhere.test'), 400);

  await signIn(page, server.origin, ANN.name, ANN.password);
  await page.waitForSelector('.board-row');
  await openBoard(page, 'Alpha');
  await page.locator('.column', { hasText: 'Build' }).locator('[data-action="add-task"]').click();
  await page.waitForSelector('dialog#dlg-add-task[open]');
  await page.keyboard.type('Release');
  await page.keyboard.press('Enter');
  await toast(page, 'Task added');
  await openTask(page, 'Release');
  await page.fill('#insp-title', 'Release v2');
  await page.click('#insp-save');
  await toast(page, 'Saved');
  // A few reloads: whichever instance answers, the session holds and the work is there.
  for (let i = 0; i < 3; i++) {
    await page.reload();
    await card(page, 'Release v2').waitFor();
  }

  // Each instance, asked directly, gives the same list with the same entity tag.
  const answers = await Promise.all(
    server.instances.map(async (instance) => {
      const bob = await signedInFetch(instance.origin, BOB.name, BOB.password);
      const answer = await bob.fetch(`/api/track/items/?boardId=${server.ids.boards.Alpha}`);
      return { status: answer.status, etag: answer.headers.get('etag'), body: await answer.text() };
    }),
  );
  assert.equal(answers[0].status, 200);
  assert.ok(answers[0].body.includes('"Release v2"'));
  assert.deepEqual(answers[1], answers[0]);
});

test('two people on different instances meet a conflict, and the second save wins', async (t) => {
  const { team: server, page } = await team(t);
  const [first, second] = server.instances;
  // Ann's browser talks to the first instance, Bob to the second.
  await signIn(page, first.origin, ANN.name, ANN.password);
  await page.waitForSelector('.board-row');
  await openBoard(page, 'Alpha');
  await openTask(page, 'Sketch');
  await page.click('#insp-status');
  await page.click('[data-action="pick-status"][data-status="paused"]');

  const bob = await apiSession(second.origin, BOB.name, BOB.password);
  const { item } = await itemByTitle(bob, 'Alpha', 'Sketch');
  await bob('PATCH', `track/items/${item.itemId}/`, { expectedVersions: item.fieldVersions, changes: { status: 'done' } });

  await page.click('#insp-save');
  const banner = page.locator('#inspector [role="alert"]');
  await banner.waitFor();
  assert.match(await banner.innerText(), /^Status changed elsewhere\. It is now Done, 40%\./);
  await page.click('#insp-save');
  await toast(page, 'Saved');
  const { item: saved } = await itemByTitle(bob, 'Alpha', 'Sketch');
  assert.equal(saved.status, 'paused');
});
