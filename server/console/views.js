// The game's own lists: the players by hats (the ranking's query: allUsers ordered by rankKey), the
// buildings and their owners (the index allOwnedProperties, by key, on the map of the extract the
// game plays on), the latest matches (allPlayedMatches, newest keys last) and the server's figures.

import { CloudError, compareKeys, credential, get, metrics } from './api.js';
import { $, button, el, status, svg } from './dom.js';

let browse = () => {};  // opens a path in the tree view

export function setUp(openInTree) {
  browse = openInTree;
  $('more-players').addEventListener('click', () => players(true));
  $('more-buildings').addEventListener('click', () => buildings(true));
  $('older-matches').addEventListener('click', () => matches(true));
  $('refresh-matches').addEventListener('click', () => matches(false));
}

const cell = (text) => el('td', { text: text === undefined || text === null ? '' : String(text) });
const linkCell = (text, keys) => el('td', {}, button(text, () => browse(keys), 'link'));

// Pages ordered by a child (or key) from a start: the first page starts at first, the next at the
// last one seen, which it leaves out.
function pager(keys, orderBy, first, sortKey, size) {
  let last = null;
  let seen = new Set();
  return {
    reset() { last = null; seen = new Set(); },
    async next() {
      const params = { orderBy: JSON.stringify(orderBy), startAt: JSON.stringify(last ?? first),
        limitToFirst: String(size + 1) };
      const value = (await get(keys, params)) ?? {};
      const entries = Object.entries(value).filter(([k]) => !seen.has(k))
        .sort((a, b) => compareKeys(sortKey(a), sortKey(b)) || compareKeys(a[0], b[0]));
      const page = entries.slice(0, size);
      for (const [k] of page) seen.add(k);
      if (page.length) last = sortKey(page[page.length - 1]);
      return { page, more: entries.length > size };
    },
  };
}

const PLAYERS_PAGE = 25;
const ranking = pager(['allUsers'], 'rankKey', '0', ([, v]) => String(v?.rankKey ?? ''), PLAYERS_PAGE);

export async function players(append = false) {
  const body = $('players').tBodies[0];
  if (!append) {
    ranking.reset();
    body.replaceChildren();
  }
  try {
    const { page, more } = await ranking.next();
    for (const [uid, entry] of page) {
      body.append(el('tr', { dataset: { key: uid } },
        cell(body.rows.length + 1), cell(entry?.displayName || '(no name)'), cell(entry?.numberOfHats ?? 0),
        linkCell(uid, ['allUsers', uid]), linkCell('records', [uid])));
    }
    $('more-players').hidden = !more;
    status('players-status', body.rows.length ? body.rows.length + ' players shown' + (more ? ', more to come.' : '.')
      : 'No player has a place in the ranking yet.');
  } catch (e) {
    status('players-status', 'Cannot read the ranking: ' + e.message, true);
  }
}

// --- Buildings ---

const BUILDINGS_PAGE = 100;
const owned = pager(['allOwnedProperties'], '$key', '', ([k]) => k, BUILDINGS_PAGE);
const owners = new Map();  // building ID → { uid, name } of those read so far
let map = null;            // the extract's buildings, once read; false when there is none

// A colour per owner: distinct ones for the first owners of the index, by key, then hues by uid.
const PALETTE = ['#d62728', '#1f77b4', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf',
  '#bcbd22', '#393b79'];
const colours = new Map();
function colourOf(uid) {
  if (!colours.has(uid)) {
    let h = 0;
    for (const c of uid) h = (h * 31 + c.codePointAt(0)) >>> 0;
    colours.set(uid, colours.size < PALETTE.length ? PALETTE[colours.size] : 'hsl(' + (h % 360) + ' 60% 45%)');
  }
  return colours.get(uid);
}

export async function buildings(append = false) {
  const body = $('buildings').tBodies[0];
  if (!append) {
    owned.reset();
    owners.clear();
    colours.clear();
    body.replaceChildren();
  }
  try {
    const { page, more } = await owned.next();
    for (const [key, entry] of page) {
      const id = entry?.buildingID ?? key.trim();
      const uid = entry?.ownerProperty ?? '';
      owners.set(id, { uid, name: entry?.ownerName || uid });
      body.append(el('tr', { dataset: { key: id } },
        linkCell(entry?.buildingName || id, ['allOwnedProperties', key]), cell(entry?.buildingType),
        cell(entry?.ownerName || '(no name)'), uid ? linkCell(uid, [uid]) : cell('')));
    }
    $('more-buildings').hidden = !more;
    if (!body.rows.length) body.append(el('tr', {}, el('td', { colSpan: 4, text: 'Nobody owns a building yet.' })));
  } catch (e) {
    status('map-status', 'Cannot read the owners: ' + e.message, true);
    return;
  }
  await drawMap();
}

async function readMap() {
  if (map !== null) return map;
  const res = await fetch('/console/map.json', {
    headers: { Authorization: 'Bearer ' + credential.get() }, cache: 'no-store', credentials: 'omit',
  });
  if (res.status === 404) return (map = false);
  if (!res.ok) throw new CloudError(res.status, 'the map: HTTP ' + res.status);
  return (map = await res.json());
}

async function drawMap() {
  let data;
  try {
    data = await readMap();
  } catch (e) {
    return status('map-status', 'Cannot read the map: ' + e.message, true);
  }
  if (!data) {
    $('map-box').hidden = true;
    return status('map-status', 'No map is loaded on this cloud: the owners are listed below.');
  }
  $('map-box').hidden = false;
  // The box round the extract's bounds and every building (outlines may reach past the bounds).
  const points = data.buildings.flatMap((b) => b.outline);
  if (data.bounds) points.push([data.bounds.south, data.bounds.west], [data.bounds.north, data.bounds.east]);
  const lats = points.map((p) => p[0]), lons = points.map((p) => p[1]);
  const pad = (lo, hi) => (hi - lo) * 0.03;
  const [south, north, west, east] = [Math.min(...lats), Math.max(...lats), Math.min(...lons), Math.max(...lons)];
  const b = { south: south - pad(south, north), north: north + pad(south, north),
    west: west - pad(west, east), east: east + pad(west, east) };
  // Equirectangular, true to scale at the map's middle latitude; north up.
  const k = Math.cos(((b.south + b.north) / 2) * Math.PI / 180);
  const width = 1000, height = Math.max(200, Math.round(width * (b.north - b.south) / ((b.east - b.west) * k || 1)));
  const x = (lon) => ((lon - b.west) / (b.east - b.west || 1)) * width;
  const y = (lat) => ((b.north - lat) / (b.north - b.south || 1)) * height;
  const picture = $('map');
  picture.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
  picture.replaceChildren(svg('rect', { x: 0, y: 0, width, height, class: 'ground' }));
  const legend = new Map();
  let ownedCount = 0;
  for (const building of data.buildings) {
    const owner = owners.get(building.id);
    const shape = svg('polygon', {
      points: building.outline.map(([lat, lon]) => x(lon).toFixed(1) + ',' + y(lat).toFixed(1)).join(' '),
      class: owner ? 'owned' : 'free', 'data-id': building.id,
    });
    if (owner) {
      shape.style.fill = colourOf(owner.uid);
      legend.set(owner.uid, owner.name);
      ownedCount++;
    }
    const title = svg('title');
    title.textContent = building.name + (owner ? ' — ' + owner.name : ' — nobody\'s');
    shape.append(title);
    shape.addEventListener('click', () => {
      $('map-selection').textContent = building.name + ' (' + building.type + ', ' + building.id + '): '
        + (owner ? 'owned by ' + owner.name + ' (' + owner.uid + ')' : 'owned by nobody');
    });
    picture.append(shape);
  }
  const list = $('legend');
  list.replaceChildren();
  for (const [uid, name] of legend) {
    const swatch = el('span', { className: 'swatch' });
    swatch.style.background = colourOf(uid);
    list.append(el('li', {}, swatch, el('span', { text: name })));
  }
  status('map-status', data.file + ': ' + data.buildings.length + ' buildings, ' + ownedCount + ' of them owned. '
    + 'Map data © OpenStreetMap contributors.');
}

// --- Matches ---

const MATCHES_PAGE = 20;
let oldestMatch = null;

export async function matches(older = false) {
  const body = $('matches').tBodies[0];
  const params = { orderBy: '"$key"', limitToLast: String(MATCHES_PAGE + (older ? 1 : 0)) };
  if (older && oldestMatch !== null) params.endAt = JSON.stringify(oldestMatch);
  try {
    const value = (await get(['allPlayedMatches'], params)) ?? {};
    let entries = Object.entries(value).sort((a, b) => compareKeys(b[0], a[0]));  // newest first
    if (older) entries = entries.filter(([k]) => k !== oldestMatch);
    else body.replaceChildren();
    for (const [when, m] of entries) {
      const defenders = ['coltCount', 'buffBillCount', 'marlonCount'].map((f) => m?.[f] ?? 0);
      body.append(el('tr', { dataset: { key: when } },
        linkCell(when, ['allPlayedMatches', when]), cell(m?.buildingName), cell(m?.attackerName),
        cell(m?.defenderName), cell(m?.outcomeMatch),
        cell(typeof m?.time === 'number' ? m.time.toFixed(1) + ' s' : ''),
        cell(defenders.some((n) => n) ? defenders.join(' / ') : '')));
    }
    if (entries.length) oldestMatch = entries[entries.length - 1][0];
    $('older-matches').hidden = entries.length < MATCHES_PAGE;
    status('matches-status', body.rows.length ? body.rows.length + ' matches shown, newest first.'
      : 'No match has been played yet.');
  } catch (e) {
    status('matches-status', 'Cannot read the matches: ' + e.message, true);
  }
}

// --- Figures ---

const HISTORY = 60;          // samples kept for the chart
const history = [];          // { requests, writes } per second
let previous = null;         // the last sample's counters
const WRITES = new Set(['PUT', 'PATCH', 'POST', 'DELETE']);

function sum(samples, name, filter = () => true) {
  return samples.filter((s) => s.name === name && filter(s.labels)).reduce((t, s) => t + s.value, 0);
}

function bytes(n) {
  const units = ['B', 'kB', 'MB', 'GB', 'TB'];
  let i = 0;
  while (n >= 1000 && i < units.length - 1) { n /= 1000; i++; }
  return (i ? n.toFixed(1) : String(n)) + ' ' + units[i];
}

const ms = (seconds) => (seconds * 1000).toFixed(2) + ' ms';

// The latency below which a share q of the requests in the interval were answered, from the
// histogram's buckets (the bound of the first bucket that holds it).
function quantile(samples, before, q) {
  const buckets = new Map();
  for (const s of samples) {
    if (s.name !== 'wijk_cloud_request_seconds_bucket') continue;
    buckets.set(s.labels.le, (buckets.get(s.labels.le) ?? 0) + s.value);
  }
  const was = new Map();
  for (const s of before) {
    if (s.name !== 'wijk_cloud_request_seconds_bucket') continue;
    was.set(s.labels.le, (was.get(s.labels.le) ?? 0) + s.value);
  }
  const bounds = [...buckets.keys()].sort((a, b) => Number(a) - Number(b));  // "+Inf" sorts last
  const total = (buckets.get('+Inf') ?? 0) - (was.get('+Inf') ?? 0);
  if (total <= 0) return null;
  for (const le of bounds) if ((buckets.get(le) - (was.get(le) ?? 0)) >= q * total) return le;
  return null;
}

export async function figures() {
  let samples;
  try {
    samples = await metrics();
  } catch (e) {
    $('strip').textContent = 'Figures: ' + e.message;
    return e;
  }
  const now = performance.now();
  const counters = {
    at: now, samples,
    requests: sum(samples, 'wijk_cloud_requests_total'),
    writes: sum(samples, 'wijk_cloud_requests_total', (l) => WRITES.has(l.method)),
    latencySum: sum(samples, 'wijk_cloud_request_seconds_sum'),
    latencyCount: sum(samples, 'wijk_cloud_request_seconds_count'),
  };
  const gauge = (name) => sum(samples, name);
  let rates = { requests: 0, writes: 0, latency: null, p95: null };
  if (previous) {
    const dt = (now - previous.at) / 1000 || 1;
    const count = counters.latencyCount - previous.latencyCount;
    rates = {
      requests: (counters.requests - previous.requests) / dt,
      writes: (counters.writes - previous.writes) / dt,
      latency: count > 0 ? (counters.latencySum - previous.latencySum) / count : null,
      p95: quantile(samples, previous.samples, 0.95),
    };
    history.push({ requests: rates.requests, writes: rates.writes });
    if (history.length > HISTORY) history.shift();
  }
  previous = counters;
  const shown = [
    ['Requests per second', rates.requests.toFixed(1)],
    ['Writes per second', rates.writes.toFixed(1)],
    ['Mean latency', rates.latency === null ? '–' : ms(rates.latency)],
    ['95 % answered within', rates.p95 === null ? '–' : rates.p95 === '+Inf' ? 'over 10 s' : ms(Number(rates.p95))],
    ['Open streams', String(gauge('wijk_cloud_open_streams'))],
    ['Writes waiting for a commit', String(gauge('wijk_cloud_writer_queue'))],
    ['Database size', bytes(gauge('wijk_cloud_database_bytes'))],
    ['Log size', bytes(gauge('wijk_cloud_log_bytes'))],
    ['Requests answered', String(counters.requests)],
    ['Commits', String(gauge('wijk_cloud_commit_seconds_count'))],
  ];
  $('figures').replaceChildren(...shown.flatMap(([name, value]) => [el('dt', { text: name }), el('dd', { text: value })]));
  $('strip').textContent = rates.requests.toFixed(1) + ' req/s · ' + rates.writes.toFixed(1) + ' writes/s · '
    + gauge('wijk_cloud_open_streams') + ' streams · ' + bytes(gauge('wijk_cloud_database_bytes'));
  drawChart();
  return null;
}

function drawChart() {
  const canvas = $('chart');
  const g = canvas.getContext('2d');
  g.clearRect(0, 0, canvas.width, canvas.height);
  const top = Math.max(1, ...history.map((h) => Math.max(h.requests, h.writes)));
  g.fillStyle = '#666';
  g.font = '12px sans-serif';
  g.fillText(top.toFixed(1) + '/s', 4, 14);
  for (const [field, colour] of [['requests', '#2f6fdf'], ['writes', '#e07b20']]) {
    g.strokeStyle = colour;
    g.lineWidth = 2;
    g.beginPath();
    history.forEach((h, i) => {
      const px = (i / (HISTORY - 1)) * canvas.width;
      const py = canvas.height - 4 - (h[field] / top) * (canvas.height - 24);
      if (i === 0) g.moveTo(px, py); else g.lineTo(px, py);
    });
    g.stroke();
  }
}

export function resetFigures() {
  history.length = 0;
  previous = null;
}
