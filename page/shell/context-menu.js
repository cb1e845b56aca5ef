// Suite-wide context menu: replaces the web view's own page menu with a small menu of the
// application's commands, or Cut/Copy/Paste/Select All in a text field. A classic script
// (global ContextMenu); the pure helpers are exported with it so they can be tested alone.
(function (root) {
  'use strict';

  const MARGIN = 4;
  const SUB_OVERLAP = 2;
  const SUB_RISE = 4;
  const KEY_INSET = 24;
  const LIVE_ID = 'context-menu-live';
  const SEPARATOR = Object.freeze({ separator: true });
  const TEXT_TYPES = ['text', 'search', 'email', 'url', 'tel', 'password', 'number'];
  const MAC_KEYS = { Mod: '⌘', Shift: '⇧', Alt: '⌥', Ctrl: '⌃', Delete: '⌫' };

  const NOT_EDITABLE = 'This field cannot be edited.';
  const NO_PASSWORD = 'A password is not copied out of its field.';
  const SELECT_TO_CUT = 'Select some text to cut it.';
  const SELECT_TO_COPY = 'Select some text to copy it.';
  const pasteRefused = (mac) =>
    'This window cannot read the clipboard. Paste with ' + shortcut('Mod+V', mac).label + '.';

  // ---- pure helpers ----

  const isSeparator = (item) => !item || item.separator === true;

  // Window coordinates for a menu of `size`: at a pointer ({x, y}) or beside an item
  // ({left, right, top}) for a submenu; always inside a 4 px margin, rounded.
  function place(size, anchor, view) {
    const w = size.width;
    const h = size.height;
    let x;
    let y;
    if (typeof anchor.right === 'number') {
      x = anchor.right - SUB_OVERLAP;
      y = anchor.top - SUB_RISE;
      if (x + w > view.width - MARGIN) x = anchor.left - w + SUB_OVERLAP;
    } else {
      x = anchor.x;
      y = anchor.y;
      if (x + w > view.width - MARGIN) x = anchor.x - w;
      if (y + h > view.height - MARGIN) y = anchor.y - h;
    }
    // Held inside last, so a menu taller than the window sits at the top and scrolls.
    x = Math.max(MARGIN, Math.min(x, view.width - MARGIN - w));
    y = Math.max(MARGIN, Math.min(y, view.height - MARGIN - h));
    return { x: Math.round(x), y: Math.round(y) };
  }

  // The next (delta 1) or previous (-1) item index, wrapping and passing over separators.
  // From -1 (nothing focused) Down goes to the first and Up to the last.
  function step(items, index, delta) {
    const n = items.length;
    if (!items.some((i) => !isSeparator(i))) return -1;
    let i = index >= 0 && index < n ? index : delta > 0 ? -1 : n;
    for (let k = 0; k < n + 1; k++) {
      i = (((i + delta) % n) + n) % n;
      if (!isSeparator(items[i])) return i;
    }
    return -1;
  }

  // The first item that can be used, else the first item at all (so its reason can be read).
  function firstUsable(items) {
    const usable = items.findIndex((i) => !isSeparator(i) && !i.disabled);
    return usable >= 0 ? usable : items.findIndex((i) => !isSeparator(i));
  }

  // The next item after `index`, wrapping, whose label begins with `letter` (any case).
  function byLetter(items, index, letter) {
    const want = String(letter).toLocaleLowerCase();
    const n = items.length;
    for (let k = 1; k <= n; k++) {
      const i = (((index + k) % n) + n) % n;
      const item = items[i];
      if (
        !isSeparator(item) &&
        String(item.label || '')
          .toLocaleLowerCase()
          .startsWith(want)
      )
        return i;
    }
    return -1;
  }

  // A shortcut written with Mod as the person's keyboard reads it, and as announced.
  function shortcut(text, mac) {
    if (!text) return { label: '', aria: '' };
    const parts = String(text).split('+');
    const label = mac
      ? parts.map((p) => MAC_KEYS[p] || p).join('')
      : parts.map((p) => (p === 'Mod' ? 'Ctrl' : p)).join('+');
    const aria = parts.map((p) => (p === 'Mod' ? (mac ? 'Meta' : 'Control') : p === 'Ctrl' ? 'Control' : p)).join('+');
    return { label, aria };
  }

  function isFormField(el) {
    return !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');
  }

  // The text field the target lies in: a text area, a text-like input or an editable area.
  function editableFrom(target) {
    let el = target && target.nodeType === 3 ? target.parentElement : target;
    if (!el || el.nodeType !== 1) return null;
    if (el.tagName === 'TEXTAREA') return el;
    if (el.tagName === 'INPUT') {
      return TEXT_TYPES.includes(String(el.type || 'text').toLowerCase()) ? el : null;
    }
    if (!el.isContentEditable) return null;
    while (el.parentElement && el.parentElement.isContentEditable) el = el.parentElement;
    return el;
  }

  function selectedText(field, win) {
    if (isFormField(field)) {
      const { selectionStart: s, selectionEnd: e } = field;
      return s != null && e != null && e > s ? String(field.value).slice(s, e) : '';
    }
    const sel = win && win.getSelection ? win.getSelection() : null;
    return sel && sel.rangeCount && field.contains(sel.anchorNode) ? String(sel) : '';
  }

  // What a text field allows now: whether it can be changed, is a password, has a selection.
  function textState(field, win) {
    if (!field) return null;
    const area = !isFormField(field);
    const password = !area && String(field.type).toLowerCase() === 'password';
    const canEdit = area ? !!field.isContentEditable : !field.disabled && !field.readOnly;
    const selected = selectedText(field, win);
    return { area, canEdit, password, selected, hasSelection: selected.length > 0 };
  }

  function textItems(state, run = {}) {
    const s = state || {};
    const cut = !s.canEdit ? NOT_EDITABLE : s.password ? NO_PASSWORD : !s.hasSelection ? SELECT_TO_CUT : false;
    const copy = s.password ? NO_PASSWORD : !s.hasSelection ? SELECT_TO_COPY : false;
    const paste = !s.canEdit ? NOT_EDITABLE : false;
    return [
      { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', disabled: cut, action: run.cut },
      { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', disabled: copy, action: run.copy },
      { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', disabled: paste, action: run.paste },
      SEPARATOR,
      { label: 'Select All', icon: 'selectAll', shortcut: 'Mod+A', disabled: false, action: run.selectAll },
    ];
  }

  // No separator at the start, twice in a row or at the end.
  function tidy(items) {
    const out = [];
    for (const item of items || []) {
      if (isSeparator(item) && (!out.length || isSeparator(out[out.length - 1]))) continue;
      out.push(isSeparator(item) ? SEPARATOR : item);
    }
    while (out.length && isSeparator(out[out.length - 1])) out.pop();
    return out;
  }

  // ---- the menu in the document ----

  const doc = root.document;
  const isMac = () => /Mac|iPhone|iPad/.test((root.navigator && root.navigator.platform) || '');
  const icons = () => root.ShellIcons || {};

  let stack = []; // open menus, top menu first: {el, items, buttons, parent}
  let returnTo = null;
  let touch = false;
  let openWidth = 0;

  function view() {
    return { width: root.innerWidth, height: root.innerHeight };
  }

  function menuIndexOf(node) {
    return stack.findIndex((m) => m.el.contains(node));
  }

  function iconCell(item) {
    const cell = doc.createElement('span');
    cell.className = 'cm-icon';
    cell.setAttribute('aria-hidden', 'true');
    if (item.swatch) {
      const swatch = doc.createElement('span');
      swatch.className = 'cm-swatch';
      swatch.style.background = String(item.swatch);
      cell.appendChild(swatch);
    } else {
      const name = item.checked ? 'check' : item.icon;
      // Icon markup comes from the suite's own fixed table, never from data.
      if (name && icons()[name]) cell.innerHTML = icons()[name];
    }
    return cell;
  }

  function itemButton(item, mac) {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = 'cm-item' + (item.danger ? ' cm-danger' : '');
    b.tabIndex = -1;
    const checkable = item.checked !== undefined && !item.swatch;
    b.setAttribute('role', checkable ? 'menuitemcheckbox' : 'menuitem');
    if (checkable) b.setAttribute('aria-checked', item.checked ? 'true' : 'false');
    if (item.submenu) {
      b.setAttribute('aria-haspopup', 'menu');
      b.setAttribute('aria-expanded', 'false');
    }
    if (item.disabled) {
      b.setAttribute('aria-disabled', 'true');
      if (typeof item.disabled === 'string') {
        b.title = item.disabled;
        b.setAttribute('aria-description', item.disabled);
      }
    }
    const label = doc.createElement('span');
    label.className = 'cm-label';
    label.textContent = String(item.label || '');
    const key = doc.createElement('span');
    key.className = 'cm-key';
    key.setAttribute('aria-hidden', 'true');
    if (item.submenu) key.textContent = '›';
    else if (item.shortcut) {
      const keys = shortcut(item.shortcut, mac);
      key.textContent = keys.label;
      b.setAttribute('aria-keyshortcuts', keys.aria);
    } else if (item.swatch && item.checked) key.textContent = '✓';
    b.append(iconCell(item), label, key);
    return b;
  }

  function drawMenu(items, label, parent) {
    const mac = isMac();
    const el = doc.createElement('div');
    el.className = 'cm-menu';
    el.setAttribute('role', 'menu');
    el.tabIndex = -1;
    if (label) el.setAttribute('aria-label', label);
    const buttons = items.map((item) => {
      if (isSeparator(item)) {
        const sep = doc.createElement('div');
        sep.className = 'cm-sep';
        sep.setAttribute('role', 'separator');
        el.appendChild(sep);
        return null;
      }
      const b = itemButton(item, mac);
      el.appendChild(b);
      return b;
    });
    const menu = { el, items, buttons, parent };
    el.addEventListener('keydown', onKey);
    el.addEventListener('pointermove', (e) => onPointer(menu, e));
    el.addEventListener('click', (e) => {
      const i = buttons.indexOf(e.target.closest && e.target.closest('.cm-item'));
      if (i >= 0) activate(menu, i);
    });
    el.addEventListener('contextmenu', (e) => e.preventDefault());
    return menu;
  }

  function show(menu, anchor) {
    menu.el.style.left = '0px';
    menu.el.style.top = '0px';
    doc.body.appendChild(menu.el);
    const r = menu.el.getBoundingClientRect();
    const at = place({ width: r.width, height: r.height }, anchor, view());
    menu.el.style.left = at.x + 'px';
    menu.el.style.top = at.y + 'px';
  }

  function focusAt(menu, index) {
    const b = menu.buttons[index];
    if (b) b.focus({ preventScroll: true });
  }

  function closeFrom(level) {
    while (stack.length > level) {
      const menu = stack.pop();
      menu.el.remove();
      if (menu.parent) menu.parent.setAttribute('aria-expanded', 'false');
    }
  }

  function openSub(menu, index, focusFirst) {
    const level = stack.indexOf(menu);
    const item = menu.items[index];
    const button = menu.buttons[index];
    if (stack[level + 1] && stack[level + 1].parent === button) {
      if (focusFirst) focusAt(stack[level + 1], firstUsable(stack[level + 1].items));
      return;
    }
    closeFrom(level + 1);
    const sub = drawMenu(tidy(item.submenu), item.label, button);
    const r = button.getBoundingClientRect();
    show(sub, { left: r.left, right: r.right, top: r.top });
    button.setAttribute('aria-expanded', 'true');
    stack.push(sub);
    if (focusFirst) focusAt(sub, firstUsable(sub.items));
  }

  function activate(menu, index) {
    const item = menu.items[index];
    if (!item || isSeparator(item) || item.disabled) return;
    if (item.submenu) {
      openSub(menu, index, true);
      return;
    }
    close(true);
    if (typeof item.action === 'function') item.action();
  }

  function onPointer(menu, e) {
    const b = e.target.closest && e.target.closest('.cm-item');
    const index = menu.buttons.indexOf(b);
    if (index < 0) return;
    if (doc.activeElement !== b) b.focus({ preventScroll: true });
    if (menu.items[index].submenu) openSub(menu, index, false);
    else closeFrom(stack.indexOf(menu) + 1);
  }

  function back(level) {
    const parent = stack[level].parent;
    closeFrom(level);
    if (parent) parent.focus({ preventScroll: true });
  }

  function onKey(e) {
    const level = menuIndexOf(e.target);
    if (level < 0) return;
    const menu = stack[level];
    const index = menu.buttons.indexOf(doc.activeElement);
    const n = menu.items.length;
    let handled = true;
    switch (e.key) {
      case 'ArrowDown':
        focusAt(menu, step(menu.items, index, 1));
        break;
      case 'ArrowUp':
        focusAt(menu, step(menu.items, index, -1));
        break;
      case 'Home':
        focusAt(menu, step(menu.items, -1, 1));
        break;
      case 'End':
        focusAt(menu, step(menu.items, n, -1));
        break;
      case 'Enter':
      case ' ':
        if (index >= 0) activate(menu, index);
        break;
      case 'ArrowRight':
        if (index >= 0 && menu.items[index].submenu && !menu.items[index].disabled) openSub(menu, index, true);
        break;
      case 'ArrowLeft':
        if (level > 0) back(level);
        break;
      case 'Escape':
        if (level > 0) back(level);
        else close(true);
        break;
      case 'Tab':
        close(true);
        break;
      default:
        if (e.key.length === 1 && e.key !== ' ' && !e.ctrlKey && !e.metaKey && !e.altKey) {
          focusAt(menu, byLetter(menu.items, index, e.key));
        } else handled = false;
    }
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  }

  function onOutsidePress(e) {
    if (menuIndexOf(e.target) < 0) close(false);
  }
  function onScroll(e) {
    if (!touch && menuIndexOf(e.target) < 0) close(false);
  }
  function onResize() {
    // An on-screen keyboard changes only the height; a touch menu survives that.
    if (!touch || root.innerWidth !== openWidth) close(false);
  }
  function onBlur() {
    if (!touch) close(false);
  }

  function listen(on) {
    const method = on ? 'addEventListener' : 'removeEventListener';
    doc[method]('pointerdown', onOutsidePress, true);
    doc[method]('scroll', onScroll, true);
    root[method]('resize', onResize);
    root[method]('blur', onBlur);
  }

  function open(items, options = {}) {
    close(false);
    const list = tidy(items);
    if (!list.some((i) => !isSeparator(i))) return false;
    returnTo = options.returnFocus || doc.activeElement;
    touch = !!options.touch;
    openWidth = root.innerWidth;
    const menu = drawMenu(list, options.label, null);
    show(menu, { x: Number(options.x) || 0, y: Number(options.y) || 0 });
    stack.push(menu);
    listen(true);
    focusAt(menu, firstUsable(list));
    return true;
  }

  function close(giveFocus) {
    if (!stack.length) return;
    closeFrom(0);
    listen(false);
    const target = returnTo;
    returnTo = null;
    if (giveFocus && target && target.isConnected && target.focus) target.focus({ preventScroll: true });
  }

  function isOpen() {
    return stack.length > 0;
  }

  // ---- text field commands ----

  function saveSelection(field) {
    if (isFormField(field)) return { start: field.selectionStart, end: field.selectionEnd };
    const sel = field.ownerDocument.defaultView.getSelection();
    return sel && sel.rangeCount && field.contains(sel.anchorNode) ? { range: sel.getRangeAt(0).cloneRange() } : null;
  }

  function focusField(field, saved) {
    field.focus({ preventScroll: true });
    if (!saved) return;
    if (saved.range) {
      const sel = field.ownerDocument.defaultView.getSelection();
      sel.removeAllRanges();
      sel.addRange(saved.range);
    } else if (saved.start != null) {
      try {
        field.setSelectionRange(saved.start, saved.end);
      } catch {
        // Inputs without a caret (number) keep whatever they have.
      }
    }
  }

  function command(d, name, value) {
    try {
      return d.execCommand(name, false, value);
    } catch {
      return false;
    }
  }

  function replaceSelection(field, text, inputType) {
    const d = field.ownerDocument;
    if (!isFormField(field)) return command(d, text ? 'insertText' : 'delete', text);
    const s = field.selectionStart;
    const e = field.selectionEnd;
    try {
      field.setRangeText(text, s == null ? field.value.length : s, e == null ? field.value.length : e, 'end');
    } catch {
      field.value = text;
    }
    field.dispatchEvent(new root.InputEvent('input', { bubbles: true, inputType, data: text || null }));
    return true;
  }

  async function cutOrCopy(field, saved, cut) {
    focusField(field, saved);
    const d = field.ownerDocument;
    if (command(d, cut ? 'cut' : 'copy')) return;
    const text = selectedText(field, d.defaultView);
    try {
      await root.navigator.clipboard.writeText(text);
    } catch {
      return;
    }
    if (cut) replaceSelection(field, '', 'deleteByCut');
  }

  function announce(text) {
    let live = doc.getElementById(LIVE_ID);
    if (!live) {
      live = doc.createElement('div');
      live.id = LIVE_ID;
      live.className = 'cm-live';
      live.setAttribute('role', 'status');
      live.setAttribute('aria-live', 'polite');
      doc.body.appendChild(live);
    }
    live.textContent = '';
    live.textContent = text;
  }

  async function paste(field, saved) {
    focusField(field, saved);
    let text;
    try {
      text = await root.navigator.clipboard.readText();
    } catch {
      text = null;
    }
    if (typeof text === 'string') {
      replaceSelection(field, text, 'insertFromPaste');
      return;
    }
    if (!command(field.ownerDocument, 'paste')) announce(pasteRefused(isMac()));
  }

  function selectAll(field) {
    field.focus({ preventScroll: true });
    if (isFormField(field)) {
      field.select();
      return;
    }
    const d = field.ownerDocument;
    const range = d.createRange();
    range.selectNodeContents(field);
    const sel = d.defaultView.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
  }

  function fieldItems(field, saved) {
    const state = textState(field, field.ownerDocument.defaultView);
    return textItems(state, {
      cut: () => cutOrCopy(field, saved, true),
      copy: () => cutOrCopy(field, saved, false),
      paste: () => paste(field, saved),
      selectAll: () => selectAll(field),
    });
  }

  // ---- taking over right clicks ----

  function install(options) {
    const d = options.doc || doc;
    const win = d.defaultView;
    const frame = options.frame || null;
    let request = 0;
    let keyOpenedAt = 0;

    function toTop(x, y) {
      if (!frame) return { x, y };
      const r = frame.getBoundingClientRect();
      const scale = win.innerWidth ? r.width / win.innerWidth : 1;
      return { x: r.left + frame.clientLeft + x * scale, y: r.top + frame.clientTop + y * scale };
    }

    async function offer(target, x, y) {
      const mine = ++request;
      const field = editableFrom(target);
      const saved = field ? saveSelection(field) : null;
      const focused = d.activeElement;
      let items;
      try {
        items = await options.provide(target);
      } catch {
        items = null;
      }
      if (mine !== request) return; // a later right click took over
      if (!items || !items.length) items = field ? fieldItems(field, saved) : [];
      const at = toTop(x, y);
      open(items, { x: at.x, y: at.y, label: options.label, returnFocus: focused });
    }

    function onContextMenu(e) {
      if (e.defaultPrevented) return;
      e.preventDefault();
      // The key that opened the menu may also bring the engine's own keyboard event.
      if (e.button !== 2 && Date.now() - keyOpenedAt < 500) return;
      offer(e.target, e.clientX, e.clientY);
    }

    function onKeyDown(e) {
      if (e.defaultPrevented) return;
      if (!((e.key === 'F10' && e.shiftKey) || e.key === 'ContextMenu')) return;
      if (menuIndexOf(e.target) >= 0) return;
      e.preventDefault();
      keyOpenedAt = Date.now();
      const target = d.activeElement && d.activeElement !== d.documentElement ? d.activeElement : d.body;
      const r = target.getBoundingClientRect();
      offer(target, r.left + Math.min(KEY_INSET, r.width / 2), r.top + Math.min(KEY_INSET, r.height));
    }

    // Bubble phase on the window: every other handler has had its chance to take the event.
    win.addEventListener('contextmenu', onContextMenu);
    d.addEventListener('keydown', onKeyDown);
    return function uninstall() {
      win.removeEventListener('contextmenu', onContextMenu);
      d.removeEventListener('keydown', onKeyDown);
    };
  }

  root.ContextMenu = Object.freeze({
    install,
    open,
    close,
    isOpen,
    place,
    step,
    firstUsable,
    byLetter,
    shortcut,
    textItems,
    textState,
    editableFrom,
    tidy,
  });
})(globalThis);
