// Runs the web check page in headless Chromium and passes when the page prints "web check ok".
//   node tools/web/check/run.mjs build/web/tools/web/check/web_check.html [--peer]
// The page is served from 127.0.0.1 with the cross-origin isolation headers that threads need;
// the browser reaches nothing else. --peer also starts a server of another origin for the page's
// posts (post_check.cpp), passed to it as ?peer=URL.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { basename, dirname, extname, join, normalize, sep } from "node:path";

const puppeteer = await import("puppeteer-core").then(
  (module) => module.default,
  () => {
    console.error("web check: no puppeteer-core in tools/web/node_modules: run tools/web/setup.sh");
    process.exit(2);
  },
);

const page_file = process.argv[2];
if (!page_file) {
  console.error("usage: node run.mjs PAGE.html");
  process.exit(2);
}
const root = dirname(page_file);
const timeout_ms = 60_000;
const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
};

const server = createServer(async (request, response) => {
  const path = normalize(join(root, decodeURIComponent(new URL(request.url, "http://x").pathname)));
  const headers = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
    "Cache-Control": "no-store",
  };
  try {
    if (!path.startsWith(normalize(root) + sep)) throw new Error("outside the page's folder");
    const body = await readFile(path);
    const type = types[extname(path)] ?? "application/octet-stream";
    response.writeHead(200, { ...headers, "Content-Type": type }).end(body);
  } catch {
    response.writeHead(404, headers).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
let url = `http://127.0.0.1:${server.address().port}/${basename(page_file)}`;

// Answers as a collector or relay of another origin does: CORS for the page, except on /no-cors.
const peer = createServer((request, response) => {
  const path = new URL(request.url, "http://x").pathname;
  const cors = {
    "Access-Control-Allow-Origin": request.headers.origin ?? "*",
    "Access-Control-Allow-Methods": "POST",
    "Access-Control-Allow-Headers": "Content-Type, X-Sentry-Auth",
    "Access-Control-Expose-Headers": "Retry-After",
    "Cross-Origin-Resource-Policy": "cross-origin",
  };
  if (path === "/no-cors") return response.writeHead(200).end("not for the page");
  if (request.method === "OPTIONS") return response.writeHead(204, cors).end();
  const chunks = [];
  request.on("data", (chunk) => chunks.push(chunk));
  request.on("end", () => {
    const body = Buffer.concat(chunks);
    if (path === "/echo") response.writeHead(201, { ...cors, "Retry-After": "7" }).end(body);
    else if (path === "/busy") {
      const later = new Date(Date.now() + 120_000).toUTCString();
      response.writeHead(503, { ...cors, "Retry-After": later }).end("busy");
    } else if (path === "/big") response.writeHead(200, cors).end(Buffer.alloc(4096, "x"));
    else if (path !== "/slow") response.writeHead(404, cors).end(); // /slow never answers
  });
});
if (process.argv.includes("--peer")) {
  await new Promise((resolve) => peer.listen(0, "127.0.0.1", resolve));
  url += `?peer=${encodeURIComponent(`http://127.0.0.1:${peer.address().port}`)}`;
}

const args = [
  "--headless=new",
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--window-size=540,960",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  // No name resolves: whatever the page or the browser asks for beyond 127.0.0.1 fails.
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: false, // --headless=new above says it
  defaultViewport: null,
  args,
});

const started = Date.now();
let outcome;
try {
  const page = await browser.newPage();
  outcome = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(`no verdict within ${timeout_ms / 1000} s`), timeout_ms);
    const finish = (verdict) => {
      clearTimeout(timer);
      resolve(verdict);
    };
    page.on("console", (message) => {
      const text = message.text();
      console.log(`page: ${text}`);
      if (text === "web check ok") finish("ok");
      if (text === "web check failed") finish("the page reported a failure");
    });
    page.on("pageerror", (error) => finish(`page error: ${error.message}`));
    page
      .goto(url)
      .then((response) => response.ok() || finish(`the page answered ${response.status()}`))
      .catch((error) => finish(`navigation failed: ${error.message}`));
  });
  if (outcome === "ok" && !(await page.evaluate(() => globalThis.crossOriginIsolated))) {
    outcome = "the page is not cross-origin isolated";
  }
} finally {
  await browser.close();
  server.close();
  peer.closeAllConnections();
  peer.close();
}
if (outcome !== "ok") {
  console.error(`web check: FAILED: ${outcome}`);
  process.exit(1);
}
console.log(`web check: passed in ${Date.now() - started} ms (${url})`);
