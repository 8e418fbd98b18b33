// The page in headless Chromium, served on loopback: documents dropped and
// chosen, their rendering against `wordmarc text`, the downloads against the
// native program's output, the keyboard alone, the layout at 390 and 1280
// px, its security policy, icon and word when opened as a file, the
// verdicts in plain words, removing a file and choosing one again, a long
// document read with progress, shown to its last paragraph and written
// twice at once, and the page opening again without a network.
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
  site,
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
  await fileItem(page, name).locator('button.file').click();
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
    // From the file picker, Tab reaches the list (each file, then its
    // Remove button); Enter selects a file.
    await page.locator('#file-input').focus();
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('li')?.textContent ?? ''),
      await fileItem(page, 'attributes.wm').textContent());
    await page.keyboard.press('Enter');
    await page.locator('#viewer-title', { hasText: 'attributes.wm' }).waitFor();
    assert.equal(await fileItem(page, 'attributes.wm').locator('button.file').getAttribute('aria-pressed'), 'true');
    // Every control is named for a screen reader.
    assert.equal(await page.getByLabel('choose files…').count(), 1);
    for (const format of ['ODT', 'DOCX', 'HTML', 'text']) {
      assert.equal(await page.getByRole('button', { name: `Download ${format}` }).count(), 1);
    }
    // A download pressed with Enter keeps the focus on its button.
    await page.locator('#preview:not([hidden])').waitFor();
    const textButton = page.getByRole('button', { name: 'Download text' });
    await textButton.focus();
    const [saved] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.deepEqual(fs.readFileSync(await saved.path()), wordmarc('text', documents['attributes.wm']));
    await page.locator('#downloads button[data-format="text"][aria-busy="false"]').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Download text');

    // Removing a file takes it out of the worker too, and the focus goes to the next file.
    const worker = page.workers()[0];
    assert.equal(await worker.evaluate(() => self.openDocuments), 2);
    await page.getByRole('button', { name: 'Remove memo.wm' }).focus();
    await page.keyboard.press('Enter');
    await page.locator('#list-status', { hasText: '“memo.wm” was removed' }).waitFor();
    assert.equal(await fileItem(page, 'memo.wm').count(), 0);
    assert.equal(await worker.evaluate(() => self.openDocuments), 1);
    assert.equal(await page.evaluate(() => document.activeElement.closest('li')?.querySelector('.name').textContent), 'attributes.wm');
    // The same file chosen again is not listed twice; the page says so.
    await page.locator('#file-input').setInputFiles([documents['attributes.wm']]);
    await page.locator('#list-status', { hasText: '“attributes.wm” is already in the list.' }).waitFor();
    assert.equal(await page.locator('#files li').count(), 1);
    assert.equal(await worker.evaluate(() => self.openDocuments), 1);
  });

  test('keeps its shape on a phone and on a desktop', async () => {
    const longName = path.join(workDirectory, 'the-stationery-budget-memorandum-for-the-second-quarter.wm');
    fs.copyFileSync(documents['memo.wm'], longName);
    for (const width of [390, 1280]) {
      const page = await browser.newPage({ viewport: { width, height: 900 } });
      await page.goto(url);
      await page.locator('#engine-status', { hasText: 'Ready' }).waitFor();
      await dropFiles(page, [documents['memo.wm'], longName]);
      await waitForIdentified(page, path.basename(longName));
      await selectFile(page, 'memo.wm');
      await page.locator('#preview:not([hidden])').waitFor();
      const layout = await page.evaluate(() => {
        const lines = (element) => {
          const range = document.createRange();
          range.selectNodeContents(element);
          return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
        };
        const names = [...document.querySelectorAll('#files .name')];
        const frame = document.querySelector('#preview').contentDocument;
        const tabbed = [...frame.querySelectorAll('p')].filter((p) => p.querySelector('.wm-tab-box'));
        return {
          pageWidth: document.documentElement.scrollWidth,
          nameLines: names.map(lines),
          // The whole name is there when it is cut short.
          elided: names.map((name) => name.scrollWidth > name.clientWidth && name.closest('button').title === name.textContent),
          // A tab line in one line box: less than two lines high.
          tabLines: tabbed.map((p) => p.getBoundingClientRect().height / parseFloat(getComputedStyle(p).lineHeight)),
          previewScrolls: frame.documentElement.scrollWidth > frame.documentElement.clientWidth,
        };
      });
      assert.ok(layout.pageWidth <= width, `${width}: the page is ${layout.pageWidth} px wide`);
      assert.deepEqual(layout.nameLines, [1, 1], `${width}: names on one line each`);
      assert.deepEqual(layout.elided, [false, width < 600], `${width}: the long name elided only where it does not fit`);
      assert.ok(layout.tabLines.length >= 6 && layout.tabLines.every((lines) => lines < 1.9), `${width}: tab lines ${layout.tabLines}`);
      assert.equal(layout.previewScrolls, width < 600, `${width}: the preview scrolls sideways only when narrow`);
      await page.screenshot({ path: path.join(path.dirname(samples), `page-${width}px.png`), fullPage: true });
      await page.close();
    }
  });

  test('keeps to its security policy, has an icon, and says how to serve it when opened as a file', async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation', (event) =>
        window.violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
      );
    });
    const failures = [];
    page.on('response', (response) => {
      if (response.status() >= 400) failures.push(`${response.status()} ${response.url()}`);
    });
    await page.goto(url);
    await page.locator('#engine-status', { hasText: 'Ready' }).waitFor();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await dropFiles(page, [documents['memo.wm']]);
    await page.locator('#preview:not([hidden])').waitFor();
    await download(page, 'odt');
    assert.deepEqual(await page.evaluate(() => window.violations), [], 'the page itself breaks no rule');
    assert.deepEqual(failures, []);
    const icon = await page.evaluate(async () => {
      const response = await fetch(document.querySelector('link[rel="icon"]').href);
      return { status: response.status, type: response.headers.get('content-type') };
    });
    assert.deepEqual(icon, { status: 200, type: 'image/svg+xml' });
    // Inline and remote scripts are refused.
    await page.evaluate(() => {
      const inline = document.createElement('script');
      inline.textContent = 'window.inlineRan = true;';
      document.body.append(inline);
      const remote = document.createElement('script');
      remote.src = 'http://127.0.0.2:9/remote.js';
      document.body.append(remote);
    });
    await page.waitForFunction(() => window.violations.length >= 2);
    assert.equal(await page.evaluate(() => window.inlineRan), undefined);
    assert.deepEqual((await page.evaluate(() => window.violations)).map((v) => v.split(' ')[0]), ['script-src-elem', 'script-src-elem']);
    await page.close();

    // Opened from file://, the page cannot load its converter and says what to do.
    const local = await browser.newPage();
    await local.goto(`file://${path.join(site, 'index.html')}`);
    await local.locator('#engine-status', { hasText: 'bash web/serve.sh' }).waitFor({ timeout: 10_000 });
    assert.equal(await local.locator('#file-input').isDisabled(), true);
    await local.close();
  });

  test('tells documents, damaged documents and other files apart as `wordmarc info` does', async () => {
    // verdict of `wordmarc info --json` -> the page's state of the file
    const STATES = {
      sound: 'document',
      'ends inside a record': 'damaged',
      'not a document': 'not-a-document',
      'does not look like a document': 'foreign',
    };
    // One plain sentence or two for each, without the converter's own words.
    const MESSAGES = {
      'memo-cut.wm': /^“memo-cut\.wm” is damaged: the file stops in the middle of its text/,
      'notes.txt': /^“notes\.txt” is not a WordMARC document\. There is nothing to show or convert\.$/,
      'libwordmarc.so': /^“libwordmarc\.so” is not a WordMARC document: it starts like one/,
    };
    const names = ['memo.wm', 'memo-cut.wm', 'notes.txt', 'libwordmarc.so'];
    const { page } = await openPage();
    await dropFiles(page, names.map((name) => documents[name]));
    const message = page.locator('#viewer-message');
    for (const name of names) {
      const { verdict } = JSON.parse(wordmarc('info', '--json', documents[name]).toString().split('\n')[1]);
      assert.equal(await waitForIdentified(page, name), STATES[verdict], name);
      assert.equal(await fileItem(page, name).getAttribute('data-verdict'), verdict, name);
      await selectFile(page, name);
      if (verdict === 'sound' || verdict === 'ends inside a record') {
        // What could be read is there, with a word on the damage.
        await page.locator('#preview:not([hidden])').waitFor();
        assert.deepEqual(await renderedLines(page), normalisedLines(wordmarc('text', documents[name]).toString()));
        assert.equal(await message.isVisible(), verdict !== 'sound', name);
        if (verdict !== 'sound') assert.match(await message.textContent(), MESSAGES[name]);
      } else {
        await message.waitFor();
        assert.match(await message.textContent(), MESSAGES[name]);
        assert.equal(await page.locator('#downloads').isHidden(), true, name);
        assert.equal(await page.locator('#preview').isHidden(), true, name);
        assert.match(await fileItem(page, name).textContent(), /not a WordMARC document/);
      }
      if (verdict !== 'sound') {
        const text = await message.textContent();
        assert.doesNotMatch(text, /record|stream|\(/, `${name}: ${text}`);
        assert.equal(text.split('not a WordMARC document').length <= 2, true, `${name}: said once`);
      }
    }
    // An empty file is told so.
    const empty = path.join(workDirectory, 'empty.wm');
    fs.writeFileSync(empty, '');
    await page.locator('#file-input').setInputFiles(empty);
    assert.equal(await waitForIdentified(page, 'empty.wm'), 'empty');
    await selectFile(page, 'empty.wm');
    await page.locator('#viewer-message', { hasText: '“empty.wm” is empty' }).waitFor();
    assert.match(await fileItem(page, 'empty.wm').locator('.detail').textContent(), /^empty file, 0 bytes$/);
  });

  test('reads a 32 MiB document with progress, shows it to its last paragraph, and writes it twice at once', async () => {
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
    // Shown a page of paragraphs at a time: the last page is a key press
    // away, and its end a scroll.
    const lines = normalisedLines(wordmarc('text', file).toString()).filter((line) => line !== '');
    const pages = Math.ceil(paragraphs / 500);
    await page.getByRole('button', { name: 'Last page' }).focus();
    await page.keyboard.press('Enter');
    await page.locator('#page-note', { hasText: `Page ${pages.toLocaleString('en')} of ${pages.toLocaleString('en')}` }).waitFor({ timeout: 120_000 });
    const view = page.locator('#page-view');
    const shown = await view.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
      const inView = [...element.querySelectorAll('p')].filter((p) => {
        const box = p.getBoundingClientRect();
        const frame = element.getBoundingClientRect();
        return box.bottom > frame.top && box.top < frame.bottom;
      });
      return {
        count: element.querySelectorAll('p').length,
        first: element.querySelector('p').textContent,
        lastInView: inView.at(-1)?.textContent,
        atEnd: Math.abs(element.scrollTop + element.clientHeight - element.scrollHeight) < 2,
      };
    });
    assert.equal(shown.atEnd, true);
    assert.equal(shown.lastInView.replace(/\s+/g, ' ').trim(), lines.at(-1));
    assert.equal(shown.first.replace(/\s+/g, ' ').trim(), lines[(pages - 1) * 500]);
    assert.equal(shown.count, paragraphs - (pages - 1) * 500);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Last page');

    // Two downloads at once, by keyboard: a bar each, named for its work;
    // another file's view shows neither.
    await page.evaluate(() => {
      window.barsSeen = [];
      const list = document.querySelector('#viewer-progress');
      new MutationObserver(() => {
        window.barsSeen.push(list.hidden ? [] : [...list.querySelectorAll('progress')].map((bar) => bar.getAttribute('aria-label')));
      }).observe(list, { childList: true, subtree: true, attributes: true });
    });
    const downloads = [];
    page.on('download', (saved) => downloads.push(saved));
    await page.getByRole('button', { name: 'Download ODT' }).focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Download DOCX');
    await page.locator('#file-input').setInputFiles(documents['memo.wm']);
    await selectFile(page, 'memo.wm');
    assert.equal(await page.locator('#viewer-progress').isHidden(), true, "memo.wm's view shows no other file's work");
    await expectSoon(() => downloads.length === 2);
    const names = downloads.map((saved) => saved.suggestedFilename()).sort();
    assert.deepEqual(names, ['long-report.docx', 'long-report.odt']);
    const barsSeen = await page.evaluate(() => window.barsSeen);
    assert.ok(
      barsSeen.some((bars) => bars.includes(`Writing ODT: ${name}`) && bars.includes(`Writing DOCX: ${name}`)),
      `bars seen: ${JSON.stringify(barsSeen)}`,
    );
    await selectFile(page, name);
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
      assert.equal(result.identity.verdict, 'sound');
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

    assert.equal(got.notes.identity.verdict, 'not a document');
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

// Waits until condition() holds, for at most two minutes.
async function expectSoon(condition) {
  for (const start = Date.now(); !condition(); await new Promise((resolve) => setTimeout(resolve, 50))) {
    if (Date.now() - start > 120_000) throw new Error(`not so after two minutes: ${condition}`);
  }
}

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
