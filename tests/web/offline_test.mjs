// A second visit without the network: once the service worker holds the app and its content, the
// page starts with the server gone (trainers work in fields).
import assert from "node:assert/strict";
import { test } from "node:test";
import { AppPage, appUrl, object, servedApp } from "./harness.mjs";

const served = servedApp();

test("with the server stopped after a first visit, a reload still starts the app", async () => {
  const app = await AppPage.open(served.browser, appUrl(served.site));
  await app.untilState("MENU");
  await app.evaluate(() => navigator.serviceWorker.ready);
  await served.site.stop();
  await assert.rejects(fetch(served.site.url), "the server is gone");
  await app.reload();
  const dump = await app.untilState("MENU");
  assert.ok(object(dump, "Clicker"), "the main scene, from the cache");
  assert.equal(await app.evaluate(() => navigator.serviceWorker.controller !== null), true);
  await app.close();
});
