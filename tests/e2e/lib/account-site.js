// A person's browser on the local account site, reduced to what signing a device in needs: a
// cookie jar over fetch that never follows redirects, the sign-in form and the consent form.

// Signs `name` in on the site; yields `go(path, init)`, a fetch that keeps the session.
export async function signedInBrowser(origin, { name, password }) {
  const jar = new Map();
  const go = async (target, init = {}) => {
    const response = await fetch(new URL(target, origin), {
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
  if (login.status !== 302) throw new Error(`the sign-in of ${name} answered ${login.status}`);
  return go;
}

const ENTITIES = { '&quot;': '"', '&#39;': "'", '&lt;': '<', '&gt;': '>', '&amp;': '&' };

// The hidden fields of a page's form, decoded, as a browser would submit them.
export function hiddenFields(html) {
  const fields = new URLSearchParams();
  for (const [input] of html.matchAll(/<input[^>]*type="hidden"[^>]*>/g)) {
    const name = /name="([^"]*)"/.exec(input)?.[1];
    const value = (/value="([^"]*)"/.exec(input)?.[1] ?? '').replace(/&(quot|#39|lt|gt|amp);/g, (e) => ENTITIES[e]);
    if (name) fields.set(name, value);
  }
  return fields;
}

// Opens the authorisation page at `address` (a path or a full address on the site) and answers
// its consent form with `decision`; yields the address the site sends the browser back to.
export async function approve(go, address, decision = 'allow') {
  const page = await go(address);
  if (page.status !== 200) throw new Error(`the authorisation page answered ${page.status}`);
  const form = hiddenFields(await page.text());
  form.set('decision', decision);
  const answer = await go('/account/authorize/', {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: form,
  });
  if (answer.status !== 302) throw new Error(`the consent form answered ${answer.status}`);
  return new URL(answer.headers.get('location'));
}

// A person finishing a device's sign-in in their browser: signs in on the site of the
// authorisation `address` and approves; yields the address the site sends the browser back to.
export async function approveDevice(address, person) {
  const go = await signedInBrowser(address.origin, person);
  return approve(go, address.href);
}
