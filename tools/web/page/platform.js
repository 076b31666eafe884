// The browser's side of WebPlatformBackend (engine/platform/web_platform_backend.cpp), linked as an
// emscripten --js-library. Every function runs on the page's main thread, where the browser's APIs
// live. Browsers allow sharing, copying, opening a tab and vibrating only shortly after a user's
// tap; the app calls these within a frame or two of one, inside that window.
mergeInto(LibraryManager.library, {
  $zc_platform__deps: ["free"],
  $zc_platform: {
    report: 0, // the C++ function that logs a late failure: void(int level, const char* text)
    wake_wanted: false,
    wake_lock: null,
    tell: function(level, text) {
      if (!zc_platform.report) return;
      const p = allocateUTF8(String(text));
      {{{ makeDynCall('vii', 'zc_platform.report') }}}(level, p);
      _free(p);
    },
    acquire_wake_lock: async function() {
      if (!zc_platform.wake_wanted || zc_platform.wake_lock ||
          document.visibilityState !== "visible") return;
      try {
        const lock = await navigator.wakeLock.request("screen");
        if (!zc_platform.wake_wanted) {
          lock.release();
          return;
        }
        zc_platform.wake_lock = lock;
        // The browser drops the lock when the page is hidden; it comes back on the next visible.
        lock.addEventListener("release", () => {
          if (zc_platform.wake_lock === lock) zc_platform.wake_lock = null;
        });
      } catch (error) {
        zc_platform.tell(1, "screen wake lock refused: " + error.message);
      }
    },
  },

  zc_web_platform_start__deps: ["$zc_platform"],
  zc_web_platform_start__proxy: "sync",
  zc_web_platform_start: function(report) {
    zc_platform.report = report;
    document.addEventListener("visibilitychange", () => zc_platform.acquire_wake_lock());
  },

  zc_web_platform_stop__deps: ["$zc_platform"],
  zc_web_platform_stop__proxy: "sync",
  zc_web_platform_stop: function() {
    zc_platform.report = 0;
  },

  // The browser's languages in order, "de-AT" as "de_AT", one a line; the caller frees it.
  zc_web_locales__proxy: "sync",
  zc_web_locales: function() {
    const languages = navigator.languages && navigator.languages.length
      ? navigator.languages : [navigator.language || ""];
    return allocateUTF8(languages.filter((l) => l).map((l) => l.replace(/-/g, "_")).join("\n"));
  },

  // 0 when handed over. A mail address goes to the mail program in place; any other opens a tab
  // (a blocked pop-up cannot be told from an opened one, since noopener hides the new window).
  zc_web_open_url__proxy: "sync",
  zc_web_open_url: function(address) {
    const url = UTF8ToString(address);
    try {
      if (url.startsWith("mailto:")) {
        const link = document.createElement("a");
        link.href = url;
        link.click();
      } else {
        window.open(url, "_blank", "noopener");
      }
      return 0;
    } catch (error) {
      return 1;
    }
  },

  // 0 when the copy started; its failure, later, is reported.
  zc_web_copy__deps: ["$zc_platform"],
  zc_web_copy__proxy: "sync",
  zc_web_copy: function(text) {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 1;
    navigator.clipboard.writeText(UTF8ToString(text)).catch((error) => {
      zc_platform.tell(2, "cannot copy to the clipboard: " + error.message);
    });
    return 0;
  },

  // 1 when the browser's own share sheet took it: only where it has one and the user's tap is
  // still fresh, since a refused share could not fall back to the engine's card any more.
  zc_web_share__deps: ["$zc_platform"],
  zc_web_share__proxy: "sync",
  zc_web_share: function(subject, text) {
    const data = { title: UTF8ToString(subject), text: UTF8ToString(text) };
    if (!navigator.share || (navigator.canShare && !navigator.canShare(data))) return 0;
    if (navigator.userActivation && !navigator.userActivation.isActive) return 0;
    navigator.share(data).catch((error) => {
      // The user closing the sheet is no failure.
      if (error.name !== "AbortError") zc_platform.tell(1, "share failed: " + error.message);
    });
    return 1;
  },

  zc_web_vibrate__proxy: "sync",
  zc_web_vibrate: function(ms) {
    if (navigator.vibrate) navigator.vibrate(ms);
  },

  zc_web_keep_awake__deps: ["$zc_platform"],
  zc_web_keep_awake__proxy: "sync",
  zc_web_keep_awake: function(awake) {
    zc_platform.wake_wanted = !!awake;
    if (!("wakeLock" in navigator)) return 1;
    if (awake) {
      zc_platform.acquire_wake_lock();
    } else if (zc_platform.wake_lock) {
      const lock = zc_platform.wake_lock;
      zc_platform.wake_lock = null;
      lock.release();
    }
    return 0;
  },
});
