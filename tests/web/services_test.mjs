// The page against the local service stack (tools/local_services) from another origin, so every
// answer it reads passes CORS: the more-games strip from the feed, a share's event in the
// collector's batch, the rating card's feedback through the mail relay to the SMTP server.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { AppPage, appPage, appUrl, dirname, freshProfile, launchBrowser, startSite, startStack,
  waitInPage } from "./harness.mjs";

let browser;
let stack;
let site;
before(async () => {
  stack = await startStack();
  // The web build's settings: the stack's services and its mail relay, no mail account.
  site = await startSite(dirname(appPage), ["--map", `/settings.json=${stack.state.webSettings}`]);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.stop();
  await stack?.stop();
});

const settings = { settings: "/settings.json" };
const strip = "ZorbelManager/ExitPopUp/Card/Content/MoreGames/MoreGamesContent";
// The strip's app buttons as tests/e2e/more_games_test.cpp reads them: names, and icons drawn.
function stripButtons(dump) {
  const names = [];
  let icons = 0;
  for (const o of dump.objects) {
    for (const c of o.components) {
      if (o.path === `${strip}/AppButton/Name` && c.type === "Text") names.push(c.fields.text);
      if (o.path === `${strip}/AppButton/Face/Icon` && c.type === "Image" && c.fields.sprite) ++icons;
    }
  }
  return { names, icons };
}

test("the more-games strip fills from the feed", async () => {
  const items = stack.state.feed.document.Items;
  assert.ok(items.length >= 3);
  const app = await AppPage.open(browser, appUrl(site, settings));
  await app.untilState("MENU");
  const want = { names: items.map((item) => item.name), icons: items.length };
  await app.until("the strip holds the feed's apps with their icons", (d) =>
    JSON.stringify(stripButtons(d)) === JSON.stringify(want), { show: stripButtons, timeout_ms: 20_000 });
  const feed = stack.requests("feed");
  assert.equal(feed[0]?.path, `/promo/${stack.state.packageId}.json`);
  assert.equal(feed.length, items.length + 1, "the feed and each icon, once");
  await app.close();
});

// The batches that carry a share event.
const shareBatches = (records) => records.filter((r) => r.status === 200 &&
  r.summary.events?.some((e) => e.event === "ShareButton"));

test("a share tap records its event and the batch reaches the collector", async () => {
  const app = await AppPage.open(browser, appUrl(site, settings));
  await app.untilState("MENU");
  await app.tap("ShareButton");
  await app.until("the share event in the dump", (d) =>
    d.events.some((e) => e.name === "ShareButton" && e.params.Share === "share"), { show: (d) => d.events });
  // The batch leaves once its oldest event has waited the flush interval (10 s).
  const batches = await stack.waitFor("analytics", "a batch with the share event",
    (records) => shareBatches(records).length > 0, 30_000);
  const event = shareBatches(batches)[0].summary.events.find((e) => e.event === "ShareButton");
  assert.equal(event.properties.Share, "share");
  assert.equal(shareBatches(batches)[0].summary.apiKeyAccepted, true);
  await app.close();
});

test("a run that ends is torn down with its outbox kept, and the next start sends it", async () => {
  const profile = freshProfile("ended");
  // Over before the share's batch leaves (its flush interval is 10 s).
  const app = await AppPage.open(browser, appUrl(site, { ...settings, profile, seconds: "6" }));
  await app.untilState("MENU");
  const sent_before = shareBatches(stack.requests("analytics")).length;
  await app.tap("ShareButton");
  await app.until("the share event in the dump", (d) => d.events.some((e) => e.name === "ShareButton"));
  await waitInPage(app.cdp, "the exit status", () => globalThis.zorbel.exitStatus !== null, 30_000);
  assert.equal(await app.evaluate(() => globalThis.zorbel.exitStatus), 0);
  assert.deepEqual(app.logged("the run ended"), ["[info] the run ended with status 0"]);
  assert.equal(shareBatches(stack.requests("analytics")).length, sent_before, "not sent in the run");
  await app.close();

  const next = await AppPage.open(browser, appUrl(site, { ...settings, profile }));
  await stack.waitFor("analytics", "the ended run's share event, sent at the next start",
    (records) => shareBatches(records).length > sent_before, 30_000);
  await next.close();
});

test("the rating card's feedback goes through the relay and arrives as a mail", async () => {
  const app = await AppPage.open(browser, appUrl(site, { ...settings, language: "English" }));
  await app.untilState("MENU");
  for (const name of ["SettingsButton", "RateButton", "Star2", "RateAccept", "MessageField"]) {
    await app.tap(name);
  }
  // Typed key by key as on a desktop keyboard, beyond U+FFFF too.
  const message = "Zu leise für große Hunde 🐕";
  await app.type(message);
  await app.tap("FeedbackSend");
  const mails = await stack.waitFor("smtp", "the feedback mail",
    (records) => records.some((r) => r.method === "DATA"));
  const mail = mails.find((r) => r.method === "DATA").summary;
  assert.deepEqual(mail.rcptTos, [stack.state.mail.feedbackTo]);
  assert.equal(mail.subject, "Zorbel Clicker user feedback");
  assert.match(mail.body, /\nStars: 2\n/);
  assert.ok(mail.body.includes(`\n${message}\n`), mail.body);
  const dump = await app.until("the feedback event", (d) =>
    d.events.some((e) => e.name === "feedback_sent") && d, { show: (d) => d.events });
  assert.equal(dump.prefs.UserRated, 1);
  await app.close();
});

// The field's text as dump() shows it.
function fieldText(dump, name) {
  const field = dump.objects.find((o) => o.name === name);
  return field?.components.find((c) => c.type === "InputField")?.fields.text;
}

test("a phone's on-screen keyboard types into the feedback field, and a keyboard's keys once", async () => {
  const app = await AppPage.open(browser, appUrl(site, { ...settings, language: "English" }));
  await app.untilState("MENU");
  for (const name of ["SettingsButton", "RateButton", "Star2", "RateAccept", "MessageField"]) {
    await app.tap(name);
  }
  await waitInPage(app.cdp, "the hidden textarea focused",
    () => document.activeElement?.id === "zc-text-input");
  // As a phone keyboard sends it: input events, no keypress; its backspace as an input event.
  await app.cdp.send("Input.insertText", { text: "Zu leise für große Hunde 🐕!" });
  await app.evaluate(() => document.execCommand("delete"));
  await app.until("the phone's text in the field",
    (d) => fieldText(d, "MessageField") === "Zu leise für große Hunde 🐕",
    { show: (d) => fieldText(d, "MessageField") });
  await app.type(" ok");
  await app.key("Backspace");
  await app.until("the keyboard's keys in the field once",
    (d) => fieldText(d, "MessageField") === "Zu leise für große Hunde 🐕 o",
    { show: (d) => fieldText(d, "MessageField") });
  await app.close();
});

// The rating card's message field, focused or not, on a page with `watchTouches` in it.
async function feedbackCard() {
  const app = await AppPage.open(browser, appUrl(site, { ...settings, language: "English" }));
  await app.untilState("MENU");
  for (const name of ["SettingsButton", "RateButton", "Star2", "RateAccept"]) await app.tap(name);
  await app.evaluate(() => {
    // Where the focus is as a touch event starts through the page (a capturing listener on the
    // window runs before any other) and once it has been through all of them (a bubbling one on
    // the window runs last).
    window.touchFocus = [];
    const focused = () => document.activeElement?.id || document.activeElement?.tagName;
    for (const type of ["touchstart", "touchend"]) {
      window.addEventListener(type, () => window.touchFocus.push({ type, before: focused() }), true);
      window.addEventListener(type, () => { window.touchFocus.at(-1).after = focused(); });
    }
  });
  return app;
}

test("a touch on a text field focuses the textarea within its own touch events, one beside it does not", async () => {
  const app = await feedbackCard();
  // The card's text beside the field, once the card stands still.
  let before = null;
  const [x, y, w, h] = await app.until("the card's body text drawn and still", (d) => {
    const rect = d.objects.find((o) =>
      o.path === "ZorbelManager/RateUsPanel/FeedbackCard/Content/Body" && o.active_in_hierarchy)?.rect;
    const still = rect && JSON.stringify(rect) === JSON.stringify(before);
    before = rect ?? null;
    return still && rect;
  });
  const scale = await app.evaluate(() => {
    const canvas = document.querySelector("canvas");
    return canvas.getBoundingClientRect().width / canvas.width;
  });
  await app.touch((x + w / 2) * scale, (y + h / 2) * scale);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await app.evaluate(() => [window.touchFocus, document.activeElement?.id]), [[
    { type: "touchstart", before: "BODY", after: "BODY" },
    { type: "touchend", before: "BODY", after: "BODY" },
  ], ""]);
  await app.evaluate(() => { window.touchFocus = []; });
  await app.tap("MessageField");
  assert.deepEqual(await app.evaluate(() => window.touchFocus), [
    { type: "touchstart", before: "BODY", after: "zc-text-input" },
    { type: "touchend", before: "zc-text-input", after: "zc-text-input" },
  ]);
  await app.cdp.send("Input.insertText", { text: "Brav" });
  await app.until("the text in the field the touch focused",
    (d) => fieldText(d, "MessageField") === "Brav", { show: (d) => fieldText(d, "MessageField") });
  assert.equal(await app.evaluate(() => document.activeElement?.id), "zc-text-input",
    "the field claimed the touch's focus");
  await app.close();
});

test("a phone keyboard's selection, caret and replacements act on the same range of the field", async () => {
  const app = await feedbackCard();
  await app.tap("MessageField");
  const untilText = (what, text) => app.until(what, (d) => fieldText(d, "MessageField") === text,
    { show: (d) => fieldText(d, "MessageField") });
  // The selection and caret in the textarea's UTF-16 units, as a keyboard sets them.
  const select = (from, to = from) => app.evaluate((a, b) => {
    const area = document.getElementById("zc-text-input");
    area.setSelectionRange(a < 0 ? area.value.length + a : a, b < 0 ? area.value.length + b : b);
  }, from, to);
  await app.cdp.send("Input.insertText", { text: "Zu leise für große Hunde 🐕!" });
  await untilText("the text typed", "Zu leise für große Hunde 🐕!");
  // A word replaced through its selection (an autocorrection, a suggestion tapped).
  await select(13, 18);
  await app.cdp.send("Input.insertText", { text: "kleine" });
  await untilText("the selected word replaced", "Zu leise für kleine Hunde 🐕!");
  // After the emoji: two UTF-16 units, one code point of four bytes in the field.
  await select(-1);
  await app.cdp.send("Input.insertText", { text: "🐾" });
  await untilText("inserted after the emoji", "Zu leise für kleine Hunde 🐕🐾!");
  // An input method's composition shows at the caret, uncommitted, until it commits.
  await select(3);
  await app.cdp.send("Input.imeSetComposition", { text: "かん", selectionStart: 2, selectionEnd: 2 });
  await app.until("the composition shown", (d) => d.objects.find((o) =>
    o.path.endsWith("MessageField/Message"))?.components.find((c) => c.type === "Text")?.fields.text ===
    "Zu かんleise für kleine Hunde 🐕🐾!" && fieldText(d, "MessageField") === "Zu leise für kleine Hunde 🐕🐾!");
  await app.cdp.send("Input.insertText", { text: "漢" });
  await untilText("the composition committed", "Zu 漢leise für kleine Hunde 🐕🐾!");
  await select(3, 4);
  await app.key("Backspace");
  await untilText("and taken out again", "Zu leise für kleine Hunde 🐕🐾!");
  // A selection across the emoji deleted, then the keyboard's caret keys.
  await select(-6, -1);
  await app.key("Backspace");
  await untilText("the selection deleted", "Zu leise für kleine Hunde!");
  await app.key("ArrowLeft");
  await app.key("ArrowLeft");
  await app.type("x");
  await untilText("typed where the caret keys left the caret", "Zu leise für kleine Hunxde!");
  // What the field changes itself goes back to the textarea, caret too: here its limit of 5000.
  const rest = "Zu leise für kleine Hunxde!";
  await select(0);
  await app.cdp.send("Input.insertText", { text: "x".repeat(5000) });
  await untilText("cut to the limit", "x".repeat(5000 - rest.length) + rest);
  await waitInPage(app.cdp, "the textarea holding the field's text",
    (text) => document.getElementById("zc-text-input").value === text, 30_000,
    "x".repeat(5000 - rest.length) + rest);
  await app.key("Backspace");
  await untilText("deleted at the field's caret", "x".repeat(4999 - rest.length) + rest);
  // An autocorrection as a keyboard makes it: the word replaced in place, then its input event.
  await app.evaluate(() => {
    const area = document.getElementById("zc-text-input");
    const at = area.value.indexOf("Hunxde");
    area.setRangeText("Hunde", at, at + 6, "end");
    area.dispatchEvent(new InputEvent("input", { inputType: "insertReplacementText", bubbles: true }));
  });
  await untilText("the word corrected", "x".repeat(4999 - rest.length) + "Zu leise für kleine Hunde!");
  await app.close();
});
