// Keeps the page's own files, so that it opens again without a network.
// Network first: a page whose server answers is always the current one.
const CACHE = 'ewp4-viewer';
const FILES = ['./', 'index.html', 'viewer.js', 'viewer.css', 'worker.js', 'ewp4.js', 'ewp4.wasm'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => {
  const { request } = e;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  e.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      e.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
    }
    return response;
  }, () => caches.match(request, { ignoreSearch: true }).then((kept) => kept ?? Response.error())));
});
