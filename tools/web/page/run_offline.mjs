// The page's offline start and its updates, in headless Chromium over tools/web/serve.py:
//   node tools/web/page/run_offline.mjs build/web/tools/web/page/site/web_page_check.html
// 1. A first visit starts the program, cross-origin isolated, and the service worker takes the page,
//    which the browser finds installable (manifest, icons, service worker).
// 2. With the server stopped, a reload starts it again, every file from the cache.
// 3. A new build on the server installs beside the running page, which keeps its version; the
//    next load switches to the new one, and the old cache is gone.
// 4. On a host that sends no isolation headers, the page reloads once from the service worker's
//    copies, which carry them, and starts.
// The page works on a copy of the build's folder, which step 3 changes.
import { spawn } from "node:child_process";
import { appendFile, cp, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { execFileSync } from "node:child_process";

const puppeteer = (await import("puppeteer-core")).default;
const here = dirname(fileURLToPath(import.meta.url));
const page_file = process.argv[2];
const page_name = basename(page_file);
const program_js = page_name.replace(/\.html$/, ".js");
const site = await mkdtemp(join(tmpdir(), "zc-web-page-"));
await cp(dirname(page_file), site, { recursive: true });

function serve(port, ...options) {
  const server = spawn("/usr/bin/python3",
    ["-I", join(here, "..", "serve.py"), site, "--port", String(port), "--quiet",
     "--index", page_name, ...options], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    server.stdout.once("data", (line) => {
      const m = /127\.0\.0\.1:(\d+)/.exec(String(line));
      m ? resolve({ server, port: Number(m[1]) }) : reject(new Error(`serve.py said ${line}`));
    });
    server.once("exit", (code) => reject(new Error(`serve.py exited with ${code}`)));
  });
}
function stop(server) {
  return new Promise((resolve) => {
    server.once("exit", resolve);
    server.kill("SIGTERM");
  });
}

const args = ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  "--window-size=540,960", "--disable-background-networking", "--disable-component-update",
  "--disable-sync", "--no-first-run", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: false,
  defaultViewport: null, args,
});

let failure = null;
function expect(ok, what) {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}`);
  if (!ok) failure ??= what;
}

// Resolves once the program printed its verdict after the navigation `go` starts.
async function started(page, go) {
  const verdict = new Promise((resolve) => {
    const timer = setTimeout(() => resolve("no verdict in 30 s"), 30_000);
    const listen = (message) => {
      if (!/^web check (ok|failed)$/.test(message.text())) return;
      clearTimeout(timer);
      page.off("console", listen);
      resolve(message.text());
    };
    page.on("console", listen);
  });
  const response = await go();
  return { verdict: await verdict, response };
}

const state = (page) => page.evaluate(async () => ({
  isolated: self.crossOriginIsolated,
  controlled: !!navigator.serviceWorker.controller,
  caches: await caches.keys(),
  waiting: !!(await navigator.serviceWorker.getRegistration())?.waiting,
}));

const started_at = Date.now();
let { server, port } = await serve(0);
const url = `http://127.0.0.1:${port}/`;
try {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.log(`page error: ${error.message}`));

  const first = await started(page, () => page.goto(url));
  expect(first.verdict === "web check ok", `first visit: ${first.verdict}`);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20_000 });
  const online = await state(page);
  expect(online.isolated && online.caches.length === 1, `online: ${JSON.stringify(online)}`);
  const cdp = await page.createCDPSession();
  const manifest = await cdp.send("Page.getAppManifest");
  const { installabilityErrors: refusals } = await cdp.send("Page.getInstallabilityErrors");
  expect(manifest.errors.length === 0 && JSON.parse(manifest.data).name === "Zorbel Clicker" &&
         refusals.length === 0,
         `installable: ${JSON.stringify({ errors: manifest.errors, refusals })}`);
  await cdp.detach();

  await stop(server);
  const offline = await started(page, () => page.reload());
  const offline_state = await state(page);
  expect(offline.verdict === "web check ok", `offline reload: ${offline.verdict}`);
  expect(offline.response?.fromServiceWorker() && offline_state.isolated,
         `offline, from the service worker and isolated: ${JSON.stringify(offline_state)}`);

  // A new build: another program file and so another sw.js.
  await appendFile(join(site, program_js), "\n// the next build\n");
  execFileSync("/usr/bin/python3", ["-I", join(here, "stage.py"), "--out", site, "--page",
    page_name], { stdio: "ignore" });
  ({ server } = await serve(port));
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await page.waitForFunction(async () => !!(await navigator.serviceWorker.getRegistration())
    ?.waiting, { timeout: 20_000 });
  const running = await page.evaluate(async (file) => {
    const text = await (await fetch(file)).text();
    return text.includes("the next build");
  }, program_js);
  expect(!running, "the running page keeps its version while the new one waits");

  const next = await started(page, () => page.reload());
  await page.waitForFunction(async () => (await caches.keys()).length === 1, { timeout: 10_000 });
  const updated = await state(page);
  const new_files = await page.evaluate(async (file) => {
    return (await (await fetch(file)).text()).includes("the next build");
  }, program_js);
  expect(next.verdict === "web check ok" && new_files && !updated.waiting &&
         updated.controlled && updated.caches[0] !== online.caches[0],
         `the next load runs the new build alone: ${JSON.stringify(updated)}`);

  // Another port is another origin, with no service worker yet.
  const bare = await serve(0, "--no-isolation");
  try {
    const fresh = await browser.newPage();
    const isolated = await started(fresh, () => fresh.goto(`http://127.0.0.1:${bare.port}/`));
    const bare_state = await state(fresh);
    expect(isolated.verdict === "web check ok" && bare_state.isolated,
           `a host without the headers, after one reload: ${isolated.verdict}, ` +
           JSON.stringify(bare_state));
  } finally {
    await stop(bare.server);
  }
} catch (error) {
  failure ??= String(error);
} finally {
  await browser.close();
  await stop(server).catch(() => {});
  await rm(site, { recursive: true, force: true });
}
if (failure) {
  console.error(`web page: FAILED: ${failure}`);
  process.exit(1);
}
console.log(`web page: passed in ${Date.now() - started_at} ms`);
