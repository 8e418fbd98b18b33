// The page in headless Chromium, served on loopback: documents dropped and
// chosen, their rendering against `wordmarc text`, the downloads against the
// native program's output, a file that is not a document, a long document
// read with progress, and the page opening again without a network.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  dropFiles,
  launchChromium,
  makeDocument,
  makeLargeDocument,
  normalisedLines,
  renderedLines,
  root,
  samples,
  serveSite,
  skipUnlessReady,
  temporaryDirectory,
  wordmarc,
  wordmarcProgram,
  words,
  zipParts,
  officeText,
} from './support.mjs';

skipUnlessReady();

// Documents that between them hold every attribute, regions, indents, tab
// stops of both kinds, line spacing, a page break, characters beyond ASCII
// and a paragraph longer than one record.
const SOURCES = {
  'attributes.wm': [
    '{format tabs 10 30; align 0 .; spacing 2}',
    'Plain, {on}italic{off}, {flag 0x40 B}old, {flag 0x20 U}nderlined, {framed O}utlined.',
    'Raised{sup 2} and lowered{sub 3} text; a {region}shaded region{br} and after it.',
    '{indent 3}An indented paragraph with a tab{tab}and a decimal tab{dtab}12.50 in it.',
    '',
    'Café, naïve, façade: Latin-1 letters.',
    '{page}',
    'After the page break, {num 1986} as a number.',
  ].join('\n'),
  'long-paragraph.wm': `{format tabs 8 16}\n${'A paragraph longer than one record. '.repeat(120)}\nThe end.\n`,
};

let browser;
let server;
let url;
let workDirectory;
let documents; // name -> path

before(async () => {
  workDirectory = temporaryDirectory();
  documents = { 'memo.wm': path.join(samples, 'memo.wm') };
  for (const [name, source] of Object.entries(SOURCES)) {
    documents[name] = makeDocument(workDirectory, name, `${source}\n`);
  }
  // A file that is not a document, and the memo cut short in its last paragraph.
  documents['notes.txt'] = path.join(workDirectory, 'notes.txt');
  fs.writeFileSync(documents['notes.txt'], 'Shopping list: paper, ribbons, toner.\n');
  // A program file, which the module accepts but whose records are nothing like a document's.
  documents['libwordmarc.so'] = path.join(path.dirname(wordmarcProgram), 'libwordmarc.so');
  const memo = fs.readFileSync(documents['memo.wm']);
  documents['memo-cut.wm'] = path.join(workDirectory, 'memo-cut.wm');
  fs.writeFileSync(documents['memo-cut.wm'], memo.subarray(0, memo.length - 12));
  ({ server, url } = await serveSite());
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (workDirectory) fs.rmSync(workDirectory, { recursive: true, force: true });
});

async function openPage(context = browser) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(url);
  await page.locator('#engine-status', { hasText: 'Ready' }).waitFor();
  return { page, errors };
}

function fileItem(page, name) {
  return page.locator('#files li', { has: page.locator('.name', { hasText: name }) });
}

// Selects a listed file and waits until its view is there.
async function selectFile(page, name) {
  await fileItem(page, name).locator('button').click();
  await page.locator('#viewer-title', { hasText: name }).waitFor();
}

async function waitForIdentified(page, name) {
  const item = fileItem(page, name);
  await item.and(page.locator(':not([data-state="waiting"]):not([data-state="reading"])')).waitFor();
  return item.getAttribute('data-state');
}

async function download(page, format) {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    page.locator(`#downloads button[data-format="${format}"]`).click(),
  ]);
  return fs.readFileSync(await file.path());
}

describe('the page', () => {
  test('renders dropped documents as `wordmarc text` reads them', async () => {
    const { page, errors } = await openPage();
    const names = ['memo.wm', 'attributes.wm', 'long-paragraph.wm'];
    await dropFiles(page, names.map((name) => documents[name]));
    for (const name of names) {
      assert.equal(await waitForIdentified(page, name), 'document', name);
      await selectFile(page, name);
      await page.locator('#preview:not([hidden])').waitFor();
      assert.deepEqual(
        await renderedLines(page),
        normalisedLines(wordmarc('text', documents[name]).toString()),
        name,
      );
    }
    await selectFile(page, 'memo.wm');
    const { paragraphs, pageBreaks } = infoCounts(documents['memo.wm']);
    await assert.match(
      await fileItem(page, 'memo.wm').locator('.detail').textContent(),
      new RegExp(`${paragraphs} paragraphs, ${pageBreaks} page break`),
    );
    // The picture for the README, made here so that it shows the page as it is.
    await page.locator('#preview').scrollIntoViewIfNeeded();
    await page.setViewportSize({ width: 1100, height: 1150 });
    await page.screenshot({ path: screenshotPath(), fullPage: true });
    assert.deepEqual(errors, []);
  });

  test('downloads hold what the native program writes, and LibreOffice opens them', async () => {
    const { page } = await openPage();
    await page.locator('#file-input').setInputFiles([documents['memo.wm'], documents['attributes.wm']]);
    for (const name of ['memo.wm', 'attributes.wm']) {
      assert.equal(await waitForIdentified(page, name), 'document');
      await selectFile(page, name);
      await page.locator('#preview:not([hidden])').waitFor();
      assert.deepEqual(await download(page, 'text'), wordmarc('text', documents[name]));
      assert.deepEqual(
        await download(page, 'html'),
        wordmarc('html', '--title', name, documents[name]),
      );
      for (const format of ['odt', 'docx']) {
        const downloaded = await download(page, format);
        const native = path.join(workDirectory, `native-${name}.${format}`);
        wordmarc(format, '--title', name, documents[name], '-o', native);
        const got = zipParts(downloaded);
        const expected = zipParts(fs.readFileSync(native));
        assert.deepEqual([...got.keys()], [...expected.keys()], `${name} ${format}`);
        for (const [part, bytes] of expected) {
          assert.equal(got.get(part).toString(), bytes.toString(), `${name} ${format} ${part}`);
        }
        // And LibreOffice reads the words of `text` in it.
        const saved = path.join(workDirectory, `page-${path.parse(name).name}.${format}`);
        fs.writeFileSync(saved, downloaded);
        assert.deepEqual(words(officeText(saved)), words(wordmarc('text', documents[name]).toString()), `${name} ${format}`);
      }
    }
  });

  test('is used with the keyboard alone', async () => {
    const { page } = await openPage();
    await page.locator('#file-input').setInputFiles([documents['memo.wm'], documents['attributes.wm']]);
    await waitForIdentified(page, 'attributes.wm');
    // From the file picker, Tab reaches the list; Enter selects a file.
    await page.locator('#file-input').focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('li')?.textContent ?? ''),
      await fileItem(page, 'attributes.wm').textContent());
    await page.keyboard.press('Enter');
    await page.locator('#viewer-title', { hasText: 'attributes.wm' }).waitFor();
    assert.equal(await fileItem(page, 'attributes.wm').locator('button').getAttribute('aria-pressed'), 'true');
    // Every control is named for a screen reader.
    assert.equal(await page.getByLabel('choose files…').count(), 1);
    for (const format of ['ODT', 'DOCX', 'HTML', 'text']) {
      assert.equal(await page.getByRole('button', { name: `Download ${format}` }).count(), 1);
    }
  });

  test('tells documents, damaged documents and other files apart as `wordmarc info` does', async () => {
    // verdict of `wordmarc info --json` -> the page's state of the file
    const STATES = {
      sound: 'document',
      'ends inside a record': 'damaged',
      'not a document': 'not-a-document',
      'does not look like a document': 'foreign',
    };
    const names = ['memo.wm', 'memo-cut.wm', 'notes.txt', 'libwordmarc.so'];
    const { page } = await openPage();
    await dropFiles(page, names.map((name) => documents[name]));
    const message = page.locator('#viewer-message');
    for (const name of names) {
      const { verdict } = JSON.parse(wordmarc('info', '--json', documents[name]).toString().split('\n')[1]);
      assert.equal(await waitForIdentified(page, name), STATES[verdict], name);
      await selectFile(page, name);
      if (verdict === 'sound' || verdict === 'ends inside a record') {
        // What could be read is there, with a word on the damage.
        await page.locator('#preview:not([hidden])').waitFor();
        assert.deepEqual(await renderedLines(page), normalisedLines(wordmarc('text', documents[name]).toString()));
        assert.equal(await message.isVisible(), verdict !== 'sound', name);
        if (verdict !== 'sound') assert.match(await message.textContent(), /is damaged: ends inside a record/);
      } else {
        await message.waitFor();
        assert.match(await message.textContent(), new RegExp(`“${name.replace('.', '\\.')}” is not a WordMARC document`));
        assert.equal(await page.locator('#downloads').isHidden(), true, name);
        assert.equal(await page.locator('#preview').isHidden(), true, name);
        assert.match(await fileItem(page, name).textContent(), /not a WordMARC document/);
      }
    }
  });

  test('reads a 32 MiB document while reporting its progress', async () => {
    const file = makeLargeDocument(workDirectory, 32 * 1024 * 1024);
    const { page } = await openPage();
    // Every value the file's progress bar takes on the way.
    await page.evaluate(() => {
      window.progressSeen = [];
      new MutationObserver((changes) => {
        for (const change of changes) {
          if (change.target.matches('#files progress')) window.progressSeen.push(change.target.value);
        }
      }).observe(document.querySelector('#files'), { attributes: true, subtree: true, attributeFilter: ['value'] });
    });
    await page.locator('#file-input').setInputFiles(file);
    const name = path.basename(file);
    assert.equal(await waitForIdentified(page, name), 'document');
    const seen = await page.evaluate(() => window.progressSeen);
    const between = seen.filter((value) => value > 0 && value < 1);
    assert.ok(between.length >= 3, `progress values seen: ${seen.join(' ')}`);
    assert.deepEqual(between, [...between].sort((a, b) => a - b), 'progress only goes forward');
    const { paragraphs } = infoCounts(file);
    assert.match(await fileItem(page, name).textContent(), new RegExp(`${paragraphs.toLocaleString('en')} paragraphs`));
    await selectFile(page, name);
    await page.locator('#preview-note:not([hidden])').waitFor({ timeout: 120_000 });
    assert.deepEqual(await download(page, 'text'), wordmarc('text', file));
  });

  test('its JavaScript interface reads documents whole and paragraph by paragraph', async () => {
    const { page } = await openPage();
    const files = Object.fromEntries(
      ['memo.wm', 'attributes.wm', 'notes.txt'].map((name) => [name, fs.readFileSync(documents[name]).toString('base64')]),
    );
    // In the page itself, outside the worker: the module is usable anywhere.
    const got = await page.evaluate(async (files) => {
      const { loadWordmarc, WordmarcError } = await import('./wordmarc.js');
      const wordmarc = await loadWordmarc();
      const bytes = (name) => Uint8Array.from(atob(files[name]), (c) => c.charCodeAt(0));
      const results = {};
      for (const name of ['memo.wm', 'attributes.wm']) {
        const doc = wordmarc.open(bytes(name));
        results[name] = {
          identity: doc.identify(),
          text: doc.text(),
          expanded: doc.text({ expandTabs: true }),
          cp437: doc.text({ charset: 'cp437' }),
          paragraphs: [...doc.paragraphs()],
        };
        try {
          doc.convert('pdf');
        } catch (error) {
          results[name].badFormat = error instanceof WordmarcError;
        }
        doc.close();
      }
      const notes = wordmarc.open(bytes('notes.txt'));
      results.notes = { identity: notes.identify() };
      try {
        notes.text();
      } catch (error) {
        results.notes.error = { code: error.code, message: error.message };
      }
      return results;
    }, files);

    for (const name of ['memo.wm', 'attributes.wm']) {
      const result = got[name];
      const { paragraphs, pageBreaks } = infoCounts(documents[name]);
      assert.equal(result.identity.kind, 'document');
      assert.equal(result.identity.paragraphs, paragraphs);
      assert.equal(result.identity.pageBreaks, pageBreaks);
      assert.equal(result.text, wordmarc('text', documents[name]).toString());
      assert.equal(result.expanded, wordmarc('text', '--expand-tabs', documents[name]).toString());
      assert.equal(result.cp437, wordmarc('text', '--charset', 'cp437', documents[name]).toString());
      assert.equal(result.badFormat, true);
      // A paragraph per line of `text`: its indent as the line's leading spaces.
      const lines = result.text.split('\n').slice(0, -1);
      assert.equal(result.paragraphs.length, lines.length, name);
      result.paragraphs.forEach((paragraph, i) => {
        assert.equal(paragraph.index, i);
        assert.equal(' '.repeat(paragraph.indent / 144) + paragraph.text, lines[i].replace(/\f$/, ''), `${name} ${i}`);
        assert.equal(paragraph.runs.map((run) => run.text).join(''), paragraph.text);
      });
    }
    // The styles of the runs, the stops and the spacing, where the sources put them.
    const styled = (name, style) =>
      got[name].paragraphs.flatMap((p) => p.runs.filter((run) => run[style]).map((run) => run.text));
    assert.deepEqual(styled('attributes.wm', 'italic'), ['italic']);
    assert.deepEqual(styled('attributes.wm', 'bold'), ['B']);
    assert.deepEqual(styled('attributes.wm', 'underline'), ['U']);
    assert.deepEqual(styled('attributes.wm', 'outlined'), ['O']);
    assert.deepEqual(styled('attributes.wm', 'raised'), ['2']);
    assert.deepEqual(styled('attributes.wm', 'lowered'), ['3']);
    assert.deepEqual(styled('attributes.wm', 'region'), ['shaded region']);
    assert.deepEqual(styled('memo.wm', 'raised'), ['2', '1', '1']);
    const table = got['memo.wm'].paragraphs.find((p) => p.text.startsWith('Item'));
    assert.deepEqual(
      table.tabStops.map(({ aligned, position, alignChar }) => ({ aligned, position, alignChar })),
      [
        { aligned: true, position: 40 * 144, alignChar: '.' },
        { aligned: true, position: 54 * 144, alignChar: '.' },
      ],
    );
    assert.equal(got['attributes.wm'].paragraphs[0].spacing, 480);
    assert.equal(got['attributes.wm'].paragraphs.filter((p) => p.pageBreak).length, 1);

    assert.equal(got.notes.identity.kind, 'not-a-document');
    assert.equal(got.notes.error.code, 'not-a-document');
    assert.match(got.notes.error.message, /no format record/);
  });

  test('opens again without a network once loaded', async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload(); // now under the service worker, which keeps what it serves
    await page.locator('#engine-status', { hasText: 'Ready' }).waitFor();
    await context.setOffline(true);
    await page.reload();
    await page.locator('#engine-status', { hasText: 'Ready' }).waitFor();
    await dropFiles(page, [documents['memo.wm']]);
    assert.equal(await waitForIdentified(page, 'memo.wm'), 'document');
    await page.locator('#preview:not([hidden])').waitFor();
    assert.deepEqual(
      await renderedLines(page),
      normalisedLines(wordmarc('text', documents['memo.wm']).toString()),
    );
    await context.close();
  });
});

// Paragraph and page-break counts as `wordmarc info` prints them.
function infoCounts(file) {
  const info = wordmarc('info', file).toString();
  const paragraphs = Number(/paragraphs:\s+(\d+)/.exec(info)?.[1]);
  const pageBreaks = Number(/page breaks:\s+(\d+)/.exec(info)?.[1]);
  return { paragraphs, pageBreaks };
}

// The README's picture when WORDMARC_SCREENSHOT=readme, else one beside the build.
function screenshotPath() {
  if (process.env.WORDMARC_SCREENSHOT === 'readme') return path.join(root, 'web/screenshot.png');
  return path.join(path.dirname(samples), 'page-with-memo.png');
}
