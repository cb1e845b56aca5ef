// The integrated window caption of the desktop window: the page's caption row doubles as the title
// bar, with Minimise, Maximise and Close, dragging, double-click to maximise and the top resize
// edge. A classic script (global ElvoTitlebar) that boot adds on the desktop only.
(function (root) {
  'use strict';

  const SYSTEM = 'system';
  const INTEGRATED = 'integrated';
  const INSTALL_FAILED = 'Could not install integrated window controls';
  const WARN = '[titlebar] ';
  const HOVER_POLL_MS = 32;
  // How far the pointer moves with the button held before a press on the caption moves the
  // window. Moving at once would hand the pointer to the window manager and swallow the second
  // press of a double-click.
  const DRAG_THRESHOLD_PX = 4;
  const CAPTION_WAIT_MS = 2000;
  const WINDOWS_APPEARANCE = Object.freeze({
    platform: 'windows',
    style: 'system',
    layout: ':minimize,maximize,close',
    icons: {},
    cornerRadius: 0,
  });
  const GLYPH = { min: '\uE921', max: '\uE922', restore: '\uE923', close: '\uE8BB' };
  // Outline drawings (10 x 10) when no Segoe icon font is there: a line, a square, two offset
  // squares, a cross.
  const DRAWING = {
    min: 'M0 5.5h10',
    max: 'M0.5 0.5h9v9h-9z',
    restore: 'M2.5 2.5h7v7h-7z M2.5 0.5h7v7',
    close: 'M0.5 0.5l9 9 M9.5 0.5l-9 9',
  };
  const BUTTONS = [
    ['min', 'eo-caption-min', 'Minimise'],
    ['max', 'eo-caption-max', 'Maximise'],
    ['close', 'eo-caption-close', 'Close'],
  ];
  const CONTROLS =
    'button, a[href], input, select, textarea, label, summary, details, [role="button"], ' +
    '[role="textbox"], [role="tab"], [role="checkbox"], [role="menuitem"], ' +
    '[contenteditable]:not([contenteditable="false"]), [data-eo-no-drag], .eo-caption-buttons';
  const DRAG_AREAS = '[data-eo-caption-host], [data-eo-caption-drag], .eo-titlebar';
  const STRIPS = [
    ['eo-resize-n', 'North'],
    ['eo-resize-nw', 'NorthWest'],
    ['eo-resize-ne', 'NorthEast'],
  ];

  // The stored choice when it is one of the two words, else the platform default (true means
  // integrated), else "system" when the default could not be had.
  function resolveMode(stored, platformDefault) {
    if (stored === SYSTEM || stored === INTEGRATED) return stored;
    if (platformDefault === true) return INTEGRATED;
    return SYSTEM;
  }

  // Windows names its caption buttons in tooltips. A Linux caption has none, and a web view's
  // tooltip is only read again when the pointer moves, so one would still say "Maximise" over
  // the button of a window that has just been maximised.
  const tooltips = (platform) => platform !== 'linux';

  // The caption's inset while maximised: 8 device pixels expressed in CSS pixels.
  function captionInset(maximized, ratio) {
    if (!maximized) return '0px';
    const r = ratio > 0 ? ratio : 1;
    return Math.round(8 * r) / r + 'px';
  }

  // "rgb(1, 2, 3)" or "rgba(1, 2, 3, 0.5)" as red, green, blue and an opaque alpha.
  function opaqueColour(css) {
    const m = /^rgba?\(\s*(\d+)[,\s]+(\d+)[,\s]+(\d+)/.exec(String(css || ''));
    return m ? [Number(m[1]), Number(m[2]), Number(m[3]), 255] : null;
  }

  function createTitlebar(win, bridge) {
    const doc = win.document;
    const html = doc.documentElement;
    const core = bridge.core;
    const frame = bridge.window;
    let mode = SYSTEM;
    let suppressed = false;
    let row = null;
    let standaloneTitle = null;
    let lastColour = '';
    let hoverTimer = null;

    const warn = (what, error) => win.console.warn(WARN + what, error);
    const ask = (command, args, fallback) =>
      core.invoke(command, args || {}).catch((error) => {
        warn(command, error);
        return fallback;
      });
    const maxButton = () => doc.querySelector('.eo-caption-max');

    function drawButton(button, kind, useFont) {
      button.textContent = '';
      if (useFont) {
        button.textContent = GLYPH[kind];
        return;
      }
      const svg = doc.createElementNS('http://www.w3.org/2000/svg', 'svg');
      svg.setAttribute('viewBox', '0 0 10 10');
      svg.setAttribute('width', '10');
      svg.setAttribute('height', '10');
      svg.setAttribute('aria-hidden', 'true');
      const path = doc.createElementNS('http://www.w3.org/2000/svg', 'path');
      path.setAttribute('d', DRAWING[kind]);
      path.setAttribute('fill', 'none');
      path.setAttribute('stroke', 'currentColor');
      svg.appendChild(path);
      button.appendChild(svg);
    }

    // A font is there when the glyph measures differently from the fallback's (the font-set check
    // answers yes for fonts the system does not have).
    const iconFont = () => {
      try {
        const context = doc.createElement('canvas').getContext('2d');
        const width = (font) => {
          context.font = font;
          return context.measureText(GLYPH.close + GLYPH.max).width;
        };
        const fallback = width('10px monospace');
        return ['Segoe Fluent Icons', 'Segoe MDL2 Assets'].some(
          (name) => width('10px "' + name + '", monospace') !== fallback,
        );
      } catch {
        return false;
      }
    };

    function findRow() {
      return doc.querySelector('[data-eo-caption-host]') || doc.querySelector('.eo-titlebar');
    }

    // The header is drawn by the views; wait briefly for it before building a bar of our own.
    function waitForRow() {
      const found = findRow();
      if (found) return Promise.resolve(found);
      return new Promise((resolve) => {
        const observer = new win.MutationObserver(() => {
          const now = findRow();
          if (now) finish(now);
        });
        const timer = win.setTimeout(() => finish(null), CAPTION_WAIT_MS);
        function finish(value) {
          observer.disconnect();
          win.clearTimeout(timer);
          resolve(value);
        }
        observer.observe(doc.body || html, { childList: true, subtree: true });
      });
    }

    function buildStandalone() {
      const bar = doc.createElement('div');
      bar.className = 'eo-titlebar';
      standaloneTitle = doc.createElement('span');
      standaloneTitle.className = 'eo-titlebar-title';
      standaloneTitle.textContent = doc.title;
      const drag = doc.createElement('div');
      drag.className = 'eo-titlebar-drag';
      bar.append(standaloneTitle, drag);
      doc.body.insertBefore(bar, doc.body.firstChild);
      return bar;
    }

    function addButtons(target, platform) {
      if (target.querySelector('.eo-caption-buttons')) return;
      const group = doc.createElement('div');
      group.className = 'eo-caption-buttons';
      const useFont = platform === 'windows' && iconFont();
      for (const [kind, cls, label] of BUTTONS) {
        const button = doc.createElement('button');
        button.type = 'button';
        button.className = 'eo-caption-btn ' + cls;
        button.setAttribute('aria-label', label);
        button.dataset.tooltip = tooltips(platform) ? 'true' : 'false';
        if (tooltips(platform)) button.title = label;
        if (platform === 'windows' || platform === 'linux') button.tabIndex = -1;
        button.dataset.glyphFont = useFont ? 'true' : 'false';
        drawButton(button, kind, useFont);
        group.appendChild(button);
      }
      target.appendChild(group);
    }

    async function refreshMaximized() {
      let maximized = false;
      try {
        maximized = (await frame.isMaximized()) === true;
      } catch (error) {
        warn('isMaximized', error);
      }
      const button = maxButton();
      if (button) {
        const label = maximized ? 'Restore' : 'Maximise';
        button.setAttribute('aria-label', label);
        if (button.dataset.tooltip === 'true') button.title = label;
        drawButton(button, maximized ? 'restore' : 'max', button.dataset.glyphFont === 'true');
      }
      html.setAttribute('data-window-maximized', String(maximized));
      html.style.setProperty('--eo-caption-inset', captionInset(maximized, win.devicePixelRatio));
    }

    function reportButton() {
      if (row && row.offsetHeight > 0) html.style.setProperty('--eo-caption-height', row.offsetHeight + 'px');
      const button = maxButton();
      let box = { x: 0, y: 0, width: 0, height: 0 };
      if (mode === INTEGRATED && !suppressed && button) {
        const r = button.getBoundingClientRect();
        box = { x: r.left, y: r.top, width: r.width, height: r.height };
      }
      core.invoke('titlebar_set_max_button', box).catch((error) => warn('titlebar_set_max_button', error));
    }

    function stopHover() {
      if (hoverTimer !== null) win.clearInterval(hoverTimer);
      hoverTimer = null;
      const button = maxButton();
      if (button) button.classList.remove('is-hovered');
    }

    // Only where the system hides the pointer from the page over the Maximise button.
    function wireHover(platform) {
      if (platform !== 'windows') return;
      row.addEventListener('pointerenter', () => {
        if (hoverTimer !== null) return;
        hoverTimer = win.setInterval(async () => {
          const hovered = await ask('titlebar_max_hovered', {}, false);
          const button = maxButton();
          if (button) button.classList.toggle('is-hovered', hovered === true);
        }, HOVER_POLL_MS);
      });
      row.addEventListener('pointerleave', stopHover);
      win.addEventListener('blur', stopHover);
    }

    // A modal page dialog makes everything behind it inert: a press on the caption then lands on
    // the dialog's backdrop, and the caption is found by where the pointer is.
    function modalOpen() {
      const dialog = doc.querySelector('dialog[open]');
      if (!dialog) return false;
      try {
        return dialog.matches(':modal');
      } catch {
        return true;
      }
    }

    const inside = (el, event) => {
      const r = el.getBoundingClientRect();
      return event.clientX >= r.left && event.clientX < r.right && event.clientY >= r.top && event.clientY < r.bottom;
    };

    // What a press or click is on: { area, control, button, behind } or null when not the
    // caption. `behind` says it reached the caption through a modal dialog's backdrop.
    function captionHit(event) {
      const target = event.target instanceof win.Element ? event.target : null;
      const area = target && target.closest(DRAG_AREAS);
      if (area) {
        return { area, control: target.closest(CONTROLS), button: target.closest('.eo-caption-btn'), behind: false };
      }
      if (!row || !row.isConnected || !modalOpen() || !inside(row, event)) return null;
      const button = Array.from(row.querySelectorAll('.eo-caption-btn')).find((b) => inside(b, event)) || null;
      return { area: row, control: button, button, behind: true };
    }

    function runButton(button) {
      const run = button.classList.contains('eo-caption-min')
        ? frame.minimize
        : button.classList.contains('eo-caption-max')
          ? frame.toggleMaximize
          : frame.close;
      run().catch((e) => warn('window', e));
    }

    function wire(platform) {
      let press = null;
      // Capturing on the window: the caption is served before the page (or an open dialog)
      // sees the event, and what reached it through a backdrop goes no further.
      win.addEventListener(
        'mousedown',
        (event) => {
          press = null;
          if (event.button !== 0 || mode !== INTEGRATED) return;
          const hit = captionHit(event);
          if (!hit) return;
          if (hit.behind) {
            event.preventDefault();
            event.stopPropagation();
          }
          if (hit.control) return;
          if (event.detail === 2) frame.toggleMaximize().catch((e) => warn('toggleMaximize', e));
          else if (event.detail === 1) press = { x: event.screenX, y: event.screenY };
        },
        true,
      );
      win.addEventListener(
        'mousemove',
        (event) => {
          if (!press) return;
          if (!(event.buttons & 1)) {
            press = null;
            return;
          }
          if (Math.hypot(event.screenX - press.x, event.screenY - press.y) < DRAG_THRESHOLD_PX) return;
          press = null;
          frame.startDragging().catch((e) => warn('startDragging', e));
        },
        true,
      );
      win.addEventListener('mouseup', () => (press = null), true);
      win.addEventListener(
        'click',
        (event) => {
          const hit = captionHit(event);
          if (!hit || !hit.button) {
            if (hit && hit.behind) event.stopPropagation();
            return;
          }
          event.stopPropagation();
          runButton(hit.button);
        },
        true,
      );
      for (const [cls, direction] of STRIPS) {
        const strip = doc.createElement('div');
        strip.className = 'eo-resize ' + cls;
        strip.addEventListener('mousedown', (event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          event.stopPropagation();
          const selection = win.getSelection && win.getSelection();
          if (selection) selection.removeAllRanges();
          frame.startResizeDragging(direction).catch((e) => warn('startResizeDragging', e));
        });
        doc.body.appendChild(strip);
      }
      frame.onResized(() => {
        refreshMaximized();
        reportButton();
      });
      frame.onFocusChanged((focused) => {
        html.setAttribute('data-window-active', String(focused));
        if (!focused) stopHover();
      });
      if (win.ResizeObserver) new win.ResizeObserver(() => reportButton()).observe(doc.body);
      wireHover(platform);
    }

    function syncBackground() {
      if (!doc.body) return;
      const colour = opaqueColour(win.getComputedStyle(doc.body).backgroundColor);
      if (!colour || colour.join(',') === lastColour) return;
      lastColour = colour.join(',');
      frame.setBackgroundColor(...colour).catch(() => {});
    }

    function fallBackToSystem(error) {
      mode = SYSTEM;
      html.setAttribute('data-titlebar', SYSTEM);
      for (const group of doc.querySelectorAll('.eo-caption-buttons')) group.remove();
      win.console.warn(INSTALL_FAILED, error);
    }

    function adoptModeControl() {
      const control = doc.getElementById('titlebar-mode');
      if (!control) return;
      if ('value' in control) control.value = mode;
      control.addEventListener('change', () => api.setMode(control.value));
    }

    async function start() {
      const stored = await ask('get_setting', { key: 'titlebar' }, null);
      const platformDefault = await core.invoke('titlebar_default', {}).catch((error) => {
        warn('titlebar_default', error);
        return null;
      });
      mode = resolveMode(stored, platformDefault);
      html.setAttribute('data-titlebar', mode);
      adoptModeControl();
      if (mode === SYSTEM) return;

      const look = await ask('titlebar_appearance', {}, WINDOWS_APPEARANCE);
      html.setAttribute('data-caption-platform', String(look.platform || WINDOWS_APPEARANCE.platform));
      html.setAttribute('data-caption-style', String(look.style || WINDOWS_APPEARANCE.style));

      const hostRow = await waitForRow();
      row = hostRow || buildStandalone();
      html.setAttribute(
        'data-titlebar-mount',
        hostRow && hostRow.hasAttribute('data-eo-caption-host') ? 'host' : 'standalone',
      );
      addButtons(row, look.platform);

      try {
        wire(look.platform);
        await core.invoke('titlebar_install', {});
      } catch (error) {
        fallBackToSystem(error);
        return;
      }
      win.addEventListener('eo-titlebar-layout', () => win.dispatchEvent(new win.Event('resize')));
      syncBackground();
      new win.MutationObserver(syncBackground).observe(html, {
        attributes: true,
        attributeFilter: ['class', 'data-theme', 'style'],
      });
      const dark = win.matchMedia && win.matchMedia('(prefers-color-scheme: dark)');
      if (dark && dark.addEventListener) dark.addEventListener('change', syncBackground);
      await refreshMaximized();
      reportButton();
    }

    const api = Object.freeze({
      mode: () => mode,
      setTitle(text) {
        if (standaloneTitle) standaloneTitle.textContent = String(text);
      },
      suppress(hide) {
        suppressed = Boolean(hide);
        if (suppressed) html.setAttribute('data-caption-suppressed', 'true');
        else html.removeAttribute('data-caption-suppressed');
        win.dispatchEvent(new win.Event('eo-titlebar-layout'));
        reportButton();
      },
      setMode(next) {
        if (next !== SYSTEM && next !== INTEGRATED) return Promise.resolve(false);
        return core.invoke('set_setting', { key: 'titlebar', value: next }).then(
          () => true,
          (error) => {
            warn('set_setting', error);
            return false;
          },
        );
      },
      available: () =>
        core.invoke('titlebar_default', {}).then(
          (answer) => answer === true,
          () => false,
        ),
    });
    return { api, start };
  }

  const internals = Object.freeze({ resolveMode, captionInset, opaqueColour });
  const bridge = root.ElvoHost;
  if (bridge && bridge.core && bridge.window && root.document) {
    const titlebar = createTitlebar(root, bridge);
    root.ElvoTitlebar = titlebar.api;
    titlebar.start().catch((error) => root.console.warn(WARN + 'start', error));
  }
  root.ElvoTitlebarInternals = internals;
})(globalThis);
