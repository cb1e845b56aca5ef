// The Debian packages as a person gets them (built by scripts/package into $ELVO_BUILD_DIR/packages):
// what they hold and lintian's word on them; then, as root, installed with dpkg, the server started
// the way its systemd unit starts it, the installed app shown against it until Home is drawn (seen
// from outside through the accessibility tree), and both purged without a trace.
// Run under a display and a session bus: xvfb-run ... dbus-run-session -- node --test ...
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { APP_ID, createHome } from '../e2e/desktop/harness.js';
import { deviceToken } from '../e2e/lib/server.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '../..');
const PACKAGES = path.join(process.env.ELVO_BUILD_DIR || path.join(REPO, 'build'), 'packages');
const SCREENSHOTS = path.join(REPO, 'tests/e2e/screenshots');
const PROBE = path.join(HERE, 'window_probe.py');
const USER = 'elvotrack-server';
const UNIT = '/lib/systemd/system/elvotrack-server.service';
const START_LIMIT_MS = 30_000;

const exec = promisify(execFile);
const run = async (file, args, options = {}) => (await exec(file, args, { maxBuffer: 64 << 20, ...options })).stdout;

function packageFile(name) {
  const found = existsSync(PACKAGES) ? readdirSync(PACKAGES).filter((f) => f.startsWith(`${name}_`) && f.endsWith('.deb')) : [];
  assert.equal(found.length, 1, `one ${name} package in ${PACKAGES} (scripts/package makes them): ${found}`);
  return path.join(PACKAGES, found[0]);
}

// The control fields of a package, by name.
async function fields(deb) {
  const text = await run('dpkg-deb', ['-f', deb]);
  return Object.fromEntries([...text.matchAll(/^([\w-]+): (.*(?:\n .*)*)/gm)].map((m) => [m[1], m[2]]));
}

// The files (not folders) a package installs, as absolute paths.
async function files(deb) {
  const listing = await run('dpkg-deb', ['-c', deb]);
  return listing
    .split('\n')
    .filter((line) => line.startsWith('-') || line.startsWith('l'))
    .map((line) => line.split(/\s+/)[5].replace(/^\./, ''))
    .sort();
}

const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];
const APP_FILES = [
  '/usr/bin/elvotrack',
  `/usr/share/applications/${APP_ID}.desktop`,
  '/usr/share/doc/elvotrack/changelog.Debian.gz',
  '/usr/share/doc/elvotrack/copyright',
  ...ICON_SIZES.map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`),
  `/usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
  '/usr/share/man/man1/elvotrack.1.gz',
  `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
].sort();
const SERVER_FILES = [
  '/etc/elvotrack-server/server.conf',
  '/lib/systemd/system/elvotrack-server.service',
  '/usr/bin/elvotrack-server',
  '/usr/share/doc/elvotrack-server/changelog.Debian.gz',
  '/usr/share/doc/elvotrack-server/copyright',
  '/usr/share/man/man1/elvotrack-server.1.gz',
].sort();

// "key=value" lines of one group of a desktop entry or unit file.
function keyFile(text, group) {
  const body = text.split(/^\[/m).find((part) => part.startsWith(`${group}]`)) ?? '';
  return Object.fromEntries([...body.matchAll(/^([\w-]+)=(.*)$/gm)].map((m) => [m[1], m[2]]));
}

function pngSize(file) {
  const bytes = readFileSync(file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('the packages hold the programs, their desktop files and what Debian asks for', async (t) => {
  const app = packageFile('elvotrack');
  const server = packageFile('elvotrack-server');
  const [appFields, serverFields] = [await fields(app), await fields(server)];
  assert.equal(appFields.Package, 'elvotrack');
  assert.equal(serverFields.Package, 'elvotrack-server');
  assert.equal(appFields.Version, serverFields.Version);
  for (const f of [appFields, serverFields]) {
    assert.match(f.Maintainer, /^.+ <.+@.+>$/);
    assert.match(f.Description, /^\S.*\n .+/, 'a synopsis and a long description');
  }
  assert.equal(appFields.Section, 'x11');
  assert.equal(serverFields.Section, 'web');
  // Libraries come from the binaries themselves; the rest from what the programs call.
  for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libcurl4', 'libzstd1', 'libsecret-1-0', 'xdg-utils'])
    assert.match(appFields.Depends, new RegExp(`(^|, )${library}\\b`), library);
  for (const library of ['libsqlite3-0', 'libssl3', 'libargon2-1', 'libzstd1', 'adduser'])
    assert.match(serverFields.Depends, new RegExp(`(^|, )${library}\\b`), library);
  assert.deepEqual(await files(app), APP_FILES);
  assert.deepEqual(await files(server), SERVER_FILES);

  const root = await mkdtemp(path.join(tmpdir(), 'elvo-package-'));
  t.after(() => rm(root, { recursive: true, force: true }));
  for (const deb of [app, server]) await run('dpkg-deb', ['-x', deb, root]);
  const control = path.join(root, 'control');
  await run('dpkg-deb', ['-e', server, control]);
  assert.equal(readFileSync(path.join(control, 'conffiles'), 'utf8').trim(), '/etc/elvotrack-server/server.conf');

  const desktopFile = path.join(root, `usr/share/applications/${APP_ID}.desktop`);
  await run('desktop-file-validate', [desktopFile]);
  const entry = keyFile(readFileSync(desktopFile, 'utf8'), 'Desktop Entry');
  assert.equal(entry.Exec, 'elvotrack', 'the entry starts the installed binary');
  assert.ok(existsSync(path.join(root, 'usr/bin', entry.Exec)));
  assert.equal(entry.Icon, APP_ID);
  assert.equal(entry.StartupWMClass, APP_ID);
  assert.equal(entry.Name, 'ElvoTrack');
  await run('appstreamcli', ['validate', '--no-net', '--pedantic', path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`)]);
  for (const size of ICON_SIZES)
    assert.deepEqual(pngSize(path.join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`)), [size, size]);

  // One version everywhere: the package, its changelog, the release notes and the manual pages.
  const upstream = appFields.Version.replace(/-[^-]+$/, '');
  const changelog = await run('sh', ['-c', `zcat "${root}/usr/share/doc/elvotrack/changelog.Debian.gz" | head -n1`]);
  assert.match(changelog, new RegExp(`^elvotrack \\(${appFields.Version.replaceAll('.', '\\.')}\\) `));
  const metainfo = readFileSync(path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`), 'utf8');
  assert.equal(/<release version="([^"]+)"/.exec(metainfo)?.[1], upstream, 'the newest release notes');
  for (const page of ['elvotrack.1.gz', 'elvotrack-server.1.gz']) {
    const text = await run('sh', ['-c', `zcat "${root}/usr/share/man/man1/${page}"`]);
    assert.match(text, new RegExp(`^\\.TH .*${upstream.replaceAll('.', '\\.')}`, 'm'), page);
  }
  // The server's page lists every option the server takes.
  const serverPage = await run('sh', ['-c', `zcat "${root}/usr/share/man/man1/elvotrack-server.1.gz"`]);
  const help = await run(path.join(root, 'usr/bin/elvotrack-server'), ['--help']);
  for (const [option] of help.matchAll(/--[a-z][a-z-]+/g))
    assert.ok(serverPage.includes(option.replaceAll('-', '\\-')), `the manual page names ${option}`);

  // lintian: no errors; the warnings are listed here for the record.
  const { stdout } = await exec('lintian', ['--display-level', '>=warning', app, server], {
    maxBuffer: 16 << 20,
  }).catch((error) => error);
  const tags = stdout.split('\n').filter((line) => /^[EW]: /.test(line));
  for (const warning of tags.filter((line) => line.startsWith('W: '))) t.diagnostic(`lintian ${warning}`);
  assert.deepEqual(tags.filter((line) => line.startsWith('E: ')), [], 'lintian errors');
});

// ---- Installed on this machine (root only) ----

const isRoot = process.getuid?.() === 0;
// The packages dpkg knows in any state but "not installed" (installed, configuration left, half done).
const installed = async () =>
  ((await exec('dpkg-query', ['-W', '-f', '${Package} ${db:Status-Abbrev}\\n', 'elvotrack', 'elvotrack-server']).catch((e) => e)).stdout ?? '')
    .split('\n')
    .filter((line) => /^\S+ [a-z][^n]/.test(line));
const purge = () => run('dpkg', ['--purge', 'elvotrack', 'elvotrack-server'], { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });

// Everything on the system that bears the packages' names, and their user and group.
async function traces() {
  const found = await exec('find', ['/etc', '/usr', '/lib', '/var/lib', '/var/cache', '/opt', '-xdev', '-iname', '*elvotrack*'], {
    maxBuffer: 16 << 20,
  }).catch((error) => error);
  const accounts = await exec('sh', ['-c', `getent passwd ${USER}; getent group ${USER}; true`]);
  return [...found.stdout.split('\n').filter(Boolean).sort(), ...accounts.stdout.split('\n').filter(Boolean)];
}

const running = [];
after(async () => {
  for (const child of running) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  // The machine is shared: the packages never stay installed, even when a check failed.
  if (isRoot && (await installed()).length > 0) await purge();
});

// Starts a program and collects its output; `exited` settles when it ends.
function start(file, args, options) {
  const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  running.push(child);
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited, output: () => output };
}

async function waitFor(what, look, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await look();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test(
  'installed, the server runs as its unit says, the app shows Home against it, and a purge leaves nothing',
  { skip: !isRoot && 'installing packages needs root (CI runs as root); skipped' },
  async (t) => {
    assert.ok(process.env.DISPLAY && process.env.DBUS_SESSION_BUS_ADDRESS, 'run under xvfb-run and dbus-run-session');
    const app = packageFile('elvotrack');
    const server = packageFile('elvotrack-server');
    if ((await installed()).length > 0) await purge(); // left by a run that was stopped
    const before = await traces();

    await run('dpkg', ['-i', app, server], { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
    const [, , uid, gid, , home, shell] = (await run('getent', ['passwd', USER])).trim().split(':');
    assert.equal(home, '/var/lib/elvotrack-server');
    assert.match(shell, /nologin$/);
    const data = statSync(home);
    assert.deepEqual([data.uid, data.gid, data.mode & 0o777], [Number(uid), Number(gid), 0o700]);

    // systemd's own reading of the unit: a misspelt key is only a warning there, so none may show
    // (its check of the manual page would leave man's cache of it behind).
    const verified = await exec('systemd-analyze', ['verify', '--man=no', UNIT]).catch((error) => error);
    assert.equal(`${verified.stderr}`.trim(), '', 'systemd-analyze verify');

    // The server as systemd would start it: the unit's user and command line (plus a free port and
    // the demo account, which flags given after the configuration file may add).
    const unit = keyFile(readFileSync(UNIT, 'utf8'), 'Service');
    assert.equal(unit.User, USER);
    const command = unit.ExecStart.split(/\s+/);
    const serverRun = start('setpriv', ['--reuid', USER, '--regid', USER, '--init-groups', '--', ...command, '--port', '0', '--demo'], {
      cwd: '/',
      env: { PATH: '/usr/sbin:/usr/bin:/sbin:/bin', HOME: home, LANG: 'C.UTF-8' },
    });
    const port = await waitFor('the installed server to listen', () => /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(serverRun.output())?.[1], START_LIMIT_MS).catch(
      (error) => assert.fail(`${error.message}\n${serverRun.output()}`),
    );
    const origin = `http://127.0.0.1:${port}`;
    assert.match(serverRun.output(), /data in \/var\/lib\/elvotrack-server\/track\.sqlite3\n/, 'the data folder came from the configuration file');
    const password = /User name: demo {2}Password: (\S+)/.exec(serverRun.output())?.[1];
    assert.ok(password, serverRun.output());
    assert.equal(statSync(path.join(home, 'track.sqlite3')).uid, Number(uid), "the database is the service user's");
    // Accounts are made as the service user, beside the running server.
    const created = await run('setpriv', ['--reuid', USER, '--regid', USER, '--init-groups', '--', '/usr/bin/elvotrack-server', 'create-account', 'ann'], {
      cwd: '/',
      env: { PATH: '/usr/bin:/bin', HOME: home },
    });
    assert.match(created, /^Created the account "ann"\.\nPassword: \S+/);

    // The installed app, signed in as the demo account, pointed at the installed server.
    const token = await deviceToken(origin, { name: 'demo', password }, 'Package test');
    const person = await createHome({ trackApiBase: `${origin}/api`, accountSite: origin, accountToken: token });
    t.after(() => person.remove());
    // Its own home too, so nothing it or a desktop service it wakes keeps lands in root's. The
    // test's session bus, which the accessibility probe reads the window through; no secret store
    // runs on it, so the token stays in the settings file.
    const appRun = start('/usr/bin/elvotrack', [], {
      env: { ...process.env, ...person.env, DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS, HOME: person.root },
    });
    const probe = await exec('/usr/bin/python3', [PROBE, 'texts', String(appRun.child.pid), '60', 'Your boards', 'Website relaunch', 'Household', 'Live'], {
      env: process.env,
    }).catch((error) => assert.fail(`Home was not drawn: ${error.stdout}\n${appRun.output()}`));
    const seen = JSON.parse(probe.stdout);
    const entry = keyFile(readFileSync(`/usr/share/applications/${APP_ID}.desktop`, 'utf8'), 'Desktop Entry');
    assert.equal(seen.title, entry.Name, "the window's title is the app's name in the desktop's lists");
    const windowId = (await run('xdotool', ['search', '--onlyvisible', '--pid', String(appRun.child.pid)])).trim().split('\n')[0];
    const wmClass = await run('xprop', ['-id', windowId, 'WM_CLASS']);
    assert.equal(wmClass.trim(), `WM_CLASS(STRING) = "${entry.StartupWMClass}", "${entry.StartupWMClass}"`);
    await mkdir(SCREENSHOTS, { recursive: true });
    await run('/usr/bin/python3', [PROBE, 'shot', windowId, path.join(SCREENSHOTS, 'package-home.png')]);

    appRun.child.kill('SIGTERM');
    await appRun.exited;
    serverRun.child.kill('SIGTERM');
    assert.deepEqual(await serverRun.exited, { code: 0, signal: null });
    assert.match(serverRun.output(), /stopped\n$/);

    await purge();
    assert.deepEqual(await installed(), []);
    assert.deepEqual(await traces(), before, 'nothing of the packages is left: files, folders, user, group');
  },
);
