// A team's server for a test: PostgreSQL, several server instances on it, and nginx in front
// dealing requests to them in turn.
import { freePort, startNginx } from './nginx.js';
import { startPostgres } from './postgres.js';
import { startServer } from './server.js';

// Yields { origin (the proxy's), apiBase, ids, instances, proxy, postgres, database, stop }.
// The first instance loads `seed`; `args` go to every instance. With `publicName`, the instances
// are told they are reached as http://{publicName}:{proxy port} and to believe the proxy's
// forwarded headers.
export async function startTeam({ seed, instances = 2, args = [], postgres, publicName } = {}) {
  const cluster = postgres ?? (await startPostgres());
  const started = [];
  let proxy;
  const stop = async () => {
    await proxy?.stop();
    await Promise.all(started.map((s) => s.stop()));
    if (!postgres) await cluster.stop();
  };
  try {
    const database = await cluster.createDatabase();
    const port = await freePort();
    if (publicName) args = [...args, '--public-origin', `http://${publicName}:${port}`, '--trust-proxy', '127.0.0.1'];
    started.push(await startServer({ seed, database, args }));
    for (let i = 1; i < instances; i++) started.push(await startServer({ database, args }));
    proxy = await startNginx(started.map((s) => s.port), { port });
    return {
      origin: proxy.origin,
      apiBase: `${proxy.origin}/api/`,
      ids: started[0].ids,
      instances: started,
      proxy,
      postgres: cluster,
      database,
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}
