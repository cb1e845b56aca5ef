// A platform object built by the real factories over a fake window, so that tests of other
// modules see exactly what boot would hand them. Returns the window and host for control.
import { createBrowserPlatform } from "../../page/platform/browser.js";
import { createDesktopPlatform } from "../../page/platform/desktop.js";
import { createFakeHost } from "./host.js";
import { createFakeWindow } from "./window.js";

export function createFakePlatform({ desktop = false, host = null, ...windowOptions } = {}) {
  const theHost = desktop ? (host ?? createFakeHost()) : null;
  const window = createFakeWindow({ ...windowOptions, bridge: theHost ? theHost.bridge() : null });
  const platform = desktop ? createDesktopPlatform(window) : createBrowserPlatform(window);
  return { platform, window, host: theHost };
}
