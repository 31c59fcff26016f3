// The hosted service's JavaScript client library, unchanged, against a real wijk-cloud: sign-in,
// writes and reads, every listener kind, queries, onDisconnect, server values, transactions under
// contention, the rules' refusals and token refresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  ref, set, update, push, remove, get, child, onValue, onChildAdded, onChildChanged, onChildRemoved,
  query, orderByChild, limitToLast, startAt, endBefore, onDisconnect, serverTimestamp, increment,
  runTransaction, goOffline,
} from 'firebase/database';
import { startCloud, until, within } from './cloud.mjs';

let cloud, a, b;

before(async () => {
  cloud = await startCloud();
  a = await cloud.client();
  b = await cloud.client();
});

after(async () => {
  for (const c of [a, b]) if (c) await c.close();
  if (cloud) await cloud.stop();
});

// Calls back with every value onValue gives at r; returns the unsubscribe function.
const values = (r) => (cb, fail) => onValue(r, (snap) => cb(snap.val()), fail);

test('signs in anonymously as a new user each time, with a token the database takes', async () => {
  assert.match(a.uid, /^[A-Za-z0-9]{28}$/);
  assert.notEqual(a.uid, b.uid);
  assert.equal(a.user.isAnonymous, true);
  await within(set(ref(a.db, `users/${a.uid}/hello`), 'world'), 5000, 'the first write');
  assert.equal((await get(ref(b.db, `users/${a.uid}/hello`))).val(), 'world');
});

test('sets, updates, pushes, removes and gets, as another client reads them', async () => {
  const mine = ref(a.db, `users/${a.uid}/profile`);
  await set(mine, { name: 'Ann', level: 1, tags: ['x', 'y'] });
  await update(mine, { level: 2, 'stats/wins': 3 });
  const pushed = push(child(mine, 'log'), { at: 1 });
  await pushed;
  assert.match(pushed.key, /^-[0-9A-Za-z_-]{19}$/);  // made by the client
  const seen = (await get(ref(b.db, `users/${a.uid}/profile`))).val();
  assert.deepEqual(seen, { name: 'Ann', level: 2, tags: ['x', 'y'], stats: { wins: 3 }, log: { [pushed.key]: { at: 1 } } });
  await remove(child(mine, 'tags'));
  assert.equal((await get(ref(b.db, `users/${a.uid}/profile/tags`))).exists(), false);
  assert.equal((await get(ref(b.db, `users/${a.uid}/nothing/here`))).val(), null);
});

test('tells value and child listeners of another client what changes', async () => {
  const list = `users/${a.uid}/kids`;
  const events = [];
  const offs = [
    onChildAdded(ref(b.db, list), (s) => events.push(['added', s.key, s.val()])),
    onChildChanged(ref(b.db, list), (s) => events.push(['changed', s.key, s.val()])),
    onChildRemoved(ref(b.db, list), (s) => events.push(['removed', s.key, s.val()])),
  ];
  const whole = until(values(ref(b.db, list)), (v) => v && v.k1 === 10 && !('k2' in v), 5000, 'the whole list');
  await set(ref(a.db, `${list}/k1`), 1);
  await set(ref(a.db, `${list}/k2`), 2);
  await update(ref(a.db, list), { k1: 10, k3: 3 });
  await remove(ref(a.db, `${list}/k2`));
  await whole;
  // Of one update the library tells additions before changes.
  const wanted = [['added', 'k1', 1], ['added', 'k2', 2], ['added', 'k3', 3], ['changed', 'k1', 10], ['removed', 'k2', 2]];
  await until((cb) => { const t = setInterval(() => cb(events.length), 20); return () => clearInterval(t); },
              (n) => n >= wanted.length, 5000, 'the child events');
  assert.deepEqual(events, wanted);
  offs.forEach((off) => off());
});

test('answers queries, once and as they change', async () => {
  await update(ref(a.db, 'scores'), { p1: { score: 5 }, p2: { score: 9 }, p3: { score: 1 }, p4: { score: 7 } });
  const top = query(ref(b.db, 'scores'), orderByChild('score'), limitToLast(2));
  const once = await get(top);
  const keys = [];
  once.forEach((s) => { keys.push(s.key); });
  assert.deepEqual(keys, ['p4', 'p2']);
  // A new best enters the window and pushes the last one out.
  const live = until(values(top), (v) => v && 'p5' in v, 5000, 'the query to change');
  await set(ref(a.db, 'scores/p5'), { score: 20 });
  assert.deepEqual(await live, { p2: { score: 9 }, p5: { score: 20 } });
  // Bounds the REST parameters cannot say (an exclusive end) are narrowed by the library.
  const low = await get(query(ref(b.db, 'scores'), orderByChild('score'), startAt(1), endBefore(7)));
  assert.deepEqual(Object.keys(low.val()).sort(), ['p1', 'p3']);
});

test('makes the onDisconnect writes once the connection drops, and not the cancelled ones', async () => {
  const c = await cloud.client();
  const status = ref(c.db, `users/${c.uid}/status`);
  await set(status, { state: 'online', kept: 'yes' });
  await onDisconnect(child(status, 'state')).set('offline');
  await onDisconnect(status).update({ seen: serverTimestamp() });
  await onDisconnect(child(status, 'kept')).remove();
  await onDisconnect(child(status, 'kept')).cancel();
  const watched = until(values(ref(a.db, `users/${c.uid}/status`)), (v) => v && v.state === 'offline' && v.seen,
                        5000, 'the onDisconnect writes');
  goOffline(c.db);
  const v = await watched;
  assert.equal(v.kept, 'yes');
  assert.ok(Math.abs(v.seen - Date.now()) < 60000, `seen ${v.seen}`);
  await c.close();
});

test('stores server timestamps and increments as the server works them out', async () => {
  const at = ref(a.db, 'open/stamped');
  await set(at, { when: serverTimestamp(), count: increment(2) });
  const v = (await get(ref(b.db, 'open/stamped'))).val();
  assert.ok(Number.isInteger(v.when) && Math.abs(v.when - Date.now()) < 60000, `when ${v.when}`);
  assert.equal(v.count, 2);
  await Promise.all([...Array(10)].map((_, i) => update(ref(i % 2 ? a.db : b.db, 'open/stamped'), { count: increment(1) })));
  assert.equal((await get(ref(a.db, 'open/stamped/count'))).val(), 12);
});

test('runs transactions of two clients on one value without losing one', async () => {
  await set(ref(a.db, 'open/counter'), { n: 0, by: {} });
  const bump = (c, i) => runTransaction(ref(c.db, 'open/counter'), (cur) => {
    const v = cur || { n: 0 };
    return { ...v, n: v.n + 1, by: { ...(v.by || {}), [`${c === a ? 'a' : 'b'}${i}`]: true } };
  });
  const results = await within(Promise.all([...Array(15)].flatMap((_, i) => [bump(a, i), bump(b, i)])), 30000,
                               'the transactions');
  assert.ok(results.every((r) => r.committed));
  const final = (await get(ref(a.db, 'open/counter'))).val();
  assert.equal(final.n, 30);
  assert.equal(Object.keys(final.by).length, 30);
  // The server hashes what it holds as the library does, for any value: integer keys (leading
  // zeros too), arrays, text past U+FFFF, fractions, large numbers.
  await set(ref(a.db, 'open/mixed'), { '10': 1, '9': 'n', '01': 2, '-1': 'é😀', y: [1, 2], f: 0.1, big: 2 ** 53 - 1, t: true });
  let tries = 0;
  const mixed = await runTransaction(ref(b.db, 'open/mixed'), (cur) => { tries++; return cur && { ...cur, seen: true }; });
  assert.equal(mixed.committed, true);
  assert.ok(tries <= 3, `${tries} tries`);  // the first may run on no data yet; the next holds
  // A transaction that gives up changes nothing.
  const skipped = await runTransaction(ref(b.db, 'open/counter/n'), () => undefined);
  assert.equal(skipped.committed, false);
  assert.equal((await get(ref(a.db, 'open/counter/n'))).val(), 30);
});

test('shows what the rules refuse as permission denied', async () => {
  await assert.rejects(set(ref(a.db, 'locked/x'), 1), (e) => e.code === 'PERMISSION_DENIED' || /permission_denied/i.test(e.message));
  await assert.rejects(set(ref(a.db, `users/${b.uid}/intrusion`), 1), /permission_denied/i);
  await assert.rejects(get(ref(a.db, 'secret')), /permission/i);
  await assert.rejects(onDisconnect(ref(a.db, 'locked/y')).set(1), /permission_denied/i);  // judged when it is set
  const cancelled = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no cancel for a refused listen')), 5000);
    onValue(ref(a.db, 'secret/inner'), () => {}, (e) => { clearTimeout(timer); resolve(e); });
  });
  assert.match(String((await cancelled).message), /permission_denied/i);
  assert.equal((await get(ref(b.db, `users/${b.uid}/intrusion`))).exists(), false);
});

test('cancels listens, with and without a query, once the rules stop letting them read', async () => {
  await set(ref(a.db, 'gate'), true);
  await set(ref(a.db, 'gated'), { x: { n: 1 }, y: { n: 2 } });
  // Each listen shows its value first, then is cancelled.
  const watch = (q) => {
    let shown;
    const seen = new Promise((resolve) => { shown = resolve; });
    const cancelled = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the listen was not cancelled')), 5000);
      onValue(q, (snap) => shown(snap.val()), (e) => { clearTimeout(timer); resolve(e); });
    });
    return { seen: within(seen, 5000, 'the first value'), cancelled };
  };
  const plain = watch(ref(b.db, 'gated'));
  const ranked = watch(query(ref(a.db, 'gated'), orderByChild('n'), limitToLast(1)));  // a listens to the query alone
  assert.deepEqual(await ranked.seen, { y: { n: 2 } });
  assert.equal((await plain.seen).x.n, 1);
  await set(ref(a.db, 'gate'), false);
  const errors = await Promise.all([plain.cancelled, ranked.cancelled]);
  for (const e of errors) assert.match(String(e.message), /permission_denied/i);
});

test('refreshes its token and goes on writing with the new one', async () => {
  const before = await a.user.getIdTokenResult();
  // Forced: the library asks the cloud's token call (a failure there throws here).
  const fresh = await a.user.getIdTokenResult(true);
  assert.equal(fresh.claims.user_id, a.uid);
  assert.equal(fresh.signInProvider, 'anonymous');
  assert.ok(Date.parse(fresh.expirationTime) >= Date.parse(before.expirationTime));
  await set(ref(a.db, `users/${a.uid}/after-refresh`), true);
  assert.equal((await get(ref(b.db, `users/${a.uid}/after-refresh`))).val(), true);
});

test('carries messages larger than one frame both ways', async () => {
  const big = 'x'.repeat(100000) + 'é';
  await set(ref(a.db, 'open/big'), { big });
  const got = await until(values(ref(b.db, 'open/big/big')), (v) => v === big, 5000, 'the large value');
  assert.equal(got.length, big.length);
});

test('refuses a write past the per-user bound as too big, and goes on writing', async () => {
  const huge = 'x'.repeat(1 << 20);  // past the default bound of 1 MiB once quoted
  await assert.rejects(set(ref(a.db, 'open/huge'), huge), /too_big.*one user's write may hold at most/i);
  await set(ref(a.db, 'open/after'), 1);
  assert.equal((await get(ref(b.db, 'open/huge'))).exists(), false);
  assert.equal((await get(ref(b.db, 'open/after'))).val(), 1);
});
