// A fresh person for the desktop sign-in tests: config and data folders, the settings that point
// the host at the local server, and a browser registered as the handler of http addresses:
// the stand-in browser of stand-in-browser.js, or (`browser: 'missing'`) one that cannot be
// started, so that `xdg-open` finds nothing to open an address with. `bus` is the session bus the
// window may reach: by default none, so the token is kept in the settings file.
import { existsSync, readFileSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { NO_SESSION_BUS } from '../lib/keyring.js';
import { ANN, APP_ID } from './harness.js';

export { ANN };

const HERE = path.dirname(fileURLToPath(import.meta.url));

// `browserState`: what the stand-in browser does with the address (see stand-in-browser.js).
export async function freshUser(server, browserState, { browser: kind = 'stand-in', bus = NO_SESSION_BUS } = {}) {
  const home = await mkdtemp(path.join(tmpdir(), 'elvo-desktop-signin-'));
  const config = path.join(home, 'config');
  const data = path.join(home, 'data');
  const folder = path.join(config, APP_ID);
  await mkdir(folder, { recursive: true, mode: 0o700 });
  await mkdir(path.join(data, 'applications'), { recursive: true });
  await writeFile(
    path.join(folder, 'settings.json'),
    JSON.stringify({ trackApiBase: server.apiBase, accountSite: server.origin }),
  );
  let browser = path.join(home, 'browser');
  const env = { ...process.env };
  if (kind === 'missing') {
    browser = path.join(home, 'uninstalled', 'browser');
    // The system's own xdg-open, blind to the machine's other browsers (the system's application
    // folders), so that it finds none that starts.
    const bin = path.join(home, 'bin');
    await mkdir(bin);
    await writeFile(path.join(bin, 'xdg-open'), `#!/bin/sh\nXDG_DATA_DIRS="${data}" exec /usr/bin/xdg-open "$@"\n`);
    await chmod(path.join(bin, 'xdg-open'), 0o755);
    env.PATH = `${bin}:${env.PATH}`;
  } else {
    await writeFile(browser, `#!/bin/sh\nexec "${process.execPath}" "${path.join(HERE, 'stand-in-browser.js')}" "$1"\n`);
    await chmod(browser, 0o755);
  }
  await writeFile(
    path.join(data, 'applications', 'elvo-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  await writeFile(
    path.join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=elvo-test-browser.desktop\nx-scheme-handler/https=elvo-test-browser.desktop\n',
  );
  const log = path.join(home, 'browser.log');
  for (const key of ['XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION', 'KDE_FULL_SESSION', 'GNOME_DESKTOP_SESSION_ID']) delete env[key];
  Object.assign(env, bus, {
    HOME: home,
    XDG_CONFIG_HOME: config,
    XDG_DATA_HOME: data,
    XDG_CACHE_HOME: path.join(home, 'cache'),
    BROWSER: browser,
    ELVO_BROWSER_USER: ANN.name,
    ELVO_BROWSER_PASSWORD: ANN.password,
    ELVO_BROWSER_STATE: browserState,
    ELVO_BROWSER_LOG: log,
  });
  return {
    home,
    env,
    folder,
    settings: () => JSON.parse(readFileSync(path.join(folder, 'settings.json'), 'utf8')),
    keptCopy: () => existsSync(path.join(folder, 'track-cache.json')),
    browserLog: () => (existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : []),
    // WebKit's helper processes may still be writing their caches for a moment.
    remove: () => rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }),
  };
}
