// A throwaway PostgreSQL cluster for a test file, started and stopped by scripts/test-postgres
// (its own folder, a free loopback port, a random password), with a fresh database per use.
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const SCRIPT = path.join(REPO, 'scripts', 'test-postgres');
const PSQL = '/usr/lib/postgresql/15/bin/psql';

// Yields { url, createDatabase(), stop() }: `url` is the cluster's own database; each
// createDatabase() makes an empty one and yields its postgresql:// address.
export async function startPostgres() {
  const dir = await mkdtemp(path.join(tmpdir(), 'elvo-pg-state-'));
  const state = path.join(dir, 'cluster');
  let url;
  try {
    ({ stdout: url } = await run(SCRIPT, ['start', state]));
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
  url = url.trim();
  const address = new URL(url);
  // The password travels in the environment, not on a command line others can read.
  const env = { ...process.env, PGPASSWORD: decodeURIComponent(address.password) };
  const psql = (sql) =>
    run(PSQL, ['-q', '-v', 'ON_ERROR_STOP=1', '-h', address.hostname, '-p', address.port, '-U', address.username, '-d', 'postgres', '-c', sql], { env });
  let stopped;
  return {
    url,
    async createDatabase() {
      const name = `test_${randomBytes(6).toString('hex')}`;
      await psql(`CREATE DATABASE ${name}`);
      const made = new URL(url);
      made.pathname = `/${name}`;
      return made.href;
    },
    stop() {
      stopped ??= run(SCRIPT, ['stop', state]).finally(() => rm(dir, { recursive: true, force: true }));
      return stopped;
    },
  };
}
