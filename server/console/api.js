// The console's requests to the cloud it is served by. The admin credential is kept in this tab's
// sessionStorage only and sent as an "Authorization: Bearer" header: never in a URL, never logged.

const TOKEN_KEY = 'wijk-console-admin-token';

export const credential = {
  get: () => sessionStorage.getItem(TOKEN_KEY),
  set: (token) => sessionStorage.setItem(TOKEN_KEY, token),
  clear: () => sessionStorage.removeItem(TOKEN_KEY),
};

export class CloudError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// Why key cannot be a key of the tree, or null when it can. "." and ".." would also be taken by
// the browser as steps up the address, so an edit would land on another path than the one shown.
export function badKey(key) {
  if (!key || /[.$#[\]/\u0000-\u001f\u007f]/.test(key)) {
    return 'A key cannot be empty nor hold . $ # [ ] / or control characters: "' + key + '"';
  }
  return null;
}

// The address of a path's JSON: each key percent-encoded; params as they are given (JSON texts for
// orderBy, startAt and the like).
export function jsonUrl(keys, params = {}) {
  for (const key of keys) {
    const why = badKey(key);
    if (why) throw new CloudError(400, why);
  }
  const url = new URL('/' + keys.map(encodeURIComponent).join('/') + '.json', location.origin);
  for (const [name, value] of Object.entries(params)) url.searchParams.set(name, value);
  return url;
}

function headers(extra = {}, token = credential.get()) {
  return { ...extra, Authorization: 'Bearer ' + token };
}

async function errorOf(res) {
  let message = res.statusText || 'HTTP ' + res.status;
  try {
    const body = await res.json();
    if (body && typeof body.error === 'string') message = body.error;
  } catch { /* not JSON: the status says it */ }
  return new CloudError(res.status, message);
}

// One request; resolves to { status, etag, value } for a 2xx answer, else throws CloudError.
export async function request(method, url, { body, ifMatch, wantEtag } = {}) {
  const extra = {};
  if (body !== undefined) extra['Content-Type'] = 'application/json';
  if (ifMatch) extra['If-Match'] = ifMatch;
  if (wantEtag) extra['X-Firebase-ETag'] = 'true';
  const res = await fetch(url, {
    method, headers: headers(extra), cache: 'no-store', credentials: 'omit',
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw await errorOf(res);
  const text = await res.text();
  return { status: res.status, etag: res.headers.get('ETag'), value: text ? JSON.parse(text) : null };
}

export const get = (keys, params) => request('GET', jsonUrl(keys, params)).then((a) => a.value);

// Whether token is this cloud's admin credential: /metrics answers only to it (401 without a token,
// 403 with another). Throws CloudError for a refusal.
export async function checkCredential(token) {
  const res = await fetch('/metrics', { headers: headers({}, token), cache: 'no-store', credentials: 'omit' });
  if (!res.ok) throw await errorOf(res);
}

export async function metrics() {
  const res = await fetch('/metrics', { headers: headers(), cache: 'no-store', credentials: 'omit' });
  if (!res.ok) throw await errorOf(res);
  return parseMetrics(await res.text());
}

// The samples of a page in the Prometheus text format: [{ name, labels: {k: v}, value }].
export function parseMetrics(text) {
  const samples = [];
  for (const line of text.split('\n')) {
    const m = /^([A-Za-z_:][\w:]*)(?:\{(.*)\})?\s+(\S+)/.exec(line);
    if (!m) continue;
    const labels = {};
    for (const l of (m[2] || '').matchAll(/(\w+)="((?:[^"\\]|\\.)*)"/g)) labels[l[1]] = l[2];
    samples.push({ name: m[1], labels, value: Number(m[3]) });
  }
  return samples;
}

// Follows a path by the streaming protocol: onValue(value) with the whole value after each event,
// onEnd(reason) once when the stream ends (null when it was closed by the server). Returns a
// function that stops following.
export function follow(keys, onValue, onEnd) {
  const stop = new AbortController();
  let value = null;
  (async () => {
    const res = await fetch(jsonUrl(keys), {
      headers: headers({ Accept: 'text/event-stream' }), cache: 'no-store', credentials: 'omit',
      signal: stop.signal,
    });
    if (!res.ok) throw await errorOf(res);
    const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = '';
    for (;;) {
      const { value: piece, done } = await reader.read();
      if (done) break;
      pending += piece;
      let end;
      while ((end = pending.indexOf('\n\n')) >= 0) {
        const block = pending.slice(0, end);
        pending = pending.slice(end + 2);
        const event = /^event: ?(.*)$/m.exec(block)?.[1];
        const data = /^data: ?(.*)$/m.exec(block)?.[1];
        if (event === 'put' || event === 'patch') {
          const { path, data: changed } = JSON.parse(data);
          value = event === 'put' ? setAt(value, path, changed)
            : Object.entries(changed).reduce((v, [k, c]) => setAt(v, joinPath(path, k), c), value);
          onValue(value);
        } else if (event === 'cancel' || event === 'auth_revoked') {
          onEnd(new Error(event === 'cancel' ? 'the rules ended the stream' : 'the credential is no longer valid'));
          stop.abort();
          return;
        }
      }
    }
    onEnd(null);
  })().catch((e) => { if (!stop.signal.aborted) onEnd(e); });
  return () => stop.abort();
}

function joinPath(base, rest) {
  return base.replace(/\/+$/, '') + '/' + rest;
}

// value with the node at path ("/" or "/a/b") replaced by changed (null removes it, and parents
// left empty go with it, as in the tree).
export function setAt(value, path, changed) {
  const keys = path.split('/').filter(Boolean);
  if (keys.length === 0) return changed;
  const top = value !== null && typeof value === 'object' ? { ...value } : {};
  const [first, ...rest] = keys;
  // Own properties only, defined rather than assigned: a key such as "__proto__" stays a key.
  const below = setAt(Object.hasOwn(top, first) ? top[first] : null, rest.join('/'), changed);
  if (below === null || (typeof below === 'object' && Object.keys(below).length === 0)) delete top[first];
  else Object.defineProperty(top, first, { value: below, enumerable: true, writable: true, configurable: true });
  return Object.keys(top).length ? top : null;
}

// A key that the tree orders as a number: a whole number of 32 bits written plainly ("7", "-3";
// not "07", "-0" or "+1"); else null.
function integerKey(key) {
  if (!/^(0|-?[1-9]\d{0,9})$/.test(key)) return null;
  const n = Number(key);
  return n >= -2147483648 && n <= 2147483647 ? n : null;
}

// Keys in the tree's order: whole numbers first, by value, then the rest as text.
export function compareKeys(a, b) {
  const ia = integerKey(a), ib = integerKey(b);
  if (ia !== null && ib !== null) return ia - ib;
  if (ia !== null) return -1;
  if (ib !== null) return 1;
  return a < b ? -1 : a > b ? 1 : 0;
}
