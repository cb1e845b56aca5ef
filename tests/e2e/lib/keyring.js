// A Secret Service of the test's own: gnome-keyring's daemon in a D-Bus session that
// tests/with-keyring starts, unlocked with a test password. A window given `env` keeps its device
// token there; `lookup` reads what the store holds for one settings folder.
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const START_LIMIT_MS = 30_000;

// What a test gives a process that must not reach any session bus (nor a keyring of whoever runs
// the tests): an address that leads nowhere.
export const NO_SESSION_BUS = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/elvo-no-bus' };

// Yields { env, lookup(folder), stop() }.
export async function startKeyring() {
  // The session lives as long as `cat` reads: closing its input ends the session and its daemon.
  const child = spawn(
    path.join(REPO, 'tests', 'with-keyring'),
    ['sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
    { stdio: ['pipe', 'pipe', 'pipe'] },
  );
  let output = '';
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no keyring session in time:\n${output}`)), START_LIMIT_MS);
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    exited.then((code) => reject(new Error(`the keyring session ended (${code}):\n${output}`)));
  });
  // tests/with-keyring starts the command once the Secret Service has its name on the bus.
  const env = { DBUS_SESSION_BUS_ADDRESS: address };
  return {
    env,
    // The token the store holds for a settings folder, or null.
    async lookup(folder) {
      try {
        const { stdout } = await promisify(execFile)('secret-tool', ['lookup', 'profile', folder], {
          env: { ...process.env, ...env },
        });
        return stdout === '' ? null : stdout;
      } catch {
        return null; // secret-tool fails when nothing matches
      }
    },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await exited;
      clearTimeout(timer);
    },
  };
}
