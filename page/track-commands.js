// The commands the desktop context menu can offer, as a registry the suite's menu builder reads.

export const TABS = Object.freeze([Object.freeze({ id: 'work', label: 'Work' })]);

export const CONTEXTS = Object.freeze(['task', 'board', 'group']);

export const ACTIONS = Object.freeze(['open', 'copy-title', 'toggle-group']);

const command = (id, label, run, contexts, icon) =>
  Object.freeze({ id, label, tab: 'work', run, phone: true, contexts: Object.freeze(contexts), icon });

export const COMMANDS = Object.freeze([
  command('open-task', 'Open task', 'open', ['task'], 'open'),
  command('copy-title', 'Copy title', 'copy-title', ['task', 'board'], 'copy'),
  command('open-board', 'Open board', 'open', ['board'], 'folderOpen'),
  command('toggle-group', 'Fold this group', 'toggle-group', ['group'], 'section'),
]);

export function commandById(id) {
  return COMMANDS.find((c) => c.id === id) || null;
}
