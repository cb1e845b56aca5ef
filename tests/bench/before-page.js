// The page as it was before instant actions, for benchmarks that set today's figures beside it.
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// main just before instant actions landed (the page with today's fixes from real use).
export const BASE = '1a3138b9fda6ab1a5cf3892946b35cc540ed288c';

// The `page` folder at `rev`, in a temporary folder; yields { dir, remove }.
export async function pageAt(rev = BASE) {
  const root = await mkdtemp(path.join(tmpdir(), 'elvo-page-before-'));
  execFileSync('sh', ['-c', `git -C "$1" archive "$2" page | tar -x -C "$3"`, 'sh', REPO, rev, root]);
  return { dir: path.join(root, 'page'), remove: () => rm(root, { recursive: true, force: true }) };
}

// A CPU figure printed with the results: the same loop takes far longer on a busy machine.
export function cpuCheck() {
  const start = performance.now();
  let sum = 0;
  for (let i = 0; i < 1e8; i += 1) sum += i % 7;
  const ms = performance.now() - start;
  return `CPU check: 1e8 additions (sum ${sum}) in ${ms.toFixed(0)} ms; a busy machine's figures above are slower by as much`;
}
