// A static file server for the viewer page on the loopback address.
//   node web/serve.mjs SITE_DIR [PORT]   prints http://127.0.0.1:PORT/ (PORT 8040,
//                                        or a free one when that is taken)
// Any static server does as well; this one knows the .wasm type and sends
// nothing but the files of one folder.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Resolves to the listening server; its address is server.url.
export function serve(siteDir, port = 0) {
  const root = resolve(siteDir);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
    if (!file.startsWith(root + sep) || !['GET', 'HEAD'].includes(request.method)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      done(server);
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [siteDir, port = '8040'] = process.argv.slice(2);
  if (!siteDir) {
    console.error('usage: node serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  const started = (server) => console.log(`Serving the viewer at ${server.url} (Ctrl+C stops)`);
  serve(siteDir, Number(port)).then(started, (e) => {
    if (e.code !== 'EADDRINUSE') throw e;
    console.log(`Port ${port} is taken; using a free one.`);
    return serve(siteDir, 0).then(started);
  }).catch((e) => {
    console.error(`cannot serve on 127.0.0.1: ${e.message}`);
    process.exit(1);
  });
}
