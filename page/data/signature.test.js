import assert from 'node:assert/strict';
import { it } from 'node:test';
import { passSignature, sameSignature } from './signature.js';

it('two passes are the same exactly when every record is equal, in the same order', () => {
  const base = () =>
    passSignature(
      [{ boardId: 'a' }],
      [{ categoryId: 'c' }],
      new Map([
        ['a', [{ itemId: '1' }, { itemId: '2' }]],
        ['b', []],
      ]),
    );
  const cases = [
    [base(), true],
    [
      passSignature(
        [{ boardId: 'a' }],
        [{ categoryId: 'c' }],
        new Map([
          ['a', [{ itemId: '2' }, { itemId: '1' }]],
          ['b', []],
        ]),
      ),
      false,
    ],
    [
      passSignature(
        [{ boardId: 'a' }],
        [{ categoryId: 'c' }],
        new Map([
          ['b', []],
          ['a', [{ itemId: '1' }, { itemId: '2' }]],
        ]),
      ),
      false,
    ],
    [
      passSignature(
        [{ boardId: 'a' }],
        [{ categoryId: 'c' }],
        new Map([
          ['a', [{ itemId: '1' }, { itemId: '2' }]],
          ['c', []],
        ]),
      ),
      false,
    ],
    [
      passSignature(
        [{ boardId: 'a', t: 1 }],
        [{ categoryId: 'c' }],
        new Map([
          ['a', [{ itemId: '1' }, { itemId: '2' }]],
          ['b', []],
        ]),
      ),
      false,
    ],
    [
      passSignature(
        [{ boardId: 'a' }],
        [],
        new Map([
          ['a', [{ itemId: '1' }, { itemId: '2' }]],
          ['b', []],
        ]),
      ),
      false,
    ],
    [null, false],
  ];
  for (const [other, want] of cases) assert.equal(sameSignature(base(), other), want);
  const list = [{ itemId: '1' }];
  assert.equal(passSignature([], [], new Map([['a', list]]))[3], passSignature([], [], new Map([['a', list]]))[3]);
});
