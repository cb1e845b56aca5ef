// What every dialog of the controllers does the same way: it opens clean, waits while its change
// is sent, closes with a toast on success and keeps a failure or a refusal in its error line.
import { writeFailure } from '../data/transport.js';

// `env`: store, actions (for toast), drawOverlay().
export function createDialogFlow({ store, actions, drawOverlay }) {
  const state = store.state;
  const toast = (text) => actions.toast(text);
  const open = (dialog) => store.set('ui', { dialog: { error: '', busy: false, ...dialog }, menu: null });
  const close = () => store.set('ui', { dialog: null });
  const openNow = (d) => state.ui.dialog === d;

  // Marks the dialog busy, performs the change, and closes with the toast it yields; a
  // failure stays in the dialog's error line. `done` runs after a success, the dialog closed.
  async function run(d, perform, done = null) {
    d.busy = true;
    d.error = '';
    drawOverlay();
    try {
      const text = await perform();
      if (openNow(d)) close();
      if (text) toast(text);
      done?.();
    } catch (error) {
      d.busy = false;
      d.error = writeFailure(error);
      if (openNow(d)) drawOverlay();
    }
  }

  function refuse(d, message) {
    d.error = message;
    drawOverlay();
  }

  // Typed names live in the state so that a redraw (busy, a refusal) keeps them.
  const typedName = (form, d) => {
    const input = form?.querySelector?.('input[name]');
    if (input) d.typed = input.value;
    return String(d.typed ?? '').trim();
  };

  // `submitting`: the open dialog's kind → submit(dialog, form). Yields submitDialog, called with
  // the form or with the form's name and then the form, and the same by form name (`dlg-` and
  // the kind); either sends only the dialog that is open, and only once at a time.
  function submissions(submitting) {
    async function submitDialog(formOrName, maybeForm) {
      const named = typeof formOrName === 'string';
      const form = named ? maybeForm : formOrName;
      const name = named ? formOrName : form?.dataset?.form;
      const d = state.ui.dialog;
      if (!d || d.busy || name !== `dlg-${d.kind}`) return;
      const submit = submitting[d.kind];
      if (submit) await submit(d, form);
    }
    const submits = Object.fromEntries(
      Object.keys(submitting).map((kind) => [`dlg-${kind}`, (form) => submitDialog(`dlg-${kind}`, form)]),
    );
    return { submitDialog, submits };
  }

  return { toast, open, close, openNow, run, refuse, typedName, submissions };
}
