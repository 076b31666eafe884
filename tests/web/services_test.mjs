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
  await app.evaluate(() => document.activeElement.dispatchEvent(
    new InputEvent("input", { inputType: "deleteContentBackward", bubbles: true })));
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
