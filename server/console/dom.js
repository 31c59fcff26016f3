// Building the page from data: elements and text nodes only (textContent), never HTML from strings.

export const $ = (id) => document.getElementById(id);

// el('td', { text: 'x', className: 'key', dataset: { key: k } }, child, ...)
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(props)) {
    if (name === 'text') node.textContent = value;
    else if (name === 'dataset') Object.assign(node.dataset, value);
    else if (name === 'onclick') node.addEventListener('click', value);
    else node[name] = value;
  }
  for (const child of children) if (child !== null && child !== undefined) node.append(child);
  return node;
}

const SVG = 'http://www.w3.org/2000/svg';
export function svg(tag, attributes = {}) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  return node;
}

export function button(text, onclick, className) {
  return el('button', { type: 'button', text, onclick, ...(className ? { className } : {}) });
}

// A value as one line: text in quotes, numbers and booleans as they are, objects as {…}.
export function preview(value, max = 120) {
  if (value !== null && typeof value === 'object') return '{…}';
  const text = JSON.stringify(value);
  return text.length > max ? text.slice(0, max - 1) + '…' : text;
}

// Asks before a change: resolves true when the operator confirms.
export function confirmChange(question, detail = '') {
  const dialog = $('confirm');
  $('confirm-text').textContent = question;
  $('confirm-detail').textContent = detail;
  $('confirm-detail').hidden = !detail;
  return new Promise((resolve) => {
    const done = (answer) => {
      $('confirm-ok').removeEventListener('click', ok);
      $('confirm-cancel').removeEventListener('click', cancel);
      dialog.removeEventListener('cancel', cancel);
      dialog.close();
      resolve(answer);
    };
    const ok = () => done(true);
    const cancel = (event) => { event?.preventDefault(); done(false); };
    $('confirm-ok').addEventListener('click', ok);
    $('confirm-cancel').addEventListener('click', cancel);
    dialog.addEventListener('cancel', cancel);  // Escape
    dialog.showModal();
    $('confirm-cancel').focus();
  });
}

export function status(id, text, isError = false) {
  const node = $(id);
  node.textContent = text;
  node.classList.toggle('error', isError);
}
