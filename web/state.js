// The page's state: what is open, what the tool said last, what the thresholds were set by, what
// the viewer shows. The fields of the form are the rest of it (the operands as typed), read as
// they stand by every update. Every change is made here, by a named change, and the modules that
// draw a part of the page listen for the news they need ('language', 'files', 'result', ...).
// A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  // A picture's entry: the name the command lines give it, the bitmap's name for a decoded
  // picture (its Save as BMP), the note under its picker ([text key, values, a second sentence]),
  // the page's own reason when it could not make a picture of the file, and its size.
  const EMPTY_ENTRY = Object.freeze({ name: null, converted: null, note: null, problem: null, size: null });

  function createState() {
    const listeners = new Map();
    const emit = (news, ...args) => (listeners.get(news) ?? []).forEach((listener) => listener(...args));

    const state = {
      lang: 'en',
      files: [EMPTY_ENTRY, EMPTY_ENTRY],
      busy: 0,             // files being opened or read
      result: null,        // the drawn result: the engine's answer to the latest request
      picture: null,       // [width, height] of what the canvas holds, when it is a result
      histogram: null,     // the foreground's blueness counts
      suggestion: null,    // the thresholds that Suggest placed, while they stand, and how much
                           // of the subject it found as blue as the backdrop
      picked: null,        // the threshold that a pick placed, while it stands
      pick: null,          // the pick mode: 'thdmax', 'thdmin' or null
      cursor: null,        // the keyboard cursor of the pick mode: [x, y] of the picture
      probePoint: null,    // the pixel of the picture the probe tells of, told again after any change
      follow: false,       // the foreground was moved by keys: the view follows it once it is drawn
      clip: null,          // a clip as the foreground: { video, url, name, step, frames, frame }
      strip: { busy: false, made: null },  // the strip of frames: being made; what it was made of
      view: 'composite',
      zoom: 'fit',
      scale: 1,            // CSS pixels per picture pixel
      hand: false,         // the hand: a drag scrolls instead of moving the foreground
      space: false,        // Space held: the same
      dragging: false,     // a drag is under way
    };
    const tickets = [0, 0];  // per picture, the number of its latest opening
    const shown = [0, 0];    // per picture, the number of the opening its entry is of

    return Object.assign(state, {
      // Calls `listener` with the news of that name: 'language', 'files' (slot), 'result' (the
      // result), 'pick' (the mode before), 'clip'.
      on(news, listener) {
        listeners.set(news, [...(listeners.get(news) ?? []), listener]);
      },

      setLanguage(lang) {
        state.lang = lang;
        emit('language');
      },

      // A file starts opening into a slot: its ticket, larger than any before. The engine takes an
      // opening only when no newer one of the slot reached it first, and the page the same.
      opening(slot) {
        return ++tickets[slot];
      },
      // Whether no opening of the slot started after this one (a slower one gives up its work).
      isLatest(slot, ticket) {
        return tickets[slot] === ticket;
      },
      // The ticket of the opening the slot's entry is of: what the strip was made with.
      ticket(slot) {
        return shown[slot];
      },

      // The picture in a slot is now this (the fields given, the rest as for no picture), the
      // outcome of opening `ticket` (by default an opening of its own), as the engine took it:
      // unless the entry is of a newer opening already. Whether it is. What a suggestion or a pick said was said of the old one.
      setEntry(slot, fields, ticket = ++tickets[slot]) {
        if (ticket < shown[slot]) {
          return false;
        }
        shown[slot] = ticket;
        state.files = state.files.map((entry, i) => (i === slot ? Object.freeze({ ...EMPTY_ENTRY, ...fields }) : entry));
        state.suggestion = null;
        state.picked = null;
        emit('files', slot);
        return true;
      },

      setHistogram(counts) {
        state.histogram = counts;
      },

      // The thresholds were set: by 'hand' (a field or a slider), by a 'suggestion' ({ min, max,
      // subject, overlap, warning }), or by a 'pick' ({ name, value, x, y, zero }). What the
      // others said (the suggestion's warning with it) no longer stands.
      thresholdsSetBy(how, detail = null) {
        state.suggestion = how === 'suggestion' ? detail : null;
        state.picked = how === 'pick' ? detail : null;
      },

      // Turns the pick mode `mode` on, or off when it is on (or `mode` is null). A new mode's
      // instruction replaces what an earlier pick said.
      setPick(mode) {
        const was = state.pick;
        state.pick = state.pick === mode ? null : mode;
        state.cursor = null;
        if (state.pick !== null) {
          state.picked = null;
        }
        emit('pick', was);
      },
      // Whether a click picks: the pick mode is on, and neither the hand nor Space scrolls.
      picking() {
        return state.pick !== null && !state.hand && !state.space;
      },
      setCursor(point) {
        state.cursor = point;
      },
      setProbePoint(point) {
        state.probePoint = point;
      },

      // The latest request's result is drawn: every part of the page that shows it follows.
      setResult(result) {
        state.result = result;
        emit('result', result);
      },
      setPicture(size) {
        state.picture = size;
      },
      setFollow(follow) {
        state.follow = follow;
      },

      setView(name) {
        state.view = name;
      },
      setZoom(zoom, scale) {
        state.zoom = zoom;
        state.scale = scale;
      },
      setHand(on) {
        state.hand = on;
      },
      setSpace(held) {
        state.space = held;
      },
      setDragging(on) {
        state.dragging = on;
      },

      setClip(clip) {
        state.clip = clip;
        emit('clip');
      },
      setStrip(strip) {
        state.strip = { ...state.strip, ...strip };
      },

      // Runs `work` (an async function) counted as busy: the page is not settled until it ends.
      async working(work) {
        ++state.busy;
        try {
          return await work();
        } finally {
          --state.busy;
        }
      },
    });
  }

  Object.assign(exports, { createState, EMPTY_ENTRY });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyState = {}));
