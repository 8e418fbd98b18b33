// The page: files dropped or chosen are opened in the worker, listed with
// what they are, and the selected one is shown with its downloads: a short
// document as the HTML export renders it, a long one a page of paragraphs
// at a time, pulled from the worker as they are needed.
import { WordmarcWorker } from './client.js';
import { verdictOf, verdictWords } from './verdicts.js';

// Documents up to this size are shown through the HTML export; longer ones
// a page at a time, so that the page never holds more than a page of them.
const EXPORT_PREVIEW_BYTES = 1024 * 1024;
const PAGE_PARAGRAPHS = 500;
const EXTENSIONS = { odt: '.odt', docx: '.docx', html: '.html', text: '.txt' };

const $ = (selector) => document.querySelector(selector);
const ui = {
  dropZone: $('#drop-zone'),
  input: $('#file-input'),
  engineStatus: $('#engine-status'),
  filesSection: $('#files-section'),
  listStatus: $('#list-status'),
  files: $('#files'),
  viewer: $('#viewer'),
  title: $('#viewer-title'),
  status: $('#viewer-status'),
  message: $('#viewer-message'),
  tasks: $('#viewer-progress'),
  downloads: $('#downloads'),
  preview: $('#preview'),
  pages: $('#pages'),
  pageControls: $('#page-controls'),
  pageNumber: $('#page-number'),
  pageCount: $('#page-count'),
  pageNote: $('#page-note'),
  pageView: $('#page-view'),
  versions: $('#versions'),
};

const converter = new WordmarcWorker();
// Each: { file, key, item, button, detail, progress, remove, state, identity,
// handle, html, error, tasks, busy, pageNumber, removed }
const entries = [];
let selected = null;

converter.versions().then(
  (versions) => {
    ui.engineStatus.textContent = 'Ready. Files are read in this page only.';
    ui.versions.textContent = `WordMARC converter: ${versions}`;
  },
  (error) => {
    ui.engineStatus.textContent = `The converter could not start: ${error.message}`;
    ui.engineStatus.classList.add('alert');
  },
);

if ('serviceWorker' in navigator) {
  // Keeps the page's files so that it opens again without a network.
  navigator.serviceWorker.register('offline.js').catch(() => {});
}

// ---- Opening files ----------------------------------------------------------

ui.input.addEventListener('change', () => {
  addFiles(ui.input.files);
  ui.input.value = '';
});

document.documentElement.addEventListener('dragover', (event) => {
  if (!event.dataTransfer.types.includes('Files')) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  ui.dropZone.classList.add('dragging');
});
document.documentElement.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) ui.dropZone.classList.remove('dragging');
});
document.documentElement.addEventListener('drop', (event) => {
  event.preventDefault();
  ui.dropZone.classList.remove('dragging');
  addFiles(event.dataTransfer.files);
});

// The same file chosen again (same name, size and time) is not listed twice.
const keyOf = (file) => `${file.name}\u0000${file.size}\u0000${file.lastModified}`;

function addFiles(fileList) {
  const again = [];
  const added = [];
  for (const file of fileList) {
    const listed = entries.find((entry) => entry.key === keyOf(file));
    if (listed) again.push(listed);
    else added.push(addEntry(file));
  }
  if (again.length > 0) {
    const names = again.map((entry) => `“${entry.file.name}”`).join(', ');
    announce(`${names} ${again.length === 1 ? 'is' : 'are'} already in the list.`);
  }
  if (added.length > 0 && selected === null) select(added[0]);
  else if (added.length === 0 && again.length > 0) select(again[0]);
  // One file after another: the worker reads one document at a time anyway.
  added.reduce((previous, entry) => previous.then(() => openEntry(entry)), Promise.resolve());
}

function addEntry(file) {
  const item = document.createElement('li');
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'file';
  button.title = file.name;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = file.name;
  const detail = document.createElement('span');
  detail.className = 'detail';
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'remove';
  remove.textContent = 'Remove';
  remove.setAttribute('aria-label', `Remove ${file.name}`);
  const progress = document.createElement('progress');
  progress.max = 1;
  progress.value = 0;
  progress.setAttribute('aria-label', `Reading ${file.name}`);
  button.append(name, detail);
  item.append(button, remove, progress);
  ui.files.append(item);
  ui.filesSection.hidden = false;
  const entry = {
    file,
    key: keyOf(file),
    item,
    button,
    detail,
    progress,
    remove,
    state: 'waiting',
    handle: null,
    tasks: new Set(),
    busy: new Set(),
    pageNumber: 1,
  };
  button.addEventListener('click', () => select(entry));
  remove.addEventListener('click', () => removeEntry(entry));
  entries.push(entry);
  describe(entry);
  return entry;
}

async function openEntry(entry) {
  if (entry.removed) return;
  entry.state = 'reading';
  describe(entry);
  try {
    const { handle, identity } = await converter.open(entry.file, (done, total) => {
      entry.progress.value = total > 0 ? done / total : 1;
    });
    if (entry.removed) {
      // Removed while it was read: nothing is to keep it in the worker.
      converter.close(handle).catch(() => {});
      return;
    }
    entry.handle = handle;
    entry.identity = identity;
    entry.state = verdictOf(identity);
  } catch (error) {
    entry.state = 'failed';
    entry.error = error.message;
  }
  entry.progress.hidden = true;
  describe(entry);
  if (entry === selected) show(entry);
}

// Takes the file off the list and out of the worker's memory; the keyboard
// focus goes to the next file, or to the file chooser after the last.
function removeEntry(entry) {
  const index = entries.indexOf(entry);
  if (index < 0) return;
  entries.splice(index, 1);
  entry.removed = true;
  entry.item.remove();
  if (entry.handle !== null) converter.close(entry.handle).catch(() => {});
  entry.handle = null;
  entry.html = null;
  const next = entries[index] ?? entries[index - 1] ?? null;
  if (selected === entry) {
    selected = null;
    if (next) select(next);
    else ui.viewer.hidden = true;
  }
  announce(`“${entry.file.name}” was removed${entries.length === 0 ? '; no files are open.' : '.'}`);
  (next ? next.button : ui.input).focus();
}

function announce(text) {
  ui.filesSection.hidden = false;
  ui.listStatus.textContent = text;
}

// ---- The list ---------------------------------------------------------------

const readable = (entry) => entry.identity !== undefined && verdictWords(entry.state).readable;

function describe(entry) {
  const { identity } = entry;
  let text;
  if (entry.state === 'waiting') text = 'waiting';
  else if (entry.state === 'reading') text = 'reading…';
  else if (entry.state === 'failed') text = `could not be read: ${entry.error}`;
  else text = `${verdictWords(entry.state).list}, ${sizeText(identity.size)}`;
  if (readable(entry)) {
    text += `, ${plural(identity.paragraphs, 'paragraph')}`;
    if (identity.pageBreaks > 0) text += `, ${plural(identity.pageBreaks, 'page break')}`;
  }
  entry.detail.textContent = text;
  entry.item.dataset.state = entry.state;
  // The host library's verdict word, as `wordmarc info --json` gives it.
  if (identity !== undefined) entry.item.dataset.verdict = identity.verdict;
  entry.button.setAttribute('aria-pressed', String(entry === selected));
}

function plural(count, noun) {
  return `${count.toLocaleString('en')} ${noun}${count === 1 ? '' : 's'}`;
}

function sizeText(bytes) {
  if (bytes < 1024) return plural(bytes, 'byte');
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
}

// ---- The viewer -------------------------------------------------------------

function select(entry) {
  const previous = selected;
  selected = entry;
  if (previous) describe(previous);
  describe(entry);
  show(entry);
}

function show(entry) {
  ui.viewer.hidden = false;
  ui.title.textContent = entry.file.name;
  ui.message.hidden = true;
  ui.downloads.hidden = true;
  ui.preview.hidden = true;
  ui.pages.hidden = true;
  showTasks(entry);
  showBusy(entry);
  if (entry.state === 'waiting' || entry.state === 'reading') {
    ui.status.textContent = 'Reading the file…';
    return;
  }
  if (entry.state === 'failed') {
    ui.status.textContent = '';
    showMessage(`“${entry.file.name}” could not be read: ${entry.error}`);
    return;
  }
  const words = verdictWords(entry.state);
  ui.status.textContent = words.message ? '' : entry.detail.textContent;
  if (words.message) showMessage(words.message(entry.file.name));
  if (!words.readable) return;
  ui.downloads.hidden = false;
  if (entry.identity.size <= EXPORT_PREVIEW_BYTES) renderExport(entry);
  else showPage(entry, entry.pageNumber);
}

function showMessage(text) {
  ui.message.textContent = text;
  ui.message.hidden = false;
}

// The selected file's work under way: one labelled bar for each.
function showTasks(entry) {
  ui.tasks.replaceChildren();
  for (const task of entry.tasks) {
    const item = document.createElement('li');
    const label = document.createElement('span');
    label.textContent = task.label;
    task.bar = document.createElement('progress');
    task.bar.max = 1;
    task.bar.value = task.total > 0 ? task.done / task.total : 0;
    task.bar.setAttribute('aria-label', `${task.label}: ${entry.file.name}`);
    item.append(label, task.bar);
    ui.tasks.append(item);
  }
  ui.tasks.hidden = entry.tasks.size === 0;
}

function showBusy(entry) {
  for (const button of ui.downloads.querySelectorAll('button[data-format]')) {
    button.setAttribute('aria-busy', String(entry.busy.has(button.dataset.format)));
  }
}

// Runs work(onProgress) for the entry with a bar of its own, shown while the
// entry is the selected one.
async function withTask(entry, label, work) {
  const task = { label, done: 0, total: 0, bar: null };
  entry.tasks.add(task);
  if (entry === selected) showTasks(entry);
  try {
    return await work((done, total) => {
      task.done = done;
      task.total = total;
      if (task.bar && entry === selected) task.bar.value = total > 0 ? done / total : 1;
    });
  } finally {
    entry.tasks.delete(task);
    if (entry === selected) showTasks(entry);
  }
}

// After the worker's program was restarted, its documents are gone: each
// is opened again when it is next needed.
function forgetHandles(error) {
  if (error.code !== 'restarted') return;
  for (const entry of entries) {
    entry.handle = null;
    entry.html = null;
  }
}

async function reopened(entry) {
  if (entry.handle === null) await openEntry(entry);
  return entry.handle !== null;
}

function convert(entry, format, label) {
  return withTask(entry, label, (onProgress) =>
    converter.convert(entry.handle, format, { title: entry.file.name }, onProgress),
  );
}

async function renderExport(entry) {
  if (!(await reopened(entry))) return;
  entry.html ??= convert(entry, 'html', 'Preparing the view');
  let html;
  try {
    html = await entry.html;
  } catch (error) {
    entry.html = null;
    forgetHandles(error);
    if (entry === selected) showMessage(`The document could not be shown: ${error.message}`);
    return;
  }
  if (entry !== selected || entry.removed) return;
  // The preview's own stylesheet, after the export's, in the preview only.
  const source = (await html.text()).replace('</head>', '<link rel="stylesheet" href="preview.css">\n</head>');
  if (entry !== selected) return;
  ui.preview.srcdoc = source;
  ui.preview.hidden = false;
}

// ---- A long document, page by page ------------------------------------------

let pageRequest = 0; // the latest page asked for; an older answer is dropped

function pageCount(entry) {
  return Math.max(1, Math.ceil(entry.identity.paragraphs / PAGE_PARAGRAPHS));
}

async function showPage(entry, number) {
  const pages = pageCount(entry);
  number = Math.min(Math.max(1, Math.trunc(number) || 1), pages);
  entry.pageNumber = number;
  ui.pages.hidden = false;
  ui.pageNumber.max = String(pages);
  ui.pageNumber.value = String(number);
  ui.pageCount.textContent = `of ${pages.toLocaleString('en')}`;
  for (const button of ui.pageControls.querySelectorAll('button')) {
    const atStart = number === 1 && ['first', 'previous'].includes(button.dataset.page);
    const atEnd = number === pages && ['next', 'last'].includes(button.dataset.page);
    button.setAttribute('aria-disabled', String(atStart || atEnd));
  }
  const first = (number - 1) * PAGE_PARAGRAPHS;
  const request = ++pageRequest;
  ui.pageNote.textContent = `Reading page ${number.toLocaleString('en')}…`;
  if (!(await reopened(entry))) return;
  let paragraphs;
  try {
    paragraphs = await converter.paragraphPage(entry.handle, first, PAGE_PARAGRAPHS);
  } catch (error) {
    forgetHandles(error);
    if (entry === selected) showMessage(`The document could not be shown: ${error.message}`);
    return;
  }
  if (request !== pageRequest || entry !== selected) return;
  const fragment = document.createDocumentFragment();
  for (const paragraph of paragraphs) {
    fragment.append(paragraphElement(paragraph));
    if (paragraph.pageBreak) {
      const rule = document.createElement('hr');
      rule.className = 'wm-page-break';
      fragment.append(rule);
    }
  }
  ui.pageView.replaceChildren(fragment);
  ui.pageView.scrollTo(0, 0);
  const last = first + paragraphs.length;
  ui.pageNote.textContent =
    `Page ${number.toLocaleString('en')} of ${pages.toLocaleString('en')}: paragraphs ` +
    `${(first + 1).toLocaleString('en')}–${last.toLocaleString('en')} of ` +
    `${entry.identity.paragraphs.toLocaleString('en')}. The downloads hold the whole document.`;
}

const STYLE_CLASSES = { bold: 'wm-a2', underline: 'wm-a3', italic: 'wm-a4', outlined: 'wm-a12', region: 'wm-region' };

// A paragraph as the HTML export writes one, less its tab columns.
function paragraphElement({ text, runs, indent }) {
  const p = document.createElement('p');
  if (indent > 0) p.style.marginLeft = `${indent / 20}pt`;
  if (text.includes('\t')) p.className = 'wm-tabbed';
  if (runs.length === 0) p.append(document.createElement('br'));
  for (const run of runs) {
    let node = document.createTextNode(run.text);
    const classes = Object.keys(STYLE_CLASSES).filter((style) => run[style]);
    if (run.raised || run.lowered) {
      const shifted = document.createElement(run.raised ? 'sup' : 'sub');
      shifted.append(node);
      node = shifted;
    }
    if (classes.length > 0) {
      const span = document.createElement('span');
      span.className = classes.map((style) => STYLE_CLASSES[style]).join(' ');
      span.append(node);
      node = span;
    }
    p.append(node);
  }
  return p;
}

ui.pageControls.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-page]');
  if (!button || !selected || button.getAttribute('aria-disabled') === 'true') return;
  const moves = { first: -Infinity, previous: selected.pageNumber - 1, next: selected.pageNumber + 1, last: Infinity };
  const target = moves[button.dataset.page];
  showPage(selected, target === -Infinity ? 1 : target === Infinity ? pageCount(selected) : target);
});
ui.pageNumber.addEventListener('change', () => {
  if (selected && readable(selected)) showPage(selected, Number(ui.pageNumber.value));
});

// ---- Downloads --------------------------------------------------------------

// The button stays enabled (and so keeps the keyboard focus) while it works;
// it is marked busy, and a second press meanwhile does nothing.
ui.downloads.addEventListener('click', async (event) => {
  const button = event.target.closest('button[data-format]');
  if (!button || !selected || !readable(selected)) return;
  const entry = selected;
  const { format } = button.dataset;
  if (entry.busy.has(format)) return;
  entry.busy.add(format);
  showBusy(entry);
  const started = performance.now();
  try {
    if (!(await reopened(entry))) throw new Error(entry.error);
    const blob =
      format === 'html' && entry.html ? await entry.html : await convert(entry, format, `Writing ${format.toUpperCase()}`);
    // For the benchmark (web/bench): from the press to the file.
    performance.measure(`download ${format}`, { start: started });
    save(blob, baseName(entry.file.name) + EXTENSIONS[format]);
  } catch (error) {
    forgetHandles(error);
    if (entry === selected) showMessage(`The ${format.toUpperCase()} file could not be written: ${error.message}`);
  } finally {
    entry.busy.delete(format);
    if (entry === selected) showBusy(entry);
  }
});

function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function save(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
