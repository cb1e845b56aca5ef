// Signing in to the web build, in a browser page or from Node, against the local server.

// Signs the browser page in through the server's sign-in form and waits for Track to draw.
export async function signIn(page, origin, name, password, next = '/track/') {
  await page.goto(`${origin}/login/?next=${encodeURIComponent(next)}`);
  await page.fill('#username', name);
  await page.fill('#password', password);
  await Promise.all([page.waitForURL(`${origin}${next}**`), page.click('button[type="submit"]')]);
  await page.waitForSelector('#app #page > *');
}

// A second person working through the API from Node: a session cookie, the CSRF header.
export async function apiSession(origin, name, password) {
  const jar = new Map();
  const keep = (response) => {
    for (const line of response.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const at = pair.indexOf('=');
      jar.set(pair.slice(0, at).trim(), pair.slice(at + 1).trim());
    }
  };
  const cookie = () => [...jar].map(([k, v]) => `${k}=${v}`).join('; ');
  keep(await fetch(`${origin}/login/`));
  const form = new URLSearchParams({
    csrfmiddlewaretoken: jar.get('csrftoken') ?? '',
    next: '/track/',
    username: name,
    password,
  });
  const login = await fetch(`${origin}/login/`, {
    method: 'POST',
    body: form,
    redirect: 'manual',
    headers: { cookie: cookie(), 'content-type': 'application/x-www-form-urlencoded' },
  });
  keep(login);
  if (login.status !== 302) throw new Error(`sign-in of ${name} answered ${login.status}`);
  return async function request(method, path, body) {
    const response = await fetch(`${origin}/api/${path}`, {
      method,
      headers: {
        cookie: cookie(),
        'x-csrftoken': jar.get('csrftoken') ?? '',
        ...(body === undefined ? {} : { 'content-type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
}
