import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZone } from '../../tests/fakes/zone.js';
import { dateTimeInputValue, formatDueDate, timeOf } from './dates.js';

test('timeOf reads ISO texts, dates and numbers only', () => {
  assert.equal(timeOf('2026-03-01'), Date.UTC(2026, 2, 1));
  assert.equal(timeOf(' 2026-03-01T10:00:00+01:00 '), Date.UTC(2026, 2, 1, 9));
  assert.equal(timeOf(new Date(5)), 5);
  assert.equal(timeOf('2024-02-29T12:00:00Z'), Date.UTC(2024, 1, 29, 12));
  // Leap days of whole centuries: only every fourth century has one. Asked twice, same answer.
  for (let pass = 0; pass < 2; pass += 1) assert.equal(timeOf('2000-02-29'), Date.UTC(2000, 1, 29));
  const bad = [
    '',
    'Tuesday',
    '12',
    '2026-13-45',
    '2026-02-29',
    '1900-02-29',
    '2026-04-31T10:00Z',
    '2026-00-10',
    '2026-01-00',
  ];
  for (const value of [...bad, new Date(NaN), NaN, {}, null]) {
    assert.equal(timeOf(value), null, String(value));
  }
});

// Instants in UTC and how they read in each zone.
const DATE_CASES = [
  // [instant, zone, formatDueDate, dateTimeInputValue]
  ['2026-10-28T16:00:00.000Z', 'Europe/London', '28 Oct 2026, 16:00', '2026-10-28T16:00'],
  ['2026-10-28T16:00:00.000Z', 'Asia/Kolkata', '28 Oct 2026, 21:30', '2026-10-28T21:30'],
  ['2026-10-28T16:00:00.000Z', 'America/New_York', '28 Oct 2026, 12:00', '2026-10-28T12:00'],
  // London's clock change: 01:30 happens twice on 25 Oct 2026.
  ['2026-10-25T00:30:00Z', 'Europe/London', '25 Oct 2026, 01:30', '2026-10-25T01:30'],
  ['2026-10-25T01:30:00Z', 'Europe/London', '25 Oct 2026, 01:30', '2026-10-25T01:30'],
  ['2026-10-24T23:05:00Z', 'Europe/London', '25 Oct 2026, 00:05', '2026-10-25T00:05'],
  ['2026-03-01T09:05:00Z', 'Europe/London', '1 Mar 2026, 09:05', '2026-03-01T09:05'],
  ['2026-03-01T20:00:00Z', 'Asia/Kolkata', '2 Mar 2026, 01:30', '2026-03-02T01:30'],
  ['2026-09-01T03:00:00Z', 'America/New_York', '31 Aug 2026, 23:00', '2026-08-31T23:00'],
];

test('due-date texts and input values in several zones', () => {
  for (const [instant, zone, text, input] of DATE_CASES) {
    inZone(zone, () => {
      assert.equal(formatDueDate(instant), text, `${instant} ${zone}`);
      assert.equal(dateTimeInputValue(instant), input, `${instant} ${zone}`);
    });
  }
  for (const bad of [null, undefined, '', 'soon', {}]) {
    assert.equal(formatDueDate(bad), '');
    assert.equal(dateTimeInputValue(bad), '');
  }
});
