// The web build's figures, each measured side by side in one run against the minimal SDL2 +
// WebGL 2 page (bench_web_minimal) where it is a ratio, in headless Chromium on loopback:
//   node bench/web/run.mjs APP_FOLDER/PAGE.html MINIMAL_FOLDER/bench_web_minimal.html [--quick]
// first frame after navigation, bytes over the wire for a first visit (gzip), touch to the play
// call, JS heap + wasm memory after 60 s idle, CPU of 10 s idle and of 20 taps. --quick shortens
// every wait, to see that it runs; its figures mean nothing.
import { readFileSync, statSync } from "node:fs";
import { basename, dirname, extname, join } from "node:path";
import { gzipSync } from "node:zlib";
import { evaluate, freshProfile, launchBrowser, noteFrames, phone, startSite, waitInPage }
  from "../../tests/web/harness.mjs";

const [app_file, minimal_file] = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const quick = process.argv.includes("--quick");
if (!app_file || !minimal_file) {
  console.error("usage: node bench/web/run.mjs APP.html bench_web_minimal.html [--quick]");
  process.exit(2);
}
const runs = quick ? 1 : 7;
const touches = quick ? 10 : 100;
const idle_memory_s = quick ? 2 : 60;
const idle_cpu_s = quick ? 2 : 10;
const taps = quick ? 4 : 20;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (bytes) => (bytes / 1e6).toFixed(2);
const histogram = (values) => values.reduce((h, v) => ({ ...h, [v]: (h[v] ?? 0) + 1 }), {});

// Every GL call that puts pixels on the canvas notes the time of the first one; the frame is on
// screen at the next animation frame.
function noteFirstFrame() {
  const proto = WebGL2RenderingContext.prototype;
  for (const name of ["clear", "drawArrays", "drawElements", "drawArraysInstanced",
    "drawElementsInstanced", "drawRangeElements"]) {
    const original = proto[name];
    proto[name] = function (...args) {
      if (globalThis.__firstDraw === undefined) {
        globalThis.__firstDraw = performance.now();
        requestAnimationFrame(() => (globalThis.__firstFrame = performance.now()));
      }
      return original.apply(this, args);
    };
  }
}

const pages = [
  { name: "app", file: app_file, query: () => `?profile=${freshProfile("bench")}` },
  { name: "minimal", file: minimal_file, query: () => "" },
];
const sites = {};
for (const p of pages) {
  sites[p.name] = await startSite(dirname(p.file));
  p.url = () => `${sites[p.name].url}${basename(p.file)}${p.query()}`;
}
const browser = await launchBrowser();
const results = [];
const report = (figure, value, goal, note = "") => {
  results.push({ figure, value, goal, note });
  console.log(`${figure}: ${value} (goal ${goal})${note ? `; ${note}` : ""}`);
};

// A tab of its own browser context: no cache, no storage, no service worker from before.
async function fresh(p, prepare = async () => {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const cdp = await phone(page);
  await prepare(page, cdp);
  await page.goto(p.url());
  return { context, page, cdp };
}

// The page up and idle: the app on its main screen, the minimal page running its loop.
async function settle(p, cdp) {
  if (p.name === "minimal") {
    await waitInPage(cdp, "the minimal page", () => globalThis.Module?.calledRun === true);
    return;
  }
  await waitInPage(cdp, "the app's main screen", () => {
    if (globalThis.zorbel?.ready !== true) return false;
    const shell = globalThis.zorbel.dump().objects.find((o) => o.path === "ZorbelManager");
    return shell?.components.find((c) => c.type === "ZorbelManager")?.fields.State === "MENU";
  }, 60_000);
}

// What a first visit sends, from the server's log: each answer's body as it went (gzipped where
// the server gzips), by kind.
function kind(path) {
  const ext = extname(path);
  if (ext === ".wasm") return "wasm";
  if (ext === ".js" || ext === ".mjs") return "js";
  if ([".html", ".webmanifest", ".css", ".ico", ""].includes(ext)) return "other";
  return "data/content";
}
function sentBytes(root, path) {
  const body = readFileSync(join(root, path.endsWith("/") ? `${path}index.html` : path));
  if ([".png", ".jpg", ".ico"].includes(extname(path))) return body.length;
  return Math.min(body.length, gzipSync(body, { level: 9 }).length);
}

try {
  // First frame after navigation, the two pages in turns (one unmeasured round first, so that
  // neither pays for the browser's own start).
  const first = { app: [], minimal: [] };
  const steps = [];
  for (let i = -1; i < runs; ++i) {
    for (const p of i % 2 === 0 ? pages : [...pages].reverse()) {
      const tab = await fresh(p, (page) => page.evaluateOnNewDocument(noteFirstFrame));
      const frame = await waitInPage(tab.cdp, "the first frame", () => globalThis.__firstFrame, 60_000);
      if (i >= 0) first[p.name].push(frame);
      if (i >= 0 && p.name === "app") {
        steps.push(await evaluate(tab.cdp, () => {
          const loaded = (ext) => performance.getEntriesByType("resource")
            .find((r) => r.name.split("?")[0].endsWith(ext))?.responseEnd ?? NaN;
          return { wasm: loaded(".wasm"), data: loaded(".data"), main: globalThis.zorbel.times.main };
        }));
      }
      await tab.context.close();
    }
  }
  const [app_first, minimal_first] = [median(first.app), median(first.minimal)];
  report("first frame after navigation", `${(app_first / minimal_first).toFixed(2)}x ` +
    `(app ${app_first.toFixed(0)} ms, minimal ${minimal_first.toFixed(0)} ms, medians of ${runs})`,
    "<= 1.5x", `the app's .wasm in at ${median(steps.map((t) => t.wasm)).toFixed(0)} ms, its .data ` +
    `at ${median(steps.map((t) => t.data)).toFixed(0)} ms, main() at ` +
    `${median(steps.map((t) => t.main)).toFixed(0)} ms`);

  // Bytes over the wire for a first visit: up to the main screen and a quiet moment after it
  // (the service worker caches the rest meanwhile).
  {
    const p = pages[0];
    const logged = await startSite(dirname(p.file), [], { log: true });
    const url = `${logged.url}${basename(p.file)}${p.query()}`;
    const tab = await fresh({ ...p, url: () => url });
    await settle(p, tab.cdp);
    await sleep(quick ? 500 : 3000);
    await tab.context.close();
    const by_kind = {};
    const sent = logged.served().filter((a) => a.status === 200);
    for (const { path } of sent) {
      by_kind[kind(path)] = (by_kind[kind(path)] ?? 0) + sentBytes(dirname(p.file), path);
    }
    await logged.stop();
    const total = Object.values(by_kind).reduce((a, b) => a + b, 0);
    report("bytes over the wire, first visit (gzip)", `${mb(total)} MB in ${sent.length} answers`,
      "<= 4 MB", Object.entries(by_kind).sort((a, b) => b[1] - a[1])
        .map(([k, v]) => `${k} ${mb(v)} MB`).join(", "));
  }

  // Touch to the play call: each touch on the clicker, and the first short sound started after
  // it; 0 frames late when that start is in the first frame after the touch.
  {
    const p = pages[0];
    const tab = await fresh(p, (page) => page.evaluateOnNewDocument(noteFrames));
    await settle(p, tab.cdp);
    const late = [];
    let silent = 0;
    let suspended = 0;
    let in_handler = 0;
    for (let i = 0; i < touches; ++i) {
      const before = await evaluate(tab.cdp, () => globalThis.__starts.length);
      const point = { x: 270, y: 480, id: 1, radiusX: 4, radiusY: 4, force: 1 };
      await tab.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
      await sleep(80);
      await tab.cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      await sleep(120);
      const { touched, started } = await evaluate(tab.cdp, (from) => ({
        touched: globalThis.__touches.at(-1),
        started: globalThis.__starts.slice(from).find((s) => s.seconds < 2),
      }), before);
      if (!started) ++silent;
      else if (started.frame === null) ++in_handler;
      else late.push(started.frame - touched);
      if (started && !started.running) ++suspended;
    }
    await tab.context.close();
    const worst = late.length ? Math.max(...late) : null;
    const on_time = late.filter((n) => n === 0).length + in_handler;
    report(`touch to the play call, ${touches} touches`, `${worst ?? "-"} frames late at worst, ` +
      `${on_time} of ${touches} in the touch's frame`, "0 frames late",
      `${in_handler} started in the touch handler itself, ${silent} with no sound started, ` +
      `${suspended} started with the audio suspended (heard from its resume at the touch's end); ` +
      `frames late: ${JSON.stringify(histogram(late))}`);
  }

  // Memory after a long idle on the main screen: the JS heaps (the page's and its workers') and
  // the wasm memory, which the threads share.
  const memory = {};
  const cpu = {};
  for (const p of pages) {
    const tab = await fresh(p);
    await settle(p, tab.cdp);
    await sleep(idle_memory_s * 1000);
    let heap = (await tab.cdp.send("Runtime.getHeapUsage")).totalSize;
    for (const worker of tab.page.workers()) {
      heap += (await worker.client.send("Runtime.getHeapUsage")).totalSize;
    }
    const wasm = await evaluate(tab.cdp, () =>
      (globalThis.wasmMemory ?? globalThis.HEAP8)?.buffer.byteLength ?? 0);
    memory[p.name] = { heap, wasm, workers: tab.page.workers().length };

    // CPU of an idle stretch: the page's main thread (TaskDuration) and every process of the
    // browser (the GPU process draws with SwiftShader).
    await tab.cdp.send("Performance.enable");
    const processes = await browser.target().createCDPSession();
    const task = async () => (await tab.cdp.send("Performance.getMetrics")).metrics
      .find((m) => m.name === "TaskDuration").value;
    const process_cpu = async () => (await processes.send("SystemInfo.getProcessInfo"))
      .processInfo.reduce((sum, info) => sum + info.cpuTime, 0);
    const [task0, all0] = [await task(), await process_cpu()];
    await sleep(idle_cpu_s * 1000);
    cpu[p.name] = { task: (await task()) - task0, all: (await process_cpu()) - all0 };
    // And while it works: taps on the clicker, each a few frames of squash and sound.
    if (p.name === "app") {
      const tap_task0 = await task();
      const began = Date.now();
      for (let i = 0; i < taps; ++i) {
        const point = { x: 270, y: 480, id: 1, radiusX: 4, radiusY: 4, force: 1 };
        await tab.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
        await sleep(60);
        await tab.cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        await sleep(190);
      }
      cpu.taps = { task: (await task()) - tap_task0, seconds: (Date.now() - began) / 1000 };
    }
    await processes.detach();
    await tab.context.close();
  }
  const app_memory = memory.app.heap + memory.app.wasm;
  report(`JS heap + wasm memory after ${idle_memory_s} s idle`, `${mb(app_memory)} MB`, "<= 64 MB",
    `JS heaps ${mb(memory.app.heap)} MB (page and ${memory.app.workers} workers), wasm ` +
    `${mb(memory.app.wasm)} MB; the minimal page ${mb(memory.minimal.heap + memory.minimal.wasm)} MB`);
  const per_s = (seconds) => `${((seconds / idle_cpu_s) * 1000).toFixed(0)} ms/s`;
  report(`CPU of ${taps} taps on the clicker, one every 0.25 s`,
    `main thread ${((cpu.taps.task / cpu.taps.seconds) * 1000).toFixed(0)} ms/s`, "none",
    "the frame cost while the clicker animates, against the idle figure below");
  report(`CPU of ${idle_cpu_s} s idle on the main screen`,
    `${(cpu.app.task / cpu.minimal.task).toFixed(2)}x (main thread: app ${per_s(cpu.app.task)}, ` +
    `minimal ${per_s(cpu.minimal.task)})`, "<= 1.5x",
    `all of the browser's processes: app ${per_s(cpu.app.all)}, minimal ${per_s(cpu.minimal.all)}`);
} finally {
  await browser.close();
  for (const site of Object.values(sites)) await site.stop();
}
