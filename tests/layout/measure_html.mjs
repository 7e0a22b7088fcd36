// Opens HTML outputs in Chromium and writes, for each, what the layout
// check measures (check_layout.py): the page and the box of every word,
// from the DOM, in points from the page's top left corner (the page is the
// <main> element on screen); a screenshot; and the page printed on Letter
// and on A4, whose word boxes the check reads from the PDF.
//   node measure_html.mjs OUTDIR FILE.html...
// Writes OUTDIR/NAME-html.json, NAME-html.png, NAME-html-letter.pdf, NAME-html-a4.pdf.
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [outDir, ...files] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--font-render-hinting=none'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  for (const file of files) {
    const name = path.basename(file, '.html');
    await page.goto('file://' + path.resolve(file), { waitUntil: 'load' });
    const measured = await page.evaluate(() => {
      const main = document.querySelector('main');
      const frame = main.getBoundingClientRect();
      const toPoints = (px) => Math.round(px * 0.75 * 100) / 100;
      const words = [];
      const walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const match of node.data.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const boxes = [...range.getClientRects()].filter((b) => b.width > 0);
          // A word broken over two lines: each piece is a word of its line.
          for (const box of boxes)
            words.push({
              text: boxes.length > 1 ? match[0] : match[0],
              x0: toPoints(box.left - frame.left),
              y0: toPoints(box.top - frame.top),
              x1: toPoints(box.right - frame.left),
              y1: toPoints(box.bottom - frame.top),
            });
        }
      }
      return { width: toPoints(frame.width), height: toPoints(frame.height), words };
    });
    fs.writeFileSync(path.join(outDir, `${name}-html.json`), JSON.stringify({ pages: [measured] }));
    const main = await page.$('main');
    await main.screenshot({ path: path.join(outDir, `${name}-html.png`) });
    for (const paper of ['letter', 'a4'])
      await page.pdf({ path: path.join(outDir, `${name}-html-${paper}.pdf`), format: paper });
  }
} finally {
  await browser.close();
}
