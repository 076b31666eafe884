// The service worker: keeps the app usable without the network (a trainer in a field).
// stage.py writes the build's copy with the version (a hash of every file listed) and the list of
// files; a new build is a new sw.js, which the browser installs beside the running one.
//
// - install: every file of the app into a cache of this version, fetched afresh.
// - fetch: those files (and any navigation in scope, which gets the page) from the cache first;
//   everything else (the services: feed, analytics, time, counters, relay, crash reports; every
//   POST and every other origin) is left to the network and never cached.
// - take over: never by itself while a page of the old version runs; the page asks at its start,
//   before the app runs, and it happens only when that page is the only one open.
// - activate: caches of other versions are deleted.
"use strict";

const VERSION = "@VERSION@";
const PAGE = "@PAGE@";
const FILES = ["@FILES@"];
const CACHE = "zorbel-clicker-" + VERSION;

const scope = new URL(self.registration.scope);
const app_files = new Set(FILES.map((file) => new URL(file, scope).href));
const page = new URL(PAGE, scope).href;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE).then((cache) =>
      // The real responses, headers and all: the page needs its COOP/COEP headers back from the
      // cache, or it is not cross-origin isolated offline.
      Promise.all(
        [...app_files].map(async (url) => {
          const response = await fetch(new Request(url, { cache: "no-cache" }));
          if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
          await cache.put(url, isolated(response));
        }),
      ),
    ),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith("zorbel-clicker-") && name !== CACHE) await caches.delete(name);
      }
      // On the first install the page that registered runs these very files: serve it too.
      await self.clients.claim();
    })(),
  );
});

self.addEventListener("message", (event) => {
  if (event.data !== "take-over" || !event.ports[0]) return;
  event.waitUntil(
    (async () => {
      const open = await self.clients.matchAll({ type: "window", includeUncontrolled: true });
      const alone = open.length <= 1;
      event.ports[0].postMessage(alone ? "taking-over" : "not-now");
      if (alone) await self.skipWaiting();
    })(),
  );
});

// The headers the page needs, on a response whose server did not send them: on a host that cannot
// set headers the first visit is not isolated, but every later one, from the cache, is.
function isolated(response) {
  if (response.headers.has("Cross-Origin-Embedder-Policy")) return response;
  const headers = new Headers(response.headers);
  headers.set("Cross-Origin-Opener-Policy", "same-origin");
  headers.set("Cross-Origin-Embedder-Policy", "require-corp");
  headers.set("Cross-Origin-Resource-Policy", "same-origin");
  return new Response(response.body, { status: response.status, headers });
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin) return;
  url.search = "";
  url.hash = "";
  let key = url.href;
  if (request.mode === "navigate" && url.href.startsWith(scope.href) && !app_files.has(key)) {
    key = page;
  }
  if (!app_files.has(key)) return;
  event.respondWith(
    (async () => {
      const cached = await caches.match(key, { cacheName: CACHE });
      if (cached) return cached;
      // Evicted by the browser: the network. Not cached again, since the server may hold another
      // version by now; the next install fills the cache whole.
      const response = await fetch(request);
      return response.ok && response.type === "basic" ? isolated(response) : response;
    })(),
  );
});
