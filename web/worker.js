// The page's worker: the module and the writers in WebAssembly, off the
// page's thread. One document at a time; the page ends the worker to cancel.
// Requests are {id, op, ...}; each gets {id, result} or {id, error}, and
// long ones send {type: 'progress', done} on the way (done from 0 to 1).
import createEwp4 from './ewp4.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const SEARCH_BATCH = 1 << 20; // characters of text decoded at a time
const KEEP_TEXT = 32 << 20;   // a document's text kept for searching again, up to this
const MAX_MATCHES = 1000000;

let m = null; // the module instance
let v = 0;    // the open document's viewer
let pieces = null;
let kept = null; // the lower-case text of each paragraph, while small enough

const bytesAt = (ptr, size) => m.HEAPU8.subarray(ptr, ptr + size);
function cString(ptr) {
  let end = ptr;
  while (m.HEAPU8[end] !== 0) end++;
  return decoder.decode(bytesAt(ptr, end - ptr));
}
function withString(s, fn) {
  const bytes = encoder.encode(s);
  const ptr = m._malloc(bytes.length + 1);
  m.HEAPU8.set(bytes, ptr);
  m.HEAPU8[ptr + bytes.length] = 0;
  try {
    return fn(ptr);
  } finally {
    m._free(ptr);
  }
}
const resultText = (ptr) => decoder.decode(bytesAt(ptr, m._ewp4web_result_size(v)));

function makePieces() {
  const size = m._ewp4web_make_pieces(v);
  const at = m._ewp4web_piece_table(v) / 4;
  pieces = m.HEAPU32.slice(at, at + size);
  kept = null;
  return pieces.slice();
}

function setFields(date, time) {
  withString(date, (d) => withString(time, (t) => m._ewp4web_set_fields(v, d, t)));
}

const ops = {
  open({ bytes, name, date, time }) {
    if (v) m._ewp4web_close(v);
    v = 0;
    const data = m._malloc(Math.max(bytes.byteLength, 1));
    if (data === 0) return { status: 3 };
    m.HEAPU8.set(new Uint8Array(bytes), data);
    try {
      v = withString(name, (n) => m._ewp4web_open(data, bytes.byteLength, n));
    } finally {
      m._free(data);
    }
    const status = m._ewp4web_status(v);
    const message = cString(m._ewp4web_message(v));
    if (status !== 0) return { status, message };
    const result = {
      status, warning: cString(m._ewp4web_warning(v)), tooLarge: m._ewp4web_too_large(v) === 1,
      textBytes: m._ewp4web_text_bytes(v), paragraphs: m._ewp4web_paragraphs(v),
    };
    if (result.tooLarge) return result;
    setFields(date, time);
    result.pieces = makePieces();
    result.style = resultText(m._ewp4web_style(v));
    return result;
  },
  fields({ date, time }) {
    setFields(date, time);
    return { pieces: makePieces() };
  },
  html({ first, count }) {
    return resultText(m._ewp4web_html_pieces(v, first, count));
  },
  search({ query }) {
    return search(query.toLowerCase());
  },
  formats() {
    const formats = [];
    for (let f = 0; f < m._ewp4web_format_count(); f++) {
      const [label, extension, type, name] = [0, 1, 2, 3].map((k) => cString(m._ewp4web_format_field(f, k)));
      formats.push({ label, extension, type, name });
    }
    return formats;
  },
  convert({ format }) {
    const ptr = m._ewp4web_convert(v, format);
    return bytesAt(ptr, m._ewp4web_result_size(v)).slice().buffer;
  },
};

// Lower case that keeps every character's place (a few characters grow).
function lower(text) {
  const l = text.toLowerCase();
  if (l.length === text.length) return l;
  return Array.from(text, (c) => { const x = c.toLowerCase(); return x.length === c.length ? x : c; }).join('');
}

// The lower-case text of paragraphs first.., about SEARCH_BATCH characters.
function textBatch(first, paragraphCount) {
  let chars = 0, count = 0;
  // Pieces are in paragraph order: their characters add up to the paragraph's.
  for (let i = firstPieceOf(first); i < pieces.length / 4 && chars < SEARCH_BATCH; i++) {
    if (pieces[4 * i] >= first + count) count = pieces[4 * i] - first + 1;
    chars += pieces[4 * i + 2];
  }
  count = Math.max(1, Math.min(count, paragraphCount - first));
  const lines = lower(resultText(m._ewp4web_text(v, first, count))).split('\n');
  lines.pop();
  return lines.map((line) => (line.startsWith('\f') ? line.slice(1) : line));
}

function firstPieceOf(paragraph) {
  let lo = 0, hi = pieces.length / 4;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (pieces[4 * mid] < paragraph) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// Every match: its paragraph and its first character there.
function search(query) {
  const paragraphCount = pieces.length ? pieces[pieces.length - 4] + 1 : 0;
  const found = { paragraphs: [], offsets: [] };
  if (!query || paragraphCount === 0) return { paragraphs: new Uint32Array(0), offsets: new Uint32Array(0), capped: false };
  const keep = !kept && pieces.reduce((sum, x, i) => (i % 4 === 2 ? sum + x : sum), 0) <= KEEP_TEXT;
  const all = keep ? [] : null;
  let capped = false, last = performance.now();
  for (let first = 0; first < paragraphCount && !capped;) {
    const lines = kept ? kept.slice(first) : textBatch(first, paragraphCount);
    if (all) all.push(...lines);
    lines.forEach((line, j) => {
      for (let at = line.indexOf(query); at >= 0 && !capped; at = line.indexOf(query, at + query.length)) {
        found.paragraphs.push(first + j);
        found.offsets.push(at);
        capped = found.paragraphs.length >= MAX_MATCHES;
      }
    });
    first += lines.length;
    if (performance.now() - last > 100) {
      last = performance.now();
      postMessage({ type: 'progress', done: first / paragraphCount });
    }
  }
  if (all && !capped) kept = all;
  return { paragraphs: Uint32Array.from(found.paragraphs), offsets: Uint32Array.from(found.offsets), capped };
}

const ready = createEwp4().then((instance) => { m = instance; });
ready.catch(() => {}); // answered to each request instead

self.onmessage = async ({ data }) => {
  const { id, op } = data;
  try {
    await ready;
    const result = ops[op](data);
    const transfer = [];
    if (result instanceof ArrayBuffer) transfer.push(result);
    for (const x of Object.values(result ?? {})) if (ArrayBuffer.isView(x)) transfer.push(x.buffer);
    postMessage({ id, result }, transfer);
  } catch (e) {
    // A failure inside the module (memory exhausted, a trap) leaves it unusable: the page starts another worker.
    postMessage({ id, error: String(e?.message ?? e), broken: true, started: m !== null });
  }
};
