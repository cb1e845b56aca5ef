// The app's context menu: what to open first, then what to copy.

export const FOLD_LABEL = 'Fold this group';
export const UNFOLD_LABEL = 'Unfold this group';

export function trackMenuSpec({ folded = false } = {}) {
  return [
    ['open-task', 'open-board', { command: 'toggle-group', label: folded ? UNFOLD_LABEL : FOLD_LABEL }],
    ['copy-title'],
  ];
}
