// The server killed with SIGKILL under a write load restarts on the same database, consistent, and
// keeps every write it had acknowledged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { deviceToken, serverBinary } from '../e2e/lib/server.js';

const SEED = {
  accounts: [{ name: 'ann', password: 'ann-password' }],
  boards: [{ title: 'Load', owner: 'ann', categories: [{ name: 'Doing', items: [{ title: 'Counter', ref: 'counter' }] }] }],
};

// Starts the server on `dataDir` and yields its origin, the seeded ids and the child.
async function launch(dataDir, seedFile) {
  const args = ['--port', '0', '--data', dataDir, '--threads', '2', ...(seedFile ? ['--seed', seedFile] : [])];
  const child = spawn(serverBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no start:\n${output}`)), 15_000);
    const look = (chunk) => {
      output += chunk;
      const found = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(output);
      if (found) { clearTimeout(timer); resolve(Number(found[1])); }
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`exited ${code}:\n${output}`)); });
  });
  const seeded = /^seeded (.*)$/m.exec(output);
  return { origin: `http://127.0.0.1:${port}`, ids: seeded ? JSON.parse(seeded[1]) : null, child, output: () => output };
}

test('a killed server keeps every acknowledged write and restarts consistent', async (t) => {
  const dir = await mkdtemp(path.join(tmpdir(), 'elvo-kill-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  const seedFile = path.join(dir, 'seed.json');
  await writeFile(seedFile, JSON.stringify(SEED));
  const dataDir = path.join(dir, 'data');

  const first = await launch(dataDir, seedFile);
  const token = await deviceToken(first.origin, { name: 'ann', password: 'ann-password' });
  const api = (origin, method, route, body) => fetch(`${origin}/api/track/${route}`, {
    method,
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const boardId = first.ids.boards.Load;
  const categoryId = first.ids.categories['Load/Doing'];
  const counterId = String(first.ids.items.counter);

  const created = new Map(); // id -> title, for every create answered 201
  let lastTitle = 'Counter'; // the counter's title as last acknowledged
  let inFlightTitle = null;
  let stop = false;
  const creator = async (lane) => {
    for (let n = 0; !stop; n += 1) {
      const title = `lane ${lane} item ${n}`;
      try {
        const response = await api(first.origin, 'POST', 'items/', { boardId, categoryId, titleMarkdown: title });
        const body = await response.json();
        if (response.status === 201) created.set(String(body.itemId), title);
      } catch { return; } // the connection died with the server
    }
  };
  const patcher = async () => {
    for (let n = 1; !stop; n += 1) {
      try {
        const list = await (await api(first.origin, 'GET', `items/?boardId=${boardId}`)).json();
        const item = list.find((i) => String(i.itemId) === counterId);
        inFlightTitle = `Counter ${n}`;
        const response = await api(first.origin, 'PATCH', `items/${counterId}/`, {
          changes: { titleMarkdown: inFlightTitle }, expectedVersions: item.fieldVersions,
        });
        await response.text();
        if (response.status === 200) lastTitle = inFlightTitle;
      } catch { return; }
    }
  };
  const load = [creator(1), creator(2), creator(3), patcher()];
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const exited = new Promise((resolve) => first.child.once('exit', resolve));
  first.child.kill('SIGKILL');
  await exited;
  stop = true;
  await Promise.all(load);
  assert.ok(created.size > 10, `the load made too few writes (${created.size}) to prove anything`);
  assert.notEqual(lastTitle, 'Counter', 'no patch was acknowledged before the kill');

  const second = await launch(dataDir);
  t.after(() => second.child.kill('SIGKILL'));
  const listed = await api(second.origin, 'GET', `items/?boardId=${boardId}`);
  assert.equal(listed.status, 200, second.output());
  const items = new Map((await listed.json()).map((i) => [String(i.itemId), i]));
  for (const [id, title] of created) assert.equal(items.get(id)?.titleMarkdown, title, `acknowledged item ${id} lost`);
  // The counter holds the last acknowledged title, or the one whose answer the kill cut off.
  const counter = items.get(counterId).titleMarkdown;
  assert.ok([lastTitle, inFlightTitle].includes(counter), `counter holds ${counter}, acknowledged ${lastTitle}`);
  // Still writable after the restart.
  const after = await api(second.origin, 'POST', 'items/', { boardId, categoryId, titleMarkdown: 'after restart' });
  assert.equal(after.status, 201);
});
