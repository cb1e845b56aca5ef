// Signing in to the web build, in a browser page or from Node, against the local server.

// Signs the browser page in through the server's sign-in form and waits for Track to draw.
export async function signIn(page, origin, name, password, next = '/track/') {
  await page.goto(`${origin}/login/?next=${encodeURIComponent(next)}`);
  await page.fill('#username', name);
  await page.fill('#password', password);
  await Promise.all([page.waitForURL(`${origin}${next}**`), page.click('button[type="submit"]')]);
  await page.waitForSelector('#app #page > *');
}

// A browser's cookie handling from Node, reduced to what a session needs: signs in through the
// form and yields { fetch, cookie, csrf }; `fetch` takes addresses relative to the origin, sends
// the cookies, keeps the ones it is given and follows no redirects.
export async function signedInFetch(origin, name, password) {
  const jar = new Map();
  const cookie = () => [...jar].map(([k, v]) => `${k}=${v}`).join('; ');
  const sessionFetch = async (url, init = {}) => {
    const response = await fetch(new URL(url, origin), { ...init, redirect: 'manual', headers: { ...init.headers, cookie: cookie() } });
    for (const line of response.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const at = pair.indexOf('=');
      jar.set(pair.slice(0, at).trim(), pair.slice(at + 1).trim());
    }
    return response;
  };
  await sessionFetch('/login/');
  const login = await sessionFetch('/login/', {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ csrfmiddlewaretoken: jar.get('csrftoken') ?? '', next: '/track/', username: name, password }),
  });
  if (login.status !== 302) throw new Error(`sign-in of ${name} answered ${login.status}`);
  return { fetch: sessionFetch, cookie, csrf: () => jar.get('csrftoken') ?? '' };
}

// A second person working through the API from Node: a session cookie, the CSRF header.
export async function apiSession(origin, name, password) {
  const session = await signedInFetch(origin, name, password);
  return async function request(method, path, body) {
    const response = await session.fetch(`/api/${path}`, {
      method,
      headers: {
        'x-csrftoken': session.csrf(),
        ...(body === undefined ? {} : { 'content-type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
}
