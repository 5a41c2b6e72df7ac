// The service worker: keeps the page's own files in one cache of this build,
// so that the page opens and cuts with the network off. The build writes in
// the project's version with a digest of the files, and their names
// (cmake/ServiceWorker.cmake): a new build is a new cache, filled whole before
// it is used, and the old one is deleted when the new one takes over. It
// answers only requests for those files, and asks only this page's server.
'use strict';

const CACHE_VERSION = '@D88CUT_CACHE_VERSION@';
const PAGE_FILES = '@D88CUT_PAGE_FILES@'.split(' ');
const CACHE_PREFIX = 'd88cut-';

// One page folder's caches by the scope, so that two copies of the page on
// one host leave each other's alone.
const SCOPE = self.registration.scope;
const CACHE_NAME = `${CACHE_PREFIX}${CACHE_VERSION} ${SCOPE}`;

// The cache's key of a request, or null for one that is not for the page's
// files (another host's, another folder's, a POST): those go to the network
// as if there were no worker.
const SCOPE_PATH = new URL(SCOPE).pathname;

function cacheKey(request) {
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin ||
      !url.pathname.startsWith(SCOPE_PATH)) {
    return null;
  }
  const name = url.pathname === SCOPE_PATH ? 'index.html' : url.pathname.slice(SCOPE_PATH.length);
  return PAGE_FILES.includes(name) ? new URL(name, SCOPE).href : null;
}

// Asked again of the server, not taken from the browser's HTTP cache, which
// may still hold an older build's file; addAll keeps nothing unless every
// file came.
async function fillCache() {
  const cache = await caches.open(CACHE_NAME);
  await cache.addAll(PAGE_FILES.map((name) => new Request(name, {cache: 'no-cache'})));
}

async function dropOldCaches() {
  for (const name of await caches.keys()) {
    if (name.startsWith(CACHE_PREFIX) && name.endsWith(` ${SCOPE}`) && name !== CACHE_NAME) {
      await caches.delete(name);
    }
  }
  await self.clients.claim();
}

async function answer(request, key) {
  const cache = await caches.open(CACHE_NAME);
  return (await cache.match(key)) || fetch(request);
}

self.addEventListener('install', (event) => event.waitUntil(fillCache()));
self.addEventListener('activate', (event) => event.waitUntil(dropOldCaches()));
self.addEventListener('fetch', (event) => {
  const key = cacheKey(event.request);
  if (key !== null) {
    event.respondWith(answer(event.request, key));
  }
});
