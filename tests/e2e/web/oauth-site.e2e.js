// The local account site checked by an independent OAuth client (oauth4webapi): the proof key,
// the state check and the code exchange are that library's, the person's approval goes through
// the site's own sign-in and consent forms, and the device token it issues must work.
//
// The site speaks the suite's wire shape: the authorisation page takes `redirect`, `challenge`
// and `state`, and the token route takes JSON {code, verifier} and answers {token}. The fetch
// handed to the library renames those fields (and nothing else) between the standard form of
// RFC 6749 and that shape, so every check stays the library's.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as oauth from 'oauth4webapi';
import { startServer } from '../lib/server.js';

const ANN = { name: 'ann', password: 'ann-secret-1' };
const REDIRECT = 'http://127.0.0.1:45678/callback';
const client = { client_id: 'track' };

function seed() {
  return { accounts: [{ ...ANN, displayName: 'Ann Example' }], boards: [] };
}

function authorizationServer(origin) {
  return {
    issuer: origin,
    authorization_endpoint: `${origin}/account/authorize/`,
    token_endpoint: `${origin}/api/token/`,
  };
}

// The standard token request in, the site's JSON shape out; the site's answer back in the
// standard shape.
async function suiteShapeFetch(url, init) {
  const form = new URLSearchParams(String(init.body));
  assert.equal(form.get('grant_type'), 'authorization_code');
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json', accept: 'application/json' },
    body: JSON.stringify({ code: form.get('code'), verifier: form.get('code_verifier') }),
    signal: init.signal,
  });
  const body = await response.json().catch(() => null);
  const standard = response.ok && typeof body?.token === 'string' ? { access_token: body.token, token_type: 'bearer' } : body;
  return new Response(JSON.stringify(standard), {
    status: response.status,
    headers: { 'content-type': 'application/json' },
  });
}

const libraryOptions = { [oauth.allowInsecureRequests]: true, [oauth.customFetch]: suiteShapeFetch };

// A person's browser on the site: a cookie jar over fetch that does not follow redirects.
async function signedInBrowser(origin, { name, password }) {
  const jar = new Map();
  const go = async (path, init = {}) => {
    const response = await fetch(new URL(path, origin), {
      ...init,
      redirect: 'manual',
      headers: { ...init.headers, cookie: [...jar].map(([k, v]) => `${k}=${v}`).join('; ') },
    });
    for (const line of response.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const at = pair.indexOf('=');
      jar.set(pair.slice(0, at).trim(), pair.slice(at + 1).trim());
    }
    return response;
  };
  await go('/login/');
  const login = await go('/login/', {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ csrfmiddlewaretoken: jar.get('csrftoken') ?? '', next: '/track/', username: name, password }),
  });
  assert.equal(login.status, 302, 'the sign-in form accepts the person');
  return go;
}

// The consent form's hidden fields, as the browser would submit them.
function hiddenFields(html) {
  const fields = new URLSearchParams();
  for (const input of html.matchAll(/<input[^>]*type="hidden"[^>]*>/g)) {
    const name = /name="([^"]*)"/.exec(input[0])?.[1];
    const value = /value="([^"]*)"/.exec(input[0])?.[1] ?? '';
    const decoded = value.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
    if (name) fields.set(name, decoded);
  }
  return fields;
}

// Opens the authorisation page with the proof key's challenge and answers it; yields the
// address the site sends the browser back to.
async function approve(go, { challenge, state, decision = 'allow', redirect = REDIRECT }) {
  const query = new URLSearchParams({ redirect, device: 'Track on Linux', app: 'track', challenge, state });
  const page = await go(`/account/authorize/?${query}`);
  assert.equal(page.status, 200, 'the consent page is shown');
  const form = hiddenFields(await page.text());
  form.set('decision', decision);
  const answer = await go('/account/authorize/', {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: form,
  });
  assert.equal(answer.status, 302);
  return new URL(answer.headers.get('location'));
}

async function exchange(as, params, verifier) {
  const response = await oauth.authorizationCodeGrantRequest(as, client, oauth.None(), params, REDIRECT, verifier, libraryOptions);
  return oauth.processAuthorizationCodeResponse(as, client, response);
}

test('an OAuth client signs in with a proof key and its token names the person', async (t) => {
  const server = await startServer({ seed: seed() });
  t.after(() => server.stop());
  const as = authorizationServer(server.origin);
  const go = await signedInBrowser(server.origin, ANN);

  const verifier = oauth.generateRandomCodeVerifier();
  const state = oauth.generateRandomState();
  const back = await approve(go, { challenge: await oauth.calculatePKCECodeChallenge(verifier), state });
  assert.equal(`${back.origin}${back.pathname}`, REDIRECT);

  const params = oauth.validateAuthResponse(as, client, back.searchParams, state);
  const tokens = await exchange(as, params, verifier);
  assert.equal(typeof tokens.access_token, 'string');
  assert.ok(tokens.access_token.length >= 20, 'a token long enough not to be guessed');

  const who = await fetch(`${server.origin}/api/whoami/`, { headers: { authorization: `Bearer ${tokens.access_token}` } });
  assert.equal(who.status, 200);
  assert.equal((await who.json()).username, ANN.name);

  // A code serves once.
  await assert.rejects(exchange(as, params, verifier), oauth.ResponseBodyError);

  // After sign-out the token is no longer recognised.
  const out = await fetch(`${server.origin}/api/sign-out/`, { method: 'POST', headers: { authorization: `Bearer ${tokens.access_token}` } });
  assert.ok(out.ok);
  const after = await fetch(`${server.origin}/api/whoami/`, { headers: { authorization: `Bearer ${tokens.access_token}` } });
  assert.equal(after.status, 401);
});

test('the site refuses a wrong verifier, a declined approval and a foreign redirect', async (t) => {
  const server = await startServer({ seed: seed() });
  t.after(() => server.stop());
  const as = authorizationServer(server.origin);
  const go = await signedInBrowser(server.origin, ANN);

  // A verifier that does not hash to the challenge gets no token.
  const verifier = oauth.generateRandomCodeVerifier();
  const state = oauth.generateRandomState();
  const back = await approve(go, { challenge: await oauth.calculatePKCECodeChallenge(verifier), state });
  const params = oauth.validateAuthResponse(as, client, back.searchParams, state);
  await assert.rejects(exchange(as, params, oauth.generateRandomCodeVerifier()), oauth.ResponseBodyError);

  // The client refuses an answer carrying another attempt's state.
  assert.throws(() => oauth.validateAuthResponse(as, client, back.searchParams, oauth.generateRandomState()));

  // Declining sends the browser back with an error and no code.
  const declinedState = oauth.generateRandomState();
  const declined = await approve(go, {
    challenge: await oauth.calculatePKCECodeChallenge(oauth.generateRandomCodeVerifier()),
    state: declinedState,
    decision: 'deny',
  });
  assert.equal(declined.searchParams.get('code'), null);
  assert.equal(declined.searchParams.get('state'), declinedState);
  assert.throws(() => oauth.validateAuthResponse(as, client, declined.searchParams, declinedState), oauth.AuthorizationResponseError);

  // Only the loopback address may receive a code.
  for (const redirect of ['http://example.com/callback', 'http://localhost:45678/callback', 'https://127.0.0.1:1/callback']) {
    const query = new URLSearchParams({ redirect, device: 'X', app: 'track', challenge: await oauth.calculatePKCECodeChallenge(verifier), state });
    const page = await go(`/account/authorize/?${query}`);
    assert.equal(page.status, 400, redirect);
    assert.equal(page.headers.get('location'), null, redirect);
  }
});
