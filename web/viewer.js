// The viewer page: opens a file in memory and hands its bytes to the worker,
// where the module reads it; shows what the HTML writer draws, a chunk of
// pieces at a time as they are scrolled to, and lets go of chunks far away.
// Nothing leaves the page.
const PIECES_PER_CHUNK = 50;
const CHARS_PER_CHUNK = 8000;  // a chunk lays out in a few milliseconds, unbroken runs too
const LINE_PX = 19.2;          // 12pt at line-height 1.2, for the height of undrawn chunks
const CHARS_PER_LINE = 75;     // 540pt of 12pt monospace
const SHEET_PX = 816;          // the sheet's width at 100 % until it is measured: Letter
const MAX_FILE = 512 << 20;    // more than this is not read into the page's memory
const MOMENT_MS = 250;         // progress is shown for tasks that take longer
const ZOOMS = [0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];
const STATUS = ['', 'cannot be read', 'refused', 'out of memory'];
const TITLE = 'Enable Word Processor 4.x viewer';

const $ = (id) => document.getElementById(id);
const viewport = $('viewport');
const plural = (n, word, many = `${word}s`) => `${n.toLocaleString('en')} ${n === 1 ? word : many}`;
const megabytes = (bytes) => `${(bytes / 1e6).toFixed(bytes < 1e7 ? 1 : 0)} MB`;

// ---- The worker: requests and their answers, progress, cancel.

let worker = null;
let started = null; // resolves once the worker answered its first request
const waiting = new Map();
let nextId = 1;
let task = null; // the long task whose progress is shown: {name, timer}

class Cancelled extends Error {}
class Broken extends Error {}

function startWorker() {
  worker = new Worker('worker.js', { type: 'module' });
  worker.onmessage = ({ data }) => {
    if (data.type === 'progress') return showProgress(data.done);
    const call = waiting.get(data.id);
    waiting.delete(data.id);
    if (!call) return;
    if (data.error === undefined) return call.resolve(data.result);
    if (data.broken) stopWorker();
    call.reject(data.started === false ? new Broken(data.error) : new Error(data.error));
  };
  worker.onerror = (e) => {
    e.preventDefault();
    const calls = [...waiting.values()];
    stopWorker();
    for (const call of calls) call.reject(new Broken(e.message ?? 'the worker did not start'));
  };
  started = ask('formats');
  started.catch(() => {});
}

function stopWorker(reason) {
  worker?.terminate();
  worker = null;
  for (const call of waiting.values()) call.reject(reason ?? new Error('the viewer stopped'));
  waiting.clear();
}

function ask(op, args = {}, transfer = []) {
  if (!worker) startWorker();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, op, ...args }, transfer);
  });
}

// A long request: progress after a moment, and a Cancel button.
async function longTask(name, op, args, transfer) {
  endTask();
  task = { name, timer: setTimeout(() => showProgress(0), MOMENT_MS) };
  const mine = task;
  try {
    return await ask(op, args, transfer);
  } finally {
    if (task === mine) endTask();
  }
}

// The page's name for the task: the worker's is less particular.
function showProgress(done) {
  if (!task) return;
  $('progress').hidden = false;
  $('progress-text').textContent = `${task.name}… ${Math.floor(done * 100)} %`;
  $('progress-bar').value = done;
}

function endTask() {
  if (task) clearTimeout(task.timer);
  task = null;
  $('progress').hidden = true;
}

// Cancel: the worker is stopped; an open document is read again by a new one.
$('cancel').addEventListener('click', () => {
  const name = task?.name;
  endTask();
  if (printing) {
    printing.cancelled = true;
    return;
  }
  if (!worker || waiting.size === 0) return;
  stopWorker(new Cancelled());
  if (name === 'Reading') return;
  if (doc) reopen(doc);
});

// ---- Opening a document.

let doc = null;  // the open document
let opening = 0; // the latest file asked for: an earlier one still loading is dropped

function setState(state) {
  document.documentElement.dataset.state = state;
}

function showProblem(text) {
  $('problem').textContent = text;
  $('problem').hidden = false;
  $('status').textContent = '';
  setState('problem');
}

function notice(text) {
  $('notice').textContent = text;
  $('notice').hidden = !text;
}

function cannotStart(e) {
  console.warn(e);
  showProblem('The viewer could not load its program (ewp4.wasm). Open this page from a web ' +
              'server (see the README), not as a file.');
}

function closeDocument() {
  doc = null;
  $('document').shadowRoot?.replaceChildren();
  for (const id of ['find', 'pages', 'zoom', 'downloads', 'print', 'page-indicator', 'problem', 'warning'])
    $(id).hidden = true;
  $('matches').textContent = '';
  document.title = TITLE;
  document.body.classList.remove('all-drawn');
}

function fields() {
  if ($('fields').value !== 'now') return { date: '', time: '' };
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return { date: `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`,
           time: `${two(now.getHours())}:${two(now.getMinutes())}` };
}

const converterCommand = (name) => `ewp4 text ${/^[\w.,@%+=:/-]+$/.test(name) ? name : `'${name.replaceAll("'", "'\\''")}'`}`;

function tooLarge(name, size, text) {
  showProblem(`${name} (${megabytes(size)}${text ? `, ${megabytes(text)} of text` : ''}) is too large ` +
              `to show in this browser's memory. The converter reads it in little memory: ${converterCommand(name)} ` +
              '(or html, md) writes it whole.');
}

async function openFile(file) {
  const ticket = ++opening;
  closeDocument();
  notice('');
  setState('reading');
  $('status').textContent = `Reading ${file.name}…`;
  if (file.size > MAX_FILE) return tooLarge(file.name, file.size, 0);
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (e) {
    return ticket === opening && showProblem(`${file.name}: cannot be read (${e.message ?? e})`);
  }
  if (ticket !== opening) return;
  let opened;
  try {
    await started;
    opened = await longTask('Reading', 'open', { bytes, name: file.name, ...fields() }, [bytes]);
  } catch (e) {
    if (ticket !== opening) return;
    if (e instanceof Cancelled) {
      setState('cancelled');
      $('status').textContent = `Opening ${file.name} was cancelled.`;
      return;
    }
    if (e instanceof Broken) return cannotStart(e);
    // Memory the browser would not give ends the program with an abort.
    if (/memory|abort|OOM/i.test(e.message)) return tooLarge(file.name, file.size, 0);
    return showProblem(`${file.name}: the viewer failed inside its program (${e.message})`);
  }
  if (ticket !== opening) return;
  if (opened.status !== 0) return showProblem(`${file.name}: ${opened.message || STATUS[opened.status]}`);
  if (opened.tooLarge) return tooLarge(file.name, file.size, opened.textBytes);
  await show({ file, name: file.name, ...opened });
}

// After a cancel, the worker that held the document is gone: a new one reads it again.
async function reopen(d) {
  const bytes = await d.file.arrayBuffer();
  try {
    await ask('open', { bytes, name: d.name, ...fields() }, [bytes]);
  } catch (e) {
    if (doc === d) showProblem(`${d.name}: ${e.message}`);
  }
}

async function show(d) {
  d.count = d.paragraphs;
  d.pageCount = d.pieces.length ? d.pieces[d.pieces.length - 1] : 1;
  const host = $('document');
  const root = host.shadowRoot ?? host.attachShadow({ mode: 'open' });
  const style = document.createElement('style');
  style.textContent = d.style + SHEET_STYLE;
  d.main = document.createElement('main');
  root.replaceChildren(style, d.main);
  host.classList.remove('reflow');
  d.sheetWidth = d.main.offsetWidth; // before any zoom: offsetWidth is not zoomed
  d.matches = null;
  d.current = -1;
  doc = d;
  layOut(d);
  buildDownloads(d);
  $('search').value = '';
  for (const id of ['find', 'pages', 'zoom', 'downloads', 'print']) $(id).hidden = false;
  $('page-indicator').hidden = d.pieces.length === 0;
  $('page').max = d.pageCount;
  $('page-count').textContent = `of ${d.pageCount}`;
  document.title = `${d.name} - ${TITLE}`;
  $('status').textContent = `${d.name}: ${plural(d.count, 'paragraph')}, ${plural(d.pageCount, 'page')}.` +
    (d.count === 0 ? ' The document holds no text.' : '');
  // A damaged document is shown as far as it goes, with the converter's warning.
  $('warning').textContent = d.warning;
  $('warning').hidden = d.warning === '';
  setZoom(zoom.mode);
  viewport.scrollTop = 0;
  if (d.chunks.length > 0) await draw(d, d.chunks[0]);
  if (doc !== d) return;
  updatePage();
  setState('shown');
}

// Drawn on top of the writer's style: long runs wrap, the sheet is scaled,
// pages are sheets of their own, and matches are marked.
const SHEET_STYLE = `
main{zoom:var(--zoom,1);overflow:clip;box-shadow:0 1px 4px #0004}
@media screen{:host(.reflow) main{width:auto;padding:16px 12px}:host(.reflow) p{margin-right:0!important}}
p{overflow-wrap:anywhere}
p.more{text-indent:0!important}
p.page-break{position:relative;border-top:0;margin-top:calc(2 * var(--pad) + 16px)}
p.page-break::before{content:"";position:absolute;left:-100vw;right:-100vw;top:calc(-1 * var(--pad) - 16px);height:16px;
  background:var(--bg,#e6e6e6)}
@media screen{:host(.dark-sheet) main,:host(.dark-sheet) p.page-break::before{filter:invert(1) hue-rotate(180deg)}}
mark{background:#ffe27a;color:inherit}
mark.current{background:#ff9632;outline:1px solid #a04000}
@media print{main{box-shadow:none;zoom:1}p.page-break{margin-top:0}p.page-break::before{display:none}}`;

// The chunks: consecutive pieces, each drawn when it comes near the screen
// and let go of when it is far away, a placeholder of its height meanwhile.
// They are grouped in sections, whose chunks get placeholders of their own
// only when the section comes near: a document may have thousands.
const CHUNKS_PER_SECTION = 64;
function layOut(d) {
  d.chunks = [];
  d.sections = [];
  const pieceCount = d.pieces.length / 4;
  for (let first = 0; first < pieceCount;) {
    let count = 0, chars = 0, lines = 0;
    while (first + count < pieceCount && count < PIECES_PER_CHUNK && chars < CHARS_PER_CHUNK) {
      const n = d.pieces[4 * (first + count) + 2];
      chars += n;
      lines += Math.max(1, Math.ceil(n / CHARS_PER_LINE));
      count++;
    }
    if (d.chunks.length % CHUNKS_PER_SECTION === 0)
      d.sections.push({ from: d.chunks.length, to: d.chunks.length, height: 0, el: document.createElement('div') });
    const section = d.sections.at(-1);
    d.chunks.push({ first, count, height: lines * LINE_PX, section, el: null, drawn: false, asked: null });
    section.to++;
    section.height += lines * LINE_PX;
    first += count;
  }
  for (const section of d.sections) section.el.style.height = `${section.height}px`;
  d.main.replaceChildren(...d.sections.map((section) => section.el));
  d.drawn = new Set();
}

function expand(section, chunks) {
  if (section.el.childElementCount > 0) return;
  for (let c = section.from; c < section.to; c++) {
    const el = document.createElement('div');
    el.style.height = `${chunks[c].height}px`;
    chunks[c].el = el;
  }
  section.el.replaceChildren(...chunks.slice(section.from, section.to).map((c) => c.el));
  section.el.style.height = '';
}

// The chunks near the screen are drawn, those far from it let go of: found
// by their places on each scroll.
const DRAW_MARGIN = 1500, KEEP_MARGIN = 9000;
function lastAbove(count, top, y) {
  let lo = 0, hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (top(mid) <= y) lo = mid; else hi = mid - 1;
  }
  return lo;
}
function chunkAt(d, y) {
  const section = d.sections[lastAbove(d.sections.length, (i) => d.sections[i].el.getBoundingClientRect().top, y)];
  expand(section, d.chunks);
  return section.from + lastAbove(section.to - section.from,
                                  (i) => d.chunks[section.from + i].el.getBoundingClientRect().top, y);
}

function drawNearScreen(d) {
  if (d.chunks.length === 0) return;
  const box = viewport.getBoundingClientRect();
  const first = chunkAt(d, box.top - DRAW_MARGIN), last = chunkAt(d, box.bottom + DRAW_MARGIN);
  for (let c = first; c <= last; c++) draw(d, d.chunks[c]).catch((x) => failed(d, x));
  if (printing) return;
  for (const chunk of d.drawn) {
    const place = chunk.el.getBoundingClientRect();
    if (place.bottom < box.top - KEEP_MARGIN || place.top > box.bottom + KEEP_MARGIN) letGo(d, chunk);
  }
}

let drawFrame = 0;
function drawSoon() {
  if (!drawFrame) drawFrame = requestAnimationFrame(() => { drawFrame = 0; if (doc) { drawNearScreen(doc); updatePage(); } });
}
viewport.addEventListener('scroll', drawSoon, { passive: true });

function failed(d, e) {
  if (doc !== d || e instanceof Cancelled) return;
  closeDocument();
  showProblem(`${d.name}: ${e.message}`);
}

// Draws a chunk once; resolves when it is drawn.
function draw(d, chunk) {
  if (chunk.drawn) return Promise.resolve();
  expand(chunk.section, d.chunks);
  chunk.asked ??= ask('html', { first: chunk.first, count: chunk.count }).then((html) => {
    chunk.asked = null;
    if (doc !== d || chunk.drawn) return;
    expand(chunk.section, d.chunks);
    chunk.el.innerHTML = html;
    [...chunk.el.children].forEach((p, j) => {
      const i = chunk.first + j;
      p.dataset.piece = i;
      p.dataset.paragraph = d.pieces[4 * i];
      if (d.pieces[4 * i + 1] > 0) p.classList.add('more');
    });
    chunk.el.style.height = '';
    chunk.el.dataset.drawn = '';
    chunk.drawn = true;
    d.drawn.add(chunk);
    if (d.matches) mark(d, chunk);
    drawSoon(); // its height is known now: others may have come near

  }, (e) => {
    chunk.asked = null;
    throw e;
  });
  return chunk.asked;
}

function letGo(d, chunk) {
  if (!chunk.drawn) return;
  chunk.height = chunk.el.getBoundingClientRect().height / zoom.value;
  chunk.el.style.height = `${chunk.height}px`;
  chunk.el.replaceChildren();
  delete chunk.el.dataset.drawn;
  chunk.drawn = false;
  d.drawn.delete(chunk);
  document.body.classList.remove('all-drawn');
}

function chunkOfPiece(d, piece) {
  let lo = 0, hi = d.chunks.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (d.chunks[mid].first <= piece) lo = mid; else hi = mid - 1;
  }
  return d.chunks[lo];
}

// The first piece of a paragraph.
function pieceOfParagraph(d, paragraph) {
  let lo = 0, hi = d.pieces.length / 4;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (d.pieces[4 * mid] < paragraph) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// ---- Zoom: fit to the width (never above 100 % unless asked), or a scale.

// Reflowed, the text fills the screen's width at the chosen size instead of
// the sheet being scaled: chosen, or by itself where the whole sheet would
// be drawn below REFLOW_BELOW.
const REFLOW_BELOW = 0.6;
const zoom = { mode: 'auto', value: 1, reflow: null };

function setZoom(mode) {
  zoom.mode = mode;
  const room = (viewport.clientWidth - 16) / (doc?.sheetWidth || SHEET_PX);
  const reflow = zoom.reflow ?? room < REFLOW_BELOW;
  zoom.value = typeof mode === 'number' ? mode : reflow ? 1 : mode === 'auto' ? Math.min(1, room) : room;
  zoom.value = Math.max(0.1, zoom.value);
  $('document').classList.toggle('reflow', reflow);
  $('document').style.setProperty('--zoom', zoom.value);
  if (doc) doc.main.style.setProperty('--pad', getComputedStyle(doc.main).paddingTop);
  $('zoom-level').textContent = `${Math.round(zoom.value * 100)}%`;
  $('reflow').setAttribute('aria-pressed', reflow);
  drawSoon();
}

function toggleReflow() {
  zoom.reflow = $('reflow').getAttribute('aria-pressed') !== 'true';
  keepPlace(() => setZoom(zoom.reflow ? 1 : 'auto'));
}

function zoomBy(step) {
  const at = zoom.value;
  const next = step > 0 ? ZOOMS.find((z) => z > at + 0.001) : ZOOMS.findLast((z) => z < at - 0.001);
  if (next) keepPlace(() => setZoom(next));
}

// Keeps the same part of the document at the top of the screen across a change.
function keepPlace(change) {
  const fraction = viewport.scrollTop / Math.max(1, viewport.scrollHeight);
  change();
  viewport.scrollTop = fraction * viewport.scrollHeight;
}

new ResizeObserver(() => {
  if (zoom.mode === 'auto' || zoom.mode === 'fit') setZoom(zoom.mode);
  drawSoon();
}).observe(viewport);
$('zoom-in').addEventListener('click', () => zoomBy(1));
$('zoom-out').addEventListener('click', () => zoomBy(-1));
$('zoom-fit').addEventListener('click', () => keepPlace(() => setZoom('fit')));
$('zoom-actual').addEventListener('click', () => keepPlace(() => setZoom(1)));
$('reflow').addEventListener('click', toggleReflow);

// The sheet stays paper-white in a dark theme unless the reader asks.
function toggleDarkSheet() {
  const dark = $('document').classList.toggle('dark-sheet');
  $('dark-sheet').setAttribute('aria-pressed', dark);
}
$('dark-sheet').addEventListener('click', toggleDarkSheet);

// ---- Pages: the one at the top of the screen, and going to one.

// The piece at the top of the screen (undrawn chunks: estimated from the height).
function pieceAtTop(d) {
  const top = viewport.getBoundingClientRect().top + 8;
  if (d.chunks.length === 0) return 0;
  const chunk = d.chunks[chunkAt(d, top)];
  if (!chunk.drawn) {
    const box = chunk.el.getBoundingClientRect();
    const into = Math.min(1, Math.max(0, (top - box.top) / Math.max(1, box.height)));
    return chunk.first + Math.min(chunk.count - 1, Math.floor(into * chunk.count));
  }
  const ps = chunk.el.children;
  return chunk.first + lastAbove(ps.length, (i) => ps[i].getBoundingClientRect().top, top);
}

function updatePage() {
  const d = doc;
  if (!d || d.pieces.length === 0) return;
  const page = d.pieces[4 * pieceAtTop(d) + 3];
  $('page-indicator').textContent = `Page ${page} of ${d.pageCount}`;
  document.documentElement.dataset.page = page;
  if (document.activeElement !== $('page')) $('page').value = page;
}


async function goToPage(page) {
  const d = doc;
  if (!d || d.pieces.length === 0) return;
  page = Math.min(d.pageCount, Math.max(1, Math.round(page) || 1));
  let lo = 0, hi = d.pieces.length / 4 - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (d.pieces[4 * mid + 3] < page) lo = mid + 1; else hi = mid;
  }
  await scrollToPiece(d, lo);
}

async function scrollToPiece(d, piece, block = 'start') {
  const chunk = chunkOfPiece(d, piece);
  await draw(d, chunk);
  if (doc !== d) return null;
  const p = chunk.el.children[piece - chunk.first];
  p?.scrollIntoView({ block });
  return p;
}

$('page').addEventListener('change', (e) => goToPage(Number(e.target.value)).catch((x) => failed(doc, x)));
$('page').addEventListener('keydown', (e) => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  viewport.focus({ preventScroll: true }); // the keys scroll the document again
  closeMenu();
  goToPage(Number(e.target.value)).catch((x) => failed(doc, x));
});
$('page').addEventListener('blur', updatePage);
for (const id of ['search', 'page'])
  $(id).addEventListener('keydown', (e) => { if (e.key === 'Escape') viewport.focus({ preventScroll: true }); });

// ---- Search: in the worker over the whole text; marks in drawn chunks.

async function search(d, query) {
  d.query = query;
  unmarkAll(d);
  d.matches = null;
  d.current = -1;
  if (!query) {
    $('matches').textContent = '';
    return;
  }
  const found = await longTask('Searching', 'search', { query });
  if (doc !== d || d.query !== query) return;
  d.matches = { ...found, length: query.length };
  const total = found.paragraphs.length;
  if (total === 0) {
    $('matches').textContent = 'no matches';
    return;
  }
  for (const c of d.chunks) if (c.drawn) mark(d, c);
  // The first match from the top of the screen on.
  const from = d.pieces[4 * pieceAtTop(d)];
  let at = lowerBound(found.paragraphs, from);
  if (at >= total) at = 0;
  await goToMatch(d, at);
}

function lowerBound(array, value) {
  let lo = 0, hi = array.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (array[mid] < value) lo = mid + 1; else hi = mid;
  }
  return lo;
}

function matchesText(d) {
  const total = d.matches.paragraphs.length;
  return `${(d.current + 1).toLocaleString('en')} of ${total.toLocaleString('en')}${d.matches.capped ? '+' : ''}`;
}

async function goToMatch(d, index) {
  d.current = index;
  $('matches').textContent = matchesText(d);
  for (const m of d.main.querySelectorAll('mark.current')) m.classList.remove('current');
  const paragraph = d.matches.paragraphs[index];
  const offset = d.matches.offsets[index];
  let piece = pieceOfParagraph(d, paragraph);
  while (piece + 1 < d.pieces.length / 4 && d.pieces[4 * (piece + 1)] === paragraph &&
         d.pieces[4 * (piece + 1) + 1] <= offset) piece++;
  await scrollToPiece(d, piece, 'center');
  if (doc !== d || d.current !== index) return;
  const marks = d.main.querySelectorAll(`mark[data-match="${index}"]`);
  for (const m of marks) m.classList.add('current');
  marks[0]?.scrollIntoView({ block: 'center' });
}

function step(d, by) {
  if (!d?.matches || d.matches.paragraphs.length === 0) return;
  const total = d.matches.paragraphs.length;
  goToMatch(d, (d.current + by + total) % total).catch((x) => failed(d, x));
}

// Marks the matches in a drawn chunk: a match may cross any number of the
// writer's elements (an attribute change, a tab's cell) and pieces.
function mark(d, chunk) {
  const { paragraphs, offsets, length } = d.matches;
  const lastPiece = chunk.first + chunk.count - 1;
  const firstParagraph = d.pieces[4 * chunk.first], lastParagraph = d.pieces[4 * lastPiece];
  for (let k = lowerBound(paragraphs, firstParagraph); k < paragraphs.length && paragraphs[k] <= lastParagraph; k++) {
    for (let i = pieceOfParagraph(d, paragraphs[k]); i <= lastPiece && d.pieces[4 * i] === paragraphs[k]; i++) {
      const from = d.pieces[4 * i + 1], chars = d.pieces[4 * i + 2];
      const start = offsets[k] - from, end = start + length;
      if (i < chunk.first || end <= 0 || start >= chars) continue;
      markRange(chunk.el.children[i - chunk.first], Math.max(0, start), Math.min(chars, end), k, k === d.current);
    }
  }
}

function markRange(p, start, end, index, current) {
  if (!p) return;
  const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
  const parts = [];
  for (let at = 0; walker.nextNode() && at < end;) {
    const node = walker.currentNode, next = at + node.length;
    if (next > start) parts.push([node, Math.max(0, start - at), Math.min(node.length, end - at)]);
    at = next;
  }
  for (const [node, from, to] of parts) {
    const part = from > 0 ? node.splitText(from) : node;
    if (to - from < part.length) part.splitText(to - from);
    const m = document.createElement('mark');
    m.dataset.match = index;
    if (current) m.className = 'current';
    part.replaceWith(m);
    m.append(part);
  }
}

function unmarkAll(d) {
  const touched = new Set();
  for (const m of d.main.querySelectorAll('mark')) {
    touched.add(m.parentNode);
    m.replaceWith(...m.childNodes);
  }
  for (const node of touched) node.normalize();
}

// ---- Downloads: one button per format the worker offers.

async function buildDownloads(d) {
  const formats = await started;
  if (doc !== d) return;
  const dot = d.name.lastIndexOf('.');
  const base = dot > 0 ? d.name.slice(0, dot) : d.name;
  $('downloads').replaceChildren(...formats.map((format, f) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = format.label;
    button.setAttribute('aria-label', `Download ${format.label}`);
    button.title = `Download as ${format.label} (${base}${format.extension})`;
    button.dataset.format = format.extension;
    button.addEventListener('click', async () => {
      let bytes;
      try {
        bytes = await longTask(`Writing ${format.label}`, 'convert', { format: f });
      } catch (e) {
        return e instanceof Cancelled || failed(d, e);
      }
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: format.type }));
      a.download = base + format.extension;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    });
    return button;
  }));
  $('downloads').prepend(Object.assign(document.createElement('span'), { textContent: 'Download' }));
}

// ---- Printing: every chunk drawn first, with progress; then the browser's dialog.

let printing = null;

async function printAll() {
  const d = doc;
  if (!d || printing) return;
  printing = { cancelled: false };
  endTask();
  task = { name: 'Preparing to print', timer: 0 };
  try {
    for (let c = 0; c < d.chunks.length && !printing.cancelled; c++) {
      await draw(d, d.chunks[c]);
      if (doc !== d) return;
      if (c % 4 === 0) showProgress(c / d.chunks.length);
    }
    if (printing.cancelled) return;
    endTask();
    document.body.classList.add('all-drawn');
    window.print();
  } catch (e) {
    failed(d, e);
  } finally {
    endTask();
    printing = null;
  }
}
$('print').addEventListener('click', printAll);
window.addEventListener('beforeprint', () => {
  if (doc) document.body.classList.toggle('all-drawn', doc.chunks.every((c) => c.drawn));
});

// ---- Wiring.

$('file').addEventListener('change', (e) => {
  const file = e.target.files[0];
  e.target.value = ''; // so that choosing the same file again opens it again
  if (file) openFile(file);
});
$('fields').addEventListener('change', async () => {
  const d = doc;
  if (!d) return;
  setState('reading');
  try {
    const { pieces } = await ask('fields', fields());
    if (doc !== d) return;
    keepPlace(() => {
      d.pieces = pieces;
      layOut(d);
    });
    await draw(d, chunkOfPiece(d, pieceAtTop(d)));
    if (doc !== d) return;
    setState('shown');
    if (d.query) search(d, d.query);
  } catch (e) {
    failed(d, e);
  }
});
// Searched while typing, after a pause; Enter goes to the next match.
let typing = 0;
const searchNow = (query) => doc && search(doc, query).catch((e) => e instanceof Cancelled || failed(doc, e));
$('search').addEventListener('input', (e) => {
  clearTimeout(typing);
  typing = setTimeout(() => searchNow(e.target.value), 300);
});
$('search').addEventListener('keydown', (e) => {
  if (e.key !== 'Enter' || !doc) return;
  e.preventDefault();
  clearTimeout(typing);
  if (doc.query !== e.target.value) searchNow(e.target.value);
  else step(doc, e.shiftKey ? -1 : 1);
});
$('next').addEventListener('click', () => step(doc, 1));
$('previous').addEventListener('click', () => step(doc, -1));

function closeMenu() {
  document.querySelector('header').classList.remove('menu-open');
  $('menu-button').setAttribute('aria-expanded', 'false');
}
$('menu-button').addEventListener('click', () => {
  const open = document.querySelector('header').classList.toggle('menu-open');
  $('menu-button').setAttribute('aria-expanded', open);
});
// The phone's menu closes on a tap outside it.
document.addEventListener('pointerdown', (e) => {
  if (!e.target.closest('#menu, #menu-button')) closeMenu();
});
$('help-button').addEventListener('click', () => $('help').showModal());
$('help-close').addEventListener('click', () => $('help').close());

// The keys of a viewer; the page's own search, not the browser's (which sees drawn chunks only).
document.addEventListener('keydown', (e) => {
  const inField = e.target.closest?.('input, select, textarea, dialog');
  if ((e.ctrlKey || e.metaKey) && !e.altKey) {
    const key = e.key.toLowerCase();
    if (key === 'f' && doc) {
      e.preventDefault();
      $('search').focus();
      $('search').select();
    } else if (key === 'p' && doc) {
      e.preventDefault();
      printAll();
    }
    return;
  }
  if (inField || e.altKey) return;
  if (e.key === 'Escape') return closeMenu();
  // Space and Enter on a button are the button's.
  if ((e.key === ' ' || e.key === 'Enter') && e.target.closest?.('button, a, label')) return;
  const screen = viewport.clientHeight * 0.9;
  const actions = {
    PageDown: () => viewport.scrollBy(0, screen),
    PageUp: () => viewport.scrollBy(0, -screen),
    ' ': () => viewport.scrollBy(0, e.shiftKey ? -screen : screen),
    Home: () => viewport.scrollTo(0, 0),
    End: () => viewport.scrollTo(0, viewport.scrollHeight),
    ArrowDown: () => viewport.scrollBy(0, 40),
    ArrowUp: () => viewport.scrollBy(0, -40),
    n: () => step(doc, 1),
    p: () => step(doc, -1),
    N: () => step(doc, -1),
    '/': () => { $('search').focus(); $('search').select(); },
    g: () => {
      document.querySelector('header').classList.add('menu-open');
      $('page').value = '';
      $('page').focus();
    },
    '+': () => zoomBy(1),
    '=': () => zoomBy(1),
    '-': () => zoomBy(-1),
    0: () => keepPlace(() => setZoom(1)),
    w: () => keepPlace(() => setZoom('fit')),
    r: toggleReflow,
    d: toggleDarkSheet,
    '?': () => $('help').showModal(),
  };
  const action = actions[e.key];
  if (!action || (!doc && e.key !== '?')) return;
  e.preventDefault();
  action();
});

const hasFiles = (e) => [...(e.dataTransfer?.types ?? [])].includes('Files');
document.addEventListener('dragover', (e) => {
  if (!hasFiles(e)) return;
  e.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (e) => {
  if (e.relatedTarget === null) document.body.classList.remove('dragging');
});
document.addEventListener('drop', (e) => {
  if (!hasFiles(e)) return;
  e.preventDefault();
  document.body.classList.remove('dragging');
  const files = [...e.dataTransfer.files];
  if (files.length === 0) return;
  openFile(files[0]).then(() => {
    if (files.length > 1)
      notice(`${files.length} files were dropped; the viewer shows one document at a time, ` +
             `so it opened the first, ${files[0].name}. Drop or open the others one by one.`);
  });
});

$('needs-server').remove(); // the script runs: the page is served, not opened as a file
startWorker(); // the program is fetched and compiled while the user picks a file
started.catch(cannotStart);
// Kept for opening without a network; only where the browser allows workers.
navigator.serviceWorker?.register('sw.js').catch(() => {});
