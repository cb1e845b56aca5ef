// The account page in Chromium: "Sign out everywhere" ends this browser's session, the account's
// other sessions and every device it signed in, and nobody else's.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launchBrowser } from '../lib/browser.js';
import { deviceToken, startServer } from '../lib/server.js';
import { signedInFetch, signIn } from '../lib/web.js';

const ANN = { name: 'ann', password: 'ann-secret-1' };
const BO = { name: 'bo', password: 'bo-secret-1' };

async function whoami(origin, token) {
  return (await fetch(`${origin}/api/whoami/`, { headers: { authorization: `Bearer ${token}` } })).status;
}

test('"Sign out everywhere" ends every session and device of the account, and no one else\'s', async (t) => {
  const server = await startServer({ seed: { accounts: [ANN, BO], boards: [] } });
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { page } = browser;
  const laptop = await deviceToken(server.origin, ANN, 'Laptop');
  const elsewhere = await signedInFetch(server.origin, ANN.name, ANN.password);
  const bos = await deviceToken(server.origin, BO, 'Bo on Linux');

  await signIn(page, server.origin, ANN.name, ANN.password);
  await page.goto(`${server.origin}/account/`);
  await page.getByText('Laptop').waitFor();
  await Promise.all([
    page.waitForURL(`${server.origin}/login/`),
    page.getByRole('button', { name: 'Sign out everywhere' }).click(),
  ]);

  await page.goto(`${server.origin}/account/`);
  assert.equal(new URL(page.url()).pathname, '/login/', 'this browser is signed out');
  assert.equal(await whoami(server.origin, laptop), 401, 'the device is signed out');
  const other = await elsewhere.fetch('/account/');
  assert.equal(other.status, 302, 'the other browser is signed out');
  assert.match(other.headers.get('location'), /^\/login\//);
  assert.equal(await whoami(server.origin, bos), 200, "Bo's device stays signed in");
});
