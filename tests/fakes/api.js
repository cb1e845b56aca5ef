// A Track API stand-in that answers both the desktop host's `track_request` (as `hostApi`)
// and a browser's fetch under "/api/" (as `fetch`). Routes are "METHOD path" keys; an answer
// is a body (200, deep-copied per call), `reply(status, body, etag)`, a function of
// (request) giving either, or a promise of either. `down` makes every call fail to connect.
export function reply(status, body = null, etag = null) {
  return { __reply: true, status, body, etag };
}

export function createFakeApi(routes = {}) {
  const table = new Map(Object.entries(routes));
  const api = {
    calls: [],
    down: false,
    on(method, path, answer) {
      table.set(method.toUpperCase() + " " + path, answer);
      return api;
    },
    sent: () => api.calls.map((c) => c.method + " " + c.path),
    async answer(request) {
      api.calls.push(request);
      const key = request.method + " " + request.path;
      if (!table.has(key)) return reply(404, { error: { code: "notFound", detail: "No route " + key } });
      let answer = table.get(key);
      if (typeof answer === "function") answer = answer(request);
      answer = await answer;
      return answer?.__reply ? answer : reply(200, answer === undefined ? null : structuredClone(answer));
    },
    async hostApi(args) {
      if (api.down) throw "Could not reach ElvoTrack: connection refused";
      const { status, body, etag } = await api.answer({
        method: args.method,
        path: args.path,
        body: args.body,
        ifNoneMatch: args.ifNoneMatch,
      });
      return { status, body, etag };
    },
    async fetch(url, init = {}) {
      if (api.down) throw new TypeError("Failed to fetch");
      const path = String(url).replace(/^\/api\//, "");
      const body = typeof init.body === "string" && init.body ? JSON.parse(init.body) : null;
      const answer = await api.answer({ method: init.method ?? "GET", path, body, headers: init.headers ?? {}, signal: init.signal });
      const text = answer.body === null || answer.body === undefined ? "" : typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
      return { status: answer.status, ok: answer.status >= 200 && answer.status <= 299, text: async () => text };
    },
  };
  return api;
}
