import { test } from 'node:test';
import assert from 'node:assert/strict';
import './titlebar.js';

const { resolveMode, captionInset, opaqueColour } = globalThis.ElvoTitlebarInternals;

test('the mode: a stored word wins, else the platform default, else system', () => {
  for (const [stored, platformDefault, want] of [
    ['system', true, 'system'],
    ['integrated', false, 'integrated'],
    [null, true, 'integrated'],
    ['Integrated', true, 'integrated'], // not one of the two words: the default decides
    [undefined, false, 'system'],
    [null, null, 'system'], // the default could not be had
    [42, 'yes', 'system'],
  ]) {
    assert.equal(resolveMode(stored, platformDefault), want, `${stored} / ${platformDefault}`);
  }
});

test('the maximised inset is 8 device pixels in CSS pixels', () => {
  for (const [maximized, ratio, want] of [
    [false, 1.5, '0px'],
    [true, 1, '8px'],
    [true, 1.5, '8px'],
    [true, 1.25, '8px'],
    [true, 1.1, `${9 / 1.1}px`], // 8.8 device pixels round to 9
    [true, 0, '8px'],
  ]) {
    assert.equal(captionInset(maximized, ratio), want, `${maximized} @ ${ratio}`);
  }
});

test('the body colour becomes an opaque colour for the window', () => {
  for (const [css, want] of [
    ['rgb(245, 247, 251)', [245, 247, 251, 255]],
    ['rgba(11, 18, 34, 0.5)', [11, 18, 34, 255]],
    ['rgb(1 2 3)', [1, 2, 3, 255]],
    ['transparent', null],
    ['', null],
  ]) {
    assert.deepEqual(opaqueColour(css), want, css);
  }
});

test('without the host bridge nothing is installed', () => {
  assert.equal(globalThis.ElvoTitlebar, undefined);
});
