// Readers of the records the server sends: the tracker's modules read every field through these,
// so unreadable values give '', false or null and no module has to guard against them again.

export const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A record's field; undefined for anything that is not a record.
export const field = (record, name) => (isRecord(record) ? record[name] : undefined);

// The records of a list; an answer that is not a list has none.
export const listOf = (value) => (Array.isArray(value) ? value.filter(isRecord) : []);

// A text field as text: strings as they are, finite numbers in decimal, anything else empty.
export function textOf(value) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'bigint') return String(value);
  return '';
}

// An id as the text the page compares ids by; '' when there is none.
export const idOf = (value) => textOf(value);
// Two ids name the same record: both present and equal as text (the server's numbers and the
// page's strings alike).
export const sameId = (a, b) =>
  a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);

// The session answer names its account by `accountId`, or by `id` on servers that send that.
export function accountIdOf(account) {
  if (!isRecord(account)) return '';
  const id = account.accountId ?? account.id;
  return idOf(id);
}
