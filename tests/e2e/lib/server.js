// Starts the local Track server for a test: a free loopback port, a fresh database in a temporary
// folder, optionally seeded; stops it and removes the folder afterwards.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const START_LIMIT_MS = 15_000;
const STOP_LIMIT_MS = 5_000;

export function serverBinary() {
  const build = process.env.ELVO_BUILD_DIR || path.join(REPO, 'build');
  return path.join(build, 'server', 'elvotrack-server');
}

// Starts a server. Options:
//   seed: the seed description (accounts, boards with members, categories and items, todos,
//         samples; see server/README.md), written to a file and loaded at start;
//   mode: 'current' (default) or 'older';
//   database: a postgresql:// address to keep the data in (default: SQLite in the folder);
//   args: further command-line arguments.
// Yields { origin, port, apiBase, ids, dataDir, output, stop }: `ids` maps the seed's names to
// the ids the server gave out ({accounts, boards, categories: {"Board/Category"}, items: {ref or
// title}, todos}).
export async function startServer({ seed, mode = 'current', database, args = [] } = {}) {
  const binary = serverBinary();
  if (!existsSync(binary)) throw new Error(`no server binary at ${binary}; build the server first`);
  const dataDir = await mkdtemp(path.join(tmpdir(), 'elvo-server-'));
  const argv = ['--port', '0', '--data', path.join(dataDir, 'data'), '--mode', mode, '--threads', '2', ...args];
  if (database) argv.push('--database', database);
  if (seed) {
    const seedFile = path.join(dataDir, 'seed.json');
    await writeFile(seedFile, JSON.stringify(seed));
    argv.push('--seed', seedFile);
  }
  const child = spawn(binary, argv, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  let port;
  try {
    port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the server did not start in time:\n${output}`)), START_LIMIT_MS);
      const look = () => {
        const found = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(output);
        if (found) {
          clearTimeout(timer);
          resolve(Number(found[1]));
        }
      };
      child.stdout.on('data', look);
      child.stderr.on('data', look);
      exited.then(({ code }) => {
        clearTimeout(timer);
        reject(new Error(`the server exited with ${code} before it listened:\n${output}`));
      });
    });
  } catch (error) {
    child.kill('SIGKILL');
    await rm(dataDir, { recursive: true, force: true });
    throw error;
  }
  const origin = `http://127.0.0.1:${port}`;
  // It answers once it listens; one request makes sure before any test goes on.
  const probe = await fetch(`${origin}/api/track/session/`);
  if (!probe.ok) throw new Error(`the server answered ${probe.status} to its first request`);
  const seeded = /^seeded (.*)$/m.exec(output);

  let stopped;
  return {
    origin,
    port,
    // Ends the process at once, as a crash would; resolves when it is gone.
    async kill() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await exited;
    },
    apiBase: `${origin}/api/`,
    ids: seeded ? JSON.parse(seeded[1]) : {},
    dataDir,
    get output() { return output; },
    stop() {
      stopped ??= (async () => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGTERM');
          const timer = setTimeout(() => child.kill('SIGKILL'), STOP_LIMIT_MS);
          await exited;
          clearTimeout(timer);
        }
        await rm(dataDir, { recursive: true, force: true });
      })();
      return stopped;
    },
  };
}

// A device token for an account, got the way the desktop gets one: sign in on the site, allow
// the device, trade the code and its proof-key verifier. For tests of the desktop and agents.
export async function deviceToken(origin, { name, password }, device = 'Test device') {
  const { createHash, randomBytes } = await import('node:crypto');
  const { approve, signedInBrowser } = await import('./account-site.js');
  const go = await signedInBrowser(origin, { name, password });
  const verifier = randomBytes(32).toString('base64url');
  const query = new URLSearchParams({
    redirect: 'http://127.0.0.1:9/callback',
    device,
    app: 'track',
    challenge: createHash('sha256').update(verifier).digest('base64url'),
    state: randomBytes(16).toString('base64url'),
  });
  const code = (await approve(go, `/account/authorize/?${query}`)).searchParams.get('code');
  if (!code) throw new Error('the site did not allow the device');
  const answer = await fetch(`${origin}/api/token/`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ code, verifier }),
  });
  const body = await answer.json();
  if (!answer.ok) throw new Error(`the token exchange answered ${answer.status}: ${JSON.stringify(body)}`);
  return body.token;
}
