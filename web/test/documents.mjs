// Documents the browser test makes: a header, records, the end marker.
const word = (n) => [n & 0xff, (n >> 8) & 0xff];

const record = (body, f1, f2) => [...word(body.length), f1, f2, ...body];
const ruler = (string) => record([...word(string.length), ...string, 0, 0, 0], 0x08, 0);
// The header, with the text starting after it, and a ruler: the margins at
// columns 0 and 64, or the one given.
function header(rulerString = [0x4c, 0xf4, 63, 0x2d, 0x52]) {
  const bytes = new Array(16).fill(0);
  bytes.splice(0, 5, 0x45, 0x57, 0x50, 16, 0);
  return [...bytes, ...ruler(rulerString)];
}
const END = [...word(0xffff), 0, 0];
const PARAGRAPH = 0x04, RUNS_ON = 0x10; // a line's flags: it ends its paragraph, it runs on
const latin = (text) => [...text].map((c) => c.charCodeAt(0));

// A line of text: its attribute byte, then bytes; codes in the bytes.
const line = (bytes, f1 = PARAGRAPH, f2 = 0) => record([0x10, ...bytes], f1, f2);

// Paragraphs of `lines` running lines of 255,000 characters with no break
// point each (1,000 repeat codes), so a few bytes stand for a lot of text.
export function repeatedRuns(paragraphs, lines = 10) {
  const body = new Array(1000).fill([0xf4, 255, 0x78]).flat();
  const out = header();
  for (let p = 0; p < paragraphs; p++) {
    for (let l = 0; l < lines; l++) out.push(...line(body, l === lines - 1 ? PARAGRAPH : 0, l === lines - 1 ? 0 : RUNS_ON));
  }
  out.push(...END);
  return Uint8Array.from(out);
}

// Text whose words change their attributes inside a phrase.
export function attributeChanges() {
  const out = header();
  out.push(...line(latin('The door swings on its hinges. '), PARAGRAPH));
  out.push(...line([...latin('Oil the hinges'), 0xf8, 0x14, ...latin('. they'), 0xf8, 0x10, ...latin(' will thank you.')]));
  out.push(...line(latin('No match here.')));
  out.push(...END);
  return Uint8Array.from(out);
}

// A ruler wider than the sheet, with tabs to its stops.
export function wideRuler() {
  const out = header([0x4c, 0xf4, 20, 0x2d, 0x54, 0xf4, 60, 0x2d, 0x54, 0xf4, 60, 0x2d, 0x52]); // T at 21 and 82, R at 143
  for (let i = 0; i < 6; i++) out.push(...line([...latin(`Row ${i}`), 0x09, ...latin('middle column'), 0x09, ...latin('far right column')]));
  out.push(...END);
  return Uint8Array.from(out);
}

// One paragraph whose run of tabs is longer than a piece the page draws.
export function longTabRun(tabs = 2100) {
  const out = header();
  out.push(...line([...latin('before'), ...new Array(tabs).fill(0x09), ...latin('after')]));
  out.push(...line(latin('The next paragraph.')));
  out.push(...END);
  return Uint8Array.from(out);
}
