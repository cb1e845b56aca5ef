import { test } from 'node:test';
import assert from 'node:assert/strict';
import './about.js';

const { lines, facts } = globalThis.ElvoAbout;
const UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const RECORD = {
  app: 'Track',
  version: '0.8.0',
  suiteVersion: '0.8.0',
  release: '0.8.0-r19',
  build: '',
  commit: '0123456789',
  commitDate: '',
  modified: false,
  gitState: 'clean, from .release-commit',
  built: '',
  target: 'x86_64-pc-linux-gnu',
  profile: 'release',
  shellVersion: '2.50.1',
};
const row = (rows, label) => (rows.find(([l]) => l === label) || [])[1];

test('a release build: card rows and copied lines', () => {
  const f = facts(RECORD, UA);
  assert.equal(f.app, 'Track 0.8.0');
  assert.deepEqual(f.main, [
    ['Suite', 'ElvoOffice 0.8.0'],
    ['Release', '0.8.0-r19'],
  ]);
  assert.deepEqual(f.build, [
    ['Build', 'not recorded'],
    ['Commit', '0123456789'],
    ['Platform', 'x86_64-pc-linux-gnu'],
    ['WebKitGTK', '2.50.1'],
    ['Engine', 'AppleWebKit 605.1.15'],
  ]);
  assert.deepEqual(lines(RECORD, UA), [
    'Track 0.8.0',
    'ElvoOffice 0.8.0 (0.8.0-r19)',
    'Build not recorded, commit 0123456789',
    'Built  for x86_64-pc-linux-gnu (release)',
    'WebKitGTK 2.50.1',
    UA,
  ]);
});

test('development, modified, failed git and debug profile variants', () => {
  const cases = [
    [
      { modified: true },
      'Commit',
      '0123456789 (with uncommitted changes)',
      2,
      'Build not recorded, commit 0123456789 with uncommitted changes',
    ],
    [
      { gitState: 'git failed: no repo', modified: true },
      'Commit',
      'unknown (git failed: no repo)',
      2,
      'Build not recorded, commit unknown (git failed: no repo)',
    ],
    [{ release: '' }, 'Release', 'Development build', 1, 'ElvoOffice 0.8.0, development build'],
    [{ profile: 'debug' }, 'Platform', 'x86_64-pc-linux-gnu, debug build', 3, 'Built  for x86_64-pc-linux-gnu (debug)'],
    [{ build: '412' }, 'Build', '412', 2, 'Build 412, commit 0123456789'],
  ];
  for (const [change, label, shown, lineIndex, copied] of cases) {
    const record = { ...RECORD, ...change };
    const f = facts(record, UA);
    assert.equal(row([...f.main, ...f.build], label), shown, label);
    assert.equal(lines(record, UA)[lineIndex], copied);
  }
});

test('a text that is not a date is shown as it came', () => {
  const f = facts({ ...RECORD, built: 'yesterday' }, UA);
  assert.equal(row(f.build, 'Built'), 'yesterday');
});
