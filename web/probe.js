// The probe and the pick: what is at the pixel under the pointer (or under the pick mode's keyboard
// cursor), told under the picture; and the pick modes, in which a click (or Enter on the cursor)
// sets thdmax or thdmin to that pixel's blueness, where the tool takes the thresholds so.
// The probe keeps the pointer's last place over the picture and is derived again from the store on
// every change that can move the pixel under it or what is there: the zoom, the view, a scroll,
// the pictures, the numbers, the position, a clip's frame.
'use strict';

(function (exports) {
  const { arrowMove } = globalThis.BluekeyControls ?? require('./controls.js');
  const { textKey } = globalThis.BluekeyTexts ?? require('./texts.js');

  // The probe's line for what the engine's probe says (null: nothing there), in the page's words
  // (`text(key, values)`).
  function probeText(probe, text) {
    if (!probe) {
      return text('probeHint');
    }
    const [bx, by] = probe.background ?? [];
    const parts = [probe.background ? text('probePlace', { bx, by }) : text('probeOffBackground')];
    if (probe.foreground) {
      const [fx, fy] = probe.foreground;
      const [b, g, r] = probe.bgr;
      parts.push(text(probe.opacity === null ? 'probeNoOpacity' : 'probeForeground',
        { fx, fy, b, g, r, blueness: probe.blueness, opacity: probe.opacity }));
    } else {
      parts.push(text('probeOffForeground'));
    }
    return parts.join(' · ');
  }

  // What a pick of threshold `name` sets, from the picked pixel's blueness: { value, zero }.
  // Picked on the subject, a pixel is mostly less blue than grey: thdmin 0 makes it and every less
  // blue pixel opaque, which is what the pick means, and the tool takes no less.
  function pickedValue(name, blueness) {
    const zero = name === 'thdmin' && blueness < 0;
    return { value: zero ? 0 : blueness, zero };
  }

  // The pixel the probe tells of, from the store's fields: the pick mode's cursor where it leads,
  // else the pixel under the pointer's last place (`pixelAt` finds it on the picture as drawn);
  // null where nothing is drawn.
  function probedPixel({ result, probeBy, cursor, pointer }, pixelAt) {
    if (!result?.picture) {
      return null;
    }
    if (probeBy === 'cursor' && cursor) {
      return cursor;
    }
    return pointer ? pixelAt(pointer) : null;
  }

  // The pick buttons, by the threshold each picks.
  const BUTTONS = { thdmax: 'pick-backdrop', thdmin: 'pick-subject' };

  function createProbe({ $, state, engine, text, announcer, viewer }) {
    const canvas = $('picture');
    let asking = null;  // the probe the engine is asked for: its key

    // The probe's key: which drawn picture, which pixel. Its answer stands while the key does.
    const keyOf = (pixel) => (pixel ? `${state.drawn}:${pixel[0]},${pixel[1]}` : null);
    const wanted = () => probedPixel(state, viewer.pixelAt);

    // Asks the engine what is at the probed pixel when the pixel, or the picture, is not the one
    // its last answer was for (one question at a time: the answer asks for the newest).
    function askProbe() {
      const pixel = wanted();
      const key = keyOf(pixel);
      if (key !== null && state.probe?.key !== key && asking === null) {
        asking = key;
        engine.call('probe', ...pixel).then((answer) => {
          asking = null;
          state.setProbe({ key, answer });
        }, () => {
          asking = null;
          state.setProbe({ key, answer: null });
        });
      }
    }

    // Tells what is at the probed pixel, once the engine's answer is for it, and says aloud what
    // the keyboard's cursor points at.
    function drawProbe() {
      const key = keyOf(wanted());
      if (key !== null && state.probe?.key !== key) {
        return;
      }
      const line = probeText(key === null ? null : state.probe.answer, text);
      $('probe').textContent = line;
      if (key !== null && state.probeBy === 'cursor') {
        announcer.say('probe', line);
      }
    }

    // The keyboard cursor of the pick mode, as an outline over the picture.
    function drawCursor() {
      const box = $('cursor');
      if (!state.cursor || !viewer.pictureSize()) {
        box.hidden = true;
        return;
      }
      const scale = viewer.scale;
      const [left, top] = viewer.placeOf(...state.cursor);
      const size = Math.max(scale, 3);
      box.style.left = `${left + scale / 2 - size / 2}px`;
      box.style.top = `${top + scale / 2 - size / 2}px`;
      box.style.width = box.style.height = `${size}px`;
      box.hidden = false;
    }

    function drawPickMode() {
      for (const [mode, id] of Object.entries(BUTTONS)) {
        $(id).setAttribute('aria-pressed', String(state.pick === mode));
      }
      canvas.classList.toggle('picking', state.pick !== null);
    }

    // Where the keyboard's cursor starts: the foreground's middle, on the part of it on the picture.
    function cursorStart() {
      const [width, height] = viewer.pictureSize();
      const box = viewer.foregroundBox();
      const clamp = (v, low, high) => Math.min(Math.max(v, low), high);
      return [0, 1].map((axis) => {
        const limit = axis === 0 ? width : height;
        const low = clamp(box[axis], 0, limit - 1);
        const high = clamp(box[axis] + box[axis + 2] - 1, 0, limit - 1);
        return clamp(Math.floor(box[axis] + box[axis + 2] / 2), low, high);
      });
    }

    // Sets thdmax (or thdmin) from the foreground pixel at `point`, where the tool takes the
    // thresholds so; else says why and changes nothing. Counted as busy until the new value is
    // asked for.
    function pickAt(point) {
      return state.working(() => pick(point));
    }

    async function pick(point) {
      const name = state.pick;
      const probe = point && state.result?.picture ? await engine.call('probe', ...point) : null;
      if (!probe?.foreground) {
        state.setNotice({ say: ['pickOff', {}], error: true });
        return;
      }
      const { value, zero } = pickedValue(name, probe.blueness);
      const operands = state.result.operands;
      const pair = name === 'thdmax' ? [operands.thdmin, value] : [value, operands.thdmax];
      const check = await engine.call('checkThresholds', ...pair);
      if (check.message !== null) {
        state.setNotice({ say: ['pickRefused', { name, value }, check.text, null, textKey('meaning', check.message), 'ja'],
          error: true });
        return;
      }
      const [x, y] = probe.foreground;
      // Said until the thresholds change; the blueness itself where it was not the value set.
      state.thresholdsSetBy('pick', { name, value: zero ? probe.blueness : value, x, y, zero, set: value });
    }

    // A pick button pressed: its mode on, the picture focused with the keyboard's cursor on the
    // foreground's middle, so that the arrow keys move it at once; pressed again, the mode off.
    function pressed(mode) {
      const on = state.pick !== mode;
      state.setPick(mode, on && viewer.pictureSize() ? cursorStart() : null);
      if (on) {
        canvas.focus();
        if (state.cursor) {
          viewer.follow([...state.cursor, 1, 1]);
        }
      }
    }

    for (const [mode, id] of Object.entries(BUTTONS)) {
      $(id).addEventListener('click', () => pressed(mode));
    }
    canvas.addEventListener('pointerdown', (event) => {
      state.setPointer([event.clientX, event.clientY]);
      if (state.picking()) {
        state.moveCursor(null);
        pickAt(viewer.pixelAt([event.clientX, event.clientY]));
      }
    });
    canvas.addEventListener('pointermove', (event) => state.setPointer([event.clientX, event.clientY]));
    // A mouse that leaves the picture no longer points at a pixel of it (a finger lifted still
    // does: it stays where it touched).
    canvas.addEventListener('pointerleave', (event) => {
      if (event.pointerType === 'mouse' && !state.dragging) {
        state.setPointer(null);
      }
    });
    // In a pick mode the arrow keys move a cursor over the picture's pixels, which the probe tells
    // of, and Enter picks the pixel under it. Where the cursor is not (after a click picked), it
    // starts on the foreground's middle; the view follows it.
    canvas.addEventListener('keydown', (event) => {
      const size = viewer.pictureSize();
      if (state.pick === null || !size) {
        return;
      }
      if (event.key === 'Enter' && state.cursor) {
        event.preventDefault();
        pickAt(state.cursor);
        return;
      }
      const move = arrowMove(event);
      if (!move || event.altKey || state.hand) {
        return;
      }
      event.preventDefault();
      const [x, y] = state.cursor ?? [];
      state.moveCursor(state.cursor === null ? cursorStart()
        : [Math.min(Math.max(x + move[0], 0), size[0] - 1), Math.min(Math.max(y + move[1], 0), size[1] - 1)]);
      viewer.follow([...state.cursor, 1, 1]);
    });
    // Escape leaves the pick mode, and gives the focus back to its button.
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && state.pick !== null && !state.help) {
        const button = $(BUTTONS[state.pick]);
        state.setPick(null);
        button.focus();
        announcer.say('message', text('pickLeft'));
      }
    });

    const probeDeps = ['result', 'pointer', 'cursor', 'probeBy', 'probe', 'zoom', 'anchor', 'resized', 'scrolled',
      'view', 'lang'];
    return {
      parts: [
        { name: 'pick mode', deps: ['pick'], draw: drawPickMode },
        { name: 'cursor', deps: ['cursor', 'pick', 'result', 'zoom', 'anchor', 'resized'], draw: drawCursor },
        { name: 'probe', deps: probeDeps, draw: drawProbe },
      ],
      effects: [{ name: 'probe', deps: probeDeps, draw: askProbe }],
      pickAt,
      // Whether the probe shown is not yet the one the store asks for.
      get probing() {
        return asking !== null || (wanted() !== null && state.probe?.key !== keyOf(wanted()));
      },
    };
  }

  Object.assign(exports, { probeText, pickedValue, probedPixel, createProbe });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyProbe = {}));
