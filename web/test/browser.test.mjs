// The viewer page in a real browser: the installed Chromium, driven by
// puppeteer-core, opens files through the page's file input and its drop
// handler, and what the page shows and downloads is checked against the
// converter.
// Run by ./test.sh web; by hand, node --test web/test/ with SITE (the page,
// build/web/site), EWP4 and EWP4_LONG (the converter and the long sample of
// build/linux), OUT (the screenshots' folder) and CHROMIUM when not the defaults.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
         writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { basename, delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';
import { attributeChanges, longTabRun, repeatedRuns, wideRuler } from './documents.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = resolve(process.env.SITE ?? join(root, 'build/web/site'));
const ewp4 = resolve(process.env.EWP4 ?? join(root, 'build/linux/ewp4'));
const longSample = resolve(process.env.EWP4_LONG ?? join(root, 'build/linux/samples/long.ewp'));
const outDir = resolve(process.env.OUT ?? join(root, 'build/web/test'));
const samples = ['letter.ewp', 'table.ewp'].map((name) => join(root, 'samples', name));

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser'])
      if (existsSync(join(dir, name))) return join(dir, name);
  throw new Error('no chromium on PATH (or name it in CHROMIUM)');
}

// What the converter makes of a file: its output, or the reason it gives;
// for a damaged document (exit 9) its output and its one warning line.
const DAMAGED = 9;
function convert(command, file, fields = 'placeholder') {
  const run = spawnSync(ewp4, [command, '--fields', fields, file], { maxBuffer: 1 << 28 });
  if (run.status === 0) return { output: run.stdout, status: 0 };
  const message = run.stderr.toString().trim();
  const prefix = `ewp4: ${file}: `;
  assert.ok(message.startsWith(prefix) && !message.includes('\n'), `converter message: ${message}`);
  const said = message.slice(prefix.length);
  if (run.status === DAMAGED) return { output: run.stdout, warning: said, status: run.status };
  return { reason: said, status: run.status };
}
const lines = (buffer) => buffer.toString().split('\n').slice(0, -1);

let server, browser, scratch, profile;
const problems = []; // console errors and uncaught exceptions of every page

before(async () => {
  mkdirSync(outDir, { recursive: true });
  scratch = mkdtempSync(join(tmpdir(), 'ewp4-web-'));
  server = await serve(site);
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  profile = mkdtempSync(join(tmpdir(), 'ewp4-chromium-'));
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: false, args,
                                     userDataDir: profile });
});

after(async () => {
  await browser?.close();
  server?.close();
  for (const dir of [scratch, profile]) if (dir) rmSync(dir, { recursive: true, force: true });
});

const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const SMALL_PHONE = { width: 320, height: 640, isMobile: true, hasTouch: true };

async function newPage({ fields = 'placeholder', downloads, viewport = DESKTOP, dark = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
  // Every long task of the page's thread, for the longest while a document opens.
  await page.evaluateOnNewDocument(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longTasks.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => {
    if (!r.url().startsWith(server.url) && !r.url().startsWith('blob:'))
      problems.push(`request off the page's server: ${r.url()}`);
  });
  if (downloads) {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  }
  await page.goto(server.url);
  await page.select('#fields', fields);
  return page;
}

// Waits until the page shows the document or a problem; then what it shows.
async function whenShown(page) {
  await page.waitForFunction(() => ['shown', 'problem'].includes(document.documentElement.dataset.state),
                             { timeout: 60000 });
  return page.evaluate(() => ({
    problem: document.getElementById('problem').hidden ? null
      : document.getElementById('problem').textContent,
    warning: document.getElementById('warning').hidden ? null
      : document.getElementById('warning').textContent,
    status: document.getElementById('status').textContent,
    title: document.title,
  }));
}

// Whether the page records long tasks at all: a check of the measure itself
// (a task of its own; what the test evaluates is none).
async function assertLongTasksSeen(page) {
  await page.evaluate(() => {
    window.longTasks = [];
    setTimeout(() => { const end = performance.now() + 150; while (performance.now() < end); }, 0);
  });
  await page.waitForFunction(() => window.longTasks.some((d) => d >= 150), { timeout: 20000 });
}

// Opens a file as a user does; what the page shows, with the time it took
// and the longest task of the page's thread meanwhile.
async function openFile(page, file) {
  await page.evaluate(() => { delete document.documentElement.dataset.state; window.longTasks = []; });
  const started = performance.now();
  await (await page.$('#file')).uploadFile(file);
  const shown = await whenShown(page);
  shown.ms = Math.round(performance.now() - started);
  shown.longestTask = await page.evaluate(() => Math.max(0, ...window.longTasks));
  return shown;
}

// The drawn paragraphs as the text converter writes them: a form feed before
// a paragraph on a new page; the tab characters are in the drawn text; the
// pieces of a long paragraph joined. The HTML writer draws a hard hyphen as
// U+2011 where text has '-'.
function shownParagraphs(page, printed = false) {
  return page.evaluate((printed) => {
    const main = printed ? window.printed : document.getElementById('document').shadowRoot.querySelector('main');
    const out = [];
    for (const p of main.querySelectorAll('[data-drawn] > p')) {
      const index = Number(p.dataset.paragraph);
      const text = p.textContent.replaceAll('\u2011', '-');
      if (out.at(-1)?.index === index) out.at(-1).text += text;
      else out.push({ index, text: (p.classList.contains('page-break') ? '\f' : '') + text });
    }
    return { paragraphs: out, chunks: main.children.length };
  }, printed);
}

function assertShownAsText(shown, expected) {
  assert.ok(shown.paragraphs.length > 0, 'nothing drawn');
  for (const { index, text } of shown.paragraphs)
    assert.equal(text, expected[index], `paragraph ${index + 1}`);
}

const plural = (n, word) => `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
function summary(file, expected) {
  const pages = 1 + expected.filter((line) => line.startsWith('\f')).length;
  return `${basename(file)}: ${plural(expected.length, 'paragraph')}, ${plural(pages, 'page')}.`;
}

// What a browser fetches to show a document, compressed as a server sends it.
const SITE_FILES = ['index.html', 'viewer.css', 'viewer.js', 'worker.js', 'ewp4.js', 'ewp4.wasm', 'sw.js'];
test('the page weighs at most 150 KB gzipped', () => {
  const sizes = SITE_FILES.map((f) => [f, gzipSync(readFileSync(join(site, f)), { level: 9 }).length]);
  const total = sizes.reduce((sum, [, n]) => sum + n, 0);
  console.log(`gzipped: ${sizes.map(([f, n]) => `${f} ${n}`).join(' + ')} = ${total} bytes`);
  assert.ok(total <= 150 * 1024, `${total} bytes`);
});

test('each sample is shown as the converter writes it, and downloads are its outputs', async () => {
  const downloads = join(scratch, 'downloads');
  mkdirSync(downloads);
  for (const file of samples) {
    const expected = lines(convert('text', file).output);
    const page = await newPage({ downloads });
    const shown = await openFile(page, file);
    assert.equal(shown.problem, null);
    assert.ok(shown.status.startsWith(summary(file, expected)), shown.status);
    const drawn = await shownParagraphs(page);
    assert.equal(drawn.paragraphs.length, expected.length, 'a short document is drawn whole');
    assertShownAsText(drawn, expected);
    // Drawn as the converter's HTML page draws it: the same paragraphs, the same style.
    const same = await page.evaluate((html) => {
      const page = new DOMParser().parseFromString(html, 'text/html');
      const root = document.getElementById('document').shadowRoot;
      const paragraphs = (within, selector) => [...within.querySelectorAll(selector)].map((p) => {
        const copy = p.cloneNode(true);
        delete copy.dataset.piece;
        delete copy.dataset.paragraph;
        return copy.outerHTML;
      });
      return { paragraphs: paragraphs(root, '[data-drawn] > p'), expected: paragraphs(page, 'main > p'),
               style: root.querySelector('style').textContent.includes(page.querySelector('style').textContent.trim()) };
    }, convert('html', file).output.toString());
    assert.deepEqual(same.paragraphs, same.expected);
    assert.ok(same.style, 'the page style is the converter\'s');

    const base = basename(file, '.ewp');
    for (const [extension, command] of [['.txt', 'text'], ['.html', 'html'], ['.md', 'md']]) {
      await page.click(`#downloads button[data-format="${extension}"]`);
      const saved = join(downloads, base + extension);
      for (let waited = 0; !existsSync(saved) && waited < 10000; waited += 50)
        await new Promise((r) => setTimeout(r, 50));
      assert.ok(existsSync(saved), `no download ${saved} (have ${readdirSync(downloads)})`);
      assert.ok(readFileSync(saved).equals(convert(command, file).output), `${base}${extension}`);
    }
    if (base === 'table') await page.screenshot({ path: join(outDir, 'table.png'), fullPage: true });
    await page.close();
  }
});

test("date and time fields show the conversion's date and time, or placeholders", async () => {
  const [file] = samples;
  const before = lines(convert('text', file, 'now').output);
  const page = await newPage({ fields: 'now' });
  await openFile(page, file);
  const drawn = await shownParagraphs(page);
  const afterward = lines(convert('text', file, 'now').output);
  // The minute may turn while the page opens the file.
  try {
    assertShownAsText(drawn, before);
  } catch {
    assertShownAsText(drawn, afterward);
  }
  assert.ok(before.some((line) => /\d{4}-\d\d-\d\d/.test(line)), 'the letter has a date field');
  // Switched to placeholders, the drawn paragraphs are drawn again.
  await page.evaluate(() => { delete document.documentElement.dataset.state; });
  await page.select('#fields', 'placeholder');
  await whenShown(page);
  assertShownAsText(await shownParagraphs(page), lines(convert('text', file).output));
  await page.close();
});

test('damaged and foreign files show what the converter shows', async () => {
  const letter = readFileSync(samples[0]);
  let seed = 12345; // the same noise on every run
  const noise = Buffer.alloc(4000, 0).map(() => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
  // What the converter does with each: shows it, shows it as damaged, or refuses it.
  const cases = {
    'cut.ewp': [letter.subarray(0, 300), 'damaged'],          // ends inside the text
    'cut-short.ewp': [letter.subarray(0, 120), 'damaged'],
    'header-only.ewp': [letter.subarray(0, 16), 'damaged'],
    'noise-body.ewp': [Buffer.concat([letter.subarray(0, 200), noise]), 'damaged'],
    'empty.ewp': [Buffer.alloc(0), 'refused'],
    'picture.png': [Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), 'refused'],
    'notes.txt': [Buffer.from('Shopping list\nbread\nmilk\n'), 'refused'],
  };
  for (const [name, [bytes, kind]] of Object.entries(cases)) {
    const file = join(scratch, name);
    writeFileSync(file, bytes);
    const expected = convert('text', file);
    const page = await newPage();
    const shown = await openFile(page, file);
    if (kind === 'refused') {
      assert.ok(expected.reason, `${name}: the converter converted it`);
      assert.equal(shown.problem, `${name}: ${expected.reason}`, name);
      assert.equal(shown.warning, null, name);
    } else {
      assert.equal(expected.status, kind === 'damaged' ? DAMAGED : 0, `${name}: converter exit`);
      assert.equal(shown.problem, null, name);
      assert.equal(shown.warning, expected.warning ?? null, name);
      // Nothing made up from bytes beyond the end of the file (read as 0xFF, U+00A0 in code page 437).
      if (!bytes.includes(0xff))
        assert.ok(!expected.output.toString().includes('\u00a0'), `${name}: U+00A0 in the converter's text`);
      const text = lines(expected.output);
      assert.ok(shown.status.startsWith(summary(file, text)), `${name}: ${shown.status}`);
      if (text.length > 0) {
        const drawn = await shownParagraphs(page);
        assert.equal(drawn.paragraphs.length, text.length, `${name}: drawn whole`);
        assertShownAsText(drawn, text);
      } else {
        assert.match(shown.status, /holds no text/, name);
      }
    }
    await page.close();
  }
});

test('a file that is refused after a document leaves nothing of that document on show', async () => {
  const page = await newPage();
  await openFile(page, samples[0]);
  const file = join(scratch, 'after.txt');
  writeFileSync(file, 'not a document\n');
  const shown = await openFile(page, file);
  assert.equal(shown.problem, `after.txt: ${convert('text', file).reason}`);
  assert.equal(shown.title, 'Enable Word Processor 4.x viewer', 'the title names no document');
  assert.deepEqual(await page.evaluate(() => ({
    paragraphs: document.getElementById('document').shadowRoot.querySelectorAll('p').length,
    tools: document.getElementById('find').checkVisibility(),
  })), { paragraphs: 0, tools: false });
  await page.close();
});

test('a file dropped on the page is opened; of several, the first, with a word about the others', async () => {
  const [file, other] = samples;
  const page = await newPage();
  const drop = (files) => page.evaluate((files) => {
    delete document.documentElement.dataset.state;
    const transfer = new DataTransfer();
    for (const [name, base64] of files)
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    for (const type of ['dragover', 'drop'])
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map((f) => [basename(f), readFileSync(f).toString('base64')]));
  const notice = () => page.$eval('#notice', (n) => (n.hidden ? null : n.textContent));
  await drop([file]);
  let shown = await whenShown(page);
  assert.equal(shown.problem, null);
  assertShownAsText(await shownParagraphs(page), lines(convert('text', file).output));
  assert.equal(await notice(), null);
  await drop([other, file]);
  shown = await whenShown(page);
  assertShownAsText(await shownParagraphs(page), lines(convert('text', other).output));
  await page.waitForFunction(() => !document.getElementById('notice').hidden);
  assert.match(await notice(), new RegExp(`^2 files were dropped.*${basename(other)}`));
  await page.close();
});

// The longest task of the page's thread while it opens a document, for the record.
const openTimes = [];

test('the long sample: drawn as it is scrolled to, the page shown, search, go to page, print', async () => {
  const expected = lines(convert('text', longSample).output);
  const page = await newPage();
  // What the browser would print: the document as drawn when print is called.
  await page.evaluateOnNewDocument(() => {
    window.print = () => { window.printed = document.getElementById('document').shadowRoot.querySelector('main').cloneNode(true); };
  });
  await page.reload();
  await page.select('#fields', 'placeholder');
  const shown = await openFile(page, longSample);
  assert.equal(shown.problem, null);
  assert.ok(shown.status.startsWith(summary(longSample, expected)), shown.status);
  const pages = 1 + expected.filter((line) => line.startsWith('\f')).length;
  const first = await shownParagraphs(page);
  assertShownAsText(first, expected);
  assert.ok(first.paragraphs.length < expected.length / 10, `${first.paragraphs.length} drawn at once`);
  assert.equal(await page.$eval('#page-indicator', (p) => p.textContent), `Page 1 of ${pages}`);
  assert.doesNotMatch(shown.status, /\d\s*ms\b/, 'no timings for developers in the page');

  // To the end: the last paragraphs get drawn when they come into view, and the indicator follows.
  const scrolled = performance.now();
  await page.evaluate(() => document.getElementById('viewport').scrollTo(0, 1e9));
  await page.waitForFunction(() => {
    const main = document.getElementById('document').shadowRoot.querySelector('main');
    const last = main.lastElementChild.lastElementChild;
    return last?.dataset.drawn !== undefined && last.children.length > 0;
  }, { timeout: 20000, polling: 'raf' });
  const toEnd = Math.round(performance.now() - scrolled);
  const end = await shownParagraphs(page);
  assert.ok(end.paragraphs.some((p) => p.index === expected.length - 1), 'the last paragraph is drawn');
  assertShownAsText(end, expected);
  await page.waitForFunction((pages) => document.getElementById('page-indicator').textContent === `Page ${pages} of ${pages}`,
                             { timeout: 20000 }, pages);
  // Chunks far from the screen are let go of: the page does not keep the whole document drawn.
  assert.ok(end.paragraphs.length < expected.length / 4, `${end.paragraphs.length} paragraphs kept drawn`);

  // Go to page: typed into the page box, the page's first paragraph at the top.
  await page.evaluate(() => document.getElementById('viewport').scrollTo(0, 0));
  await page.keyboard.press('g');
  await page.keyboard.type('12');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('page-indicator').textContent.startsWith('Page 12 of'),
                             { timeout: 20000 });
  // Keys: Home to the top, Page Down a screen on, End to the last page.
  await page.keyboard.press('Home');
  await page.keyboard.press('PageDown');
  assert.ok(await page.$eval('#viewport', (v) => v.scrollTop > 0.8 * v.clientHeight && v.scrollTop < 1.1 * v.clientHeight));
  await page.keyboard.press('End');
  await page.waitForFunction((pages) => document.getElementById('page-indicator').textContent === `Page ${pages} of ${pages}`,
                             { timeout: 20000 }, pages);

  // Search from the top for text near the end, not drawn yet: counted over the whole document.
  const needle = expected.at(-2).slice(0, 12);
  const count = expected.join('\n').toLowerCase().split(needle.toLowerCase()).length - 1;
  await page.keyboard.press('Home');
  await page.keyboard.down('Control'); // to the page's search box, not the browser's
  await page.keyboard.press('f');
  await page.keyboard.up('Control');
  await page.keyboard.type(needle.toUpperCase());
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('document').shadowRoot.querySelector('mark.current'),
                             { timeout: 20000 });
  const found = () => page.evaluate(() => {
    const root = document.getElementById('document').shadowRoot;
    const current = root.querySelector('mark.current');
    const box = current.getBoundingClientRect();
    const p = current.closest('p');
    return { matches: document.getElementById('matches').textContent, marked: current.textContent,
             paragraph: Number(p.dataset.paragraph), others: root.querySelectorAll('mark:not(.current)').length,
             inView: box.top >= 0 && box.bottom <= window.innerHeight };
  });
  const at = await found();
  assert.equal(at.matches, `1 of ${count.toLocaleString('en')}`);
  assert.equal(at.marked.toLowerCase(), needle.toLowerCase());
  assert.ok(at.inView, 'the match is scrolled into view');
  // n goes on to the next match, p back to the last; the current one is the only one marked as current.
  await page.keyboard.press('Escape');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('p');
  await page.waitForFunction((c) => document.getElementById('matches').textContent === `${c} of ${c}`, {}, count.toLocaleString('en'));
  const last = await found();
  assert.ok(last.paragraph >= at.paragraph, 'the last match is at or after the first');
  assert.equal(await page.evaluate(() => document.getElementById('document').shadowRoot.querySelectorAll('mark.current').length), 1);

  // Printing: every chunk drawn first, with progress, then the browser's print.
  await page.click('#print');
  await page.waitForSelector('#progress:not([hidden])', { timeout: 20000 });
  assert.match(await page.$eval('#progress-text', (p) => p.textContent), /^Preparing to print… \d+ %$/);
  await page.waitForFunction(() => window.printed, { timeout: 120000 });
  const all = await shownParagraphs(page, true);
  assert.equal(all.paragraphs.length, expected.length);
  assertShownAsText(all, expected);

  await assertLongTasksSeen(page);
  openTimes.push(`long.ewp: shown in ${shown.ms} ms, longest task ${shown.longestTask} ms, ` +
                 `the end drawn ${toEnd} ms after a jump to it`);
  assert.ok(shown.longestTask < 100, `a task of ${shown.longestTask} ms`);
  await page.close();
});

test('100 MB of text in runs with no break: progress, cancel, then shown wrapped without blocking the page', async () => {
  const file = join(scratch, 'runs.ewp');
  writeFileSync(file, repeatedRuns(40));
  const expected = lines(convert('text', file).output);
  assert.ok(expected.join('\n').length > 100e6, 'the document holds 100 MB of text');
  const page = await newPage();
  // Cancelled while the progress shows: no document, and the page says so.
  await page.evaluate(() => { window.longTasks = []; });
  await (await page.$('#file')).uploadFile(file);
  await page.waitForSelector('#progress:not([hidden])', { timeout: 20000 });
  assert.match(await page.$eval('#progress-text', (p) => p.textContent), /^Reading… \d+ %$/);
  await page.click('#cancel');
  await page.waitForFunction(() => document.documentElement.dataset.state === 'cancelled', { timeout: 20000 });
  assert.match(await page.$eval('#status', (p) => p.textContent), /cancelled/);
  assert.equal(await page.$eval('#progress', (p) => p.hidden), true);

  const shown = await openFile(page, file);
  assert.equal(shown.problem, null);
  assert.ok(shown.status.startsWith(summary(file, expected)), shown.status);
  const drawn = await shownParagraphs(page);
  assert.ok(drawn.paragraphs.length > 0);
  assert.ok(expected[0].startsWith(drawn.paragraphs[0].text), 'the first paragraph is drawn as its start');
  // The runs wrap at the sheet: nothing runs past it.
  const wide = await page.evaluate(() => {
    const main = document.getElementById('document').shadowRoot.querySelector('main');
    const sheet = main.getBoundingClientRect();
    return [...main.querySelectorAll('p')].filter((p) => p.getBoundingClientRect().right > sheet.right + 1).length;
  });
  assert.equal(wide, 0, 'paragraphs past the sheet');
  await assertLongTasksSeen(page);

  // A download of it cancelled: the document stays, and the page goes on with a new worker.
  await page.click('#downloads button[data-format=".txt"]');
  await page.waitForSelector('#progress:not([hidden])', { timeout: 20000 });
  assert.match(await page.$eval('#progress-text', (p) => p.textContent), /^Writing Text… \d+ %$/);
  await page.click('#cancel');
  await page.type('#search', 'x x'); // where one running line meets the next
  await page.waitForFunction(() => / of /.test(document.getElementById('matches').textContent), { timeout: 30000 });
  assert.equal(await page.$eval('#matches', (m) => m.textContent), '1 of 360');
  openTimes.push(`runs.ewp (${(expected.join('\n').length / 1e6).toFixed(0)} MB of text): shown in ${shown.ms} ms, ` +
                 `longest task ${shown.longestTask} ms`);
  assert.ok(shown.longestTask < 100, `a task of ${shown.longestTask} ms`);
  await page.close();
});

test("a document too large for the browser's memory: its size and the converter's command", async () => {
  const file = join(scratch, 'huge.ewp');
  writeFileSync(file, repeatedRuns(200));
  const page = await newPage();
  const shown = await openFile(page, file);
  assert.equal(shown.problem, 'huge.ewp (6.0 MB, 510 MB of text) is too large to show in this browser\'s memory. ' +
               'The converter reads it in little memory: ewp4 text huge.ewp (or html, md) writes it whole.');
  assert.equal(shown.title, 'Enable Word Processor 4.x viewer');
  openTimes.push(`huge.ewp (510 MB of text): refused after ${shown.ms} ms, longest task ${shown.longestTask} ms`);
  await page.close();
});

test('a run of tabs longer than a piece: cut between two tabs, drawn as the converter writes it', async () => {
  const file = join(scratch, 'tab-run.ewp');
  writeFileSync(file, longTabRun());
  const expected = lines(convert('text', file).output);
  assert.equal(expected[0], `before${'\t'.repeat(2100)}after`);
  const page = await newPage();
  await openFile(page, file);
  await page.evaluate(() => document.getElementById('viewport').scrollTo(0, 1e9));
  await page.waitForFunction(() => {
    const main = document.getElementById('document').shadowRoot.querySelector('main');
    const last = main.lastElementChild.lastElementChild;
    return last?.dataset.drawn !== undefined && last.children.length > 0;
  }, { timeout: 20000, polling: 'raf' });
  const pieces = await page.evaluate(() => document.getElementById('document').shadowRoot
    .querySelectorAll('main [data-drawn] > p[data-paragraph="0"]').length);
  assert.equal(pieces, 2, 'the paragraph is drawn in two pieces');
  const drawn = await shownParagraphs(page);
  assert.equal(drawn.paragraphs.length, expected.length);
  assertShownAsText(drawn, expected);
  await page.close();
});

test('search: "n of N", and a match across an attribute change marked whole', async () => {
  const file = join(scratch, 'hinges.ewp');
  writeFileSync(file, attributeChanges());
  assert.match(convert('html', file).output.toString(), /hinges<\/span><span><b>\. they/, 'the match crosses into bold');
  const page = await newPage();
  await openFile(page, file);
  await page.type('#search', 'hinges');
  await page.waitForFunction(() => document.getElementById('matches').textContent === '1 of 2');
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('matches').textContent === '2 of 2');
  await page.click('#search', { clickCount: 3 });
  await page.type('#search', 'HINGES. THEY');
  await page.waitForFunction(() => document.getElementById('matches').textContent === '1 of 1');
  const marks = await page.evaluate(() => [...document.getElementById('document').shadowRoot.querySelectorAll('mark')]
    .map((m) => ({ text: m.textContent, current: m.classList.contains('current'), bold: !!m.closest('b') })));
  assert.deepEqual(marks, [{ text: 'hinges', current: true, bold: false }, { text: '. they', current: true, bold: true }]);
  await page.click('#search', { clickCount: 3 });
  await page.type('#search', 'nowhere');
  await page.waitForFunction(() => document.getElementById('matches').textContent === 'no matches');
  await page.close();
});

test('the page fits phones: no sideways scrolling, a compact header; zoom on larger screens', async () => {
  const wide = join(scratch, 'wide-ruler.ewp');
  writeFileSync(wide, wideRuler());
  // Reflowed by itself on phones; the page scaled to the width when chosen.
  const fits = (page) => page.evaluate(() => {
    const v = document.getElementById('viewport');
    return { page: document.documentElement.scrollWidth, window: window.innerWidth,
             viewport: v.scrollWidth, room: v.clientWidth,
             header: document.querySelector('header').getBoundingClientRect().height,
             reflow: document.getElementById('reflow').getAttribute('aria-pressed'),
             zoom: document.getElementById('zoom-level').textContent };
  });
  for (const viewport of [PHONE, SMALL_PHONE]) {
    for (const file of [...samples, wide, longSample]) {
      const page = await newPage({ viewport });
      await openFile(page, file);
      for (const reflow of ['true', 'false']) {
        const fit = await fits(page);
        const where = `${basename(file)} at ${viewport.width}x${viewport.height}, reflow ${fit.reflow}`;
        assert.equal(fit.reflow, reflow, where);
        assert.equal(fit.zoom === '100%', reflow === 'true', `${where}: ${fit.zoom}`);
        assert.ok(fit.page <= fit.window, `${where}: the page is ${fit.page} px wide`);
        assert.ok(fit.viewport <= fit.room, `${where}: the document is ${fit.viewport} px wide in ${fit.room}`);
        assert.ok(fit.header <= 60, `${where}: the header takes ${fit.header} px`);
        if (reflow === 'false') break;
        await page.click('#menu-button');
        await page.click('#reflow');
        await page.keyboard.press('Escape'); // the menu closes
        assert.equal(await page.$eval('#menu', (m) => m.checkVisibility()), false);
      }
      await page.close();
    }
  }
  const page = await newPage();
  await openFile(page, samples[0]);
  const level = () => page.$eval('#zoom-level', (z) => z.textContent);
  assert.equal(await level(), '100%');
  assert.equal(await page.$eval('#reflow', (b) => b.getAttribute('aria-pressed')), 'false', 'the sheet on a desktop');
  await page.click('#zoom-in');
  assert.equal(await level(), '110%');
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  assert.equal(await level(), '90%');
  await page.click('#zoom-fit');
  const fitted = await page.evaluate(() => {
    const sheet = document.getElementById('document').shadowRoot.querySelector('main').getBoundingClientRect();
    return { sheet: sheet.width, room: document.getElementById('viewport').clientWidth };
  });
  assert.ok(fitted.sheet <= fitted.room && fitted.sheet > fitted.room - 40, JSON.stringify(fitted));
  await page.close();
});

test('opened as a file, the page says what to do', async () => {
  const page = await browser.newPage(); // its refused script is the point: not among the problems
  await page.goto(pathToFileURL(join(site, 'index.html')).href);
  await new Promise((r) => setTimeout(r, 1500));
  const note = await page.$eval('#needs-server', (p) => (p.checkVisibility({ visibilityProperty: true }) ? p.textContent : null));
  assert.match(note ?? '', /opened as a file.*web server.*serve\.mjs/s);
  await page.close();
});

test('accessibility: no violations of an audit, light and dark, desktop and phone; a help panel of keys', async () => {
  const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  for (const viewport of [DESKTOP, PHONE]) {
    for (const dark of [false, true]) {
      const page = await browser.newPage();
      await page.setBypassCSP(true); // for the audit's own script
      await page.setViewport(viewport);
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
      await page.goto(server.url);
      await page.select('#fields', 'placeholder');
      await openFile(page, samples[0]);
      await page.type('#search', 'the');
      await page.waitForFunction(() => /of/.test(document.getElementById('matches').textContent));
      const where = `${viewport.width}x${viewport.height} ${dark ? 'dark' : 'light'}`;
      await page.screenshot({ path: join(outDir, `viewer-${viewport === PHONE ? 'phone' : 'desktop'}-${dark ? 'dark' : 'light'}.png`) });
      await page.addScriptTag({ content: axe });
      // The sheet stays white in the dark theme until the reader asks for a dark one.
      const sheet = () => page.evaluate(() => getComputedStyle(document.getElementById('document').shadowRoot.querySelector('main')).filter);
      assert.equal(await sheet(), 'none', where);
      const audit = async () => page.evaluate(async () => {
        const result = await window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] });
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
      });
      assert.deepEqual(await audit(), [], where);
      if (viewport === PHONE) {
        await page.click('#menu-button');
        assert.deepEqual(await audit(), [], `${where}, its menu open`);
        await page.screenshot({ path: join(outDir, `viewer-phone-menu-${dark ? 'dark' : 'light'}.png`) });
        await page.click('#menu-button');
      }
      // The focus ring, reached with Tab, against what is behind it (the audit does not measure it): 3:1 at least.
      const rings = [];
      await page.evaluate(() => document.activeElement.blur());
      for (let i = 0; i < 30 && rings.length < 2; i++) {
        await page.keyboard.press('Tab');
        const ring = await page.evaluate(() => {
          const el = document.activeElement;
          const behind = { search: 'header', viewport: 'body' }[el.id];
          if (!behind) return null;
          const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
          const luminance = (c) => {
            const [r, g, b] = rgb(c).map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
          };
          const style = getComputedStyle(el);
          const [x, y] = [luminance(style.outlineColor), luminance(getComputedStyle(document.querySelector(behind)).backgroundColor)]
            .sort((p, q) => q - p);
          return [el.id, style.outlineStyle === 'none' ? 0 : (x + 0.05) / (y + 0.05)];
        });
        if (ring) rings.push(ring);
      }
      assert.deepEqual(rings.map(([id]) => id).sort(), ['search', 'viewport'], `${where}: Tab reaches the search box and the document`);
      for (const [id, ratio] of rings) assert.ok(ratio >= 3, `${where}: the focus ring of #${id} at ${ratio.toFixed(2)}:1`);
      await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press('d');
      assert.match(await sheet(), /invert\(1\)/, `${where}: d darkens the sheet`);
      await page.keyboard.press('d');
      await page.keyboard.press('?');
      assert.equal(await page.$eval('#help', (d) => d.open), true, 'the help panel opens on ?');
      assert.deepEqual(await audit(), [], `${where}, its help panel open`);
      await page.keyboard.press('Escape');
      assert.equal(await page.$eval('#help', (d) => d.open), false);
      await page.close();
    }
  }
});

test('for the record: opening times', () => {
  for (const line of openTimes) console.log(line);
});

test('once opened, the page opens documents again with its server gone', async () => {
  const own = await serve(site);
  const page = await browser.newPage();
  await page.goto(own.url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const closed = new Promise((done) => own.close(done));
  own.closeAllConnections();
  await closed;
  await page.reload();
  await page.select('#fields', 'placeholder');
  const [file] = samples;
  const shown = await openFile(page, file);
  assert.equal(shown.problem, null);
  assertShownAsText(await shownParagraphs(page), lines(convert('text', file).output));
  await page.close();
});

test('without its program the page says why, not a blank page', async () => {
  const broken = join(scratch, 'site-without-wasm');
  cpSync(site, broken, { recursive: true });
  rmSync(join(broken, 'ewp4.wasm'));
  const own = await serve(broken);
  const page = await browser.newPage(); // its failed fetch is the point: not among the problems
  await page.goto(own.url);
  await page.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 20000 });
  assert.match(await page.$eval('#problem', (p) => p.textContent), /could not load its program/);
  await page.close();
  own.close();
  own.closeAllConnections();
});

test('no page logged an error or fetched from elsewhere', () => {
  assert.deepEqual(problems, []);
});
