// The desktop window started while the server is down: it draws the kept copy from the host's
// file at once, says that it is offline, and catches up by itself when the server is back.
// A loopback proxy stands in for the server so that it can be stopped and restarted.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { startProxy } from '../lib/proxy.js';
import { deviceToken, startServer } from '../lib/server.js';
import { apiSession } from '../lib/web.js';
import { ANN, createHome, launchPlan, openWindow } from './harness.js';

let server;
let proxy;
let home;

before(async () => {
  server = await startServer({ seed: launchPlan([{ title: 'Write the brief', status: 'todo' }]) });
  proxy = await startProxy(server.origin);
  const token = await deviceToken(server.origin, ANN);
  home = await createHome({ accountToken: token, trackApiBase: `${proxy.origin}/api`, accountSite: proxy.origin });
});

after(async () => {
  await proxy?.close();
  await server?.stop();
  await home?.remove();
});

const pageText = '(document.body ? document.body.innerText : "")';
const liveIs = (text) => `document.querySelector('#live .live-text')?.textContent === ${JSON.stringify(text)}`;

test('started with the server down, the window shows its kept copy offline and recovers', async () => {
  // A first run online leaves the kept copy in the host's file.
  const first = await openWindow(home);
  try {
    await first.waitFor(liveIs('Live'));
    await first.waitFor(`${pageText}.includes('Launch plan')`);
    for (let i = 0; i < 100 && !existsSync(home.keptCopyPath); i++) await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(home.keptCopyPath), 'the kept copy was written');
  } finally {
    await first.close();
  }

  await proxy.stop();
  const window = await openWindow(home);
  try {
    // Nothing can be read: the boards on screen come from the host's file.
    await window.firstDraw;
    await window.waitFor(`${pageText}.includes('Launch plan')`);
    await window.waitFor(liveIs('Offline'));
    const banner = await window.eval(`return document.querySelector('.banner-warn')?.textContent ?? ''`);
    assert.match(banner, /^You are offline\. Showing what Track last loaded on .+\. Changes cannot be saved until the connection is back\.$/);

    // The work goes on elsewhere; the window catches up once the server answers again.
    const ann = await apiSession(server.origin, ANN.name, ANN.password);
    await ann('POST', 'track/boards/', { title: 'Field trip' });
    await proxy.start();
    await window.waitFor(liveIs('Live'), { timeoutMs: 45_000 });
    await window.waitFor(`${pageText}.includes('Field trip')`);
    assert.equal(await window.eval(`return document.querySelectorAll('.banner-warn').length`), 0, 'the offline line is gone');
  } finally {
    await window.close();
  }
});
