// Simulated desktop clients of the Track API on loopback: each has its own device token and its
// own keep-alive connections, as each desktop host has. Pollers read like the page's poll; writers
// patch shared tasks with the field versions they last read, like the page's edits.
import http from 'node:http';
import { WRITTEN_FIELDS } from './verify.js';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A client: `send(kind, method, route, { body, ifNoneMatch })` yields { status, body, etag } and
// tallies the answer's status and latency under `${kind} ${status}`; a network failure is tallied
// and thrown. `underWay(startedAt)` says whether a request begun then was under way when a server
// was killed: its failure or 5xx is then tallied as cut off and marked `cutOff`.
export function createClient({ origin, token, displayName, tally, underWay = () => false }) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 4 });
  const headers = { authorization: `Bearer ${token}`, accept: 'application/json' };
  if (displayName) headers['x-elvo-display-name'] = displayName;

  function send(kind, method, route, { body, ifNoneMatch } = {}) {
    const payload = body === undefined ? undefined : JSON.stringify(body);
    const extra = {
      ...(payload ? { 'content-type': 'application/json', 'content-length': Buffer.byteLength(payload) } : {}),
      ...(ifNoneMatch ? { 'if-none-match': ifNoneMatch } : {}),
    };
    const began = performance.now();
    const startedAt = Date.now();
    return new Promise((resolve, reject) => {
      const req = http.request(`${origin}/api/${route}`, { method, agent, headers: { ...headers, ...extra } }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('error', reject);
        res.on('end', () => {
          const ms = performance.now() - began;
          const text = Buffer.concat(chunks).toString('utf8');
          let parsed = null;
          try {
            parsed = text ? JSON.parse(text) : null;
          } catch {
            parsed = { unreadable: text.slice(0, 200) };
          }
          if (res.statusCode >= 500 && underWay(startedAt)) {
            tally.cutOff(kind);
            resolve({ status: res.statusCode, body: parsed, etag: null, cutOff: true });
            return;
          }
          tally.answer(`${kind} ${res.statusCode}`, res.statusCode, ms);
          resolve({ status: res.statusCode, body: parsed, etag: res.headers.etag ?? null });
        });
      });
      req.on('error', reject);
      req.end(payload);
    }).catch((error) => {
      const cutOff = underWay(startedAt);
      if (cutOff) tally.cutOff(kind);
      else tally.failure(`${kind} ${method} ${route}`, error);
      throw Object.assign(error, { tallied: true, cutOff });
    });
  }

  return { send, close: () => agent.destroy() };
}

export const itemsRoute = (boardId) => `track/items/?boardId=${encodeURIComponent(boardId)}`;

// One poller: every `gapMs` from `startAt` until `until`, a pass as the desktop page makes it: the
// board list (conditional), the categories, then every active board's items at once (conditional),
// each conditional read sending the entity tag this client last got for that path. `problems`
// collects answers a real page could not use.
export async function poll({ client, startAt, gapMs, until, problems }) {
  const memory = new Map(); // route -> { etag, body }
  const read = async (route, conditional) => {
    const known = conditional ? memory.get(route) : undefined;
    const answer = await client.send('poll', 'GET', route, { ifNoneMatch: known?.etag });
    if (answer.cutOff) return known?.body ?? [];
    if (answer.status === 304) {
      if (!known) problems.push(`${route}: 304 to a read that sent no entity tag`);
      if (answer.etag && known) known.etag = answer.etag;
      return known?.body ?? [];
    }
    if (answer.status !== 200 || !Array.isArray(answer.body)) {
      problems.push(`GET ${route}: ${answer.status} ${JSON.stringify(answer.body).slice(0, 200)}`);
      return [];
    }
    if (conditional && answer.etag) memory.set(route, { etag: answer.etag, body: answer.body });
    return answer.body;
  };
  for (let at = startAt; at < until; at += gapMs) {
    if (Date.now() > at) continue; // a pass that ran past its gap skips the ticks it missed
    await sleep(at - Date.now());
    try {
      const boards = await read('track/boards/?includeArchived=1', true);
      await read('track/categories/', false);
      const wanted = boards.filter((b) => !b.archivedAt).map((b) => b.boardId);
      await Promise.all(wanted.map((id) => read(itemsRoute(id), true)));
    } catch (error) {
      // A network failure is tallied; the next pass tries again, as the page's retry does.
      if (!error.tallied) problems.push(`poll: ${error.stack}`);
    }
  }
}

// One writer (`lane` of `lanes`): until `until`, patches a random task of `taskIds` on `boardId`,
// alternating the title and the percentage, each set to a value unique to the write, with the
// item's field versions as it last knew them. An applied patch goes into `applied` and its answer
// becomes what the writer knows; a conflict makes it read the board again; a patch cut off by a
// killed server goes into `unconfirmed`. Anything else is a problem.
export async function write({ client, name, lane, lanes, boardId, taskIds, until, applied, unconfirmed = [], problems }) {
  const known = new Map();
  const reread = async () => {
    const answer = await client.send('re-read', 'GET', itemsRoute(boardId));
    if (answer.cutOff) throw Object.assign(new Error('re-read cut off'), { tallied: true });
    if (answer.status !== 200) {
      problems.push(`GET ${itemsRoute(boardId)}: ${answer.status}`);
      throw Object.assign(new Error(`re-read answered ${answer.status}`), { tallied: true });
    }
    for (const item of answer.body) if (taskIds.includes(item.itemId)) known.set(item.itemId, item);
  };
  let seq = 0;
  while (Date.now() < until) {
    try {
      if (known.size < taskIds.length) await reread();
      seq += 1;
      const taskId = taskIds[Math.floor(Math.random() * taskIds.length)];
      const item = known.get(taskId);
      const field = seq % 2 ? 'titleMarkdown' : 'percentComplete';
      // Every write sets a value no other write sets: a patch that happens to repeat the current
      // value changes nothing, and a stale one is then answered 200 without being applied.
      const value = field === 'titleMarkdown' ? `${name} write ${seq}` : ((seq * lanes + lane) % 100_000) / 1000;
      const { group } = WRITTEN_FIELDS[field];
      const sent = { writer: name, taskId, field, value };
      const answer = await client
        .send('write', 'PATCH', `track/items/${taskId}/`, {
          body: { expectedVersions: item.fieldVersions, changes: { [field]: value } },
        })
        .catch((error) => {
          if (error.cutOff) unconfirmed.push(sent);
          throw error;
        });
      if (answer.cutOff) {
        unconfirmed.push(sent);
        known.clear();
      } else if (answer.status >= 200 && answer.status < 300) {
        const got = answer.body?.item;
        if (got?.[field] !== value) problems.push(`PATCH ${field} ${JSON.stringify(value)} answered 200 with ${JSON.stringify(got?.[field])}`);
        applied.push({ writer: name, taskId, field, value, sent: item.fieldVersions[group], got: got?.fieldVersions?.[group] });
        known.set(taskId, got);
      } else if (answer.status === 409) {
        const error = answer.body?.error;
        const groups = error?.conflictingGroups ?? [];
        if (error?.code !== 'fieldConflict' || !(groups.includes(group) || groups.includes('lifecycle'))) {
          problems.push(`a conflict on ${field} answered ${JSON.stringify(answer.body)}`);
        }
        known.clear();
      } else {
        problems.push(`PATCH ${field} answered ${answer.status} ${JSON.stringify(answer.body).slice(0, 200)}`);
        known.clear();
      }
    } catch (error) {
      if (!error.tallied) problems.push(`write: ${error.stack}`);
      await sleep(200); // do not spin while the server is away
      known.clear();
    }
    await sleep(Math.random() * 40); // a moment between edits, as a person or agent takes
  }
}
