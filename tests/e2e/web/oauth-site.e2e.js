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
import { approve, signedInBrowser } from '../lib/account-site.js';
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

// Opens the authorisation page with the proof key's challenge and answers it.
function authorize(go, { challenge, state, decision = 'allow' }) {
  const query = new URLSearchParams({ redirect: REDIRECT, device: 'Track on Linux', app: 'track', challenge, state });
  return approve(go, `/account/authorize/?${query}`, decision);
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
  const back = await authorize(go, { challenge: await oauth.calculatePKCECodeChallenge(verifier), state });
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
  const back = await authorize(go, { challenge: await oauth.calculatePKCECodeChallenge(verifier), state });
  const params = oauth.validateAuthResponse(as, client, back.searchParams, state);
  await assert.rejects(exchange(as, params, oauth.generateRandomCodeVerifier()), oauth.ResponseBodyError);

  // The client refuses an answer carrying another attempt's state.
  assert.throws(() => oauth.validateAuthResponse(as, client, back.searchParams, oauth.generateRandomState()));

  // Declining sends the browser back with an error and no code.
  const declinedState = oauth.generateRandomState();
  const declined = await authorize(go, {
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
