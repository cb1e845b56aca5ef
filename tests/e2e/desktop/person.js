// A person at the desktop: a real window manager (openbox) on the test's X display and real X
// input through xdotool (pointer moves, clicks with modifiers, double-clicks, drags, keys), plus
// screenshots of the whole screen. Page coordinates are CSS pixels inside the web view; the view's
// place on the screen comes from the harness's `geometry`.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

export const xdotool = async (...args) => (await run('xdotool', args.map(String))).stdout.trim();

// Starts openbox on $DISPLAY and waits until it manages windows. Yields { stop }.
export async function startWindowManager() {
  if (!process.env.DISPLAY) throw new Error('no X display: run the desktop tests under xvfb-run');
  // The window a manager names itself by. A manager a test file before this one stopped leaves
  // its name behind, and the new one's window may get the same id, so the name is cleared first
  // and this one manages once any name is there.
  const checkWindow = async () => {
    const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }));
    return /window id # (0x[0-9a-f]+)/.exec(stdout)?.[1] ?? null;
  };
  await run('xprop', ['-root', '-remove', '_NET_SUPPORTING_WM_CHECK']);
  // --replace: that one may still be letting go.
  const wm = spawn('openbox', ['--sm-disable', '--replace'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  wm.stderr.on('data', (chunk) => (said += chunk));
  const exited = new Promise((resolve) => wm.once('exit', resolve));
  const end = Date.now() + 20_000;
  for (;;) {
    const now = await checkWindow();
    if (now) break;
    if (wm.exitCode !== null || Date.now() > end) throw new Error(`openbox did not start (${wm.exitCode ?? wm.signalCode ?? "still running"}): ${said}`);
    await pause(50);
  }
  return {
    async stop() {
      if (wm.exitCode === null && wm.signalCode === null) {
        wm.kill('SIGTERM');
        await exited;
      }
    },
  };
}

// A display of its own (Xvfb) for a screen larger than the shared one; sets $DISPLAY for this
// test file's process and what it starts. Yields { display, stop }.
export async function startDisplay(width, height) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let said = '';
    xvfb.stdio[3].on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) resolve(said.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  const display = `:${number}`;
  process.env.DISPLAY = display;
  return {
    display,
    async stop() {
      if (xvfb.exitCode === null && xvfb.signalCode === null) {
        const exited = new Promise((resolve) => xvfb.once('exit', resolve));
        xvfb.kill('SIGTERM');
        await exited;
      }
    },
  };
}

// The pointer and keyboard of one person, aimed at one window through its harness. On a scaled
// screen `scale` is the GTK scale (device pixels per window pixel) and `zoom` the page's zoom
// (window pixels per CSS pixel).
export function person(window, { scale = 1, zoom = 1 } = {}) {
  const where = async (x, y) => {
    const g = await window.geometry();
    return [Math.round((g.x + x * zoom) * scale), Math.round((g.y + y * zoom) * scale)];
  };
  const withKeys = async (keys, act) => {
    for (const key of keys) await xdotool('keydown', key);
    try {
      await act();
    } finally {
      for (const key of [...keys].reverse()) await xdotool('keyup', key);
    }
  };
  const me = {
    // Moves the pointer to page point (x, y).
    async moveTo(x, y) {
      await xdotool('mousemove', '--sync', ...(await where(x, y)));
    },
    // Clicks at page point (x, y): button 1 left, 2 middle, 3 right; `keys` held meanwhile
    // (e.g. ['ctrl']); `count` 2 for a double-click.
    async click(x, y, { button = 1, keys = [], count = 1 } = {}) {
      await me.moveTo(x, y);
      await withKeys(keys, () => xdotool('click', '--repeat', count, '--delay', 80, button));
    },
    // Presses at `from`, moves in steps and releases at `to` (page points, taken where the page
    // is when the drag starts: the window may move under the pointer).
    async drag(from, to, { steps = 8, button = 1 } = {}) {
      const [x0, y0] = await where(...from);
      const [x1, y1] = await where(...to);
      await xdotool('mousemove', '--sync', x0, y0);
      await xdotool('mousedown', button);
      for (let i = 1; i <= steps; i++) {
        await xdotool('mousemove', Math.round(x0 + ((x1 - x0) * i) / steps), Math.round(y0 + ((y1 - y0) * i) / steps));
        await pause(30);
      }
      await xdotool('mouseup', button);
    },
    // Scrolls the wheel at page point (x, y): positive `notches` down.
    async wheel(x, y, notches) {
      await me.moveTo(x, y);
      await xdotool('click', '--repeat', Math.abs(notches), '--delay', 30, notches > 0 ? 5 : 4);
    },
    // Types into whatever has the keyboard focus.
    async type(text) {
      await xdotool('type', '--delay', 40, text);
    },
    // Presses keys such as 'Return', 'Escape' or 'ctrl+k'.
    async key(...keys) {
      await xdotool('key', '--delay', 40, ...keys);
    },
    // The centre of the first element matching `selector` (and holding `text`, when given), in
    // page points, or null.
    async centreOf(selector, text = '') {
      return window.eval(`const el = Array.from(document.querySelectorAll(${JSON.stringify(selector)}))
          .find((e) => e.textContent.includes(${JSON.stringify(text)}));
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];`);
    },
    // Clicks the centre of the first element matching `selector` (holding `options.text`).
    async clickOn(selector, options = {}) {
      const at = await me.centreOf(selector, options.text);
      if (!at) throw new Error(`nothing to click: ${selector}`);
      await me.click(at[0], at[1], options);
    },
  };
  return me;
}

// The X window whose name matches `pattern` (a regular expression), once it is visible.
export async function waitForWindowNamed(pattern, timeoutMs = 20_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const found = await xdotool('search', '--onlyvisible', '--name', pattern).catch(() => '');
    if (found) return found.split('\n')[0];
    if (Date.now() > end) throw new Error(`no window named ${pattern}`);
    await pause(100);
  }
}

// A PNG of the whole screen, window manager's frames included.
export async function screenshot(file) {
  await run('import', ['-window', 'root', file]);
}

// The frame the window manager puts around X window `xid`: [left, right, top, bottom].
export async function frameExtents(xid) {
  const { stdout } = await run('xprop', ['-id', String(xid), '_NET_FRAME_EXTENTS']).catch(() => ({ stdout: '' }));
  const m = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(stdout);
  return m ? m.slice(1).map(Number) : null;
}

// On Settings, picks the board to export by typing its name into the focused choice.
export async function chooseExportBoard(window, hand, title) {
  await window.eval(`document.getElementById('set-export-board').focus(); return true;`);
  await hand.type(title);
  await window.waitFor(`document.getElementById('set-export-board').selectedOptions[0]?.textContent === ${JSON.stringify(title)}`);
}

// The path the export says it saved to ("Saved to {path}."), once it says so.
export async function savedPath(window) {
  const said = `Array.from(document.querySelectorAll('[role="status"]'), (e) => e.textContent).find((t) => t.startsWith('Saved to '))`;
  const text = await window.waitFor(said);
  return text.slice('Saved to '.length).replace(/\.$/, '');
}
