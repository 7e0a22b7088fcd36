import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';
const server = await serve('/work/wt/viewer/build/web/site');
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const [file, out, w, h, page_] = process.argv.slice(2);
const page = await browser.newPage();
await page.setViewport({ width: Number(w), height: Number(h) });
await page.goto(server.url);
await page.select('#fields', 'placeholder');
await (await page.$('#file')).uploadFile(file);
await page.waitForFunction(() => document.documentElement.dataset.state === 'shown', { timeout: 60000 });
if (page_) {
  await page.evaluate((n) => { const i = document.getElementById('page'); i.value = n; i.dispatchEvent(new Event('change')); }, page_);
  await new Promise((r) => setTimeout(r, 500));
  await page.evaluate(() => document.getElementById('viewport').scrollBy(0, -150));
  await new Promise((r) => setTimeout(r, 300));
}
await page.screenshot({ path: out });
if (process.argv[7]) await page.pdf({ path: process.argv[7], width: '8.5in', height: '11in' });
await browser.close(); server.close();
