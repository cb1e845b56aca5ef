// The Team page's changes to a board's members: "Add person" and the person's menu open their
// dialogs or send the change; the answers come back as toasts or as the dialog's error line.
import { addedText, removedText, roleText } from '../data/members.js';

export const NAME_NEEDED = 'Enter the user name of the person to add.';

// `env`: store, members (data/members.js), board() (the open board record), toast(text),
// report(error) for failures that are not a refusal, FormData.
export function createTeamUi({ store, members, board, toast, report, FormData }) {
  const state = store.state;
  const openDialog = (dialog) => store.set('ui', { dialog, menu: null });
  const refused = (error) => error?.status >= 400 && error.status <= 499 && error.status !== 401;

  const handlers = {
    'add-person': () => {
      const b = board();
      if (b)
        openDialog({ kind: 'add-person', boardId: b.boardId, title: b.title, account: '', role: 'member', error: '' });
    },
    'person-role': async ({ accountId, account, role }) => {
      store.set('ui', { menu: null });
      const b = board();
      if (!b) return;
      try {
        await members.setRole(b.boardId, accountId, role);
        toast(roleText(account, role));
      } catch (error) {
        if (refused(error)) toast(error.message);
        else report(error);
      }
    },
    'remove-person': ({ accountId, account }) => {
      const b = board();
      if (b) openDialog({ kind: 'remove-person', boardId: b.boardId, title: b.title, accountId, account, error: '' });
    },
  };

  // Runs a dialog's change: the dialog waits while it is sent, closes on success and shows the
  // refusal otherwise.
  async function run(dialog, send, done) {
    store.set('ui', { dialog: { ...dialog, busy: true, error: '' } });
    try {
      await send();
      if (state.ui.dialog?.kind === dialog.kind) store.set('ui', { dialog: null });
      toast(done);
    } catch (error) {
      store.set('ui', { dialog: { ...dialog, busy: false, error: error?.message || 'Nothing was changed.' } });
    }
  }

  // The Team page's dialogs by form name; each sends what its open dialog holds.
  const withDialog = (send) => async (form) => {
    const dialog = state.ui.dialog;
    if (dialog) await send(dialog, form);
  };

  const submits = {
    'dlg-add-person': withDialog(async (dialog, form) => {
      const data = new FormData(form);
      const account = String(data.get('account') ?? '').trim();
      const role = String(data.get('role') ?? 'member');
      const typed = { ...dialog, account, role };
      if (!account) store.set('ui', { dialog: { ...typed, error: NAME_NEEDED } });
      else await run(typed, () => members.add(dialog.boardId, account, role), addedText(account));
    }),
    'dlg-remove-person': withDialog((dialog) =>
      run(dialog, () => members.remove(dialog.boardId, dialog.accountId), removedText(dialog.account)),
    ),
  };

  return { handlers, submits };
}
