// The operator's console in a real headless chromium against a real wijk-cloud (loopback, a free
// port, its own data folder): signing in, the refusal of a wrong credential, browsing to a player,
// editing and deleting with a confirmation, changes arriving live, the map, the matches, the figures.
// Screenshots of the views go to the folder CONSOLE_SHOTS names (none when it is not set).

import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, mkdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import puppeteer from 'puppeteer-core';

const CLOUD = process.env.WIJK_CLOUD_EXE;
const WAIT = 10000;  // ms: the longest any one step may take
const work = mkdtempSync(join(tmpdir(), 'wijk-console-'));
const shots = process.env.CONSOLE_SHOTS;
if (shots) mkdirSync(shots, { recursive: true });
const screenshot = (page, name) => (shots ? page.screenshot({ path: join(shots, name) }) : null);

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (bash scripts/setup installs it), or set CHROMIUM');
}

// Starts wijk-cloud and resolves to { url, token, process, log } once it says where it listens.
async function startCloud(name, extra = []) {
  const data = join(work, name);
  const log = join(work, name + '.log');
  const child = spawn(CLOUD, ['--data', data, '--port', '0', '--demo', '--no-referee', '--require-auth',
    '--log', log, ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('wijk-cloud did not start')), WAIT);
    child.once('exit', (code) => reject(new Error('wijk-cloud exited with ' + code)));
    lines.on('line', (line) => {
      const m = /^listening on (\S+)/.exec(line);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
  });
  return { url, token: readFileSync(join(data, 'admin-token'), 'utf8').trim(), child, log };
}

async function stopCloud(cloud) {
  if (!cloud || cloud.child.exitCode !== null) return;
  const exited = new Promise((resolve) => cloud.child.once('exit', resolve));
  cloud.child.kill('SIGTERM');
  await exited;
}

// The cloud's own answer, outside the browser, with the credential as a header.
async function cloudJson(cloud, method, path, body) {
  const res = await fetch(cloud.url + path, {
    method, headers: { Authorization: 'Bearer ' + cloud.token, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(res.ok, method + ' ' + path + ': ' + res.status);
  return res.json();
}

const text = (page, selector) => page.$eval(selector, (n) => n.textContent);
const waitText = (page, selector, wanted) => page.waitForFunction(
  (s, w) => document.querySelector(s)?.textContent.includes(w), { timeout: WAIT }, selector, wanted);
// The value cell of the tree's row for key.
const rowValue = (key) => `#children tr[data-key="${key}"] td.value`;
const rowButton = (key, label) => `xpath///table[@id="children"]//tr[@data-key="${key}"]//button[text()="${label}"]`;
// Once the open node is followed live, its first event has drawn it again: the buttons found after
// this are the ones that stay (a button found before may be replaced under the click).
const live = (page) => page.waitForSelector('#tree-live:not([hidden])', { timeout: WAIT });

async function confirmDialog(page, answer) {
  await page.waitForSelector('#confirm[open]', { timeout: WAIT });
  const question = await text(page, '#confirm-text');
  await page.click(answer ? '#confirm-ok' : '#confirm-cancel');
  await page.waitForSelector('#confirm:not([open])', { timeout: WAIT });
  return question;
}

// Debian's chromium, headless, with nothing of its own going out to the network.
function launch(profile) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium will not start as root with its sandbox on (CI runs as root); other users keep it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // A loaded machine may take a while to start it: its start has a bound of its own.
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, userDataDir: join(work, profile),
    timeout: 60000 });
}

async function signIn(page, cloud, token) {
  await page.goto(cloud.url + 'console', { waitUntil: 'domcontentloaded' });
  await page.waitForSelector('#sign-in:not([hidden])', { timeout: WAIT });
  await page.type('#token', token);
  await page.click('#sign-in-button');
}

describe('the console', () => {
  let browser, page, cloud;
  const requested = [];  // every URL the page asked for
  const problems = [];   // page errors and refused content (a CSP violation shows here)

  before(async () => {
    cloud = await startCloud('main');
    browser = await launch('profile');
    page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 900 });
    page.on('request', (r) => requested.push(r.url()));
    page.on('pageerror', (e) => problems.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  });

  after(async () => {
    await browser?.close();
    await stopCloud(cloud);
  });

  test('is served with a strict content security policy, and its data needs the credential', async () => {
    const res = await fetch(cloud.url + 'console/', { redirect: 'manual' });
    assert.equal(res.status, 200);
    const policy = res.headers.get('content-security-policy');
    for (const part of ["default-src 'none'", "script-src 'self'", "frame-ancestors 'none'"]) assert.ok(policy.includes(part), policy);
    assert.equal((await fetch(cloud.url + 'console', { redirect: 'manual' })).headers.get('location'), '/console/');
    assert.equal((await fetch(cloud.url + 'console/map.json')).status, 401);
    assert.equal((await fetch(cloud.url + 'allUsers.json')).status, 401);
  });

  test('refuses a wrong credential and keeps nothing of it', async () => {
    await signIn(page, cloud, 'not-the-admin-credential-of-this-cloud-0123456789');
    await waitText(page, '#sign-in-error', 'That is not the admin credential of this cloud.');
    assert.equal(await page.$eval('#console', (n) => n.hidden), true);
    assert.equal(await page.evaluate(() => sessionStorage.length + localStorage.length), 0);
  });

  test('signs in with the credential, read from its file', async () => {
    await page.goto(cloud.url + 'console/', { waitUntil: 'domcontentloaded' });
    await page.waitForSelector('#sign-in:not([hidden])', { timeout: WAIT });
    const input = await page.$('#token-file');
    await input.uploadFile(join(work, 'main', 'admin-token'));
    await page.click('#sign-in-button');
    await page.waitForSelector('#console:not([hidden])', { timeout: WAIT });
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    assert.equal(await page.evaluate(() => Object.values({ ...sessionStorage }).join()), cloud.token);
    // A reload keeps the tab signed in.
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.waitForSelector('#console:not([hidden])', { timeout: WAIT });
    await waitText(page, '#tree-status', 'children');
    // The root lists its children a page of keys at a time.
    await page.waitForSelector('#children tr[data-key="allUsers"]', { timeout: WAIT });
    await screenshot(page, 'console-tree.png');
  });

  test('lists the players by hats and browses to one', async () => {
    await page.click('nav button[data-view="players"]');
    await page.waitForSelector('#players tbody tr', { timeout: WAIT });
    const names = await page.$$eval('#players tbody tr', (rows) => rows.map((r) => r.cells[1].textContent));
    assert.deepEqual(names, ['De Nachtwacht', 'Kapitein Haring', 'Mevrouw Tulp']);  // 240, 120, 30 hats
    await screenshot(page, 'console-players.png');
    const [link] = await page.$$('xpath///table[@id="players"]//button[text()="demoRivalNachtwacht"]');
    await link.click();
    await waitText(page, '#tree-status', '/allUsers/demoRivalNachtwacht');
    await page.waitForSelector(rowValue('numberOfHats'), { timeout: WAIT });
    assert.equal(await text(page, rowValue('numberOfHats')), '240');
    assert.equal(await text(page, rowValue('displayName')), '"De Nachtwacht"');
  });

  test('edits a value after a confirmation, and the change arrives in the cloud and on the page', async () => {
    await live(page);
    await (await page.$(rowButton('displayName', 'Edit'))).click();
    const input = await page.waitForSelector(rowValue('displayName') + ' input', { timeout: WAIT });
    await input.click({ clickCount: 3 });
    await input.type('"Nachtwacht <b>bold</b>"');
    await (await page.$(rowButton('displayName', 'Save'))).click();
    // Cancelled first: nothing changes.
    assert.match(await confirmDialog(page, false), /Replace the value at \/allUsers\/demoRivalNachtwacht\/displayName/);
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalNachtwacht/displayName.json'), 'De Nachtwacht');
    await (await page.$(rowButton('displayName', 'Save'))).click();
    await confirmDialog(page, true);
    await waitText(page, '#tree-status', 'Saved /allUsers/demoRivalNachtwacht/displayName');
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalNachtwacht/displayName.json'), 'Nachtwacht <b>bold</b>');
    await waitText(page, rowValue('displayName'), '"Nachtwacht <b>bold</b>"');
    // Shown as text: the page made no element of it.
    assert.equal(await page.$$eval('#children b', (n) => n.length), 0);

    // A write from elsewhere shows on the page while it is open (the node is followed live).
    await live(page);
    await cloudJson(cloud, 'PUT', 'allUsers/demoRivalNachtwacht/numberOfHats.json', 241);
    await waitText(page, rowValue('numberOfHats'), '241');
    // A multi-path update arrives as one patch event.
    await cloudJson(cloud, 'PATCH', 'allUsers/demoRivalNachtwacht.json', { numberOfHats: 240, note: 'patched' });
    await waitText(page, rowValue('note'), '"patched"');
    assert.equal(await text(page, rowValue('numberOfHats')), '240');
    await screenshot(page, 'console-player.png');
  });

  test('does not overwrite a value that changed while it was edited', async () => {
    await live(page);
    await (await page.$(rowButton('numberOfHats', 'Edit'))).click();
    const input = await page.waitForSelector(rowValue('numberOfHats') + ' input', { timeout: WAIT });
    await cloudJson(cloud, 'DELETE', 'allUsers/demoRivalNachtwacht/note.json');
    await cloudJson(cloud, 'PUT', 'allUsers/demoRivalNachtwacht/numberOfHats.json', 242);
    await input.click({ clickCount: 3 });
    await input.type('999');
    await (await page.$(rowButton('numberOfHats', 'Save'))).click();
    await confirmDialog(page, true);
    await waitText(page, '#tree-status', 'changed meanwhile: nothing was replaced');
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalNachtwacht/numberOfHats.json'), 242);
  });

  test('deletes after a confirmation only', async () => {
    await page.type('#goto', 'allUsers/demoRivalTulp');
    await page.click('#goto-form button');
    await page.waitForSelector(rowValue('userName'), { timeout: WAIT });
    await live(page);
    await (await page.$(rowButton('userName', 'Delete'))).click();
    assert.match(await confirmDialog(page, false), /Delete \/allUsers\/demoRivalTulp\/userName/);
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalTulp/userName.json'), 'demoRivalTulp');
    await (await page.$(rowButton('userName', 'Delete'))).click();
    await confirmDialog(page, true);
    await page.waitForSelector('#children tr[data-key="userName"]', { hidden: true, timeout: WAIT });
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalTulp/userName.json'), null);
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalTulp/numberOfHats.json'), 30);
  });

  test('edits and deletes a node that holds a value, and goes up after deleting it', async () => {
    await page.$eval('#goto', (n) => { n.value = ''; });
    await page.type('#goto', '/GameStats/lv1hpDon/');
    await page.click('#goto-form button');
    await waitText(page, '#leaf-value', '340');
    await live(page);
    await (await page.$('xpath///div[@id="leaf"]//button[text()="Edit"]')).click();
    const input = await page.waitForSelector('#leaf-value input', { timeout: WAIT });
    await input.click({ clickCount: 3 });
    await input.type('345');
    await (await page.$('xpath///div[@id="leaf"]//button[text()="Save"]')).click();
    await confirmDialog(page, true);
    await waitText(page, '#leaf-value', '345');
    await live(page);
    assert.equal(await cloudJson(cloud, 'GET', 'GameStats/lv1hpDon.json'), 345);
    await (await page.$('xpath///div[@id="leaf"]//button[text()="Delete"]')).click();
    await confirmDialog(page, true);
    await page.waitForSelector('#children tr[data-key="lv1apDon"]', { timeout: WAIT });  // the parent
    assert.equal(await cloudJson(cloud, 'GET', 'GameStats/lv1hpDon.json'), null);
  });

  test('sets a child from JSON, server values included', async () => {
    await page.$eval('#goto', (n) => { n.value = ''; });
    await page.type('#goto', 'allUsers/demoRivalTulp');
    await page.click('#goto-form button');
    await page.waitForSelector(rowValue('numberOfHats'), { timeout: WAIT });
    const set = async (key, json) => {
      await page.$eval('#add-key', (n) => { n.value = ''; });
      await page.$eval('#add-value', (n) => { n.value = ''; });
      await page.type('#add-key', key);
      await page.type('#add-value', json);
      await page.click('#add-form button');
      assert.match(await confirmDialog(page, true), new RegExp('Set /allUsers/demoRivalTulp/' + key));
      await waitText(page, '#tree-status', 'Set /allUsers/demoRivalTulp/' + key);
    };
    const before = Date.now();
    await set('seen', '{".sv": "timestamp"}');
    await set('visits', '{".sv": {"increment": 2}}');
    await set('visits', '{".sv": {"increment": 2}}');
    const stamp = await cloudJson(cloud, 'GET', 'allUsers/demoRivalTulp/seen.json');
    assert.ok(stamp >= before - 1000 && stamp <= Date.now() + 1000, String(stamp));
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalTulp/visits.json'), 4);
    await waitText(page, rowValue('visits'), '4');
    // Text that is not JSON is refused on the page, before anything is sent.
    await page.$eval('#add-key', (n) => { n.value = 'note'; });
    await page.$eval('#add-value', (n) => { n.value = 'plain words'; });
    await page.click('#add-form button');
    await waitText(page, '#tree-status', 'Not JSON');
    assert.equal(await cloudJson(cloud, 'GET', 'allUsers/demoRivalTulp/note.json'), null);
  });

  test('lists a large node a page at a time, and finds keys by their start', async () => {
    const many = {};
    for (let i = 0; i < 120; i++) many['k' + String(i).padStart(3, '0')] = { n: i };
    await cloudJson(cloud, 'PUT', 'big.json', many);
    const before = requested.length;
    await page.$eval('#goto', (n) => { n.value = ''; });
    await page.type('#goto', 'big');
    await page.click('#goto-form button');
    await waitText(page, '#tree-status', '50 children shown, more to come');
    assert.ok(requested.slice(before).some((u) => u.includes('shallow=true') && u.includes('limitToFirst=51')));
    await page.click('#more-children');
    await waitText(page, '#tree-status', '100 children shown');
    assert.equal(await page.$$eval('#children tbody tr', (r) => r[50].dataset.key), 'k050');
    await page.type('#find', 'k11');
    await page.click('#find-form button');
    await page.waitForFunction(() => document.querySelectorAll('#children tbody tr').length === 10, { timeout: WAIT });
    assert.equal(await page.$$eval('#children tbody tr', (r) => r[0].dataset.key), 'k110');
  });

  test('draws the buildings and their owners on the map of the game\'s extract', async () => {
    await page.click('nav button[data-view="buildings"]');
    await waitText(page, '#map-status', 'west-oakland.osm.bz2');
    const drawn = await page.$$eval('#map polygon', (p) => p.length);
    const owned = await page.$$eval('#map polygon.owned', (p) => p.map((n) => n.dataset.id).sort());
    assert.ok(drawn >= 20, String(drawn));
    assert.deepEqual(owned, ['w374898048', 'w395356581', 'w52538635', 'w52538639']);
    assert.equal(await page.$$eval('#buildings tbody tr', (r) => r.length), 4);
    await page.click('#map polygon[data-id="w395356581"]');
    await waitText(page, '#map-selection', 'owned by De Nachtwacht (demoRivalNachtwacht)');
    await screenshot(page, 'console-buildings.png');
  });

  test('shows the latest matches, newest first, older ones a page at a time', async () => {
    const match = (n) => ({ buildingName: 'Shorey House', attackerName: 'A' + n, defenderName: 'De Nachtwacht',
      outcomeMatch: n % 2 ? 'Winst' : 'Verlies', time: 60 + n, coltCount: 1, buffBillCount: 0, marlonCount: 2 });
    const played = {};
    for (let n = 0; n < 25; n++) played['2027-01-04 10:' + String(n).padStart(2, '0') + ':00'] = match(n);
    played['2027-01-04 10:05:00 2'] = match(99);  // a second match in the same second
    await cloudJson(cloud, 'PATCH', 'allPlayedMatches.json', played);
    const expected = Object.keys(played).sort().reverse();
    await page.click('nav button[data-view="matches"]');
    await page.waitForFunction(() => document.querySelectorAll('#matches tbody tr').length === 20, { timeout: WAIT });
    await screenshot(page, 'console-matches.png');
    await page.click('#older-matches');
    await page.waitForFunction(() => document.querySelectorAll('#matches tbody tr').length === 26, { timeout: WAIT });
    assert.deepEqual(await page.$$eval('#matches tbody tr', (r) => r.map((n) => n.dataset.key)), expected);
    assert.equal(await page.$eval('#older-matches', (n) => n.hidden), true);
  });

  test('pages through the ranking with nobody twice', async () => {
    const entries = {};
    for (let i = 0; i < 40; i++) {
      const uid = 'p' + String(i).padStart(2, '0');
      const hats = 100 + (i % 7);  // many ties: the uid in the rankKey orders them
      entries[uid] = { displayName: 'Player ' + i, numberOfHats: hats, userName: uid,
        rankKey: String(20000000000 - hats) + ':' + uid };
    }
    await cloudJson(cloud, 'PATCH', 'allUsers.json', entries);
    await page.click('nav button[data-view="players"]');
    await page.waitForFunction(() => document.querySelectorAll('#players tbody tr').length === 25, { timeout: WAIT });
    await page.click('#more-players');
    await page.waitForFunction(() => document.querySelectorAll('#players tbody tr').length === 43, { timeout: WAIT });
    const hats = await page.$$eval('#players tbody tr', (r) => r.map((n) => Number(n.cells[2].textContent)));
    const uids = await page.$$eval('#players tbody tr', (r) => r.map((n) => n.dataset.key));
    assert.deepEqual(hats, [...hats].sort((a, b) => b - a));
    assert.equal(new Set(uids).size, 43);
    assert.equal(await page.$eval('#more-players', (n) => n.hidden), true);
  });

  test('shows the server\'s live figures', async () => {
    await page.click('nav button[data-view="figures"]');
    // Two polls make a rate; the page's own requests count.
    await page.waitForFunction(() => /[1-9]/.test(document.querySelector('#figures dd')?.textContent ?? ''), { timeout: WAIT });
    const names = await page.$$eval('#figures dt', (d) => d.map((n) => n.textContent));
    for (const n of ['Requests per second', 'Writes per second', 'Mean latency', 'Open streams', 'Database size', 'Log size'])
      assert.ok(names.includes(n), n);
    await screenshot(page, 'console-figures.png');
  });

  test('never put the credential in a URL or a log, and broke no rule of its policy', async () => {
    assert.ok(requested.length > 10);
    for (const url of requested) assert.ok(!url.includes(cloud.token), url);
    await stopCloud(cloud);
    assert.ok(!readFileSync(cloud.log, 'utf8').includes(cloud.token));
    assert.deepEqual(problems.filter((p) => !/Failed to load resource/.test(p)), []);
  });
});

describe('the console without a map', () => {
  test('lists the owners in a table', async () => {
    const cloud = await startCloud('nomap', ['--console-map', 'off']);
    const browser = await launch('profile-nomap');
    try {
      const page = await browser.newPage();
      await signIn(page, cloud, cloud.token);
      await page.waitForSelector('#console:not([hidden])', { timeout: WAIT });
      await page.click('nav button[data-view="buildings"]');
      await waitText(page, '#map-status', 'No map is loaded on this cloud');
      assert.equal(await page.$eval('#map-box', (n) => n.hidden), true);
      assert.equal(await page.$$eval('#buildings tbody tr', (r) => r.length), 4);
    } finally {
      await browser.close();
      await stopCloud(cloud);
    }
  });
});

// The data folders and browser profiles go with the run.
process.on('exit', () => { if (existsSync(work)) rmSync(work, { recursive: true, force: true }); });
