// Debian's nginx in front of server instances for a test: round robin over them on a free
// loopback port, with a configuration written by the test into its own folder.
import { spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

const NGINX = process.env.ELVO_NGINX || '/usr/sbin/nginx';
const START_LIMIT_MS = 10_000;

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// The proxy as a team would run it, without TLS: a failed connection or a 502/503 from one
// instance sends an idempotent request on to the other; a write that may have reached an instance
// is never sent twice (nginx's own rule for POST, PATCH and the like).
export function nginxConfig({ dir, port, upstreams }) {
  const temp = (name) => `${name}_temp_path ${path.join(dir, 'tmp', name)};`;
  return `worker_processes 1;
daemon off;
pid ${path.join(dir, 'nginx.pid')};
error_log ${path.join(dir, 'error.log')} warn;
events { worker_connections 1024; }
http {
  access_log off;
  ${temp('client_body')}
  ${temp('proxy')}
  ${temp('fastcgi')}
  ${temp('uwsgi')}
  ${temp('scgi')}
  upstream track {
${upstreams.map((p) => `    server 127.0.0.1:${p} max_fails=1 fail_timeout=10s;`).join('\n')}
    keepalive 32;
  }
  server {
    listen 127.0.0.1:${port};
    client_max_body_size 3m;
    location / {
      proxy_pass http://track;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $http_host;
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_set_header X-Forwarded-Proto $scheme;
      proxy_next_upstream error timeout http_502 http_503;
      proxy_next_upstream_tries 2;
    }
  }
}
`;
}

// Yields { origin, port, stop(), errors() }; `port` may be chosen beforehand (freePort).
export async function startNginx(upstreams, { port: chosen } = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), 'elvo-nginx-'));
  await chmod(dir, 0o755);
  for (const name of ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) {
    const folder = path.join(dir, 'tmp', name);
    await mkdir(folder, { recursive: true });
    // Under root the workers run as nobody and write their buffers here.
    await chmod(folder, 0o777);
  }
  const port = chosen ?? (await freePort());
  const conf = path.join(dir, 'nginx.conf');
  await writeFile(conf, nginxConfig({ dir, port, upstreams }));
  const child = spawn(NGINX, ['-p', dir, '-c', conf, '-e', path.join(dir, 'error.log')], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (c) => { output += c; });
  child.stderr.on('data', (c) => { output += c; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const errors = async () => readFile(path.join(dir, 'error.log'), 'utf8').catch(() => '');
  const began = Date.now();
  while (!(await accepts(port))) {
    if (child.exitCode !== null || Date.now() - began > START_LIMIT_MS) {
      child.kill('SIGKILL');
      const log = await errors();
      await rm(dir, { recursive: true, force: true });
      throw new Error(`nginx did not start:\n${output}\n${log}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  let stopped;
  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    errors,
    stop() {
      stopped ??= (async () => {
        if (child.exitCode === null) {
          child.kill('SIGQUIT');
          const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
          await exited;
          clearTimeout(timer);
        }
        await rm(dir, { recursive: true, force: true });
      })();
      return stopped;
    },
  };
}
