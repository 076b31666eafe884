// The page's side of the app (linked with --pre-js): the page's query parameters as the
// binary's options, the data folder in IndexedDB, its write-backs, the audio context resumed by
// a gesture, and window.zorbel for tests:
//   ?script=URL (JSON lines, fetched) &size=WxH &fixed-dt=S &language=NAME &frames=N &seconds=S
//   &settings=URL (deployment settings, fetched) &profile=NAME (its own data folder)
// window.zorbel.ready is true from the first frame on; dump() is --dump-scene's JSON of the live
// app; exitStatus is the run's status once it has ended.
(() => {
  // The worker threads run this file too; the page's side is the main thread's.
  if (typeof document === "undefined") return;
  const params = new URLSearchParams(location.search);
  const args = [];
  const downloads = [];
  // (No destructuring here: emscripten 3.1.6's JavaScript optimizer garbles it.)
  params.forEach((value, key) => {
    if (["size", "fixed-dt", "language", "frames", "seconds"].includes(key)) {
      args.push("--" + key, value);
    } else if (key === "script" || key === "settings") {
      const file = "/page/" + key;
      downloads.push({ url: value, file: file });
      args.push("--" + key, file);
    }
  });
  const profile = params.get("profile") || "default";
  if (!/^[A-Za-z0-9_-]{1,64}$/.test(profile)) {
    console.error("profile: letters, digits, - and _ only (1 to 64); the default one instead");
  }
  const data_dir = "/data/" + (/^[A-Za-z0-9_-]{1,64}$/.test(profile) ? profile : "default");
  args.push("--data-dir", data_dir);
  Module.arguments = (Module.arguments || []).concat(args);

  let mounted = false;
  let writing = false;
  let again = false;
  let failures = 0;
  // True from a write-back's request until one ends with nothing left to write.
  let unwritten = false;

  // IndexedDB writes are asynchronous, and a page that is closing drops the one in flight. When
  // the page goes with a write-back unfinished, the data folder is kept in localStorage, which
  // writes at once; the next start puts it back over what IndexedDB had, and the first write-back
  // that ends removes it.
  const unwritten_key = "zc-unwritten:" + data_dir;
  const unwritten_limit = 2 * 1024 * 1024;
  const folder_files = (dir, found) => {
    for (const name of FS.readdir(dir)) {
      if (name === "." || name === "..") continue;
      const path = dir + "/" + name;
      if (FS.isDir(FS.stat(path).mode)) {
        folder_files(path, found);
      } else {
        found.push(path);
      }
    }
    return found;
  };
  const to_base64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const from_base64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const keep_unwritten = () => {
    if (!mounted) return;
    try {
      const files = {};
      let size = 0;
      for (const path of folder_files(data_dir, [])) {
        const bytes = FS.readFile(path);
        size += bytes.length;
        if (size > unwritten_limit) {
          console.warn("storage: the data folder is too big to keep while IndexedDB writes");
          return;
        }
        files[path.substring(data_dir.length + 1)] = to_base64(bytes);
      }
      localStorage.setItem(unwritten_key, JSON.stringify(files));
    } catch (error) {
      console.error("storage: cannot keep the unwritten data folder: " + error);
    }
  };
  // Puts back a data folder kept by a page that closed during a write-back; true if there was one.
  const restore_unwritten = () => {
    let kept = null;
    try {
      kept = localStorage.getItem(unwritten_key);
      if (kept === null) return false;
      const files = JSON.parse(kept);
      for (const path of folder_files(data_dir, [])) FS.unlink(path);
      for (const name of Object.keys(files)) {
        const path = data_dir + "/" + name;
        FS.mkdirTree(path.substring(0, path.lastIndexOf("/")));
        FS.writeFile(path, from_base64(files[name]));
      }
      console.info("storage: the data folder kept while IndexedDB was written is back");
      return true;
    } catch (error) {
      console.error("storage: cannot restore the unwritten data folder: " + error);
      return kept !== null;
    }
  };

  // One write-back at a time; a request during one makes one more after it.
  Module.zcWriteBack = () => {
    if (!mounted) return 0;
    unwritten = true;
    if (writing) {
      again = true;
      return 1;
    }
    writing = true;
    FS.syncfs(false, (error) => {
      writing = false;
      // A file that a worker thread renamed or removed while it was being read fails the whole
      // write-back: the next one, right away, sees the files as they are now.
      failures = error ? failures + 1 : 0;
      if (error) {
        console.error("storage: cannot write to IndexedDB: " + error + " (errno " + error.errno + ")");
        if (failures < 3) again = true;
      }
      if (again) {
        again = false;
        Module.zcWriteBack();
      } else if (!error) {
        unwritten = false;
        localStorage.removeItem(unwritten_key);
      }
    });
    return 1;
  };
  const leaving = () => {
    const pending = unwritten;
    Module.zcWriteBack();
    if (pending) keep_unwritten();
  };
  addEventListener("pagehide", leaving);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") leaving();
  });

  Module.preRun = [].concat(Module.preRun || [], () => {
    window.zorbel.times.preRun = performance.now();
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    addRunDependency("zc-data");
    FS.syncfs(true, (error) => {
      if (error) console.error("storage: cannot read IndexedDB: " + error);
      FS.mkdirTree(data_dir);
      const restored = restore_unwritten();
      mounted = true;
      if (restored) Module.zcWriteBack();
      removeRunDependency("zc-data");
    });
    FS.mkdir("/page");
    for (const download of downloads) {
      const url = download.url;
      const file = download.file;
      addRunDependency(file);
      // A file that cannot be had stays missing, and the binary says so as it would of a path.
      fetch(url)
        .then((response) => {
          if (!response.ok) throw new Error("HTTP " + response.status);
          return response.arrayBuffer();
        })
        .then((bytes) => FS.writeFile(file, new Uint8Array(bytes)))
        .catch((error) => console.error("cannot fetch " + url + ": " + error))
        .finally(() => removeRunDependency(file));
    }
  });

  // Browsers start audio suspended until a gesture. OpenAL resumes it on the first touchstart,
  // which Chrome does not count as one; this tries at every gesture the browsers count, inside
  // its handler, until the context runs.
  const resume_audio = () => {
    if (typeof AL === "undefined" || !AL.contexts) return;
    for (const context of Object.values(AL.contexts)) {
      if (context && context.audioCtx && context.audioCtx.state === "suspended") {
        context.audioCtx.resume();
      }
    }
  };
  for (const type of ["touchstart", "touchend", "pointerdown", "pointerup", "mousedown", "keydown"]) {
    addEventListener(type, resume_audio, { capture: true, passive: true });
  }

  window.zorbel = {
    ready: false,
    exitStatus: null,
    // performance.now() when the runtime began its pre-run (the program and its content are in),
    // when main started and when the first frame was done.
    times: {},
    dump: () => JSON.parse(Module.ccall("zc_web_dump", "string")),
    audioState: () => {
      if (typeof AL === "undefined" || !AL.contexts) return "none";
      const context = Object.values(AL.contexts).find((c) => c && c.audioCtx);
      return context ? context.audioCtx.state : "none";
    },
  };
  Module.zcStarted = () => {
    window.zorbel.times.firstFrame = performance.now();
    window.zorbel.ready = true;
  };
  Module.onRuntimeInitialized = () => {
    window.zorbel.times.main = performance.now();
  };
  // The run has ended and been torn down; the status shows once its last commits are written back.
  Module.zcEnded = (status) => {
    const settle = () => {
      if (writing) {
        setTimeout(settle, 10);
      } else {
        window.zorbel.exitStatus = status;
      }
    };
    settle();
  };
})();
