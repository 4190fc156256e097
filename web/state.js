// The page's store: everything the page shows is drawn from it, the operands as typed among it.
// Nothing else decides a value: the fields, sliders, picks, drags, keys and suggestions change it
// through the named changes below, and after each change that changed something the page renders
// once, told which fields changed (render.js): every part that depends on them is drawn again from
// the store. The page never reads a control back to learn what it holds. A field is read as
// `state.name`; only the named changes write.
// A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  const { OPERANDS, addTo } = globalThis.BluekeyControls ?? require('./controls.js');

  // A picture's entry: the name the command lines give it, the bitmap's name for a decoded
  // picture (its Save as BMP), the note under its picker ([text key, values, a second sentence]),
  // the page's own reason when it could not make a picture of the file, and its size.
  const EMPTY_ENTRY = Object.freeze({ name: null, converted: null, note: null, problem: null, size: null });

  // The fields of the store, as a new page has them.
  const FIELDS = Object.freeze({
    lang: 'en',
    operands: Object.freeze({ xpos: '0', ypos: '0', thdmin: '40', thdmax: '140' }),  // as typed
    files: Object.freeze([EMPTY_ENTRY, EMPTY_ENTRY]),
    busy: 0,             // files being opened or read, and other work the page waits for
    result: null,        // the drawn result: the engine's answer to the latest update, with the
                         // pixels it changed (rect and pixels) for the canvas to draw
    canvas: null,        // the size of the picture the canvas holds: { width, height }
    drawn: 0,            // how many results have been drawn: a new one is a new picture
    histogram: null,     // the foreground's blueness counts
    suggestion: null,    // the thresholds that Suggest placed, while they stand, and how much
                         // of the subject it found as blue as the backdrop
    picked: null,        // the threshold that a pick placed, while it stands
    pick: null,          // the pick mode: 'thdmax', 'thdmin' or null
    cursor: null,        // the keyboard cursor of the pick mode: [x, y] of the picture
    pointer: null,       // the pointer's last place over the picture: [clientX, clientY]
    probeBy: 'pointer',  // what the probe tells of: the 'pointer' or the pick mode's 'cursor'
    probe: null,         // the engine's answer for the probe: { key, answer }
    notice: null,        // what the page says in place of the result's words, until the next
                         // result: { say: [text key, values, ...] as the message takes them,
                         // error: whether it is shown as an error }
    follow: 0,           // moves by keys so far: the view follows the foreground after each
    clip: null,          // a clip as the foreground: { video, url, name, step, frames }
    frame: null,         // the clip's frame chosen (the first is 1)
    recipeOpen: false,   // a clip's recipes unfolded over the picture
    help: false,         // the help open over the page
    copied: null,        // the command line just copied: { id of its line, n: copies so far }
    // The strip: being made; what it was made of; its frames, each { n, url of the composite,
    // words where there is none }.
    strip: Object.freeze({ busy: false, made: null, frames: Object.freeze([]) }),
    view: 'composite',
    split: 500,          // where the split view changes over, in thousandths of the width
    zoom: 'fit',
    anchor: null,        // where the last zoom keeps a point: { point, at }, or null (the middle)
    resized: 0,          // changes of the stage's size: a fitted picture follows
    scrolled: 0,         // scrolls of the stage: the pixel under a still pointer changes
    hand: false,         // the hand: a drag scrolls instead of moving the foreground
    space: false,        // Space held: the same
    dragging: false,     // a drag is under way
  });

  function createState(initial = {}) {
    let current = Object.freeze({ ...FIELDS, ...initial });
    let render = () => {};
    const tickets = [0, 0];  // per picture, the number of its latest opening
    const shown = [0, 0];    // per picture, the number of the opening its entry is of: what the
                             // engine's calls are made of (snapshot)

    // Makes the change, and renders once what it changed. Whether anything did.
    function change(patch) {
      const changed = new Set(Object.keys(patch).filter((key) => current[key] !== patch[key]));
      if (changed.size === 0) {
        return false;
      }
      current = Object.freeze({ ...current, ...patch });
      render(changed);
      return true;
    }

    // The operands with `name` set to `text`.
    const withOperand = (name, text) => Object.freeze({ ...current.operands, [name]: String(text) });
    // The operands as bluekey read them for the drawn result, where there is one.
    const asRead = (name) => current.result?.operands?.[name];

    const state = {
      // Who draws: render(changed), after each change, told the fields it changed.
      onChange(draw) {
        render = draw;
      },

      setLanguage(lang) {
        change({ lang });
      },

      // An operand typed in its field, or set by its slider: the thresholds are then the user's.
      typeOperand(name, text) {
        const thresholds = name === 'thdmin' || name === 'thdmax';
        change({ operands: withOperand(name, text), ...(thresholds ? { suggestion: null, picked: null } : {}) });
      },
      // The foreground moved by keys: dx, dy added to the position as it stands (to the value
      // bluekey read where a field holds no whole number); the view follows it.
      moveBy(dx, dy) {
        change({ operands: Object.freeze({ ...current.operands, xpos: addTo(current.operands.xpos, dx, asRead('xpos')),
          ypos: addTo(current.operands.ypos, dy, asRead('ypos')) }), follow: current.follow + 1 });
      },
      // The foreground dragged to (xpos, ypos).
      placeAt(xpos, ypos) {
        change({ operands: Object.freeze({ ...current.operands, xpos: String(xpos), ypos: String(ypos) }) });
      },
      // Where a drag starts: the position as it stands, in whole numbers.
      position() {
        return ['xpos', 'ypos'].map((name) => Number(addTo(current.operands[name], 0, asRead(name))));
      },

      // The thresholds were set: by 'hand', by a 'suggestion' ({ min, max, subject, overlap,
      // warning }, which sets both), or by a 'pick' ({ name, value, x, y, zero, set: the value set }).
      // What the others said (the suggestion's warning with it) no longer stands.
      thresholdsSetBy(how, detail = null) {
        const patch = { suggestion: how === 'suggestion' ? detail : null, picked: how === 'pick' ? detail : null };
        if (how === 'suggestion' && detail?.min !== undefined) {
          patch.operands = Object.freeze({ ...current.operands, thdmin: String(detail.min), thdmax: String(detail.max) });
        } else if (how === 'pick' && detail?.set !== undefined) {
          patch.operands = withOperand(detail.name, detail.set);
        }
        change(patch);
      },

      // A file starts opening into a slot: its ticket, larger than any before. The slot is the
      // opening's from now on; the engine takes the opening only when no newer one of the slot
      // reached it first (the one gate: its answer says stale).
      opening(slot) {
        return ++tickets[slot];
      },
      // Whether an opening of the slot has started: a file dropped on the page goes to the
      // background only while none has.
      claimed(slot) {
        return tickets[slot] > 0;
      },
      // Whether no opening of the slot started after this one (a slower one gives up its work).
      isLatest(slot, ticket) {
        return tickets[slot] === ticket;
      },
      // What the page shows, for a call to the engine made of it: the openings the entries are of,
      // and the operands as typed, in the order the tool takes them. The engine answers a call whose
      // pictures are no longer these as stale.
      snapshot() {
        return Object.freeze({ tickets: [...shown], operands: OPERANDS.map((name) => current.operands[name]) });
      },

      // The picture in a slot is now this (the fields given, the rest as for no picture), the
      // outcome of opening `ticket` as the engine took it. What a suggestion or a pick said was
      // said of the old one, and the foreground's histogram was its.
      setEntry(slot, fields, ticket) {
        shown[slot] = ticket;
        change({
          files: Object.freeze(current.files.map((entry, i) => (i === slot ? Object.freeze({ ...EMPTY_ENTRY, ...fields }) : entry))),
          suggestion: null, picked: null, ...(slot === 1 ? { histogram: null } : {}),
        });
      },
      setHistogram(histogram) {
        change({ histogram });
      },

      // Runs `work` (an async function) counted as busy: the page is not settled until it ends.
      async working(work) {
        change({ busy: current.busy + 1 });
        try {
          return await work();
        } finally {
          change({ busy: current.busy - 1 });
        }
      },

      // The latest update's result is drawn: what the page said in its place goes.
      setResult(result) {
        change({ result, drawn: current.drawn + 1, notice: null, ...(result.picture ? { canvas: result.picture } : {}) });
      },
      // Words in place of the result's until the next one: { say: [text key, values, ...], error }
      // (see result.js).
      setNotice(words) {
        change({ notice: words });
      },

      // Turns the pick mode `mode` on, or off when it is on (or `mode` is null). On, its keyboard
      // cursor starts at `cursor` (or nowhere) and the probe tells of it; a new mode's instruction
      // replaces what an earlier pick said.
      setPick(mode, cursor = null) {
        const pick = current.pick === mode ? null : mode;
        change({ pick, cursor: pick === null ? null : cursor, probeBy: pick !== null && cursor ? 'cursor' : 'pointer',
          notice: null, ...(pick !== null ? { picked: null } : {}) });
      },
      moveCursor(cursor) {
        change({ cursor, probeBy: cursor ? 'cursor' : 'pointer' });
      },
      setPointer(pointer) {
        change({ pointer, probeBy: 'pointer' });
      },
      setProbe(probe) {
        change({ probe });
      },

      setView(view) {
        change({ view });
      },
      setSplit(split) {
        change({ split });
      },
      // Zooms to `zoom`, keeping picture point `point` at `at` in the stage (by default the
      // foreground's middle at the stage's middle).
      setZoom(zoom, point = null, at = null) {
        change({ zoom, anchor: point ? Object.freeze({ point, at }) : null });
      },
      // The stage changed size; it scrolled.
      stageResized() {
        change({ resized: current.resized + 1 });
      },
      stageScrolled() {
        change({ scrolled: current.scrolled + 1 });
      },
      setHand(hand) {
        change({ hand });
      },
      setSpace(space) {
        change({ space });
      },
      setDragging(dragging) {
        change({ dragging });
      },
      // Whether a click picks: the pick mode is on, and neither the hand nor Space scrolls.
      picking() {
        return current.pick !== null && !current.hand && !current.space;
      },

      // A clip as the foreground now (or none), at frame 1, its recipes folded; the strip of
      // another clip goes.
      setClip(clip) {
        change({ clip, frame: clip ? 1 : null, recipeOpen: false, ...(clip === null ? { strip: FIELDS.strip } : {}) });
      },
      setRecipeOpen(recipeOpen) {
        change({ recipeOpen });
      },
      setHelp(help) {
        change({ help });
      },
      // A command line was copied (its code's id), or its button's words go back (null).
      setCopied(id) {
        change({ copied: id === null ? null : Object.freeze({ id, n: (current.copied?.n ?? 0) + 1 }) });
      },
      setFrame(frame) {
        change({ frame });
      },
      setStrip(strip) {
        change({ strip: Object.freeze({ ...current.strip, ...strip }) });
      },
    };
    for (const key of Object.keys(FIELDS)) {
      if (Object.hasOwn(state, key)) {
        throw new Error(`the store's change ${key} has a field's name`);
      }
      Object.defineProperty(state, key, { get: () => current[key], enumerable: true });
    }
    return state;
  }

  Object.assign(exports, { createState, EMPTY_ENTRY, FIELDS });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyState = {}));
