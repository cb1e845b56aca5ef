// Suite-wide builder: turns an application's command registry and menu specification into
// the items the context menu draws. A classic script (global RegistryMenu).
(function (root) {
  'use strict';

  const SEPARATOR = Object.freeze({ separator: true });
  const OVERRIDES = ['label', 'icon', 'shortcut', 'danger', 'disabled'];

  function serves(command, context) {
    const contexts = (command && command.contexts) || [];
    return contexts.includes('any') || contexts.includes(context);
  }

  function lookup(registry, id) {
    if (!registry || typeof id !== 'string') return null;
    if (Array.isArray(registry)) return registry.find((c) => c && c.id === id) || null;
    return Object.prototype.hasOwnProperty.call(registry, id) ? registry[id] : null;
  }

  function usable(command, context, all) {
    return !!command && (all || command.phone !== false) && serves(command, context);
  }

  function commandItem(command, act, overrides) {
    const blocked = act && act.blocked ? act.blocked(command.id) : false;
    const item = {
      label: command.label,
      icon: command.icon,
      disabled: blocked || false,
      action: () => (act && act.run ? act.run(command.id) : undefined),
    };
    if (act && act.active && act.active(command.id)) item.checked = true;
    for (const key of OVERRIDES) {
      if (overrides && overrides[key] !== undefined) item[key] = overrides[key];
    }
    return item;
  }

  // One entry of a section: a command id, a command with overrides, a group or an own item.
  function entryItem(entry, options) {
    const { registry, context, act, all } = options;
    if (!entry) return null;
    if (typeof entry === 'object' && entry.item) return entry.item;
    if (typeof entry === 'object' && entry.group) {
      const submenu = (entry.commands || []).map((e) => entryItem(e, options)).filter(Boolean);
      return submenu.length ? { label: entry.group, icon: entry.icon, submenu } : null;
    }
    const id = typeof entry === 'string' ? entry : entry.command;
    const command = lookup(registry, id);
    if (!usable(command, context, all)) return null;
    return commandItem(command, act, typeof entry === 'object' ? entry : null);
  }

  function build(options) {
    const sections = (options && options.spec) || [];
    const items = [];
    for (const section of sections) {
      const built = (section || []).map((e) => entryItem(e, options)).filter(Boolean);
      if (!built.length) continue;
      if (items.length) items.push(SEPARATOR);
      items.push(...built);
    }
    return items;
  }

  root.RegistryMenu = Object.freeze({ build, serves, SEPARATOR });
})(globalThis);
