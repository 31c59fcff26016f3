// The hosted service's JavaScript client library against wijk-cloud: the time from one client's
// set() to another client's onValue() showing the value (the round trip through the cloud), and to
// the writer's own acknowledgement, over N rounds one after the other. Median and 99th percentile.
// Run by bench/jsclient_roundtrip.sh, which builds wijk-cloud and names it in WIJK_CLOUD_EXE.
import { performance } from 'node:perf_hooks';
import { startCloud, database } from '../tests/jsclient/cloud.mjs';

const { ref, set, onValue } = database;
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const rounds = Number(option('--rounds', '1000'));
const warmup = Number(option('--warmup', '50'));
const sync = option('--sync', 'normal');

const cloud = await startCloud({ sync });
const writer = await cloud.client();
const reader = await cloud.client();
const at = 'open/roundtrip';

// The reader's onValue calls, handed to whoever waits for the next value.
let waiting = null;
const off = onValue(ref(reader.db, at), (snap) => {
  if (waiting && snap.val() === waiting.value) {
    const w = waiting;
    waiting = null;
    w.resolve(performance.now());
  }
});

const seen = [];
const acked = [];
for (let i = 0; i < warmup + rounds; i++) {
  const value = `v${i}`;
  const shown = new Promise((resolve) => { waiting = { value, resolve }; });
  const start = performance.now();
  const ack = set(ref(writer.db, at), value).then(() => performance.now());
  const [shownAt, ackedAt] = await Promise.race([
    Promise.all([shown, ack]),
    new Promise((_, reject) => setTimeout(() => reject(new Error(`round ${i} took more than 10 s`)), 10000)),
  ]);
  if (i >= warmup) {
    seen.push(shownAt - start);
    acked.push(ackedAt - start);
  }
}
off();

const quantile = (xs, q) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const line = (what, xs) =>
  console.log(`${what.padEnd(34)} median ${quantile(xs, 0.5).toFixed(3)} ms   p99 ${quantile(xs, 0.99).toFixed(3)} ms`);
console.log(`client library round trips against wijk-cloud (--sync ${sync}), ${rounds} rounds after ${warmup}`);
line('set -> other client\'s onValue', seen);
line('set -> writer\'s acknowledgement', acked);

await writer.close();
await reader.close();
await cloud.stop();
