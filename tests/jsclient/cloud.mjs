// Starts a wijk-cloud of its own for a test (a free loopback port, a new data folder, the test's
// rules) and points the hosted service's client library at it as at a local emulator.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { initializeApp, deleteApp } from 'firebase/app';
import { getAuth, connectAuthEmulator, signInAnonymously, signOut } from 'firebase/auth';
import { getDatabase, connectDatabaseEmulator } from 'firebase/database';

const here = new URL('.', import.meta.url).pathname;

// The library's database functions, for scripts outside this folder (the benchmark), which do not
// see its packages themselves.
export * as database from 'firebase/database';

// sync: the cloud's --sync (normal: durable against a killed process; full: against a power loss).
export async function startCloud({ rules = join(here, 'rules.json'), sync = 'normal' } = {}) {
  const exe = process.env.WIJK_CLOUD_EXE;
  if (!exe) throw new Error('WIJK_CLOUD_EXE names no wijk-cloud to run (ctest sets it)');
  const data = mkdtempSync(join(tmpdir(), 'wijk-jsclient-'));
  const child = spawn(exe, ['--data', data, '--host', '127.0.0.1', '--port', '0', '--rules', rules,
                            '--log-level', 'warn', '--access-log', 'off', '--sync', sync],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('wijk-cloud did not say where it listens within 10 s')), 10000);
    child.once('exit', (code) => reject(new Error(`wijk-cloud exited with ${code} before listening`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const m = /127\.0\.0\.1:(\d+)/.exec(line);
      if (m) resolve(Number(m[1])); else reject(new Error(`unexpected first line: ${line}`));
    });
  });
  let apps = 0;
  return {
    port,
    // A client of its own (an app with its own sign-in and connection), signed in anonymously.
    async client() {
      const app = initializeApp({ apiKey: 'test-key', projectId: 'wijk', databaseURL: `http://127.0.0.1:${port}?ns=wijk` },
                                `client-${++apps}`);
      const auth = getAuth(app);
      connectAuthEmulator(auth, `http://127.0.0.1:${port}`, { disableWarnings: true });
      const db = getDatabase(app);
      connectDatabaseEmulator(db, '127.0.0.1', port);
      const { user } = await signInAnonymously(auth);
      // Signing out stops the library's timer that refreshes the token ahead of its end, which
      // would keep node running for most of an hour.
      const close = async () => { await signOut(auth); await deleteApp(app); };
      return { app, auth, db, user, uid: user.uid, close };
    },
    async stop() {
      if (child.exitCode === null) {
        const gone = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await gone;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}

// Resolves with the first value test(value) accepts among those each(callback) hands over, or
// rejects after ms (the listener is removed either way).
export function until(each, test, ms = 5000, what = 'the awaited value') {
  return new Promise((resolve, reject) => {
    let off = () => {};
    const timer = setTimeout(() => { off(); reject(new Error(`timed out waiting for ${what}`)); }, ms);
    off = each((value) => {
      if (!test(value)) return;
      clearTimeout(timer);
      queueMicrotask(() => off());
      resolve(value);
    }, (error) => { clearTimeout(timer); reject(error); });
  });
}

// A promise that rejects after ms unless p settles first.
export function within(p, ms = 5000, what = 'an answer') {
  let timer;
  return Promise.race([p.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms); })]);
}
