// A loopback HTTP proxy in front of the local server, for tests of a flaky connection: it can stop
// (connections refused, as with a server that is down), restart on the same port, answer late, and
// stand in for a new release of a page file, all without touching the server or its database.
// The browser's Host header is passed through, so cookies and origin checks see the proxy's origin.
// With `pageDir`, the web build under /track/ comes from that folder instead (a benchmark serves
// two versions of the page side by side against one server).
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';

const HOP_HEADERS = ['connection', 'keep-alive', 'transfer-encoding', 'proxy-connection', 'upgrade'];
const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html', '.svg': 'image/svg+xml', '.json': 'application/json' };

// A page file from `dir` as the server serves its embedded ones: an address without a file name
// is one of the page's routes and gets the front document, anchored at /track/.
async function servePageFile(dir, req, res) {
  const rel = decodeURIComponent(req.url.split('?')[0].slice('/track/'.length));
  const last = rel.slice(rel.lastIndexOf('/') + 1);
  const name = rel === '' || !last.includes('.') ? 'index.html' : rel;
  const file = path.join(dir, path.normalize(name));
  if (!file.startsWith(dir + path.sep)) return res.writeHead(404).end();
  try {
    let body = await readFile(file);
    if (name === 'index.html') body = Buffer.from(String(body).replace('<head>', '<head><base href="/track/">'));
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-cache' });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
}

// Yields { origin, port, requests, stop(), start(), setDelay(ms), release(rules), close() }.
// `requests` lists { method, path } of every request the proxy received while running.
// `release(rules)`: rules is a list of { path: RegExp, edit: (text) => text }; an answer whose
// path matches is read in full, edited, and given a new entity tag (an empty list ends it).
export async function startProxy(target, { pageDir = null } = {}) {
  const upstream = new URL(target);
  const sockets = new Set();
  const requests = [];
  let delayMs = 0;
  let rules = [];

  const forward = (req, res) => {
    const rule = rules.find((r) => r.path.test(req.url.split('?')[0]));
    const headers = { ...req.headers };
    // An edited file has its own tag, so the server's 304 for the original must not reach it.
    if (rule) delete headers['if-none-match'];
    const out = http.request(
      { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers },
      (answer) => {
        const head = { ...answer.headers };
        for (const name of HOP_HEADERS) delete head[name];
        if (!rule || answer.statusCode !== 200) {
          res.writeHead(answer.statusCode, head);
          answer.pipe(res);
          return;
        }
        const chunks = [];
        answer.on('data', (chunk) => chunks.push(chunk));
        answer.on('end', () => {
          const body = Buffer.from(rule.edit(Buffer.concat(chunks).toString('utf8')), 'utf8');
          head['content-length'] = String(body.length);
          head.etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 32)}"`;
          res.writeHead(200, head);
          res.end(body);
        });
      },
    );
    out.on('error', () => res.destroy());
    req.pipe(out);
  };

  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, path: req.url });
    if (pageDir && req.url.startsWith('/track/') && req.method === 'GET') return void servePageFile(path.resolve(pageDir), req, res);
    if (delayMs > 0) setTimeout(() => forward(req, res), delayMs);
    else forward(req, res);
  });
  server.keepAliveTimeout = 1000;
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  const listen = (port) =>
    new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', () => {
        server.off('error', reject);
        resolve(server.address().port);
      });
    });
  const port = await listen(0);
  let running = true;

  const stop = async () => {
    if (!running) return;
    running = false;
    const closed = new Promise((resolve) => server.close(resolve));
    for (const socket of sockets) socket.destroy();
    await closed;
  };

  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    requests,
    stop,
    async start() {
      if (running) return;
      await listen(port);
      running = true;
    },
    setDelay(ms) {
      delayMs = ms;
    },
    release(list) {
      rules = list;
    },
    close: stop,
  };
}
