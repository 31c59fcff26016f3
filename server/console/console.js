// The console's start: signing in with the admin credential, the views, the figures' polling.

import { CloudError, checkCredential, credential } from './api.js';
import { $, status } from './dom.js';
import * as tree from './tree.js';
import * as views from './views.js';

const FIGURES_EVERY_MS = 2000;
let figuresTimer = null;
let currentView = 'tree';

function show(view, keys = tree.current()) {
  currentView = view;
  for (const b of $('views').querySelectorAll('button')) b.setAttribute('aria-pressed', String(b.dataset.view === view));
  for (const section of document.querySelectorAll('.view')) section.hidden = section.id !== 'view-' + view;
  if (view !== 'tree') tree.leave();
  if (view === 'tree') tree.open(keys);
  if (view === 'players') views.players();
  if (view === 'buildings') views.buildings();
  if (view === 'matches') views.matches();
}

const browse = (keys) => show('tree', keys);

async function pollFigures() {
  const error = await views.figures();
  if (error instanceof CloudError && (error.status === 401 || error.status === 403)) return signOut('The cloud no longer takes this credential: sign in again.');
  figuresTimer = setTimeout(pollFigures, FIGURES_EVERY_MS);
}

function enter() {
  $('sign-in').hidden = true;
  $('console').hidden = false;
  $('sign-out').hidden = false;
  views.resetFigures();
  pollFigures();
  show(currentView);
}

function signOut(why = '') {
  credential.clear();
  clearTimeout(figuresTimer);
  tree.leave();
  $('console').hidden = true;
  $('sign-out').hidden = true;
  $('strip').textContent = '';
  $('sign-in').hidden = false;
  $('token').value = '';
  $('token-file').value = '';
  status('sign-in-error', why, !!why);
}

async function signIn(event) {
  event.preventDefault();
  let token = $('token').value.trim();
  const file = $('token-file').files[0];
  if (!token && file) token = (await file.text()).trim();
  if (!token) return status('sign-in-error', 'Paste the admin credential or choose its file.', true);
  $('sign-in-button').disabled = true;
  try {
    await checkCredential(token);
    credential.set(token);
    $('token').value = '';
    $('token-file').value = '';
    status('sign-in-error', '');
    enter();
  } catch (e) {
    status('sign-in-error', e instanceof CloudError && (e.status === 401 || e.status === 403)
      ? 'That is not the admin credential of this cloud.' : 'Cannot reach the cloud: ' + e.message, true);
  } finally {
    $('sign-in-button').disabled = false;
  }
}

tree.setUp();
views.setUp(browse);
$('sign-in-form').addEventListener('submit', signIn);
$('sign-out').addEventListener('click', () => signOut());
for (const b of $('views').querySelectorAll('button')) b.addEventListener('click', () => show(b.dataset.view));

// A credential kept by this tab (a reload) is checked again before it is used.
const kept = credential.get();
if (kept) {
  checkCredential(kept).then(enter, () => signOut('Sign in again.'));
} else {
  signOut();
}
