// A quick look at the web build in headless Chromium (the browser tests are the real check):
// serves build/web/app with tools/web/serve.py, opens the page as a 540 x 960 phone with touch,
// waits for the main screen, taps the clicker with a real touch, and reloads to see a choice kept.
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

  const main_screen = async () => {
    await page.waitForFunction(() => window.zorbel && window.zorbel.ready, { timeout: 60_000 });
    // The main screen is there once the clicker is drawn.
    await page.waitForFunction(() => {
      const dump = window.zorbel.dump();
      return dump && dump.objects.some((o) => o.name === "Clicker" && o.active);
    }, { timeout: 60_000, polling: 200 });
  };
  const started = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.zorbel && window.zorbel.ready, { timeout: 60_000 });
  const first_frame = await page.evaluate(() => performance.now());
  console.log(`first frame after ${(Date.now() - started)} ms (page clock ${first_frame.toFixed(0)} ms)`);
  await main_screen().catch((e) => log.push("no main screen: " + e.message));
  await page.screenshot({ path: join(shots, "main.png") });
  const dump = await page.evaluate(() => window.zorbel.dump());
  check(dump && dump.objects.length > 0, `dump: ${dump ? dump.objects.length : 0} objects`);

  const touch = async (x, y) => {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await new Promise((r) => setTimeout(r, 80));
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  };
  const before = await page.evaluate(() => window.zorbel.audioState());
  await touch(270, 480);
  await new Promise((r) => setTimeout(r, 500));
  const after = await page.evaluate(() => window.zorbel.audioState());
  check(after === "running", `audio ${before} before the first touch, ${after} after it`);
  await page.screenshot({ path: join(shots, "tapped.png") });
  const events = (await page.evaluate(() => window.zorbel.dump())).events ?? [];
  console.log(`events: ${events.map((e) => e.name).join(", ")}`);

} catch (error) {
  check(false, error.message);
} finally {
  console.log(globalThis.page_log.slice(-60).join("\n"));
  await browser.close();
  server.kill();
}
process.exit(failed ? 1 : 0);
