// The browser tests' harness: headless Chromium (Debian's) over puppeteer-core, the page as a phone
// sees it (540 x 960, touch, the autoplay rules in force), real touches and keys through the
// DevTools protocol, and the live app read through window.zorbel.dump().
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const puppeteer = (() => {
  try {
    return createRequire(join(repo, "tools/web/package.json"))("puppeteer-core");
  } catch {
    console.error("no puppeteer-core in tools/web/node_modules: run tools/web/setup.sh");
    process.exit(2);
  }
})();

export { dirname };
export const screen = { width: 540, height: 960 };
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A folder that goes away when the process ends, however it ends.
const folders = [];
export function tempFolder(name) {
  const folder = mkdtempSync(join(tmpdir(), `zc-web-${name}-`));
  folders.push(folder);
  return folder;
}
process.on("exit", () => folders.forEach((f) => rmSync(f, { recursive: true, force: true })));

// A child process with its output kept; stop() ends it (SIGTERM, then SIGKILL), and whatever is
// still running when the test process ends is killed.
const children = new Set();
function child(command, args, options = {}) {
  const process_ = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
  const output = [];
  for (const stream of [process_.stdout, process_.stderr]) {
    stream.on("data", (chunk) => output.push(chunk.toString()));
  }
  children.add(process_);
  process_.on("exit", () => children.delete(process_));
  process_.output = () => output.join("");
  process_.stop = async () => {
    if (process_.exitCode !== null || process_.signalCode !== null) return;
    const exited = new Promise((done) => process_.once("exit", done));
    process_.kill("SIGTERM");
    if (await Promise.race([exited.then(() => true), sleep(3000)])) return;
    process_.kill("SIGKILL");
    await exited;
  };
  return process_;
}
process.on("exit", () => children.forEach((c) => c.kill("SIGKILL")));

async function poll(what, check, timeout_ms, describe = () => "") {
  const until = Date.now() + timeout_ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`${what}: not within ${timeout_ms / 1000} s${describe()}`);
    await sleep(50);
  }
}

// tools/local_services/serve.py in a folder of its own, as tests/support starts it: every service
// on 127.0.0.1, the request log to read back, the settings that point the app at it.
export async function startStack(options = []) {
  const dir = tempFolder("stack");
  const icons = process.env.ZC_PROMO_ICONS ?? join(repo, "build/release/content-generated/promo");
  const stack = child("/usr/bin/python3", [
    "-I", join(repo, "tools/local_services/serve.py"), "--dir", dir, "--icons", icons, "--quiet",
    ...options,
  ]);
  const state_file = join(dir, "state.json");
  await poll("the local services", () => existsSync(state_file) || stack.exitCode !== null, 15_000);
  if (!existsSync(state_file)) throw new Error(`the local services did not start:\n${stack.output()}`);
  const state = JSON.parse(readFileSync(state_file, "utf8"));
  const requests = (service) =>
    readFileSync(state.log, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((record) => record.service === service);
  return {
    state,
    requests,
    // Polls the request log until `done(records of service)` holds; the records then.
    async waitFor(service, what, done, timeout_ms = 20_000) {
      await poll(`${service}: ${what}`, () => done(requests(service)), timeout_ms, () =>
        `; its requests:\n${JSON.stringify(requests(service), null, 1).slice(0, 4000)}`);
      return requests(service);
    },
    stop: () => stack.stop(),
  };
}

// The web build's static server (tools/web/serve.py) over `root` on a free loopback port, with
// serve.py's other options (e.g. ["--map", "/settings.json=FILE"]). With `log`, served() gives
// the answers it logged so far, as [{path, status}].
export async function startSite(root, options = [], { log = false } = {}) {
  const site = child("/usr/bin/python3", [
    "-I", join(repo, "tools/web/serve.py"), root, "--port", "0", ...(log ? [] : ["--quiet"]),
    ...options,
  ]);
  const url = await poll("the static server", () => {
    const found = site.output().match(/http:\/\/127\.0\.0\.1:\d+\/?/);
    if (!found && site.exitCode !== null) throw new Error(`serve.py exited:\n${site.output()}`);
    return found && found[0].replace(/\/?$/, "/");
  }, 15_000);
  const served = () => [...site.output().matchAll(/"GET (\S+) HTTP\/[\d.]+" (\d+)/g)].map(
    ([, path, status]) => ({ path: decodeURIComponent(path.split("?")[0]), status: Number(status) }));
  return { url, served, stop: () => site.stop() };
}

// A test file's app page served and one browser for its tests, for the whole file: the returned
// object's `site` and `browser` are there from its first test on.
export function servedApp() {
  const served = {};
  before(async () => {
    served.site = await startSite(dirname(appPage));
    served.browser = await launchBrowser();
  });
  after(async () => {
    await served.browser?.close();
    await served.site?.stop();
  });
  return served;
}

export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: false, // --headless=new below says it
    defaultViewport: null,
    args: [
      "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
      `--window-size=${screen.width},${screen.height}`, "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run",
      // Nothing beyond 127.0.0.1 resolves.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    ],
  });
}

// The tab as a phone's screen with touch; its DevTools session.
export async function phone(page) {
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setDeviceMetricsOverride", { ...screen, deviceScaleFactor: 1, mobile: true });
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  return cdp;
}

// `fn(...args)` in the page, awaited, its value returned. Not puppeteer's page.evaluate: that one
// runs as a user gesture, which gives the page the activation that lets its audio start without
// a touch, and the autoplay rules would no longer be in force.
export async function evaluate(cdp, fn, ...args) {
  const expression = `(${fn})(...${JSON.stringify(args)})`;
  const { result, exceptionDetails } = await cdp.send("Runtime.evaluate", {
    expression, awaitPromise: true, returnByValue: true, userGesture: false,
  });
  if (exceptionDetails) {
    throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  }
  return result.value;
}

// Polls `fn(...args)` in the page until it gives something truthy.
export function waitInPage(cdp, what, fn, timeout_ms = 30_000, ...args) {
  return poll(what, () => evaluate(cdp, fn, ...args), timeout_ms);
}

// The dump's pieces, as the native end-to-end tests read them.
export function object(dump, path) {
  return dump?.objects?.find((o) => o.path === path);
}
export function component(o, type) {
  return o?.components?.find((c) => c.type === type);
}
export function field(dump, path, type, name) {
  return component(object(dump, path), type)?.fields?.[name];
}

// The app's page (ZC_WEB_APP, set by tests/web/CMakeLists.txt) and its address on `site` with the
// page's query options, a storage area of its own unless `profile` is given.
export const appPage = process.env.ZC_WEB_APP;
export function appUrl(site, options = {}) {
  if (!appPage) throw new Error("ZC_WEB_APP names no page: run the tests through ctest --preset web");
  const query = new URLSearchParams({ profile: freshProfile("test"), ...options });
  return `${site.url}${basename(appPage)}?${query}`;
}

// Which animation frame each touch and each sound's start fell in: every frame's callbacks share
// its timestamp; a touch arrives between frames, and the app's loop handles it in the next one.
// The sound's start is WebAudio's, where OpenAL's play call ends. Put in a page before its
// scripts (AppPage.open's `before`, page.evaluateOnNewDocument).
export function noteFrames() {
  globalThis.__frames = [];
  globalThis.__touches = [];
  globalThis.__starts = [];
  let current = null;
  const request = globalThis.requestAnimationFrame.bind(globalThis);
  globalThis.requestAnimationFrame = (callback) => request((time) => {
    if (globalThis.__frames.at(-1) !== time) globalThis.__frames.push(time);
    current = time;
    try {
      return callback(time);
    } finally {
      current = null;
    }
  });
  addEventListener("touchstart", () => globalThis.__touches.push(globalThis.__frames.length),
    { capture: true });
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    globalThis.__starts.push({
      frame: current === null ? null : globalThis.__frames.indexOf(current),
      seconds: this.buffer?.duration ?? 0,
      running: this.context.state === "running",
    });
    return start.apply(this, args);
  };
}

let profiles = 0;
// A storage area no other test (nor an earlier run) has used.
export function freshProfile(name) {
  return `${name}-${process.pid}-${Date.now().toString(36)}-${++profiles}`;
}

// One tab on the app: a phone's screen with touch, its console, and the live dump.
export class AppPage {
  // `before`: a function run in the page ahead of its own scripts (noteFrames).
  static async open(browser, url, { before } = {}) {
    const page = await browser.newPage();
    const app = new AppPage(page, await phone(page));
    if (before) await page.evaluateOnNewDocument(before);
    await app.goto(url);
    return app;
  }

  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.lines = [];
    this.lastDump = null;
    page.on("console", (message) => this.lines.push(message.text()));
    page.on("pageerror", (error) => this.lines.push(`page error: ${error.message}`));
  }

  evaluate(fn, ...args) {
    return evaluate(this.cdp, fn, ...args);
  }

  async goto(url) {
    this.url = url;
    const response = await this.page.goto(url);
    if (!response?.ok()) throw new Error(`${url} answered ${response?.status()}`);
    await this.ready();
  }

  async reload() {
    this.lines.push("-- reload");
    await this.page.reload();
    await this.ready();
  }

  // Resolves once the app has started (window.zorbel.ready: a promise, or a flag).
  async ready(timeout_ms = 30_000) {
    await poll("window.zorbel.ready", () => this.evaluate(() => {
      const ready = globalThis.zorbel?.ready;
      return typeof ready?.then === "function" ? ready.then(() => true) : ready === true;
    }), timeout_ms, () => this.consoleTail());
  }

  async dump() {
    const raw = await this.evaluate(() => globalThis.zorbel.dump());
    this.lastDump = typeof raw === "string" ? JSON.parse(raw) : raw;
    return this.lastDump;
  }

  consoleTail(count = 40) {
    return `\nconsole (last ${count} lines):\n  ${this.lines.slice(-count).join("\n  ")}`;
  }

  // Polls the dump until `check(dump)` gives something truthy, and returns it; on timeout fails
  // with `what`, the part of the last dump that `show(dump)` picks, and the console's last lines.
  async until(what, check, { show = () => undefined, timeout_ms = 15_000 } = {}) {
    return poll(what, async () => check(await this.dump()), timeout_ms, () => {
      const part = show(this.lastDump);
      return (part === undefined ? "" : `\ndump: ${JSON.stringify(part, null, 1).slice(0, 4000)}`) +
        this.consoleTail();
    });
  }

  // The state of the page's audio context ("suspended" until a gesture lets it run).
  audioState() {
    return this.evaluate(() => globalThis.zorbel.audioState());
  }

  // The short sounds started so far (noteFrames): [{frame, seconds, running}].
  soundsStarted() {
    return this.evaluate(() => globalThis.__starts.filter((s) => s.seconds < 2));
  }

  async state() {
    return field(await this.dump(), "ZorbelManager", "ZorbelManager", "State");
  }

  // The dump once State is `state`.
  async untilState(state, options = {}) {
    return this.until(`State ${state}`, (d) =>
      field(d, "ZorbelManager", "ZorbelManager", "State") === state && d, {
      show: (d) => component(object(d, "ZorbelManager"), "ZorbelManager"), ...options,
    });
  }

  // A finger down at (x, y) in the screen's CSS pixels, and up again.
  press(x, y) {
    const point = { x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 };
    return this.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
  }
  release() {
    return this.cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }
  async touch(x, y, hold_ms = 60) {
    await this.press(x, y);
    if (hold_ms > 0) await sleep(hold_ms);
    await this.release();
  }

  // A touch on the middle of the active object named `name`, where the dump says it is drawn,
  // once it stands still (sheets and cards slide in).
  async tap(name, options = {}) {
    let before = null;
    const target = await this.until(`${name} drawn and still`, (d) => {
      const found = d.objects.find((o) => o.name === name && o.active_in_hierarchy && o.rect);
      const still = found && JSON.stringify(found.rect) === JSON.stringify(before);
      before = found?.rect ?? null;
      return still && found;
    }, { show: (d) => d?.objects?.filter((o) => o.name === name), ...options });
    const [x, y, w, h] = target.rect;
    const scale = await this.evaluate(() => {
      const canvas = document.querySelector("canvas");
      const box = canvas.getBoundingClientRect();
      return { left: box.left, top: box.top, x: box.width / canvas.width, y: box.height / canvas.height };
    });
    await this.touch(scale.left + (x + w / 2) * scale.x, scale.top + (y + h / 2) * scale.y);
  }

  async key(key, code = key) {
    const codes = { Escape: 27, Enter: 13, Backspace: 8, ArrowLeft: 37 };
    const event = { key, code, windowsVirtualKeyCode: codes[key] ?? 0 };
    await this.cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...event });
    await this.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...event });
  }

  // Typed text, a key for each character with that character as its text, as a keyboard sends
  // it (puppeteer's keyboard.type inserts characters off its layout without key events).
  async type(text) {
    for (const ch of text) {
      const key = { key: ch, text: ch, unmodifiedText: ch };
      await this.cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...key });
      await this.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: ch });
    }
  }

  // The console's lines so far that hold `text`.
  logged(text) {
    return this.lines.filter((line) => line.includes(text));
  }

  async untilLogged(text, timeout_ms = 15_000) {
    await poll(`a console line with "${text}"`, () => this.logged(text).length > 0, timeout_ms,
      () => this.consoleTail());
  }

  close() {
    return this.page.close();
  }
}
