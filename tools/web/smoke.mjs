// A quick look at the web build in headless Chromium (the browser tests are the real check):
// serves build/web/app with tools/web/serve.py, opens the page as a 540 x 960 phone with touch,
// waits for the main screen, taps the clicker with a real touch, reloads to see a choice kept, and
// crashes the page to see its report written.
//   node tools/web/smoke.mjs [build/web/app] [--shots DIR]
// Prints what it measured (first frame, sizes of the dump) and leaves screenshots in DIR.
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const puppeteer = (await import("puppeteer-core")).default;
const argv = process.argv.slice(2);
const shots = argv.includes("--shots") ? argv[argv.indexOf("--shots") + 1] : "/tmp/zc-smoke";
const folder = resolve(argv.find((a, i) => !a.startsWith("--") && argv[i - 1] !== "--shots") ??
                       join(here, "../../build/web/app"));
mkdirSync(shots, { recursive: true });

const server = spawn("/usr/bin/python3", ["-I", join(here, "serve.py"), folder, "--port", "0"]);
const base = await new Promise((ok, fail) => {
  server.stdout.on("data", (d) => {
    const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(String(d));
    if (m) ok(m[1]);
  });
  server.on("exit", () => fail(new Error("serve.py ended")));
});

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: false,
  defaultViewport: null,
  args: ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         "--window-size=540,960", "--no-first-run", "--disable-background-networking",
         // The phone browsers' rule: no sound before a gesture.
         "--autoplay-policy=user-gesture-required",
         "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
         ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
});
let failed = false;
globalThis.page_log = [];
const check = (ok, what) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  failed ||= !ok;
};
try {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setDeviceMetricsOverride",
                 { width: 540, height: 960, deviceScaleFactor: 1, mobile: true });
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  const log = (globalThis.page_log = []);
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push("page error: " + e.message));
  const url = base + "zorbel-clicker.html?profile=smoke" + Date.now();

  const dump = () => page.evaluate(() => window.zorbel.dump());
  const find = (d, path) => d.objects.find((o) => o.path === path || o.path.endsWith("/" + path));
  // The main screen: the loading canvas is gone.
  const main_screen = () => page.waitForFunction(() => {
    const d = window.zorbel.ready && window.zorbel.dump();
    const loading = d && d.objects.find((o) => o.path === "ZorbelManager/LoadingCanvas");
    return loading && !loading.active_in_hierarchy;
  }, { timeout: 60_000, polling: 100 });
  const touch = async (x, y) => {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await new Promise((r) => setTimeout(r, 60));
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await new Promise((r) => setTimeout(r, 400));
  };
  // Taps an object once it is on the screen and has stopped moving (panels slide in).
  const tap = async (name) => {
    let last = "";
    for (let tries = 0; tries < 100; ++tries) {
      const o = find(await dump(), name);
      const rect = o && o.active_in_hierarchy && o.rect ? JSON.stringify(o.rect) : "";
      if (rect && rect === last) {
        const [x, y, w, h] = o.rect;
        return touch(x + w / 2, y + h / 2);
      }
      last = rect;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`no ${name} at rest on the screen`);
  };

  const started = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.zorbel && window.zorbel.ready, { timeout: 60_000 });
  const times = await page.evaluate(() => window.zorbel.times);
  console.log(`after navigation: pre-run ${times.preRun.toFixed(0)} ms, main ${times.main.toFixed(0)} ms, ` +
              `first frame ${times.firstFrame.toFixed(0)} ms`);
  await main_screen();
  console.log(`main screen ${Date.now() - started} ms after navigation started`);
  await page.screenshot({ path: join(shots, "main.png") });

  // A real touch on the model: the clicker squashes while the touch is down (the click plays in
  // the same frame; the browser tests measure that), and the audio runs from the gesture on.
  const audio_before = await page.evaluate(() => window.zorbel.audioState());
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: 270, y: 450 }] });
  const squashed = await page.waitForFunction(() => {
    const clicker = window.zorbel.dump().objects.find((o) => o.path === "Clicker");
    return clicker.transform.scale.some((v) => Math.abs(v - 1) > 1e-3) && clicker.transform.scale;
  }, { timeout: 2000, polling: "raf" }).then((h) => h.jsonValue(), () => null);
  await page.screenshot({ path: join(shots, "tapped.png") });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await new Promise((r) => setTimeout(r, 300));
  const audio_after = await page.evaluate(() => window.zorbel.audioState());
  check(squashed !== null, `the clicker squashes under the touch (scale ${JSON.stringify(squashed)})`);
  check(audio_after === "running", `audio ${audio_before} before the first touch, ${audio_after} after`);

  const before = (await dump()).prefs;
  await tap("SkinsButton");
  await tap("Graphite");
  await page.screenshot({ path: join(shots, "skins.png") });
  await page.waitForFunction(() => window.zorbel.dump().prefs.lastS0 !== undefined,
                             { timeout: 10_000, polling: 100 }).catch(() => {});
  const chosen = (await dump()).prefs;
  await new Promise((r) => setTimeout(r, 300)); // a frame for the write-back to start
  await page.reload();
  await main_screen();
  const kept = (await dump()).prefs;
  console.log(`prefs before the reload ${JSON.stringify(chosen)}, after ${JSON.stringify(kept)}`);
  // lastS0 is the skin gallery's choice.
  check(before.lastS0 !== chosen.lastS0 && kept.lastS0 === chosen.lastS0,
        `the skin chosen (${chosen.lastS0}, was ${before.lastS0}) is kept across a reload`);
  await page.screenshot({ path: join(shots, "reloaded.png") });

  // An uncaught error is a crash: its report is in the profile's folder for the next start.
  await page.evaluate(() => setTimeout(() => { throw new Error("smoke: a crash on purpose"); }));
  await new Promise((r) => setTimeout(r, 500));
  const reports = await page.evaluate(() => {
    const profile = new URLSearchParams(location.search).get("profile");
    return FS.readdir(`/data/${profile}/crash`).filter((name) => name.endsWith(".zcrash"));
  });
  check(reports.length === 1, `a crash report is written: ${reports.join(", ")}`);
} catch (error) {
  check(false, error.message);
} finally {
  console.log(globalThis.page_log.slice(-60).join("\n"));
  await browser.close();
  server.kill();
}
process.exit(failed ? 1 : 0);
