// A moderator's changes to a board's members: add a person by user name, change a member's role,
// remove a member. Each reads the Team page's people again, and the boards, since a role or a
// membership changes what the board list shows.
export const ROLE_MEMBER = 'member';
export const ROLE_MODERATOR = 'moderator';
export const MEMBERS_MISSING = 'Managing people is not available on this server yet.';

const quoted = (name) => `\u201c${name}\u201d`;

export const addedText = (account) => `Added ${quoted(account)} to this board`;
export const roleText = (account, role) =>
  `${quoted(account)} is now ${role === ROLE_MODERATOR ? 'a moderator' : 'a member'}`;
export const removedText = (account) => `Removed ${quoted(account)} from this board`;

export function createMemberActions({ transport, people, sync, features }) {
  const path = (boardId, accountId) =>
    `track/boards/${encodeURIComponent(boardId)}/members/${accountId === undefined ? '' : `${encodeURIComponent(accountId)}/`}`;

  async function send(boardId, route, init) {
    try {
      return await transport.request(route, init);
    } catch (error) {
      if (features.missing('members', error)) error.message = MEMBERS_MISSING;
      throw error;
    } finally {
      people.renew(boardId);
    }
  }

  return {
    async add(boardId, account, role = ROLE_MEMBER) {
      const person = await send(boardId, path(boardId), {
        method: 'POST',
        body: { account: String(account ?? '').trim(), role },
      });
      await sync.load();
      return person;
    },
    async setRole(boardId, accountId, role) {
      const person = await send(boardId, path(boardId, accountId), { method: 'PATCH', body: { role } });
      await sync.load();
      return person;
    },
    async remove(boardId, accountId) {
      await send(boardId, path(boardId, accountId), { method: 'DELETE' });
      await sync.load();
    },
  };
}
