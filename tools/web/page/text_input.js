// The browser's side of WebTextInput (engine/ui/web_text_input.cpp), linked as an emscripten
// --js-library; it runs on the page's main thread, where the document lives. A hidden textarea
// holds the focus while a text field has it, so a phone opens its keyboard. It mirrors the
// field: its value is the field's text and its caret the field's, so that a keyboard's caret
// moves, selections, word replacements and deletions act on the right text. Each change of the
// textarea becomes an entry of a queue the app takes each frame (see WebTextInput::apply); the
// app hands the field's text and caret back when it changed them itself.
mergeInto(LibraryManager.library, {
  $zc_text_input: {
    area: null,
    active: false,
    composing: false,
    queue: "",
    // What the field holds as far as the page knows: its text (the textarea's value without a
    // composition in progress) and its caret, in code points.
    mirror: "",
    caret: 0,
    // Where a touch would focus a field, in the canvas's pixels: x, y, width, height each.
    areas: [],
    // Frames left for the app to claim a focus the page took for a touch; then it is dropped.
    unclaimed: 0,
    push: function(kind, text) {
      text = text || "";
      zc_text_input.queue += kind + lengthBytesUTF8(text) + ":" + text;
    },
    // Code points in the first `units` UTF-16 units of `s` (a lone surrogate counts as one, as
    // the field's U+FFFD for it does).
    points: function(s, units) {
      let n = 0;
      for (let i = 0; i < units; ++i, ++n) {
        const c = s.charCodeAt(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
          const d = s.charCodeAt(i + 1);
          if (d >= 0xDC00 && d < 0xE000) ++i;
        }
      }
      return n;
    },
    // UTF-16 units of the first `points` code points of `s`.
    units: function(s, points) {
      let i = 0;
      for (; i < s.length && points > 0; --points) i += s.codePointAt(i) > 0xFFFF ? 2 : 1;
      return i;
    },
    // The textarea's caret: the end of its selection the user moves.
    area_caret: function() {
      const area = zc_text_input.area;
      return area.selectionDirection === "backward" ? area.selectionStart : area.selectionEnd;
    },
    // How `after` differs from `before`: units [from, to) of `before` became `text`. Ambiguous
    // repeats ("aa" to "aaa") are settled by the caret, which stands after what went in; the
    // range never splits a surrogate pair.
    diff: function(before, after, caret) {
      const most = Math.min(before.length, after.length);
      let head = 0;
      while (head < most && head < caret && before[head] === after[head]) ++head;
      let tail = 0;
      const tail_most = Math.min(most - head, after.length - Math.max(caret, head));
      while (tail < tail_most &&
             before[before.length - 1 - tail] === after[after.length - 1 - tail]) ++tail;
      const low = (s, i) => i >= 0 && i < s.length && (s.charCodeAt(i) & 0xFC00) === 0xDC00;
      if (head > 0 && (low(before, head) || low(after, head))) --head;
      if (tail > 0 && low(before, before.length - tail)) --tail;
      return { from: head, to: before.length - tail,
               text: after.slice(head, after.length - tail) };
    },
    // Units [from, to) of the mirror become `text` in the field too.
    replace: function(from, to, text) {
      const m = zc_text_input.mirror;
      const a = zc_text_input.points(m, from);
      const b = a + zc_text_input.points(m.slice(from, to), to - from);
      zc_text_input.push("r", a + "," + b + "," + text);
      zc_text_input.mirror = m.slice(0, from) + text + m.slice(to);
      zc_text_input.caret = a + zc_text_input.points(text, text.length);
    },
    move_caret: function(caret) {
      if (caret === zc_text_input.caret) return;
      zc_text_input.push("m", String(caret));
      zc_text_input.caret = caret;
    },
    // The textarea's value and caret, taken to the field.
    commit: function(line_break) {
      const area = zc_text_input.area;
      const change = zc_text_input.diff(zc_text_input.mirror, area.value, area.selectionEnd);
      if (line_break) {
        // Enter is the field's to act on: a new line, or the end of a one-line edit.
        if (change.to > change.from) zc_text_input.replace(change.from, change.to, "");
        zc_text_input.push("e");
        zc_text_input.mirror = area.value;
        zc_text_input.caret = zc_text_input.points(area.value, area.selectionEnd);
        return;
      }
      if (change.from !== change.to || change.text) {
        zc_text_input.replace(change.from, change.to, change.text);
      }
      zc_text_input.move_caret(zc_text_input.points(area.value, zc_text_input.area_caret()));
    },
    // While composing, the field shows the composition at the caret, uncommitted; what the
    // composition took away of the text goes at once.
    compose: function() {
      const area = zc_text_input.area;
      const change = zc_text_input.diff(zc_text_input.mirror, area.value, area.selectionEnd);
      if (change.to > change.from) zc_text_input.replace(change.from, change.to, "");
      zc_text_input.move_caret(zc_text_input.points(zc_text_input.mirror, change.from));
      zc_text_input.push("c", change.text);
    },
    on_input: function(event) {
      if (zc_text_input.composing) {
        zc_text_input.compose();
        return;
      }
      const type = event.inputType || "";
      zc_text_input.commit(type === "insertLineBreak" || type === "insertParagraph");
    },
    on_composition_end: function() {
      zc_text_input.composing = false;
      zc_text_input.push("c", "");
      zc_text_input.commit(false);
    },
    on_selection: function() {
      const area = zc_text_input.area;
      if (!zc_text_input.active || zc_text_input.composing || document.activeElement !== area) {
        return;
      }
      zc_text_input.move_caret(zc_text_input.points(area.value, zc_text_input.area_caret()));
    },
    // iOS opens the keyboard only for a focus made inside the touch's own handler, so a touch
    // that lands on a field focuses the textarea here, before the app's frame routes it; the app
    // claims that focus when it focuses the field, and drops it when no field took the touch.
    on_gesture: function(event) {
      const area = zc_text_input.area;
      const canvas = Module["canvas"];
      if (!area || !canvas) return;
      const box = canvas.getBoundingClientRect();
      if (box.width <= 0 || box.height <= 0) return;
      const sx = canvas.width / box.width;
      const sy = canvas.height / box.height;
      const points = event.changedTouches ? Array.from(event.changedTouches) : [event];
      const hit = points.some((p) => {
        const x = (p.clientX - box.left) * sx;
        const y = (p.clientY - box.top) * sy;
        const a = zc_text_input.areas;
        for (let i = 0; i + 3 < a.length; i += 4) {
          if (x >= a[i] && y >= a[i + 1] && x <= a[i] + a[i + 2] && y <= a[i + 1] + a[i + 3]) {
            return true;
          }
        }
        return false;
      });
      if (hit && document.activeElement !== area) {
        if (!zc_text_input.active) zc_text_input.begin();
        area.focus({ preventScroll: true });
        if (!zc_text_input.active) zc_text_input.unclaimed = 2;
      }
      // A press on the canvas would take the focus off the textarea again, and close the
      // keyboard while a field still has it.
      if (event.type === "mousedown" && (hit || zc_text_input.active)) event.preventDefault();
    },
    // An empty textarea for a field about to be focused; the app hands over its text.
    begin: function() {
      const area = zc_text_input.area;
      zc_text_input.composing = false;
      zc_text_input.mirror = "";
      zc_text_input.caret = 0;
      area.value = "";
    },
  },

  zc_web_text_input_open__deps: ["$zc_text_input"],
  zc_web_text_input_open__proxy: "sync",
  zc_web_text_input_open: function() {
    if (zc_text_input.area) return;
    const area = document.createElement("textarea");
    area.id = "zc-text-input";
    area.setAttribute("autocapitalize", "sentences");
    area.setAttribute("autocomplete", "off");
    area.setAttribute("autocorrect", "off");
    area.setAttribute("spellcheck", "false");
    area.setAttribute("aria-hidden", "true");
    area.tabIndex = -1;
    // Off the screen but laid out (a display:none one takes no focus); 16px keeps iOS from
    // zooming in on focus.
    area.style.cssText = "position:fixed;left:-1000px;top:0;width:10px;height:32px;" +
      "font-size:16px;opacity:0;border:0;padding:0;resize:none;";
    area.addEventListener("input", zc_text_input.on_input);
    area.addEventListener("compositionstart", () => { zc_text_input.composing = true; });
    area.addEventListener("compositionend", zc_text_input.on_composition_end);
    area.addEventListener("select", zc_text_input.on_selection);
    document.addEventListener("selectionchange", zc_text_input.on_selection);
    // SDL types a key's text from keypress: the textarea's input event brings it already (as
    // whole code points), so keypress goes no further. The editing keys are the textarea's
    // (the field follows its value and caret), so SDL does not act on them too; up and down
    // would move the caret by the hidden textarea's own lines, and go on to SDL instead.
    // Escape still reaches SDL as back.
    area.addEventListener("keypress", (event) => event.stopPropagation());
    area.addEventListener("keydown", (event) => {
      if (["Backspace", "Delete", "Enter", "ArrowLeft", "ArrowRight", "Home", "End"]
          .includes(event.key)) {
        event.stopPropagation();
      } else if (["ArrowUp", "ArrowDown", "PageUp", "PageDown"].includes(event.key)) {
        event.preventDefault();
      }
    });
    document.body.appendChild(area);
    for (const type of ["touchstart", "touchend", "mousedown"]) {
      document.addEventListener(type, zc_text_input.on_gesture, true);
    }
    zc_text_input.area = area;
  },

  zc_web_text_input_close__deps: ["$zc_text_input"],
  zc_web_text_input_close__proxy: "sync",
  zc_web_text_input_close: function() {
    const area = zc_text_input.area;
    if (!area) return;
    for (const type of ["touchstart", "touchend", "mousedown"]) {
      document.removeEventListener(type, zc_text_input.on_gesture, true);
    }
    document.removeEventListener("selectionchange", zc_text_input.on_selection);
    area.remove();
    zc_text_input.area = null;
    zc_text_input.active = false;
    zc_text_input.unclaimed = 0;
    zc_text_input.queue = "";
    zc_text_input.areas = [];
  },

  zc_web_text_input_start__deps: ["$zc_text_input"],
  zc_web_text_input_start__proxy: "sync",
  zc_web_text_input_start: function() {
    const area = zc_text_input.area;
    if (!area) return;
    // Already focused by the touch's own handler: that focus is the field's now.
    if (!zc_text_input.unclaimed || document.activeElement !== area) zc_text_input.begin();
    zc_text_input.unclaimed = 0;
    zc_text_input.active = true;
    if (document.activeElement !== area) area.focus({ preventScroll: true });
  },

  zc_web_text_input_stop__deps: ["$zc_text_input"],
  zc_web_text_input_stop__proxy: "sync",
  zc_web_text_input_stop: function() {
    const area = zc_text_input.area;
    if (!area) return;
    zc_text_input.active = false;
    zc_text_input.unclaimed = 0;
    zc_text_input.queue = "";
    zc_text_input.begin();
    area.blur();
  },

  // The focused field's text and caret (code points), as the app left them this frame: the
  // textarea takes them where they differ from what the page knows. Not during a composition,
  // which a new value would break off: then 0, and the app hands them over again.
  zc_web_text_input_sync__deps: ["$zc_text_input"],
  zc_web_text_input_sync__proxy: "sync",
  zc_web_text_input_sync: function(text_ptr, caret) {
    const area = zc_text_input.area;
    if (!area || !zc_text_input.active) return 1;
    if (zc_text_input.composing) return 0;
    const text = UTF8ToString(text_ptr);
    if (text !== zc_text_input.mirror) {
      zc_text_input.mirror = text;
      area.value = text;
      zc_text_input.caret = -1;
    }
    if (caret !== zc_text_input.caret) {
      zc_text_input.caret = caret;
      const at = zc_text_input.units(text, caret);
      area.setSelectionRange(at, at);
    }
    return 1;
  },

  zc_web_text_input_areas__deps: ["$zc_text_input"],
  zc_web_text_input_areas__proxy: "sync",
  zc_web_text_input_areas: function(data, count) {
    zc_text_input.areas = Array.from(HEAPF32.subarray(data >> 2, (data >> 2) + 4 * count));
  },

  // The queue since the last call (see WebTextInput::apply), or null when empty; the caller
  // frees it. Called once a frame, which also counts down a focus no field claimed.
  zc_web_text_input_take__deps: ["$zc_text_input"],
  zc_web_text_input_take__proxy: "sync",
  zc_web_text_input_take: function() {
    if (zc_text_input.unclaimed > 0 && --zc_text_input.unclaimed === 0 && !zc_text_input.active) {
      zc_text_input.area.blur();
    }
    if (!zc_text_input.queue) return 0;
    const queue = zc_text_input.queue;
    zc_text_input.queue = "";
    return allocateUTF8(queue);
  },
});
