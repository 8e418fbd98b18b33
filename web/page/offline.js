// Keeps a copy of the page's files as they are fetched, and serves the copy
// when the network is not there: once loaded, the page opens offline too.
// The network comes first, so that a rebuilt page is always the one shown.
const CACHE = 'wordmarc-page';
const FILES = [
  './',
  'index.html',
  'style.css',
  'favicon.svg',
  'preview.css',
  'boot.js',
  'app.js',
  'verdicts.js',
  'client.js',
  'worker.js',
  'wordmarc.js',
  'wordmarc-wasm.mjs',
  'wordmarc-wasm.wasm',
];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(FILES))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(CACHE).then((cache) => cache.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true })),
  );
});
