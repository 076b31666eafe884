// The app in a phone's browser: the loading screen hands over to the main screen, a touch on the
// clicker squashes it and clicks (the first touch too, under the autoplay rules), and the back
// key walks the state table as on the desktop (tests/e2e/binary_test.cpp).
import assert from "node:assert/strict";
import { test } from "node:test";
import { AppPage, appUrl, component, noteFrames, object, servedApp } from "./harness.mjs";

const served = servedApp();

test("the main screen appears after the loading screen", async () => {
  // A short frame, so that the loading screen's second lasts 100 frames and the first dump sees it.
  const app = await AppPage.open(served.browser, appUrl(served.site, { "fixed-dt": "0.01" }));
  const first = await app.dump();
  assert.equal(component(object(first, "ZorbelManager"), "ZorbelManager").fields.State, "SPLASH");
  assert.equal(object(first, "ZorbelManager/LoadingCanvas")?.active, true, "the loading screen");
  const dump = await app.untilState("MENU");
  assert.equal(object(dump, "ZorbelManager/LoadingCanvas")?.active, false, "handed over");
  assert.ok(object(dump, "Clicker"), "the main scene replaced the first");
  assert.deepEqual(app.logged("[error]"), []);
  await app.close();
});

test("a touch on the clicker squashes it and clicks, the first touch too", async () => {
  const app = await AppPage.open(served.browser, appUrl(served.site), { before: noteFrames });
  await app.untilState("MENU");
  assert.equal(await app.audioState(), "suspended", "no sound before a gesture");
  const scale = (d) => object(d, "Clicker")?.transform.scale;
  for (const [i, touch] of ["first", "second"].entries()) {
    await app.press(270, 480);
    await app.until(`the ${touch} touch squashes the clicker`, (d) => scale(d)?.[1] === 0.5,
      { show: scale });
    await app.release();
    await app.until(`the ${touch} touch lets it go`, (d) => scale(d)?.[1] === 1, { show: scale });
    assert.equal(await app.audioState(), "running", `the ${touch} touch resumed the audio`);
    const sounds = await app.soundsStarted();
    assert.equal(sounds.length, i + 1, `one click for the ${touch} touch: ${JSON.stringify(sounds)}`);
    // A browser counts a touch as a gesture only at its end: the first click is started while
    // the audio is still suspended, and sounds from the moment it resumes, at the release.
    assert.equal(sounds[i].running, i > 0, `the ${touch} click started with the audio running`);
  }
  await app.close();
});

test("the settings sheet opens and the back key walks the state table", async () => {
  const app = await AppPage.open(served.browser, appUrl(served.site));
  await app.untilState("MENU");
  const shown = (d, path) => object(d, `ZorbelManager/${path}`)?.active;
  const steps = [
    { act: () => app.tap("SettingsButton"), state: "SETTINGS", settings: true, exit: false },
    { act: () => app.key("Escape"), state: "MENU", settings: false, exit: false },
    { act: () => app.key("Escape"), state: "EXIT", settings: false, exit: true },
    { act: () => app.key("Escape"), state: "MENU", settings: false, exit: false },
  ];
  for (const [i, step] of steps.entries()) {
    await step.act();
    const dump = await app.untilState(step.state);
    assert.equal(shown(dump, "SettingsMenu"), step.settings, `step ${i + 1}: the settings sheet`);
    assert.equal(shown(dump, "ExitPopUp"), step.exit, `step ${i + 1}: the exit question`);
  }
  assert.equal(component(object(await app.dump(), "ZorbelManager"), "ZorbelManager").fields.State,
    "MENU");
  await app.close();
});
