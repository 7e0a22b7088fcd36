// The viewer page: opens a file in memory, hands its bytes to the module in
// WebAssembly and shows what the HTML renderer draws, a chunk of paragraphs
// at a time as they are scrolled to. Nothing leaves the page.
import createEwp4 from './ewp4.js';

const CHUNK = 50;          // paragraphs drawn together
const LINE_PX = 19.2;      // 12pt at line-height 1.2, for the height of undrawn chunks
const CHARS_PER_LINE = 75; // 540pt of 12pt monospace
const STATUS = ['', 'cannot be read', 'refused', 'out of memory'];

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

let wasm = null; // the module instance's promise; dropped after a failure inside it
let doc = null;  // the open document
let opening = 0; // the latest file asked for: an earlier one still loading is dropped

function startWasm() {
  wasm ??= createEwp4().catch((e) => { wasm = null; throw e; });
  return wasm;
}

const bytesAt = (m, ptr, size) => m.HEAPU8.subarray(ptr, ptr + size);
function cString(m, ptr) {
  let end = ptr;
  while (m.HEAPU8[end] !== 0) end++;
  return decoder.decode(bytesAt(m, ptr, end - ptr));
}
function putString(m, s) {
  const bytes = encoder.encode(s);
  const ptr = m._malloc(bytes.length + 1);
  m.HEAPU8.set(bytes, ptr);
  m.HEAPU8[ptr + bytes.length] = 0;
  return ptr;
}
// The viewer's last result, as bytes (copied: memory may move) or as text.
const resultBytes = (d, ptr) => bytesAt(d.m, ptr, d.m._ewp4web_result_size(d.v)).slice();
const resultText = (d, ptr) => decoder.decode(bytesAt(d.m, ptr, d.m._ewp4web_result_size(d.v)));

// Calls into the module; a failure inside it (memory exhausted, a trap)
// leaves the instance unusable, so the next document gets a new one.
function guarded(fn) {
  try {
    return fn();
  } catch (e) {
    wasm = null;
    const why = String(e.message ?? e);
    throw new Error(/OOM|memory/i.test(why) ? 'this browser gave the viewer too little memory to show it'
      : `the viewer failed inside the module (${why})`);
  }
}

function showProblem(text) {
  $('problem').textContent = text;
  $('problem').hidden = false;
  $('status').textContent = '';
}

function cannotStart(e) {
  console.warn(e);
  showProblem('The viewer could not load its program (ewp4.wasm). Open this page from a web ' +
              'server (see the README), not as a file.');
}

function closeDocument() {
  if (doc) {
    doc.observer.disconnect();
    try { doc.m._ewp4web_close(doc.v); } catch { /* the instance has failed already */ }
  }
  doc = null;
  $('document').shadowRoot?.replaceChildren();
  $('document-tools').hidden = true;
  $('problem').hidden = true;
  $('warning').hidden = true;
  $('matches').textContent = '';
  delete document.documentElement.dataset.shownMs;
  delete document.documentElement.dataset.readMs;
}

function today() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return [`${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`,
          `${two(now.getHours())}:${two(now.getMinutes())}`];
}

function setFields(d) {
  const [date, time] = $('fields').value === 'now' ? today() : ['', ''];
  const datePtr = putString(d.m, date), timePtr = putString(d.m, time);
  d.m._ewp4web_set_fields(d.v, datePtr, timePtr);
  d.m._free(datePtr);
  d.m._free(timePtr);
  // One line per paragraph, for searching and for the heights of undrawn chunks.
  const text = resultText(d, d.m._ewp4web_convert(d.v, 0));
  d.lines = text.split('\n');
  d.lines.pop();
  d.lower = null;
}

async function openFile(file) {
  const started = performance.now();
  const ticket = ++opening;
  closeDocument();
  $('status').textContent = `Reading ${file.name}…`;
  let m;
  try {
    m = await startWasm();
  } catch (e) {
    return ticket === opening && cannotStart(e);
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    return ticket === opening && showProblem(`${file.name}: cannot be read (${e.message ?? e})`);
  }
  if (ticket !== opening) return;
  let d;
  try {
    d = guarded(() => {
      const data = m._malloc(Math.max(bytes.length, 1));
      if (data === 0) return null;
      m.HEAPU8.set(bytes, data);
      const name = putString(m, file.name);
      const v = m._ewp4web_open(data, bytes.length, name);
      m._free(data);
      m._free(name);
      document.documentElement.dataset.readMs = Math.round(performance.now() - started);
      return { m, v, name: file.name };
    });
    if (d === null) {
      return showProblem(`${file.name}: too large to open in this browser ` +
                         `(${(bytes.length / 1048576).toFixed(0)} MB)`);
    }
    const status = m._ewp4web_status(d.v);
    if (status !== 0) {
      const why = cString(m, m._ewp4web_message(d.v)) || STATUS[status];
      m._ewp4web_close(d.v);
      return showProblem(`${file.name}: ${why}`);
    }
    guarded(() => show(d));
  } catch (e) {
    closeDocument();
    return showProblem(`${file.name}: ${e.message}`);
  }
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  if (ticket !== opening) return;
  const ms = Math.round(performance.now() - started);
  document.documentElement.dataset.shownMs = ms;
  $('status').textContent += ` Shown in ${ms} ms.`;
}

function show(d) {
  d.count = d.m._ewp4web_paragraphs(d.v);
  d.pages = d.m._ewp4web_pages(d.v);
  setFields(d);
  const host = $('document');
  const root = host.shadowRoot ?? host.attachShadow({ mode: 'open' });
  const style = document.createElement('style');
  style.textContent = resultText(d, d.m._ewp4web_style(d.v)) +
    'mark{background:#ffe27a;color:inherit}p.current{outline:2px solid #e0a000;outline-offset:2px}' +
    'main{box-shadow:0 1px 4px #0003}';
  const main = document.createElement('main');
  d.chunks = [];
  for (let first = 0; first < d.count; first += CHUNK) {
    const div = document.createElement('div');
    div.dataset.first = first;
    let lines = 0;
    for (let i = first; i < Math.min(first + CHUNK, d.count); i++)
      lines += Math.max(1, Math.ceil(d.lines[i].length / CHARS_PER_LINE));
    div.style.height = `${lines * LINE_PX}px`;
    d.chunks.push(div);
    main.append(div);
  }
  root.replaceChildren(style, main);
  d.observer = new IntersectionObserver((entries) => {
    try {
      for (const e of entries) if (e.isIntersecting) guarded(() => draw(d, Number(e.target.dataset.first) / CHUNK));
    } catch (e) {
      closeDocument();
      showProblem(`${d.name}: ${e.message}`);
    }
  }, { rootMargin: '1200px 0px' });
  for (const div of d.chunks) d.observer.observe(div);
  d.hits = [];
  d.hit = -1;
  d.query = '';
  doc = d;
  if (d.chunks.length > 0) draw(d, 0);
  buildDownloads(d);
  $('search').value = '';
  $('document-tools').hidden = false;
  const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
  document.title = `${d.name} - Enable Word Processor 4.x viewer`;
  $('status').textContent = `${d.name}: ${plural(d.count, 'paragraph')}, ${plural(d.pages, 'page')}.` +
    (d.count === 0 ? ' The document holds no text.' : '');
  // A damaged document is shown as far as it goes, with the converter's warning.
  $('warning').textContent = cString(d.m, d.m._ewp4web_warning(d.v));
  $('warning').hidden = $('warning').textContent === '';
}

function draw(d, chunk, again = false) {
  const div = d.chunks[chunk];
  if (div.dataset.drawn && !again) return;
  const first = chunk * CHUNK;
  div.innerHTML = resultText(d, d.m._ewp4web_html_paragraphs(d.v, first, CHUNK));
  div.style.height = '';
  div.dataset.drawn = '1';
  d.observer.unobserve(div);
  if (d.query) highlight(d, div, first);
}

function redraw(d) {
  for (let c = 0; c < d.chunks.length; c++) if (d.chunks[c].dataset.drawn) draw(d, c, true);
}

// ---- Search: over the text of each paragraph; marks in drawn paragraphs.

function search(d, query) {
  const before = d.hits;
  d.query = query.toLowerCase();
  d.lower ??= d.lines.map((line) => line.toLowerCase());
  d.hits = [];
  let count = 0;
  if (d.query) {
    d.lower.forEach((line, i) => {
      let n = 0;
      for (let at = line.indexOf(d.query); at >= 0; at = line.indexOf(d.query, at + d.query.length)) n++;
      if (n > 0) d.hits.push(i);
      count += n;
    });
  }
  d.hitSet = new Set(d.hits);
  d.hit = -1;
  // Drawn anew: the chunks that had marks and those that get them.
  const chunks = new Set([...before, ...d.hits].map((i) => Math.floor(i / CHUNK)));
  for (const c of chunks) if (d.chunks[c].dataset.drawn) draw(d, c, true);
  const plural = (n, word, many) => `${n} ${n === 1 ? word : many}`;
  $('matches').textContent = !d.query ? '' : count === 0 ? 'no matches' :
    `${plural(count, 'match', 'matches')} in ${plural(d.hits.length, 'paragraph', 'paragraphs')}`;
  if (d.hits.length > 0) step(d, 1);
}

function highlight(d, div, first) {
  div.querySelectorAll(':scope > p').forEach((p, j) => {
    if (!d.hitSet.has(first + j)) return;
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    const nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    for (const node of nodes) {
      const lower = node.data.toLowerCase();
      let at = lower.indexOf(d.query);
      if (at < 0 || lower.length !== node.data.length) continue;
      const parts = document.createDocumentFragment();
      let from = 0;
      for (; at >= 0; at = lower.indexOf(d.query, from)) {
        parts.append(node.data.slice(from, at));
        const mark = document.createElement('mark');
        mark.textContent = node.data.slice(at, at + d.query.length);
        parts.append(mark);
        from = at + d.query.length;
      }
      parts.append(node.data.slice(from));
      node.replaceWith(parts);
    }
  });
}

function paragraphElement(d, i) {
  const chunk = Math.floor(i / CHUNK);
  draw(d, chunk);
  return d.chunks[chunk].querySelectorAll(':scope > p')[i % CHUNK];
}

function step(d, by) {
  if (d.hits.length === 0) return;
  if (d.hit >= 0) paragraphElement(d, d.hits[d.hit])?.classList.remove('current');
  d.hit = (d.hit + by + d.hits.length) % d.hits.length;
  const p = paragraphElement(d, d.hits[d.hit]);
  p.classList.add('current');
  p.scrollIntoView({ block: 'center' });
}

// ---- Downloads: one button per format the module's side offers.

function buildDownloads(d) {
  const buttons = [];
  const count = d.m._ewp4web_format_count();
  const dot = d.name.lastIndexOf('.');
  const base = dot > 0 ? d.name.slice(0, dot) : d.name;
  for (let f = 0; f < count; f++) {
    const [label, extension, type] = [0, 1, 2].map((k) => cString(d.m, d.m._ewp4web_format_field(f, k)));
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `Download ${label}`;
    button.dataset.format = extension;
    button.addEventListener('click', () => {
      let blob;
      try {
        blob = new Blob([guarded(() => resultBytes(d, d.m._ewp4web_convert(d.v, f)))], { type });
      } catch (e) {
        return showProblem(`${d.name}: ${e.message}`);
      }
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = base + extension;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    });
    buttons.push(button);
  }
  $('downloads').replaceChildren(...buttons);
}

// ---- Wiring.

$('file').addEventListener('change', (e) => {
  const file = e.target.files[0];
  e.target.value = ''; // so that choosing the same file again opens it again
  if (file) openFile(file);
});
$('fields').addEventListener('change', () => {
  if (!doc) return;
  try {
    guarded(() => { setFields(doc); redraw(doc); });
  } catch (e) {
    showProblem(`${doc.name}: ${e.message}`);
  }
});
// Searched while typing, after a pause; Enter goes to the next match.
let typing = 0;
$('search').addEventListener('input', (e) => {
  clearTimeout(typing);
  typing = setTimeout(() => doc && search(doc, e.target.value), 300);
});
$('search').addEventListener('keydown', (e) => {
  if (e.key !== 'Enter' || !doc) return;
  e.preventDefault();
  clearTimeout(typing);
  if (doc.query !== e.target.value.toLowerCase()) search(doc, e.target.value);
  else step(doc, e.shiftKey ? -1 : 1);
});
// The browser's own find sees only the drawn paragraphs: Ctrl+F searches the whole document.
document.addEventListener('keydown', (e) => {
  if (!doc || !(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 'f') return;
  e.preventDefault();
  $('search').focus();
  $('search').select();
});
// Printing takes the whole document, drawn or not.
window.addEventListener('beforeprint', () => {
  if (!doc) return;
  try {
    guarded(() => doc.chunks.forEach((_, c) => draw(doc, c)));
  } catch (e) {
    showProblem(`${doc.name}: ${e.message}`);
  }
});
$('next').addEventListener('click', () => doc && step(doc, 1));
$('previous').addEventListener('click', () => doc && step(doc, -1));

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
  const file = e.dataTransfer.files[0];
  if (file) openFile(file);
});

startWasm().catch(cannotStart); // fetched and compiled while the user picks a file
// Kept for opening without a network; only where the browser allows workers.
navigator.serviceWorker?.register('sw.js').catch(() => {});
