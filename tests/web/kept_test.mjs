// Choices kept in the browser's storage: acknowledged, the page reloaded at once, and the app
// starts with them applied (as tests/e2e/binary_test.cpp sees it at the next start).
import assert from "node:assert/strict";
import { test } from "node:test";
import { AppPage, appUrl, component, field, object, servedApp } from "./harness.mjs";

const served = servedApp();

// The strip's card is themed: its colour is the theme's.
const ribbon = "ZorbelManager/RibbonCanvas/CP_Ribbon";
const themedDark = (d) => {
  const o = object(d, ribbon);
  return JSON.stringify(component(o, "Image")?.fields.color) ===
    JSON.stringify(component(o, "Themed")?.fields.dark);
};

const cases = [
  {
    name: "a skin from the Skins gallery",
    taps: ["SkinsButton", "Graphite"],
    pref: ["lastS0", 4],
    applied: (d) => field(d, "APPManager", "APPManager", "button") === 4,
    show: (d) => component(object(d, "APPManager"), "APPManager"),
  },
  {
    name: "the dark theme",
    taps: ["SettingsButton", "ThemeButton"],
    pref: ["DARK", 1],
    applied: themedDark,
    show: (d) => object(d, ribbon)?.components,
  },
];

for (const c of cases) {
  test(`${c.name} is kept across a reload`, async () => {
    const app = await AppPage.open(served.browser, appUrl(served.site));
    await app.untilState("MENU");
    const [key, value] = c.pref;
    assert.ok(!c.applied(await app.dump()), "not so before the choice");
    for (const name of c.taps) await app.tap(name);
    await app.until(`${key} = ${value}`, (d) => d.prefs[key] === value, { show: (d) => d.prefs });
    await app.reload();
    const dump = await app.until(`${c.name} applied after the reload`, (d) =>
      field(d, "ZorbelManager", "ZorbelManager", "State") === "MENU" && c.applied(d) && d,
    { show: c.show });
    assert.equal(dump.prefs[key], value);
    await app.close();
  });
}
