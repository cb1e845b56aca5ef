// The load run: a fresh server (one instance on SQLite or PostgreSQL, or several on PostgreSQL
// behind nginx), pollers and writers for a bounded time, then the check that every applied write
// survived. With `kill`, one of several instances is killed halfway through.
import { startPostgres } from '../e2e/lib/postgres.js';
import { deviceToken, startServer } from '../e2e/lib/server.js';
import { startTeam } from '../e2e/lib/team.js';
import { createClient, itemsRoute, poll, write } from './clients.js';
import { createTally } from './stats.js';
import { verifyWrites } from './verify.js';

const ACCOUNTS = ['ann', 'bea', 'cal', 'dot', 'eli'].map((name) => ({ name, password: `${name}-load-password` }));
const SHARED = 'Shared';

const items = (prefix, n) => Array.from({ length: n }, (_, i) => ({ title: `${prefix} ${i + 1}`, ref: `${prefix} ${i + 1}` }));

// Every account takes part in every board: one busy board whose first category holds the tasks
// the writers fight over, three quiet ones the pollers only revalidate, and an archived one.
function seed(tasks) {
  const members = ACCOUNTS.slice(1).map(({ name }) => ({ name, role: 'member' }));
  const board = (title, categories, extra = {}) => ({ title, owner: ACCOUNTS[0].name, members, categories, ...extra });
  return {
    accounts: ACCOUNTS.map(({ name, password }) => ({ name, password, displayName: name.toUpperCase() })),
    boards: [
      board(SHARED, [{ name: 'Doing', items: items('Contended', tasks) }, { name: 'Backlog', items: items('Backlog', 15) }]),
      ...[1, 2, 3].map((n) => board(`Quiet ${n}`, [{ name: 'Open', items: items(`Quiet ${n} open`, 20) }, { name: 'Closed', items: items(`Quiet ${n} closed`, 20) }])),
      board('Old', [{ name: 'Done', items: items('Old', 10) }], { archivedAt: '2026-01-05T10:00:00Z', archiveSource: 'auto' }),
    ],
  };
}

const mapOf = (list) => new Map(list.map((item) => [item.itemId, item]));

// The server under load: { origin, ids, instances (each with kill()), stop }.
async function startTarget({ database, instances, seed: data, threads, timeoutsMs }) {
  const args = ['--threads', String(threads), ...(timeoutsMs ? ['--timeouts', String(timeoutsMs)] : [])];
  if (instances > 1) return startTeam({ seed: data, instances, args });
  if (database === 'sqlite') {
    const server = await startServer({ seed: data, args });
    return { origin: server.origin, ids: server.ids, instances: [server], stop: () => server.stop() };
  }
  const postgres = await startPostgres();
  try {
    const server = await startServer({ seed: data, database: await postgres.createDatabase(), args });
    return {
      origin: server.origin,
      ids: server.ids,
      instances: [server],
      stop: async () => {
        await server.stop();
        await postgres.stop();
      },
    };
  } catch (error) {
    await postgres.stop();
    throw error;
  }
}

// Runs the load; yields { origin, tally, applied, unconfirmed, problems, pollers, writers, tasks,
// seconds, database, instances, killed }. `problems` holds every answer a client could not use
// and every write found lost. `database` is 'sqlite' or 'postgres'; several `instances` run on
// PostgreSQL behind nginx, and `kill` kills the first of them halfway. `timeoutsMs` shortens the
// servers' idle and write time-outs, so they fire between the pollers' passes.
export async function runLoad({
  seconds, pollers = 50, writers = 5, tasks = 5, gapMs = 5000, threads = 4,
  database = 'sqlite', instances = 1, kill = false, timeoutsMs, log = () => {},
}) {
  if (instances > 1 && database !== 'postgres') throw new Error('several instances share a PostgreSQL database');
  if (kill && instances < 2) throw new Error('killing an instance needs another to take over');
  log(`starting ${instances} instance${instances > 1 ? 's' : ''} on ${database === 'sqlite' ? 'SQLite' : 'PostgreSQL'}${instances > 1 ? ' behind nginx' : ''}`);
  const server = await startTarget({ database, instances, seed: seed(tasks), threads, timeoutsMs });
  const clients = [];
  // Requests begun before the killed instance was gone were under way at the kill.
  let killing = false;
  let killedAt = Infinity;
  const underWay = (startedAt) => killing && startedAt <= killedAt;
  try {
    const tally = createTally();
    const boardId = String(server.ids.boards[SHARED]);
    const taskIds = items('Contended', tasks).map(({ ref }) => String(server.ids.items[ref]));

    log(`getting ${pollers + writers} device tokens`);
    const perAccount = ACCOUNTS.map((account, a) =>
      Array.from({ length: pollers + writers }, (_, i) => i).filter((i) => i % ACCOUNTS.length === a).map((i) => ({ account, i })),
    );
    const tokens = [];
    await Promise.all(perAccount.map(async (list) => {
      for (const { account, i } of list) tokens[i] = await deviceToken(server.origin, account, `Load client ${i + 1}`);
    }));
    const client = (i, displayName) => {
      const made = createClient({ origin: server.origin, token: tokens[i], displayName, tally, underWay });
      clients.push(made);
      return made;
    };

    const checker = client(0);
    const readTasks = async () => {
      const answer = await checker.send('check', 'GET', itemsRoute(boardId));
      return mapOf(answer.body.filter((item) => taskIds.includes(item.itemId)));
    };
    const initial = await readTasks();

    log(`${pollers} pollers every ${gapMs / 1000} s and ${writers} writers on ${tasks} tasks for ${seconds} s`);
    const problems = [];
    const applied = [];
    const unconfirmed = [];
    const began = Date.now();
    const until = began + seconds * 1000;
    const killHalfway = async () => {
      await new Promise((resolve) => setTimeout(resolve, (seconds * 1000) / 2));
      log('killing the first instance');
      killing = true;
      await server.instances[0].kill();
      killedAt = Date.now();
    };
    await Promise.all([
      ...Array.from({ length: pollers }, (_, p) =>
        poll({ client: client(p), startAt: began + Math.round((p * gapMs) / pollers), gapMs, until, problems })),
      ...Array.from({ length: writers }, (_, w) =>
        write({ client: client(pollers + w, `Writer ${w + 1}`), name: `Writer ${w + 1}`, lane: w, lanes: writers, boardId, taskIds, until, applied, unconfirmed, problems })),
      kill ? killHalfway() : null,
    ]);
    const elapsed = (Date.now() - began) / 1000;

    try {
      const final = await readTasks();
      const events = new Map();
      for (const id of taskIds) {
        const answer = await checker.send('check', 'GET', `track/items/${id}/activity/`);
        events.set(id, answer.body?.events ?? []);
      }
      problems.push(...verifyWrites({ initial, final, applied, unconfirmed, events }));
    } catch (error) {
      problems.push(`the final state could not be read, so no write is known to be kept: ${error.message}`);
    }
    return {
      origin: server.origin, tally, applied, unconfirmed, problems, pollers, writers, tasks, gapMs, seconds: elapsed, threads,
      database, instances, killed: kill, timeoutsMs,
    };
  } finally {
    for (const c of clients) c.close();
    await server.stop();
  }
}
