// The page's delegated listeners on the root, each dispatching through a table the controllers
// fill: clicks by the element's data-action, submissions by the form's data-form, input, change
// and a fold's toggle by the first selector the element matches. Keys are views/keys.js.
import { installDrag } from './drag.js';

// The handler of the first row (selector → handler, in the table's order) that `el` matches.
export function rowFor(rows, el) {
  const row = Object.entries(rows).find(([selector]) => el?.matches?.(selector));
  return row ? row[1] : null;
}

// `env`: store, handlers (clicks), submits (form name → handler(form, event)), inputs, changes and
// toggles (selector → handler(el, event)), drag (views/drag.js), showPicker(target) for a due
// field, dropFile(file) for a file dropped on an icon zone, closeMenus(), report(error).
export function installEvents(root, env) {
  const { store, handlers, submits, inputs, changes, toggles, closeMenus, report } = env;
  const state = store.state;

  root.addEventListener('click', (event) => {
    const target = event.target;
    const due = target.closest?.('.due-field');
    if (due) env.showPicker(due);
    if (state.ui.menu && !target.closest?.('.menu') && !target.closest?.('[data-action="toggle-menu"]')) closeMenus();
    const el = target.closest?.('[data-action]');
    if (!el || !root.contains(el)) return;
    const handler = handlers[el.dataset.action];
    if (!handler) return;
    if (el.closest('.menu-board')) closeMenus();
    if (el.tagName === 'A' && (event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0)) return;
    event.preventDefault();
    Promise.resolve()
      .then(() => handler({ ...el.dataset }, el, event))
      .catch(report);
  });

  root.addEventListener('input', (event) => rowFor(inputs, event.target)?.(event.target, event));
  root.addEventListener('change', (event) => rowFor(changes, event.target)?.(event.target, event));

  // `toggle` does not bubble, so a fold is watched in the capture phase.
  root.addEventListener('toggle', (event) => rowFor(toggles, event.target)?.(event.target, event), true);

  root.addEventListener('submit', (event) => {
    const form = event.target;
    const name = form.dataset?.form;
    if (!name) return;
    event.preventDefault();
    const submit = submits[name];
    if (submit) Promise.resolve(submit(form, event)).catch(report);
  });

  // Files dragged onto an icon drop zone.
  const dropZone = (event) =>
    event.dataTransfer?.types?.includes('Files') ? event.target.closest?.('[data-drop]') : null;
  root.addEventListener('dragover', (event) => {
    const zone = dropZone(event);
    if (!zone) return;
    event.preventDefault();
    zone.classList.add('is-over');
  });
  root.addEventListener('dragleave', (event) => {
    const zone = dropZone(event);
    if (zone && !zone.contains(event.relatedTarget)) zone.classList.remove('is-over');
  });
  root.addEventListener('drop', (event) => {
    const zone = dropZone(event);
    if (!zone) return;
    event.preventDefault();
    zone.classList.remove('is-over');
    const file = event.dataTransfer.files?.[0];
    if (file) env.dropFile(file);
  });

  installDrag(root, env.drag);
}
