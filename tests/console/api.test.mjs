// The console's own logic that needs no browser: how stream events change the value it shows, the
// tree's key order, and the reading of the metrics page.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { badKey, compareKeys, jsonUrl, parseMetrics, setAt } from '../../server/console/api.js';

test('stream events change the value as the tree would', () => {
  const cases = [
    // [value before, event path, data, value after]
    [null, '/', { a: 1 }, { a: 1 }],
    [{ a: 1 }, '/', null, null],
    [{ a: 1 }, '/b', 2, { a: 1, b: 2 }],
    [{ a: { x: 1 } }, '/a/y', 2, { a: { x: 1, y: 2 } }],
    [{ a: { x: 1 }, b: 2 }, '/a/x', null, { b: 2 }],          // a parent left empty goes too
    [{ a: { x: 1 } }, '/a/x', null, null],
    [{ a: 5 }, '/a/x', 1, { a: { x: 1 } }],                   // a value below a primitive replaces it
    [{ a: 1 }, '/a/', { deep: true }, { a: { deep: true } }],
    [['p', 'q'], '/1', 'r', { 0: 'p', 1: 'r' }],
    [{ a: 1 }, '/__proto__', { x: 1 }, JSON.parse('{"a":1,"__proto__":{"x":1}}')],  // a key, not the prototype
  ];
  for (const [before, path, data, after] of cases) {
    const copy = structuredClone(before);
    assert.deepEqual(setAt(before, path, data), after, JSON.stringify([before, path, data]));
    assert.deepEqual(before, copy, 'the value before is left as it was');
  }
});

test('a path the tree cannot hold is refused before any request', () => {
  globalThis.location ??= { origin: 'http://127.0.0.1:1' };
  for (const key of ['', '.', '..', 'a.b', 'x$', '#', '[', ']', 'a\u0001']) {
    assert.ok(badKey(key), JSON.stringify(key));
    // "a/../b" would otherwise be sent as "/b.json": an edit would land on another path
    assert.throws(() => jsonUrl(['a', key, 'b']), undefined, JSON.stringify(key));
  }
  for (const key of ['a', 'demoRivalTulp', ' w1', '-3', '__proto__', 'ünï']) assert.equal(badKey(key), null);
  assert.equal(jsonUrl(['a b', 'c']).pathname, '/a%20b/c.json');
});

test('keys sort in the tree order: 32-bit whole numbers first by value, then text', () => {
  const keys = ['b', '10', 'a', '-3', '2', '07', '-0', '2147483648', '2147483647', 'A', ' w1'];
  assert.deepEqual([...keys].sort(compareKeys),
    ['-3', '2', '10', '2147483647', ' w1', '-0', '07', '2147483648', 'A', 'a', 'b']);
});

test('reads the samples of the Prometheus text format', () => {
  const page = [
    '# HELP wijk_cloud_requests_total Requests answered.',
    '# TYPE wijk_cloud_requests_total counter',
    'wijk_cloud_requests_total{method="GET",status="200"} 12',
    'wijk_cloud_request_seconds_bucket{method="PUT",le="+Inf"} 3',
    'odd{note="a \\"quoted\\" b"} 1.5e-3',
    'wijk_cloud_open_streams 2',
    '',
  ].join('\n');
  assert.deepEqual(parseMetrics(page), [
    { name: 'wijk_cloud_requests_total', labels: { method: 'GET', status: '200' }, value: 12 },
    { name: 'wijk_cloud_request_seconds_bucket', labels: { method: 'PUT', le: '+Inf' }, value: 3 },
    { name: 'odd', labels: { note: 'a \\"quoted\\" b' }, value: 0.0015 },
    { name: 'wijk_cloud_open_streams', labels: {}, value: 2 },
  ]);
});
