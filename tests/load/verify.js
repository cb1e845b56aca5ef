// Checks, after concurrent writers, that no acknowledged write was lost: every applied patch moved
// its version group exactly one step from the version it was sent with, no two applied patches
// share a version, the final record holds the value of the newest applied patch, and the item's
// activity records one event per applied patch under the writer's display name. A write whose
// answer never came (its server died under it) may or may not have been applied, so it may
// account for one version step, the final value and one event, but need not.

// The fields the writers change: the version group that guards each and the activity action an
// applied change records.
export const WRITTEN_FIELDS = {
  titleMarkdown: { group: 'title', action: 'title' },
  percentComplete: { group: 'state', action: 'percent' },
};

const version = (record, group) => Number(record?.fieldVersions?.[group]);

// initial, final: Map task id -> item record before and after the load; applied: list of
// { writer, taskId, field, value, sent, got } (sent and got: the field's group version sent with
// the patch and the one its answer carried); unconfirmed: list of { writer, taskId, field, value }
// sent without an answer; events: Map task id -> the item's activity events.
// Yields the problems found, as sentences; none when every applied write is accounted for.
export function verifyWrites({ initial, final, applied, unconfirmed = [], events }) {
  const problems = [];
  for (const [taskId, before] of initial) {
    const after = final.get(taskId);
    if (!after) {
      problems.push(`task ${taskId} is gone`);
      continue;
    }
    for (const [field, { group, action }] of Object.entries(WRITTEN_FIELDS)) {
      const writes = applied.filter((w) => w.taskId === taskId && w.field === field);
      const unknown = unconfirmed.filter((w) => w.taskId === taskId && w.field === field);
      const start = version(before, group);
      const end = version(after, group);
      const where = `task ${taskId} ${field}`;
      for (const w of writes) {
        if (Number(w.got) !== Number(w.sent) + 1) {
          problems.push(`${where}: a write sent with version ${w.sent} was applied as ${w.got}`);
        }
      }
      const versions = writes.map((w) => Number(w.got)).sort((a, b) => a - b);
      if (unknown.length === 0) {
        const expected = writes.map((_, i) => start + i + 1);
        if (versions.join() !== expected.join()) {
          problems.push(`${where}: applied versions ${versions.join(', ') || 'none'}, expected ${expected.join(', ') || 'none'}`);
        }
      } else if (new Set(versions).size !== versions.length || versions.some((v) => v <= start || v > end)) {
        problems.push(`${where}: applied versions ${versions.join(', ')} are not distinct steps from ${start} to ${end}`);
      }
      const steps = end - start - writes.length;
      if (steps < 0 || steps > unknown.length) {
        const also = unknown.length ? ` and ${unknown.length} unconfirmed` : '';
        problems.push(`${where}: version moved from ${start} to ${end} for ${writes.length} applied writes${also}`);
      }
      const newest = writes.reduce((a, w) => (a && Number(a.got) > Number(w.got) ? a : w), null);
      const want = newest ? newest.value : before[field];
      // Past the newest acknowledged version only an unconfirmed write can have set the value.
      const byUnknown = end > (newest ? Number(newest.got) : start) && unknown.some((w) => w.value === after[field]);
      if (after[field] !== want && !byUnknown) {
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
        const maybe = unknown.filter((w) => w.writer === who).length;
        if (seen < sent || seen > sent + maybe) {
          problems.push(`${where}: ${who || 'nobody'} had ${sent} writes applied, the activity records ${seen}`);
        }
      }
    }
  }
  return problems;
}
