// The probe and the pick: what is at the pixel under the pointer (or under the pick mode's keyboard
// cursor), told under the picture and again after every change; and the pick modes, in which a
// click (or Enter on the cursor) sets thdmax or thdmin to that pixel's blueness, where the tool
// takes the thresholds so.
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

  function createProbe({ $, state, engine, text, fields, request, announcer, result, viewer, help }) {
    const canvas = $('picture');
    let probing = null;  // the probe in flight, and the point to probe after it

    // Tells what is at a pixel of the picture; one probe at a time, the latest point after it. The
    // point is kept, and told of again after every change. What the keyboard's cursor points at is
    // said aloud as well.
    async function probeAt(point) {
      state.setProbePoint(point);
      if (probing) {
        probing.next = point;
        return;
      }
      probing = { next: undefined };
      try {
        const probe = point && state.result?.picture ? await engine.call('probe', ...point) : null;
        $('probe').textContent = probeText(probe, text);
        if (state.cursor) {
          announcer.say('probe', $('probe').textContent);
        }
      } finally {
        const next = probing.next;
        probing = null;
        if (next !== undefined) {
          probeAt(next);
        }
      }
    }

    // The keyboard cursor of the pick mode, as an outline over the picture.
    function renderCursor() {
      const box = $('cursor');
      if (!state.cursor || !state.picture) {
        box.hidden = true;
        return;
      }
      const [left, top] = viewer.placeOf(...state.cursor);
      const size = Math.max(state.scale, 3);
      box.style.left = `${left + state.scale / 2 - size / 2}px`;
      box.style.top = `${top + state.scale / 2 - size / 2}px`;
      box.style.width = box.style.height = `${size}px`;
      box.hidden = false;
    }

    // Where the keyboard's cursor starts: the foreground's middle, on the part of it on the picture.
    function cursorStart() {
      const [width, height] = state.picture;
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
      state.setProbePoint(point);
      const probe = point && state.result?.picture ? await engine.call('probe', ...point) : null;
      $('probe').textContent = probeText(probe, text);
      if (!probe?.foreground) {
        result.say(['pickOff', {}], true);
        return;
      }
      const { value, zero } = pickedValue(name, probe.blueness);
      const operands = state.result.operands;
      const pair = name === 'thdmax' ? [operands.thdmin, value] : [value, operands.thdmax];
      const check = await engine.call('checkThresholds', ...pair);
      if (check.message !== null) {
        result.say(['pickRefused', { name, value }, check.text, null, textKey('meaning', check.message), 'ja'], true);
        return;
      }
      fields[name].value = value;
      const [x, y] = probe.foreground;
      // Said until the thresholds change; the blueness itself where it was not the value set.
      state.thresholdsSetBy('pick', { name, value: zero ? probe.blueness : value, x, y, zero });
      request();
    }

    function setPick(mode) {
      state.setPick(mode);
    }

    state.on('pick', (was) => {
      $('pick-backdrop').setAttribute('aria-pressed', String(state.pick === 'thdmax'));
      $('pick-subject').setAttribute('aria-pressed', String(state.pick === 'thdmin'));
      canvas.classList.toggle('picking', state.pick !== null);
      renderCursor();
      if (state.result) {
        state.setResult(state.result);  // the message says what the mode asks
      }
      if (was !== null && state.pick === null) {
        announcer.say('message', text('pickLeft'));
      }
    });
    // The probe tells of its pixel as the inputs now stand (or of none, where nothing is drawn).
    state.on('result', () => {
      if (state.probePoint) {
        probeAt(state.probePoint);
      }
    });

    $('pick-backdrop').addEventListener('click', () => setPick('thdmax'));
    $('pick-subject').addEventListener('click', () => setPick('thdmin'));
    canvas.addEventListener('pointerdown', (event) => {
      if (state.picking()) {
        state.setCursor(null);
        renderCursor();
        pickAt(viewer.pixelAt(event));
      }
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!state.dragging) {
        probeAt(viewer.pixelAt(event));
      }
    });
    // In a pick mode the arrow keys move a cursor over the picture's pixels, which the probe tells
    // of, and Enter picks the pixel under it. The cursor appears on the foreground's middle at the
    // first press; the view follows it.
    canvas.addEventListener('keydown', (event) => {
      if (state.pick === null || !state.picture) {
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
      if (state.cursor === null) {
        state.setCursor(cursorStart());
      } else {
        const [x, y] = state.cursor;
        state.setCursor([Math.min(Math.max(x + move[0], 0), state.picture[0] - 1),
          Math.min(Math.max(y + move[1], 0), state.picture[1] - 1)]);
      }
      viewer.follow([...state.cursor, 1, 1]);
      renderCursor();
      probeAt(state.cursor);
    });
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && state.pick !== null && !help.isOpen) {
        setPick(null);
      }
    });

    return { probeAt, get probing() { return probing !== null; } };
  }

  Object.assign(exports, { probeText, pickedValue, createProbe });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyProbe = {}));
