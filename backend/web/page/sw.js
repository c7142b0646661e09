// The page's offline copy. Each build has its own cache, named by the build's hash; a new build's
// worker fills its cache completely and checks every file against the hash the build wrote here
// before it may take over, so a half-downloaded or mixed version is never served. It takes over
// when the page asks at its next start (or when no page of the old version is open), then drops the
// older caches in one step.
'use strict';
const BUILD = '@HF_BUILD@';
const FILES = @HF_FILES@;  // name -> SHA-256 of its bytes
const CACHE = 'holdfire-' + BUILD;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, '0')).join('');
}

async function fill() {
  const cache = await caches.open(CACHE);
  try {
    for (const [name, digest] of Object.entries(FILES)) {
      // Revalidated against the server, so the bytes the page just loaded come from the browser's
      // own cache when they are still current.
      const response = await fetch(new Request(name, { cache: 'no-cache' }));
      if (!response.ok) throw new Error(name + ': ' + response.status);
      const bytes = await response.clone().arrayBuffer();
      const got = hex(await crypto.subtle.digest('SHA-256', bytes));
      if (got !== digest) throw new Error(name + ' is not of build ' + BUILD + ' (another build is being served)');
      await cache.put(name, response);
    }
  } catch (e) {
    await caches.delete(CACHE);
    throw e;
  }
}

self.addEventListener('install', event => event.waitUntil(fill()));

self.addEventListener('activate', event => event.waitUntil((async () => {
  for (const name of await caches.keys())
    if (name.startsWith('holdfire-') && name !== CACHE) await caches.delete(name);
  await self.clients.claim();
})()));

self.addEventListener('message', event => {
  if (event.data === 'take-new-version') self.skipWaiting();
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let name = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (request.mode === 'navigate' && (name === '' || name === 'index.html')) name = 'index.html';
  // The version file says which build the server has now: always the network's, never kept. With
  // no network there is no answer ("no content"), rather than a failed request in the page's log.
  if (name === 'version.json') {
    event.respondWith(fetch(request).catch(() => new Response(null, { status: 204, statusText: 'No network' })));
    return;
  }
  if (name === null || !Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith((async () => {
    const cached = await caches.open(CACHE).then(cache => cache.match(name));
    return cached || fetch(request);
  })());
});
