// The vendored modules are the pinned packages' own files: a lock bump without a fresh copy fails.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const SCRIPT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/vendor-page');

test('page/vendor matches the installed packages', async () => {
  const { stderr } = await promisify(execFile)(process.execPath, [SCRIPT, '--check']);
  assert.equal(stderr, '');
});
