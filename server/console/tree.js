// The tree: a node's children a page of keys at a time (shallow, ordered by key), so a node with a
// million children lists as fast as one with ten. A record whose children are all values is
// followed by an event stream, so what others write there shows at once. Values are edited with
// the ETag they were read with (a value changed meanwhile is not overwritten) and every change is
// confirmed first.

import { CloudError, badKey, compareKeys, follow, get, jsonUrl, request } from './api.js';
import { $, button, confirmChange, el, preview, status } from './dom.js';

const PAGE = 50;

const state = {
  keys: [],             // the open node's path
  prefix: null,         // keys starting with this only (a search), or null
  lastKey: null,        // the last key listed, for the next page
  stop: null,           // stops following the open node
  live: false,          // the list is drawn from the followed value
};

const pathText = (keys) => '/' + keys.join('/');

function stopFollowing() {
  if (state.stop) state.stop();
  state.stop = null;
  state.live = false;
  $('tree-live').hidden = true;
}

function drawCrumbs() {
  const list = $('crumbs');
  list.replaceChildren();
  const upTo = (n) => () => open(state.keys.slice(0, n));
  list.append(el('li', {}, button('root', upTo(0))));
  state.keys.forEach((key, i) => list.append(el('li', {}, button(key, upTo(i + 1)))));
  $('delete-node').hidden = state.keys.length === 0;
}

// One row of the list: the child's key (a link for an object) and value, and what can be done.
function row(key, value, isObject) {
  const keys = [...state.keys, key];
  const valueCell = el('td', { className: 'value', text: isObject ? '{…}' : preview(value) });
  const actions = el('td', { className: 'actions' });
  if (!isObject) actions.append(button('Edit', () => editInRow(keys, valueCell, actions)));
  actions.append(button('Delete', () => remove(keys), 'danger'));
  const keyCell = el('td', { className: 'key' },
    isObject ? button(key, () => open(keys), 'link') : el('span', { text: key }));
  return el('tr', { dataset: { key } }, keyCell, valueCell, actions);
}

function drawRows(entries, append) {
  const body = $('children').tBodies[0];
  if (!append) body.replaceChildren();
  for (const [key, value, isObject] of entries) body.append(row(key, value, isObject));
}

// The value of a leaf (the open node holds a value, not children).
function drawLeaf(value) {
  $('leaf').hidden = false;
  $('children').hidden = true;
  $('add-form').hidden = true;
  $('leaf-value').textContent = JSON.stringify(value, null, 2);
  const actions = el('p', { className: 'actions' },
    button('Edit', editLeaf), button('Delete', () => remove(state.keys), 'danger'));
  $('leaf').querySelector('.actions')?.remove();
  $('leaf').append(actions);
}

function drawObject() {
  $('leaf').hidden = true;
  $('children').hidden = false;
  $('add-form').hidden = false;
}

// A page of children after state.lastKey (the first page when it is null).
async function page() {
  const params = { orderBy: '"$key"', shallow: 'true', limitToFirst: String(PAGE + 1) };
  if (state.lastKey !== null) params.startAt = JSON.stringify(state.lastKey);
  else if (state.prefix !== null) params.startAt = JSON.stringify(state.prefix);
  if (state.prefix !== null) params.endAt = JSON.stringify(state.prefix + '\uf8ff');
  const value = await get(state.keys, params);
  if (value === null || typeof value !== 'object') return value;
  let entries = Object.entries(value).sort((a, b) => compareKeys(a[0], b[0]));
  if (state.lastKey !== null) entries = entries.filter(([k]) => k !== state.lastKey);
  return entries;
}

// Opens the node at keys (a search for keys starting with prefix when one is given).
export async function open(keys, prefix = null) {
  stopFollowing();
  state.keys = keys;
  state.prefix = prefix;
  state.lastKey = null;
  drawCrumbs();
  $('find').value = prefix ?? '';
  $('more-children').hidden = true;
  drawRows([], false);
  status('tree-status', 'Reading ' + pathText(keys) + '…');
  let first;
  try {
    first = await page();
  } catch (e) {
    return status('tree-status', 'Cannot read ' + pathText(keys) + ': ' + e.message, true);
  }
  if (state.keys !== keys) return;  // another node was opened meanwhile
  if (first === null) {
    drawObject();
    return status('tree-status', prefix === null ? 'Nothing is stored at ' + pathText(keys) + '.'
      : 'No key at ' + pathText(keys) + ' starts with "' + prefix + '".');
  }
  if (!Array.isArray(first)) {
    drawLeaf(first);
    status('tree-status', pathText(keys) + ' holds a value.');
    return followNode(keys);
  }
  drawObject();
  const more = first.length > PAGE;
  const shown = first.slice(0, PAGE);
  // A true may be an object: only children that are surely values make a record worth following.
  const record = !more && prefix === null && shown.every(([, v]) => v !== true);
  if (record) {
    status('tree-status', pathText(keys) + ': ' + shown.length + ' values.');
    return followNode(keys);
  }
  drawRows(shown.map(([k, v]) => [k, v, v === true]), false);
  state.lastKey = shown.length ? shown[shown.length - 1][0] : null;
  $('more-children').hidden = !more;
  status('tree-status', pathText(keys) + ': ' + shown.length + (more ? ' children shown, more to come.' : ' children.'));
}

async function more() {
  try {
    const entries = await page();
    if (!Array.isArray(entries)) return;
    const shown = entries.slice(0, PAGE);
    drawRows(shown.map(([k, v]) => [k, v, v === true]), true);
    if (shown.length) state.lastKey = shown[shown.length - 1][0];
    $('more-children').hidden = entries.length <= PAGE;
    status('tree-status', pathText(state.keys) + ': ' + $('children').tBodies[0].rows.length + ' children shown'
      + (entries.length > PAGE ? ', more to come.' : '.'));
  } catch (e) {
    status('tree-status', 'Cannot read more: ' + e.message, true);
  }
}

// Follows the open node, drawing its value anew after each change.
function followNode(keys) {
  state.live = true;
  state.stop = follow(keys, (value) => {
    if (state.keys !== keys) return;
    $('tree-live').hidden = false;  // the stream is open: what lands from now on shows
    if (value === null || typeof value !== 'object') {
      if (value === null) {
        drawObject();
        drawRows([], false);
        return status('tree-status', 'Nothing is stored at ' + pathText(keys) + '.');
      }
      return drawLeaf(value);
    }
    drawObject();
    const entries = Object.entries(value).sort((a, b) => compareKeys(a[0], b[0]));
    if (entries.length > PAGE || entries.some(([, v]) => v !== null && typeof v === 'object')) {
      return open(keys);  // no longer a small record: list it by pages
    }
    drawRows(entries.map(([k, v]) => [k, v, false]), false);
  }, (reason) => {
    if (state.keys !== keys || !state.live) return;
    state.live = false;
    $('tree-live').hidden = true;
    status('tree-status', 'No longer live: ' + (reason ? reason.message : 'the stream ended') + '. Refresh to read again.', !!reason);
  });
}

function parseJson(text) {
  try {
    return { value: JSON.parse(text) };
  } catch {
    return { error: 'Not JSON: put text in double quotes ("like this").' };
  }
}

// Replaces the value at keys, read with etag, by the text's value, once confirmed; then lists the
// open node again.
async function save(keys, before, etag, text) {
  const { value, error } = parseJson(text);
  if (error) return status('tree-status', error, true);
  const ok = await confirmChange('Replace the value at ' + pathText(keys) + '?',
    JSON.stringify(before) + '  →  ' + JSON.stringify(value));
  if (!ok) return;
  try {
    await request('PUT', jsonUrl(keys), { body: value, ifMatch: etag });
    status('tree-status', 'Saved ' + pathText(keys) + '.');
  } catch (e) {
    status('tree-status', e instanceof CloudError && e.status === 412
      ? pathText(keys) + ' changed meanwhile: nothing was replaced. Look again before you edit it.'
      : 'Not saved: ' + e.message, true);
  }
  reopen(true);
}

// Lists the open node again; keepStatus leaves the last message standing.
function reopen(keepStatus = false) {
  const message = $('tree-status').textContent, isError = $('tree-status').classList.contains('error');
  open(state.keys, state.prefix).then(() => { if (keepStatus) status('tree-status', message, isError); });
}

// An input holding the value's JSON, with Save (or Enter) and Cancel (or Escape).
async function edit(keys, place) {
  let read;
  try {
    read = await request('GET', jsonUrl(keys), { wantEtag: true });
  } catch (e) {
    return status('tree-status', 'Cannot read ' + pathText(keys) + ': ' + e.message, true);
  }
  stopFollowing();  // the value being edited stays as it was read until it is saved
  const input = el('input', { type: 'text', className: 'edit', value: JSON.stringify(read.value), spellcheck: false });
  const onSave = () => save(keys, read.value, read.etag, input.value);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') onSave();
    if (e.key === 'Escape') reopen();
  });
  place(input, button('Save', onSave), button('Cancel', () => reopen()));
  input.focus();
}

function editInRow(keys, valueCell, actions) {
  edit(keys, (input, save, cancel) => {
    valueCell.replaceChildren(input);
    actions.replaceChildren(save, cancel);
  });
}

function editLeaf() {
  edit(state.keys, (input, save, cancel) => {
    $('leaf-value').replaceChildren(input);
    $('leaf').querySelector('.actions').replaceChildren(save, cancel);
  });
}

async function remove(keys) {
  const ok = await confirmChange('Delete ' + pathText(keys) + ' and everything below it?',
    'This cannot be undone.');
  if (!ok) return;
  try {
    await request('DELETE', jsonUrl(keys));
    status('tree-status', 'Deleted ' + pathText(keys) + '.');
  } catch (e) {
    return status('tree-status', 'Not deleted: ' + e.message, true);
  }
  const inside = keys.length <= state.keys.length && keys.every((k, i) => state.keys[i] === k);
  if (inside) open(keys.slice(0, -1)).then(() => status('tree-status', 'Deleted ' + pathText(keys) + '.'));
  else if (!state.live) reopen(true);
}

async function setChild(event) {
  event.preventDefault();
  const key = $('add-key').value;
  const why = badKey(key);
  if (why) return status('tree-status', why, true);
  const { value, error } = parseJson($('add-value').value);
  if (error) return status('tree-status', error, true);
  const keys = [...state.keys, key];
  if (!await confirmChange('Set ' + pathText(keys) + '?', JSON.stringify(value))) return;
  try {
    await request('PUT', jsonUrl(keys), { body: value });
    status('tree-status', 'Set ' + pathText(keys) + '.');
    $('add-key').value = $('add-value').value = '';
  } catch (e) {
    return status('tree-status', 'Not set: ' + e.message, true);
  }
  if (!state.live) reopen(true);
}

// "allUsers/uid", "/allUsers/uid/" → ["allUsers", "uid"]
export function splitPath(text) {
  return text.split('/').filter((k) => k.length > 0);
}

export function setUp() {
  $('more-children').addEventListener('click', more);
  $('refresh-children').addEventListener('click', () => open(state.keys, state.prefix));
  $('delete-node').addEventListener('click', () => remove(state.keys));
  $('add-form').addEventListener('submit', setChild);
  $('goto-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const keys = splitPath($('goto').value);
    const why = keys.map(badKey).find(Boolean);
    if (why) return status('tree-status', why, true);
    open(keys);
  });
  $('find-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const prefix = $('find').value;
    open(state.keys, prefix === '' ? null : prefix);
  });
}

export function leave() {
  stopFollowing();
}

export function current() {
  return state.keys;
}
