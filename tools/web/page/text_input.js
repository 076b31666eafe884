// The browser's side of WebTextInput (engine/ui/web_text_input.cpp), linked as an emscripten
// --js-library; it runs on the page's main thread, where the document lives. A hidden textarea
// holds the focus while a text field has it, so a phone opens its keyboard; what the textarea
// is given becomes a queue the app takes each frame, and the textarea is set back.
mergeInto(LibraryManager.library, {
  $zc_text_input: {
    area: null,
    active: false,
    composing: false,
    queue: "",
    push: function(kind, text) {
      text = text || "";
      zc_text_input.queue += kind + lengthBytesUTF8(text) + ":" + text;
    },
    // The textarea always holds this before the caret, so that a phone keyboard's backspace
    // has something to delete (an empty one gets no input event from it).
    sentinel: " ",
    typed: function() {
      const value = zc_text_input.area.value;
      const s = zc_text_input.sentinel;
      return value.startsWith(s) ? value.slice(s.length) : value;
    },
    reset: function() {
      const area = zc_text_input.area;
      area.value = zc_text_input.sentinel;
      area.setSelectionRange(area.value.length, area.value.length);
    },
    on_input: function(event) {
      const type = event.inputType || "";
      if (zc_text_input.composing) {
        zc_text_input.push("c", zc_text_input.typed());
        return;
      }
      // Some browsers send the composition's last input after its end, which took it already.
      if (type === "insertCompositionText") {
        zc_text_input.reset();
        return;
      }
      if (type === "deleteContentBackward") {
        zc_text_input.push("b");
      } else if (type === "deleteContentForward") {
        zc_text_input.push("d");
      } else if (type === "insertLineBreak" || type === "insertParagraph") {
        zc_text_input.push("e");
      } else if (type.startsWith("insert") && zc_text_input.typed()) {
        zc_text_input.push("i", zc_text_input.typed());
      }
      if (!zc_text_input.composing) zc_text_input.reset();
    },
    on_composition_end: function(event) {
      zc_text_input.composing = false;
      zc_text_input.push("c", "");
      if (event.data) zc_text_input.push("i", event.data);
      zc_text_input.reset();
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
    // SDL types a key's text from keypress: the textarea's input event brings it already (as
    // whole code points), so keypress goes no further. Keys SDL turns into editing keys are
    // SDL's alone: the textarea does not act on them as well. Escape still reaches SDL as back.
    area.addEventListener("keypress", (event) => event.stopPropagation());
    area.addEventListener("keydown", (event) => {
      if (["Backspace", "Delete", "Enter", "ArrowLeft", "ArrowRight", "Home", "End"]
          .includes(event.key)) event.preventDefault();
    });
    document.body.appendChild(area);
    // A touch or click on the canvas would take the focus off the textarea and close the
    // keyboard while the field still has it.
    zc_text_input.keep_focus = (event) => {
      if (zc_text_input.active) event.preventDefault();
    };
    document.addEventListener("mousedown", zc_text_input.keep_focus, true);
    zc_text_input.area = area;
  },

  zc_web_text_input_close__deps: ["$zc_text_input"],
  zc_web_text_input_close__proxy: "sync",
  zc_web_text_input_close: function() {
    const area = zc_text_input.area;
    if (!area) return;
    document.removeEventListener("mousedown", zc_text_input.keep_focus, true);
    area.remove();
    zc_text_input.area = null;
    zc_text_input.active = false;
    zc_text_input.queue = "";
  },

  zc_web_text_input_start__deps: ["$zc_text_input"],
  zc_web_text_input_start__proxy: "sync",
  zc_web_text_input_start: function() {
    const area = zc_text_input.area;
    if (!area) return;
    zc_text_input.active = true;
    zc_text_input.reset();
    area.focus({ preventScroll: true });
  },

  zc_web_text_input_stop__deps: ["$zc_text_input"],
  zc_web_text_input_stop__proxy: "sync",
  zc_web_text_input_stop: function() {
    const area = zc_text_input.area;
    if (!area) return;
    zc_text_input.active = false;
    zc_text_input.composing = false;
    zc_text_input.queue = "";
    area.value = "";
    area.blur();
  },

  // The queue since the last call (see WebTextInput::apply), or null when empty; the caller
  // frees it.
  zc_web_text_input_take__deps: ["$zc_text_input"],
  zc_web_text_input_take__proxy: "sync",
  zc_web_text_input_take: function() {
    if (!zc_text_input.queue) return 0;
    const queue = zc_text_input.queue;
    zc_text_input.queue = "";
    return allocateUTF8(queue);
  },
});
