// Serves the page's own files from a loopback static server, with a few fixed documents of the
// caller's (a fixture page, its script) on top: for tests and benchmarks of views in isolation.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const PAGE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../page');
const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html', '.svg': 'image/svg+xml' };

// `fixed` maps a path ("/fixture.html") to its text; the type comes from the path's ending.
// `dir` is the page's folder (another version of the page, for a benchmark). Yields
// { origin, close }.
export async function servePage(fixed = {}, { dir = PAGE_DIR } = {}) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const type = (name) => TYPES[path.extname(name)] || 'application/octet-stream';
    if (Object.hasOwn(fixed, url.pathname)) {
      res.writeHead(200, { 'content-type': type(url.pathname) }).end(fixed[url.pathname]);
      return;
    }
    const file = path.join(dir, path.normalize(url.pathname));
    if (!file.startsWith(dir + path.sep)) return res.writeHead(403).end();
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': type(file) }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
