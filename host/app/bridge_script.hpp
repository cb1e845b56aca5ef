#pragma once
// The script injected at document start into the page's own top frame: window.ElvoHost.

namespace elvo::host {

inline constexpr const char* BRIDGE_SCRIPT = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.elvoHost;
  if (!channel || window.ElvoHost) return;
  const post = channel.postMessage.bind(channel);
  // Answers travel as JSON text; a refusal arrives as an Error whose message is the host's text,
  // and the page compares texts, so the text itself is what the promise rejects with.
  const send = (message) =>
    post(JSON.stringify(message)).then(
      (text) => JSON.parse(text),
      (error) => {
        throw error && typeof error.message === 'string' ? error.message : String(error);
      },
    );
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
