// Drops the kept copy when it belongs to another account than the one now signed in.
export async function reconcileAccount(cache, sync, accountId) {
  const id = accountId === undefined || accountId === null ? '' : String(accountId);
  const owner = cache?.accountId() ?? '';
  if (!id || !owner || owner === id) return false;
  await cache.forget();
  sync.reset();
  return true;
}

// The desktop learns who is signed in after its first read began; dropping another account's
// data ends that read unseen, so read again.
export async function reconcileAndReload(cache, sync, accountId) {
  const dropped = await reconcileAccount(cache, sync, accountId);
  if (dropped) await sync.load();
  return dropped;
}
