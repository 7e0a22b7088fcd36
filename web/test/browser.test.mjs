// The viewer page in a real browser: the installed Chromium, driven by
// puppeteer-core, opens files through the page's file input and its drop
// handler, and what the page shows and downloads is checked against the
// converter.
// Run by ./test.sh web; by hand, node --test web/test/ with SITE (the page,
// build/web/site), EWP4 and EWP4_LONG (the converter and the long sample of
// build/linux), OUT (the screenshot's folder) and CHROMIUM when not the defaults.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync,
         writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';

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

async function newPage({ fields = 'placeholder', downloads } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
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
  await page.waitForFunction(
    () => document.documentElement.dataset.shownMs || !document.getElementById('problem').hidden,
    { timeout: 30000 });
  return page.evaluate(() => ({
    problem: document.getElementById('problem').hidden ? null
      : document.getElementById('problem').textContent,
    warning: document.getElementById('warning').hidden ? null
      : document.getElementById('warning').textContent,
    status: document.getElementById('status').textContent,
    shownMs: Number(document.documentElement.dataset.shownMs),
  }));
}

async function openFile(page, file) {
  await page.evaluate(() => delete document.documentElement.dataset.shownMs);
  await (await page.$('#file')).uploadFile(file);
  return whenShown(page);
}

// The drawn paragraphs as the text converter writes them: a form feed before
// a paragraph on a new page; the tab characters are in the drawn text.
// The HTML renderer draws a hard hyphen as U+2011 where text has '-'.
function shownParagraphs(page) {
  return page.evaluate(() => {
    const main = document.getElementById('document').shadowRoot.querySelector('main');
    const out = [];
    for (const chunk of main.children) {
      if (!chunk.dataset.drawn) continue;
      [...chunk.children].forEach((p, j) => {
        let text = p.classList.contains('page-break') ? '\f' : '';
        text += p.textContent;
        out.push({ index: Number(chunk.dataset.first) + j, text: text.replaceAll('\u2011', '-') });
      });
    }
    return { paragraphs: out, chunks: main.children.length };
  });
}

function assertShownAsText(shown, expected) {
  assert.ok(shown.paragraphs.length > 0, 'nothing drawn');
  for (const { index, text } of shown.paragraphs)
    assert.equal(text, expected[index], `paragraph ${index + 1}`);
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
function summary(file, expected) {
  const pages = 1 + expected.filter((line) => line.startsWith('\f')).length;
  return `${basename(file)}: ${plural(expected.length, 'paragraph')}, ${plural(pages, 'page')}.`;
}

test('the page and its script stay within 300 KB', () => {
  const sizes = ['ewp4.wasm', 'ewp4.js', 'viewer.js'].map((f) => statSync(join(site, f)).size);
  const total = sizes.reduce((a, b) => a + b);
  console.log(`size: ewp4.wasm ${sizes[0]} + ewp4.js ${sizes[1]} + viewer.js ${sizes[2]} = ${total} bytes`);
  assert.ok(total <= 300000, `${total} bytes`);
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
      const paragraphs = (within, selector) => [...within.querySelectorAll(selector)].map((p) => p.outerHTML);
      return { paragraphs: paragraphs(root, 'main > div > p'), expected: paragraphs(page, 'main > p'),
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
  await page.select('#fields', 'placeholder');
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
  assert.deepEqual(await page.evaluate(() => ({
    paragraphs: document.getElementById('document').shadowRoot.querySelectorAll('p').length,
    tools: document.getElementById('document-tools').checkVisibility(),
  })), { paragraphs: 0, tools: false });
  await page.close();
});

test('a file dropped on the page is opened', async () => {
  const [file] = samples;
  const page = await newPage();
  await page.evaluate((name, base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    for (const type of ['dragover', 'drop'])
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, basename(file), readFileSync(file).toString('base64'));
  const shown = await whenShown(page);
  assert.equal(shown.problem, null);
  assertShownAsText(await shownParagraphs(page), lines(convert('text', file).output));
  await page.close();
});

test('the long sample: paragraphs drawn as they are scrolled to, and search', async () => {
  const expected = lines(convert('text', longSample).output);
  const page = await newPage();
  const shown = await openFile(page, longSample);
  assert.equal(shown.problem, null);
  assert.ok(shown.status.startsWith(summary(longSample, expected)), shown.status);
  const first = await shownParagraphs(page);
  assertShownAsText(first, expected);
  assert.ok(first.paragraphs.length < expected.length / 10, `${first.paragraphs.length} drawn at once`);
  // To the end: the last paragraphs get drawn when they come into view.
  const scrolled = performance.now();
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await page.waitForFunction(() => {
    const main = document.getElementById('document').shadowRoot.querySelector('main');
    return main.lastElementChild.dataset.drawn && main.lastElementChild.children.length > 0;
  }, { timeout: 10000, polling: 'raf' });
  const toEnd = Math.round(performance.now() - scrolled);
  const end = await shownParagraphs(page);
  assert.ok(end.paragraphs.some((p) => p.index === expected.length - 1), 'the last paragraph is drawn');
  assertShownAsText(end, expected);

  // Search from the top for text near the end, not drawn yet: counted over the whole document.
  const needle = expected.at(-2).slice(0, 12);
  const count = expected.join('\n').toLowerCase().split(needle.toLowerCase()).length - 1;
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.keyboard.down('Control'); // to the page's search box, not the browser's
  await page.keyboard.press('f');
  await page.keyboard.up('Control');
  await page.keyboard.type(needle.toUpperCase());
  await page.keyboard.press('Enter');
  const found = await page.evaluate(() => {
    const current = document.getElementById('document').shadowRoot.querySelector('p.current');
    const box = current.getBoundingClientRect();
    return { matches: document.getElementById('matches').textContent, marked: current.querySelector('mark')?.textContent,
             inView: box.top >= 0 && box.bottom <= window.innerHeight };
  });
  assert.match(found.matches, new RegExp(`^${count} match`));
  assert.equal(found.marked?.toLowerCase(), needle.toLowerCase());
  assert.ok(found.inView, 'the match is scrolled into view');

  // Before printing, every paragraph is drawn: the whole document as the converter writes it.
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const all = await shownParagraphs(page);
  assert.equal(all.paragraphs.length, expected.length);
  assertShownAsText(all, expected);

  // Timings, for the record: opened twice more.
  const read = [], times = [];
  for (let i = 0; i < 3; i++) {
    const again = i === 0 ? shown : await openFile(page, longSample);
    times.push(again.shownMs);
    read.push(Number(await page.evaluate(() => document.documentElement.dataset.readMs)));
  }
  const mb = (statSync(longSample).size / 1e6).toFixed(1);
  console.log(`long.ewp (${mb} MB, ${expected.length} paragraphs, ${first.paragraphs.length} drawn at first): ` +
              `shown in ${times.join(', ')} ms; read by the module after ${read.join(', ')} ms; ` +
              `the end drawn ${toEnd} ms after a jump to it`);
  await page.close();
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
  await page.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 10000 });
  assert.match(await page.$eval('#problem', (p) => p.textContent), /could not load its program/);
  await page.close();
  own.close();
  own.closeAllConnections();
});

test('no page logged an error or fetched from elsewhere', () => {
  assert.deepEqual(problems, []);
});
