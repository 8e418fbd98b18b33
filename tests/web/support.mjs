// What the page's browser tests and benchmark share: the built page served
// on loopback, Debian's Chromium driven by Playwright, the native program
// for the expected results, and documents written from source text.
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import { inflateRawSync } from 'node:zlib';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.WORDMARC_SITE ?? path.join(root, 'build-wasm/site');
export const wordmarcProgram = process.env.WORDMARC_PROGRAM ?? path.join(root, 'build/bin/wordmarc');
export const samples = process.env.WORDMARC_SAMPLES ?? path.join(root, 'build/samples');

// Status 77: ctest's SKIP_RETURN_CODE.  In CI (WORDMARC_CI or CI set), which
// installs everything, a missing part is a failure instead.
export function skipUnlessReady() {
  const missing = [];
  if (!fs.existsSync(path.join(site, 'wordmarc-wasm.wasm'))) missing.push(`the page (${site}; bash web/build.sh)`);
  if (!fs.existsSync(wordmarcProgram)) missing.push(`the program (${wordmarcProgram})`);
  if (!chromiumPath()) missing.push('chromium');
  if (!sofficePath()) missing.push('LibreOffice (soffice)');
  if (!fs.existsSync(path.join(root, 'web/node_modules/playwright-core'))) {
    missing.push('playwright-core (npm ci --prefix web)');
  }
  if (missing.length === 0) return;
  const message = `missing ${missing.join(', ')}`;
  if (process.env.WORDMARC_CI || process.env.CI) throw new Error(message);
  console.log(`SKIP: ${message}`);
  process.exit(77);
}

export function chromiumPath() {
  const found = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

// The page's npm packages are installed in web/ (npm ci --prefix web).
function playwright() {
  return createRequire(path.join(root, 'web/package.json'))('playwright-core');
}

export async function launchChromium() {
  const { chromium } = playwright();
  return chromium.launch({ executablePath: chromiumPath(), headless: true });
}

const MEDIA_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
};

// A static server for the built page on 127.0.0.1 and a free port.
export async function serveSite(directory = site) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let file = path.join(directory, decodeURIComponent(url.pathname));
    if (!file.startsWith(directory)) file = directory;
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        'content-type': MEDIA_TYPES[path.extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-cache',
      });
      response.end(bytes);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// The native program's output for a file, as bytes.
export function wordmarc(...args) {
  return execFileSync(wordmarcProgram, args, { maxBuffer: 1 << 30 });
}

export function temporaryDirectory() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'wordmarc-page-'));
}

// Writes the document a source text describes (README, "Source language").
export function makeDocument(directory, name, source) {
  const sourcePath = path.join(directory, `${name}.wms`);
  const documentPath = path.join(directory, name);
  fs.writeFileSync(sourcePath, source);
  execFileSync(wordmarcProgram, ['make', sourcePath, '-o', documentPath]);
  return documentPath;
}

// A document of at least size bytes: many paragraphs with attributes,
// raised text and decimal tabs on the format record's stops.
export function makeLargeDocument(directory, size) {
  const lines = ['{format tabs 40 54; align . .; spacing 1; margins 1 65}'];
  let written = 0;
  for (let i = 0; written < size * 1.1; ++i) {
    const line =
      `Paragraph ${i} of the long report: {on}figures{off} for the quarter{sup 2}` +
      `{dtab}${i % 97}{dtab}${(i * 7) % 10000}.${String(i % 100).padStart(2, '0')} and more words.`;
    lines.push(line);
    written += line.length;
  }
  const file = makeDocument(directory, 'long-report.wm', lines.join('\n') + '\n');
  if (fs.statSync(file).size < size) throw new Error('the long document came out too short');
  return file;
}

// Drops files on the page as a person would, through a drop event carrying
// them (a real drag from the desktop cannot be driven headless).
export async function dropFiles(page, files) {
  const payload = files.map((file) => ({
    name: path.basename(file),
    bytes: fs.readFileSync(file).toString('base64'),
  }));
  const handle = await page.evaluateHandle((payload) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of payload) {
      const binary = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
      transfer.items.add(new File([binary], name));
    }
    return transfer;
  }, payload);
  await page.dispatchEvent('#drop-zone', 'dragover', { dataTransfer: handle });
  await page.dispatchEvent('#drop-zone', 'drop', { dataTransfer: handle });
}

// A line per paragraph, whitespace collapsed: how `text` and the rendered
// page are compared, since indents and tabs are layout in the page.
export function normalisedLines(text) {
  const lines = text.split('\n').map((line) => line.replace(/\s+/g, ' ').trim());
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

// The rendered document's lines: a paragraph each, and an empty one for a
// page break (where `text` ends a line as well).
export async function renderedLines(page) {
  const frame = page.frameLocator('#preview');
  await frame.locator('body').waitFor();
  const lines = await frame.locator('body').evaluate((body) =>
    [...body.children].flatMap((element) => {
      if (element.matches('hr.wm-page-break')) return [''];
      if (element.matches('p')) return [element.textContent];
      return [];
    }),
  );
  return lines.map((line) => line.replace(/\s+/g, ' ').trim());
}

// The parts of a zip archive: name -> bytes, in the archive's order.
export function zipParts(bytes) {
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error('not a zip archive');
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16); // the central directory
  const parts = new Map();
  for (let i = 0; i < count; ++i) {
    const method = bytes.readUInt16LE(at + 10);
    const compressed = bytes.readUInt32LE(at + 20);
    const nameLength = bytes.readUInt16LE(at + 28);
    const extraLength = bytes.readUInt16LE(at + 30);
    const commentLength = bytes.readUInt16LE(at + 32);
    const local = bytes.readUInt32LE(at + 42);
    const name = bytes.toString('utf8', at + 46, at + 46 + nameLength);
    const dataAt = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    const data = bytes.subarray(dataAt, dataAt + compressed);
    parts.set(name, method === 8 ? inflateRawSync(data) : Buffer.from(data));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return parts;
}

export function sofficePath() {
  const found = spawnSync('sh', ['-c', 'command -v soffice'], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

// The text LibreOffice (headless, with a profile of its own) reads from an
// office document.
export function officeText(file) {
  const directory = temporaryDirectory();
  try {
    execFileSync(
      sofficePath(),
      [
        `-env:UserInstallation=file://${directory}/profile`,
        '--headless',
        '--convert-to',
        'txt:Text (encoded):UTF8',
        '--outdir',
        directory,
        file,
      ],
      { stdio: 'pipe', timeout: 120_000 },
    );
    const name = path.basename(file).replace(/\.[^.]+$/, '.txt');
    return fs.readFileSync(path.join(directory, name), 'utf8');
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
}

// The words of a text, in order: what survives any layout.
export function words(text) {
  return text.split(/\s+/).filter((word) => word !== '');
}
