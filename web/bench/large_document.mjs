// Time and memory of the page for a long document: a 32 MiB document (or
// the size given in MiB as the first argument) opened in headless Chromium,
// shown (its first and its last page), and downloaded in every format.
// Text and HTML are timed in the page, from the press of the button to the
// file handed to the browser (the page's own measure), against the native
// program writing the same file; each the median of three runs.  Memory is
// the resident size of the renderer processes (the page and its worker),
// sampled every 50 ms: the peak, and the peak above the page's size before
// the document, against the document's size.
//
//   node web/bench/large_document.mjs [MiB]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {
  launchChromium,
  makeLargeDocument,
  serveSite,
  skipUnlessReady,
  temporaryDirectory,
  wordmarcProgram,
} from '../../tests/web/support.mjs';

skipUnlessReady();
const mebibytes = Number(process.argv[2] ?? 32);
const directory = temporaryDirectory();
const file = makeLargeDocument(directory, mebibytes * 1024 * 1024);
const size = fs.statSync(file).size;
const name = path.basename(file);

const { server, url } = await serveSite();
// Launched here, not through a browser server: a browser Playwright reaches
// over a connection gets the chosen file's bytes sent into the page, which
// would count them in the renderer's memory; a local one is given the path.
const browser = await launchChromium();
const page = await browser.newPage();
await page.goto(url);
await page.locator('#engine-status', { hasText: 'Ready' }).waitFor();

// The renderer processes under the browser Playwright started.
function rendererPids(rootPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(/PPid:\s+(\d+)/.exec(fs.readFileSync(`/proc/${entry}/status`, 'utf8'))[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (fs.readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('--type=renderer')) found.push(child);
      } catch {
        // gone meanwhile
      }
      walk(child);
    }
  };
  walk(rootPid);
  return found;
}

function residentBytes(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      total += Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// Chromium is a child of this process.
const browserPid = process.pid;
// Part of the renderers' memory comes with any document: the program's
// optimised code, the heaps' growth, the buffers of reading and writing.
// A warm-up with a 2 MiB document, shown and downloaded in every format,
// pays it first; the long document is measured above the warm-up's peak.
const warmUpDirectory = temporaryDirectory();
const warmUpFile = makeLargeDocument(warmUpDirectory, 2 * 1024 * 1024);
let peak = 0;
let phasePeak = 0; // the peak since the current phase began
const baseline = residentBytes(rendererPids(browserPid));
const sampler = setInterval(() => {
  const now = residentBytes(rendererPids(browserPid));
  peak = Math.max(peak, now);
  phasePeak = Math.max(phasePeak, now);
}, 50);

const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
const timings = []; // [label, milliseconds, bytes or a failure, peak memory in the phase]
async function timed(label, action) {
  phasePeak = 0;
  const start = performance.now();
  const result = await action();
  timings.push([label, performance.now() - start, null, phasePeak]);
  return result;
}

{
  await page.locator('#file-input').setInputFiles(warmUpFile);
  const warmUp = page.locator('#files li[data-state="document"]');
  await warmUp.waitFor({ timeout: 600_000 });
  await page.locator('#page-note', { hasText: 'Page 1 of' }).waitFor({ timeout: 600_000 });
  await page.getByRole('button', { name: 'Last page' }).click();
  for (const format of ['text', 'html', 'odt', 'docx']) {
    await Promise.all([
      page.waitForEvent('download', { timeout: 600_000 }),
      page.locator(`#downloads button[data-format="${format}"]`).click(),
    ]);
  }
  await warmUp.getByRole('button', { name: /^Remove/ }).click();
  await page.locator('#files li').waitFor({ state: 'detached' });
  fs.rmSync(warmUpDirectory, { recursive: true, force: true });
}
const warmUpPeak = peak;

const item = page.locator('#files li', { has: page.locator('.name', { hasText: name }) });
// Timed in the page, from the file's arrival to its identification, so that
// handing the file to the page (which Playwright does) is not counted.
await page.evaluate(() => {
  document.querySelector('#file-input').addEventListener('change', () => {
    window.chosenAt = performance.now();
  });
  new MutationObserver(() => {
    if (document.querySelector('#files li[data-state="document"]')) window.identifiedAt ??= performance.now();
  }).observe(document.querySelector('#files'), { attributes: true, subtree: true, childList: true });
});
phasePeak = 0;
await page.locator('#file-input').setInputFiles(file);
await item.and(page.locator('[data-state="document"]')).waitFor({ timeout: 600_000 });
timings.push([
  'read and identify',
  await page.evaluate(() => window.identifiedAt - window.chosenAt),
  null,
  phasePeak,
]);
await timed('show the first page', async () => {
  await item.locator('button.file').click();
  await page.locator('#page-note', { hasText: 'Page 1 of' }).waitFor({ timeout: 600_000 });
});
await timed('show the last page', async () => {
  await page.getByRole('button', { name: 'Last page' }).click();
  await page.locator('#page-view p').last().waitFor();
  await page.waitForFunction(() => /^Page ([\d,]+) of \1:/.test(document.querySelector('#page-note').textContent), null, {
    timeout: 600_000,
  });
});

// The best of five: the least disturbed by whatever else the machine runs.
const best = (values) => Math.min(...values);
const RUNS = 5;
const ratios = [];
for (const format of ['text', 'html', 'odt', 'docx']) {
  const runs = format === 'text' || format === 'html' ? RUNS : 1;
  const pageTimes = [];
  let written = null;
  phasePeak = 0;
  for (let run = 0; run < runs; ++run) {
    const failure = page.locator('#viewer-message', { hasText: 'could not be written' });
    const outcome = await Promise.race([
      page.waitForEvent('download', { timeout: 600_000 }),
      failure.waitFor({ timeout: 600_000 }).then(() => null),
      page.locator(`#downloads button[data-format="${format}"]`).click().then(() => new Promise(() => {})),
    ]);
    if (!outcome) {
      written = (await failure.textContent()).trim();
      break;
    }
    const saved = path.join(directory, `download.${format}`);
    await outcome.saveAs(saved);
    written = fs.statSync(saved).size;
    pageTimes.push(
      await page.evaluate((label) => performance.getEntriesByName(label).at(-1).duration, `download ${format}`),
    );
  }
  timings.push([`download ${format}`, pageTimes.length ? best(pageTimes) : NaN, written, phasePeak]);
  if (runs > 1 && pageTimes.length) {
    const nativeTimes = [];
    for (let run = 0; run < RUNS; ++run) {
      const start = performance.now();
      const title = format === 'html' ? ['--title', name] : [];
      execFileSync(wordmarcProgram, [format, ...title, file, '-o', path.join(directory, `native.${format}`)]);
      nativeTimes.push(performance.now() - start);
    }
    ratios.push([format, best(pageTimes), best(nativeTimes)]);
  }
}
clearInterval(sampler);
await browser.close();
server.close();
fs.rmSync(directory, { recursive: true, force: true });

console.log(`document: ${name}, ${mib(size)}`);
console.log(`  ${'format'.padEnd(8)} ${'page'.padStart(8)} ${'native'.padStart(8)}   page/native`);
for (const [format, pageMs, nativeMs] of ratios) {
  const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
  console.log(`  ${format.padEnd(8)} ${seconds(pageMs).padStart(8)} ${seconds(nativeMs).padStart(8)}   ${(pageMs / nativeMs).toFixed(2)}`);
}
console.log(`  ${'step'.padEnd(26)} ${'time'.padStart(8)}   renderers' peak`);
for (const [label, ms, extra, stepPeak] of timings) {
  const time = Number.isNaN(ms) ? 'failed' : `${(ms / 1000).toFixed(2)} s`;
  const what = extra == null ? '' : typeof extra === 'number' ? `  ${mib(extra)} written` : `  ${extra}`;
  console.log(`  ${label.padEnd(26)} ${time.padStart(8)}   ${mib(stepPeak).padStart(10)}${what}`);
}
const longPeak = Math.max(...timings.map((timing) => timing[3]));
const viewPeak = Math.max(...timings.filter(([label]) => !label.startsWith('download')).map((timing) => timing[3]));
console.log(`  renderer memory before     ${mib(baseline)}`);
console.log(`  peak of the warm-up        ${mib(warmUpPeak)}`);
console.log(`  peak of the long document  ${mib(longPeak)}`);
const above = (bytes) => {
  const extra = Math.max(0, bytes - warmUpPeak);
  return `${mib(extra)} = ${(extra / size).toFixed(1)} × the document`;
};
console.log(`  above the warm-up: reading and showing ${above(viewPeak)}; with the downloads ${above(longPeak)}`);
