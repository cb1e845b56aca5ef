// A transport stand-in with the real one's interface (`request`, `read`). Answers come from
// routes registered with `on(method, path, answer)`: a value (deep-copied per call, as a
// server sends fresh JSON), a function (options, call) yielding a value or promise, or an
// Error to fail with. `httpError` and `offlineError` build the real transport's error shapes.
import { apiError, errorSentence, OFFLINE_MESSAGE, UNCONFIRMED_MESSAGE } from "../../page/data/transport.js";

export function httpError(status, data = null) {
  return apiError(errorSentence(status, data), { status, data });
}

export function offlineError(method = "GET") {
  return method === "GET"
    ? apiError(OFFLINE_MESSAGE, { offline: true })
    : apiError(UNCONFIRMED_MESSAGE, { offline: true, unconfirmed: true });
}

// What a server without a route answers.
export const HTML_404 = () => httpError(404, "<!DOCTYPE html><html><body>Not Found</body></html>");

export function createFakeTransport(routes = {}) {
  const table = new Map();
  const transport = {
    calls: [],
    on(method, path, answer) {
      table.set(method.toUpperCase() + " " + path, answer);
      return transport;
    },
    // Calls so far as "METHOD path" texts, optionally only those matching a method.
    sent: (method) =>
      transport.calls.filter((c) => !method || c.method === method).map((c) => c.method + " " + c.path),
    async request(path, options = {}) {
      const method = String(options.method ?? "GET").toUpperCase();
      const call = { method, path, options };
      transport.calls.push(call);
      const key = method + " " + path;
      if (!table.has(key)) throw httpError(404, { error: { code: "notFound", detail: "No route " + key } });
      const answer = table.get(key);
      if (answer instanceof Error) throw answer;
      if (typeof answer === "function") return answer(options, call);
      return answer === undefined ? null : structuredClone(answer);
    },
    read(path) {
      return transport.request(path, { conditional: true });
    },
  };
  for (const [key, answer] of Object.entries(routes)) {
    const at = key.indexOf(" ");
    transport.on(key.slice(0, at), key.slice(at + 1), answer);
  }
  return transport;
}
