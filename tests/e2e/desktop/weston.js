// Debian's Wayland compositor for the desktop tests: weston on a private runtime folder, either
// headless (no screen, no input) or as a window on the test's X display, where xdotool's pointer
// becomes the compositor's. Yields { env, screenshot, stop }; `env` puts a program on it.
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readdir, rename, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const SOCKET = 'wayland-elvo';

export async function startWeston({ backend = 'headless', width = 1600, height = 1000, scale = 1 } = {}) {
  const runtime = await mkdtemp(path.join(tmpdir(), 'elvo-weston-')); // mode 0700, as Wayland asks
  const args = [`--backend=${backend}-backend.so`, `--socket=${SOCKET}`, '--idle-time=0', '--use-pixman', `--width=${width}`, `--height=${height}`, `--scale=${scale}`];
  // The screenshooter is only served to any client with the debug protocols on.
  args.push('--debug');
  const weston = spawn('weston', args, { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  weston.stderr.on('data', (chunk) => (said += chunk));
  const exited = new Promise((resolve) => weston.once('exit', resolve));
  const env = { XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: SOCKET, GDK_BACKEND: 'wayland' };
  const end = Date.now() + 20_000;
  // Ready once the shell took its place: a screenshot before that shows nothing.
  while (!/launching '.*weston-desktop-shell'/.test(said) || !existsSync(path.join(runtime, SOCKET))) {
    if (weston.exitCode !== null || Date.now() > end) throw new Error(`weston did not start: ${said}`);
    await pause(50);
  }
  return {
    env,
    get log() {
      return said;
    },
    // With the X backend, the X window that shows the output.
    get xWindow() {
      return /window id (\d+)/.exec(said)?.[1] ?? null;
    },
    // A PNG of the compositor's output.
    async screenshot(file) {
      const before = new Set(await readdir(runtime));
      await run('weston-screenshooter', [], { cwd: runtime, env: { ...process.env, ...env } });
      const made = (await readdir(runtime)).find((f) => !before.has(f) && f.endsWith('.png'));
      if (!made) throw new Error('weston-screenshooter wrote no picture');
      await rename(path.join(runtime, made), file);
    },
    async stop() {
      if (weston.exitCode === null && weston.signalCode === null) {
        weston.kill('SIGTERM');
        await exited;
      }
      await rm(runtime, { recursive: true, force: true });
    },
  };
}
