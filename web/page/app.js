// The page: files dropped or chosen are opened in the worker, listed with
// what they are, and the selected one is shown as the HTML export renders it,
// with its downloads.
import { WordmarcWorker } from './client.js';

// A longer HTML export is shown in part: the whole of it is a download away.
const PREVIEW_BYTES = 2 * 1024 * 1024;
const EXTENSIONS = { odt: '.odt', docx: '.docx', html: '.html', text: '.txt' };

const $ = (selector) => document.querySelector(selector);
const ui = {
  dropZone: $('#drop-zone'),
  input: $('#file-input'),
  engineStatus: $('#engine-status'),
  filesSection: $('#files-section'),
  files: $('#files'),
  viewer: $('#viewer'),
  title: $('#viewer-title'),
  status: $('#viewer-status'),
  message: $('#viewer-message'),
  progressBox: $('#viewer-progress'),
  progressLabel: $('#convert-label'),
  progress: $('#convert-progress'),
  downloads: $('#downloads'),
  previewNote: $('#preview-note'),
  preview: $('#preview'),
  versions: $('#versions'),
};

const converter = new WordmarcWorker();
const entries = []; // { file, item, button, state, identity, handle, html, error }
let selected = null;

converter.versions().then(
  (versions) => {
    ui.engineStatus.textContent = 'Ready. Files are read in this page only.';
    ui.versions.textContent = `WordMARC converter: ${versions}`;
  },
  (error) => {
    ui.engineStatus.textContent = `The converter could not start: ${error.message}`;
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

for (const target of [document.documentElement]) {
  target.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    ui.dropZone.classList.add('dragging');
  });
  target.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) ui.dropZone.classList.remove('dragging');
  });
  target.addEventListener('drop', (event) => {
    event.preventDefault();
    ui.dropZone.classList.remove('dragging');
    addFiles(event.dataTransfer.files);
  });
}

function addFiles(fileList) {
  const added = [...fileList].map(addEntry);
  if (added.length > 0 && (selected === null || selected.state === 'gone')) select(added[0]);
  // One file after another: the worker reads one document at a time anyway.
  added.reduce((previous, entry) => previous.then(() => openEntry(entry)), Promise.resolve());
}

function addEntry(file) {
  const item = document.createElement('li');
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'file';
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = file.name;
  const detail = document.createElement('span');
  detail.className = 'detail';
  const progress = document.createElement('progress');
  progress.max = 1;
  progress.value = 0;
  progress.setAttribute('aria-label', `Reading ${file.name}`);
  button.append(name, detail);
  item.append(button, progress);
  ui.files.append(item);
  ui.filesSection.hidden = false;
  const entry = { file, item, button, detail, progress, state: 'waiting', handle: null };
  button.addEventListener('click', () => select(entry));
  entries.push(entry);
  describe(entry);
  return entry;
}

async function openEntry(entry) {
  entry.state = 'reading';
  describe(entry);
  try {
    const { handle, identity } = await converter.open(entry.file, (done, total) => {
      entry.progress.value = total > 0 ? done / total : 1;
    });
    entry.handle = handle;
    entry.identity = identity;
    entry.state = identity.kind;
  } catch (error) {
    entry.state = 'failed';
    entry.error = error.message;
  }
  entry.progress.hidden = true;
  describe(entry);
  if (entry === selected) show(entry);
}

// ---- The list ---------------------------------------------------------------

const KIND_TEXT = {
  document: 'WordMARC document',
  'not-a-document': 'not a WordMARC document',
  foreign: 'not a WordMARC document',
  damaged: 'damaged WordMARC document',
};
// Kinds with something to show and download.
const READABLE = new Set(['document', 'damaged']);

function describe(entry) {
  const { identity } = entry;
  let text;
  if (entry.state === 'waiting') text = 'waiting';
  else if (entry.state === 'reading') text = 'reading…';
  else if (entry.state === 'failed') text = `could not be read: ${entry.error}`;
  else text = `${KIND_TEXT[identity.kind]}, ${sizeText(identity.size)}`;
  if (identity && READABLE.has(identity.kind)) {
    text += `, ${plural(identity.paragraphs, 'paragraph')}`;
    if (identity.pageBreaks > 0) text += `, ${plural(identity.pageBreaks, 'page break')}`;
  }
  entry.detail.textContent = text;
  entry.item.dataset.state = entry.state;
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
  ui.previewNote.hidden = true;
  ui.preview.hidden = true;
  if (entry.state === 'waiting' || entry.state === 'reading') {
    ui.status.textContent = 'Reading the file…';
    return;
  }
  if (entry.state === 'failed') {
    ui.status.textContent = '';
    showMessage(`“${entry.file.name}” could not be read: ${entry.error}`);
    return;
  }
  if (!READABLE.has(entry.identity.kind)) {
    const { kind, message } = entry.identity;
    ui.status.textContent = '';
    showMessage(
      kind === 'foreign'
        ? `“${entry.file.name}” is not a WordMARC document: the converter opens it, but ${message}. ` +
            'There is nothing to show or convert.'
        : `“${entry.file.name}” is not a WordMARC document (${message}). There is nothing to show or convert.`,
    );
    return;
  }
  ui.status.textContent = entry.identity.kind === 'damaged' ? '' : entry.detail.textContent;
  if (entry.identity.kind === 'damaged') {
    showMessage(
      `“${entry.file.name}” is damaged: ${entry.identity.message}. ` +
        'What could be read is shown below and can be downloaded.',
    );
  }
  ui.downloads.hidden = false;
  render(entry);
}

function showMessage(text) {
  ui.message.textContent = text;
  ui.message.hidden = false;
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
  if (!entry.handle) await openEntry(entry);
  return entry.handle !== null;
}

async function render(entry) {
  if (!(await reopened(entry))) return;
  if (!entry.html) {
    entry.html = convert(entry, 'html', 'Preparing the view');
  }
  let html;
  try {
    html = await entry.html;
  } catch (error) {
    entry.html = null;
    forgetHandles(error);
    if (entry === selected) showMessage(`The document could not be shown: ${error.message}`);
    return;
  }
  if (entry !== selected) return;
  let source = html;
  if (html.size > PREVIEW_BYTES) {
    // Cut after the last whole paragraph of the first part.
    const head = await html.slice(0, PREVIEW_BYTES).text();
    const cut = head.lastIndexOf('</p>');
    source = new Blob([head.slice(0, cut + 4), '</body></html>'], { type: html.type });
    ui.previewNote.textContent =
      `The view shows the beginning of the document (${sizeText(PREVIEW_BYTES)} of ` +
      `${sizeText(html.size)} of HTML); the downloads hold all of it.`;
    ui.previewNote.hidden = false;
  }
  if (entry !== selected) return;
  ui.preview.srcdoc = await source.text();
  ui.preview.hidden = false;
}

// Converts with the progress bar of the viewer; a Blob.
async function convert(entry, format, label) {
  ui.progressLabel.textContent = label;
  ui.progress.value = 0;
  ui.progressBox.hidden = false;
  try {
    return await converter.convert(entry.handle, format, { title: entry.file.name }, (done, total) => {
      ui.progress.value = total > 0 ? done / total : 1;
    });
  } finally {
    ui.progressBox.hidden = true;
  }
}

ui.downloads.addEventListener('click', async (event) => {
  const button = event.target.closest('button[data-format]');
  if (!button || !selected || !READABLE.has(selected.state)) return;
  const entry = selected;
  const { format } = button.dataset;
  button.disabled = true;
  try {
    if (!(await reopened(entry))) throw new Error(entry.error);
    const blob =
      format === 'html' && entry.html ? await entry.html : await convert(entry, format, `Writing ${format.toUpperCase()}`);
    save(blob, baseName(entry.file.name) + EXTENSIONS[format]);
  } catch (error) {
    forgetHandles(error);
    showMessage(`The ${format.toUpperCase()} file could not be written: ${error.message}`);
  } finally {
    button.disabled = false;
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
