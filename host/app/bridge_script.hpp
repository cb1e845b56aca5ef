/*
 * Gives the page a frozen object whose calls become messages to the host and whose promises settle
 * with the host's answers. A call builds an object led by "command" or "window", post sends it as
 * JSON text, whole fetches the remaining parts of a long answer, and the joined text is parsed.
 * The resize and focus listeners use the page's own events and send nothing.
 */
#pragma once
// The script injected at document start into the page's own top frame: window.ElvoHost.

namespace elvo::host {

// "command" must stay the first member of its message, because the host picks the thread by it
// before parsing. PART counts UTF-16 units: 300000 of them go as 0 to 131072, 131072 to 262144 and
// 262144 to 300000, and a cut that would split a surrogate pair moves back by one. Parts are
// awaited in turn; a rejected one ends the loop, and the last reply is the answer. listen keeps
// the wrapped handlers it added, since removing a listener needs the same function object.
inline constexpr const char* BRIDGE_SCRIPT = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.elvoHost;
  if (!channel || window.ElvoHost) return;
  // A refusal arrives as an Error whose message is the host's text, and the page compares texts,
  // so the text itself is what the promise rejects with.
  const refused = (error) => {
    throw error && typeof error.message === 'string' ? error.message : String(error);
  };
  const deliver = (message) => channel.postMessage(message).then(null, refused);
  // Long messages (the kept copy) go as [message, index, count, text] parts, cut between
  // characters, so that no single one holds the window's thread for long. The kept copy's writer
  // waits for each write before it asks for the next, so its writes keep their order.
  const PART = 131072;
  let nextLong = 0;
  const post = async (message) => {
    const text = JSON.stringify(message);
    if (text.length <= PART) return deliver(text);
    const cuts = [];
    for (let at = 0; at < text.length; ) {
      let end = Math.min(at + PART, text.length);
      const code = text.charCodeAt(end - 1);
      if (end < text.length && code >= 0xd800 && code <= 0xdbff) end -= 1;
      cuts.push([at, end]);
      at = end;
    }
    const id = (nextLong += 1);
    let reply;
    for (const [index, [from, to]] of cuts.entries())
      reply = await deliver([id, index, cuts.length, text.slice(from, to)]);
    return reply;
  };
  // Answers travel as JSON text; a long one as [answer, parts], each part asked for in turn.
  const whole = async (reply) => {
    if (typeof reply === 'string') return reply;
    const [part, count] = reply;
    let text = '';
    for (let index = 0; index < count; index += 1) text += await post({ part, index });
    return text;
  };
  const send = (message) =>
    post(message)
      .then(whole)
      .then((text) => JSON.parse(text));
  const op = (name, extra) => send(Object.assign({ window: name }, extra));
  const listen = (types, fn) => {
    const pairs = types.map(([type, wrap]) => [type, () => wrap(fn)]);
    for (const [type, h] of pairs) window.addEventListener(type, h);
    return () => {
      for (const [type, h] of pairs) window.removeEventListener(type, h);
    };
  };
  const host = {
    core: Object.freeze({
      invoke: (command, args) =>
        send({ command: String(command), args: args === undefined ? {} : args }),
    }),
    window: Object.freeze({
      isMaximized: () => op('isMaximized'),
      toggleMaximize: () => op('toggleMaximize'),
      minimize: () => op('minimize'),
      close: () => op('close'),
      startDragging: () => op('startDragging'),
      startResizeDragging: (direction) => op('startResizeDragging', { direction: String(direction) }),
      setBackgroundColor: (r, g, b, a) => op('setBackgroundColor', { color: [r, g, b, a] }),
      onResized: (fn) => listen([['resize', (f) => f()]], fn),
      onFocusChanged: (fn) => listen([['focus', (f) => f(true)], ['blur', (f) => f(false)]], fn),
    }),
  };
  Object.defineProperty(window, 'ElvoHost', {
    value: Object.freeze(host),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

} // namespace elvo::host
