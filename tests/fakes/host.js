// A desktop host stand-in: the bridge's `invoke(command, args)`, recording every call.
// Failures reject with a text, as the real bridge does. Built-in commands keep their state on
// the host object (settings, signedIn, cache file and tag); `api` answers `track_request`;
// `handlers` replace or add commands (a handler may throw a text to fail).
export function createFakeHost({ settings = {}, signedIn = true, api = null, handlers = {} } = {}) {
  const host = {
    calls: [],
    settings: { ...settings },
    signedIn,
    tag: "tag-1",
    cacheText: null,
    cacheWrites: [],
    api,
    handlers: { ...handlers },
    invoke(command, args = {}) {
      host.calls.push({ command, args });
      const handler = host.handlers[command] ?? builtIn[command];
      if (!handler) return Promise.reject(`Unknown command ${command}`);
      return Promise.resolve().then(() => handler(args, host));
    },
    // Names of the commands called so far, in order.
    commands: () => host.calls.map((c) => c.command),
    bridge() {
      return { core: { invoke: (command, args) => host.invoke(command, args) } };
    },
  };
  return host;
}

const builtIn = {
  get_setting: ({ key }, host) => (key in host.settings ? host.settings[key] : null),
  set_setting: ({ key, value }, host) => {
    if (value === null) delete host.settings[key];
    else host.settings[key] = value;
    return null;
  },
  account_signed_in: (_, host) => host.signedIn,
  track_cache_tag: (_, host) => (host.signedIn ? host.tag : null),
  track_cache_read: (_, host) => host.cacheText,
  track_cache_write: ({ text, tag }, host) => {
    if (!host.signedIn) throw "Sign in with ElvoOffice first";
    if (!tag || tag !== host.tag) throw "The sign-in changed while this was read";
    host.cacheText = text;
    host.cacheWrites.push(text);
    return null;
  },
  track_cache_clear: (_, host) => {
    host.cacheText = null;
    return null;
  },
  track_request: (args, host) => {
    if (!host.api) throw "Could not reach ElvoTrack: no server in this test";
    return host.api(args);
  },
};
