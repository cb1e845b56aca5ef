// Checks, after concurrent writers, that no acknowledged write was lost: every applied patch moved
// its version group exactly one step from the version it was sent with, no two applied patches
// share a version, the final record holds the value of the newest applied patch, and the item's
// activity records one event per applied patch under the writer's display name.

// The fields the writers change: the version group that guards each and the activity action an
// applied change records.
export const WRITTEN_FIELDS = {
  titleMarkdown: { group: 'title', action: 'title' },
  percentComplete: { group: 'state', action: 'percent' },
};

const version = (record, group) => Number(record?.fieldVersions?.[group]);

// initial, final: Map task id -> item record before and after the load; applied: list of
// { writer, taskId, field, value, sent, got } (sent and got: the field's group version sent with
// the patch and the one its answer carried); events: Map task id -> the item's activity events.
// Yields the problems found, as sentences; none when every applied write is accounted for.
export function verifyWrites({ initial, final, applied, events }) {
  const problems = [];
  for (const [taskId, before] of initial) {
    const after = final.get(taskId);
    if (!after) {
      problems.push(`task ${taskId} is gone`);
      continue;
    }
    for (const [field, { group, action }] of Object.entries(WRITTEN_FIELDS)) {
      const writes = applied.filter((w) => w.taskId === taskId && w.field === field);
      const start = version(before, group);
      const end = version(after, group);
      const where = `task ${taskId} ${field}`;
      for (const w of writes) {
        if (Number(w.got) !== Number(w.sent) + 1) {
          problems.push(`${where}: a write sent with version ${w.sent} was applied as ${w.got}`);
        }
      }
      const versions = writes.map((w) => Number(w.got)).sort((a, b) => a - b);
      const expected = writes.map((_, i) => start + i + 1);
      if (versions.join() !== expected.join()) {
        problems.push(`${where}: applied versions ${versions.join(', ') || 'none'}, expected ${expected.join(', ') || 'none'}`);
      }
      if (end !== start + writes.length) {
        problems.push(`${where}: version moved from ${start} to ${end} for ${writes.length} applied writes`);
      }
      const newest = writes.reduce((a, w) => (a && Number(a.got) > Number(w.got) ? a : w), null);
      const want = newest ? newest.value : before[field];
      if (after[field] !== want) {
        problems.push(`${where}: holds ${JSON.stringify(after[field])}, the last applied write set ${JSON.stringify(want)}`);
      }
      const byWriter = new Map();
      for (const w of writes) byWriter.set(w.writer, (byWriter.get(w.writer) ?? 0) + 1);
      const recorded = new Map();
      for (const e of events.get(taskId) ?? []) {
        if (e.action !== action) continue;
        const who = e.actor?.override ?? '';
        recorded.set(who, (recorded.get(who) ?? 0) + 1);
      }
      for (const who of new Set([...byWriter.keys(), ...recorded.keys()])) {
        const sent = byWriter.get(who) ?? 0;
        const seen = recorded.get(who) ?? 0;
        if (sent !== seen) problems.push(`${where}: ${who || 'nobody'} had ${sent} writes applied, the activity records ${seen}`);
      }
    }
  }
  return problems;
}
