// The viewer: the picture the latest update drew, in the view chosen, fitted or zoomed, scrolled by
// the hand, Space-drag or Alt with the arrows; and, in the views where the foreground lands on the
// background, the foreground moved by a drag or the arrow keys, which add to the position fields
// as they stand. Whatever the canvas holds that is no result of the inputs as they stand is greyed,
// with the reason over it.
'use strict';

(function (exports) {
  const { fitScale, scrollFor, scrollToShow, nextZoom } = globalThis.BluekeyViews ?? require('./views.js');
  const { addToField, arrowMove } = globalThis.BluekeyControls ?? require('./controls.js');

  function createViewer({ $, state, text, fields, request, result, views }) {
    const canvas = $('picture');
    const stage = $('stage');
    let drag = null;  // a drag under way: where it started, and what it moves

    // Whether the foreground lands on the background in the view shown (a drag moves it there).
    const movesForeground = () => views.find((view) => view.name === state.view)?.foregroundMoves ?? false;

    // The picture's pixel under a pointer event, or null off the picture.
    function pixelAt(event) {
      if (!state.picture) {
        return null;
      }
      const rect = canvas.getBoundingClientRect();
      const x = Math.floor((event.clientX - rect.left) / rect.width * state.picture[0]);
      const y = Math.floor((event.clientY - rect.top) / rect.height * state.picture[1]);
      return x >= 0 && y >= 0 && x < state.picture[0] && y < state.picture[1] ? [x, y] : null;
    }

    // Where pixel (x, y) of the picture is drawn in the stage's content: its left and top edges.
    const placeOf = (x, y) => [canvas.offsetLeft + x * state.scale, canvas.offsetTop + y * state.scale];

    // Scrolls the stage as little as it takes to show `box` ([x, y, width, height] in the
    // picture's pixels): the view follows the keyboard's cursor and a foreground moved by keys.
    function follow(box) {
      const s = state.scale;
      const [left, top] = scrollToShow([...placeOf(box[0], box[1]), box[2] * s, box[3] * s],
        [stage.scrollLeft, stage.scrollTop], [stage.clientWidth, stage.clientHeight], 16);
      stage.scrollLeft = left;
      stage.scrollTop = top;
    }

    // The foreground's box in the picture's pixels where the view places it; else the picture's.
    function foregroundBox() {
      const operands = state.result?.operands;
      const fg = state.files[1].size;
      if (operands && fg && movesForeground()) {
        return [operands.xpos, operands.ypos, fg[0], fg[1]];
      }
      return state.picture ? [0, 0, ...state.picture] : [0, 0, 0, 0];
    }

    // Sizes the picture on the screen; then scrolls so that `point` of the picture (the
    // foreground's middle by default) sits at `at` in the stage (its middle by default).
    function applyZoom(point, at) {
      if (!state.picture) {
        return;
      }
      const [width, height] = state.picture;
      const narrow = matchMedia('(max-width: 760px)').matches;
      state.setZoom(state.zoom, state.zoom === 'fit'
        ? fitScale([stage.clientWidth - 16, stage.clientHeight - 16], width, height, narrow)
        : Number(state.zoom));
      canvas.style.width = `${width * state.scale}px`;
      canvas.style.height = `${height * state.scale}px`;
      if (state.zoom !== 'fit') {
        const box = foregroundBox();
        const [left, top] = scrollFor(point ?? [box[0] + box[2] / 2, box[1] + box[3] / 2], state.scale,
          [canvas.offsetLeft, canvas.offsetTop], { width: stage.clientWidth, height: stage.clientHeight }, at);
        stage.scrollLeft = left;
        stage.scrollTop = top;
      }
    }

    function setZoom(zoom, point, at) {
      state.setZoom(zoom, state.scale);
      $('zoom').value = zoom;
      applyZoom(point, at);
    }

    function showPicture(drawn) {
      const { say, waiting } = result.described();
      const picture = drawn.picture;
      const overlay = $('overlay');
      $('empty').hidden = picture !== null || !waiting || state.files.some((entry) => entry.name);
      if (picture) {
        canvas.classList.remove('stale');
        overlay.hidden = true;
        $('size').textContent = `${picture.width} × ${picture.height}`;
        if (state.picture?.[0] !== picture.width || state.picture?.[1] !== picture.height) {
          state.setPicture([picture.width, picture.height]);
          applyZoom();
        }
      } else {
        // Whatever the canvas still holds is no result of the inputs as they stand.
        canvas.classList.add('stale');
        $('size').textContent = '';
        overlay.textContent = text(state.view === 'composite' ? 'notResult' : 'noView', { reason: text(say[0], say[1]) });
        if (say[2]) {  // the tool's line, in its own language
          const line = document.createElement('span');
          line.textContent = say[2];
          if (say[5] && say[5] !== state.lang) {
            line.lang = say[5];
          }
          overlay.append(' ', line);
        }
        overlay.hidden = waiting && !state.files.some((entry) => entry.name);
      }
      // The canvas names the view and, where the foreground moves, where it stands now.
      const movable = picture !== null && movesForeground();
      canvas.classList.toggle('movable', movable);
      const view = document.querySelector('input[name="view"]:checked').parentElement.textContent.trim();
      canvas.setAttribute('aria-label', movable
        ? text('canvasMovable', { view, x: drawn.operands.xpos, y: drawn.operands.ypos })
        : text('canvasStill', { view }));
      if (state.follow && picture && movesForeground() && state.files[1].size) {
        follow(foregroundBox());
      }
      state.setFollow(false);
    }

    // Moves the foreground by adding to the fields' values as they stand.
    function moveBy(dx, dy) {
      addToField(fields.xpos, dx, state.result?.operands?.xpos);
      addToField(fields.ypos, dy, state.result?.operands?.ypos);
      request();
    }

    function panBy(dx, dy) {
      stage.scrollLeft += dx;
      stage.scrollTop += dy;
    }

    const handOn = () => canvas.classList.toggle('hand', state.hand || state.space);

    state.on('result', showPicture);

    for (const name of ['xpos', 'ypos']) {
      fields[name].addEventListener('input', request);
    }
    for (const radio of document.querySelectorAll('input[name="view"]')) {
      radio.addEventListener('change', () => {
        state.setView(radio.value);
        // What a view adds (its slider, its legend), each in the same room, kept whichever view
        // shows: the picture does not move.
        for (const option of document.querySelectorAll('[data-view-option]')) {
          option.classList.toggle('off', option.dataset.viewOption !== state.view);
        }
        request();
      });
    }
    $('split').addEventListener('input', request);
    $('zoom').addEventListener('change', (event) => setZoom(event.target.value));
    $('hand').addEventListener('click', () => {
      state.setHand(!state.hand);
      $('hand').setAttribute('aria-pressed', String(state.hand));
      handOn();
    });
    // The stage changes size with the window and with the message above it: a fitted picture
    // follows.
    new ResizeObserver(() => state.zoom === 'fit' && applyZoom()).observe(stage);

    // Ctrl with the wheel (a pinch on a touchpad) zooms about the point under the pointer.
    stage.addEventListener('wheel', (event) => {
      if (!event.ctrlKey || !state.picture) {
        return;
      }
      event.preventDefault();
      const box = canvas.getBoundingClientRect();
      const point = [(event.clientX - box.left) / state.scale, (event.clientY - box.top) / state.scale];
      const stageBox = stage.getBoundingClientRect();
      const at = [event.clientX - stageBox.left, event.clientY - stageBox.top];
      setZoom(nextZoom(state.zoom, state.scale, event.deltaY < 0 ? 1 : -1), point, at);
    }, { passive: false });

    // Space held: a drag scrolls, as with the hand.
    document.addEventListener('keydown', (event) => {
      if (event.code === 'Space' && !event.target.closest?.('input, select, button, textarea')) {
        event.preventDefault();
        if (!state.space) {
          state.setSpace(true);
          handOn();
        }
      }
    });
    document.addEventListener('keyup', (event) => {
      if (event.code === 'Space') {
        state.setSpace(false);
        handOn();
      }
    });

    // Dragging the foreground, in picture pixels whatever the zoom, from the fields' values at the
    // start of the drag; or scrolling, with the hand or Space. (A click in a pick mode picks.)
    canvas.addEventListener('pointerdown', (event) => {
      canvas.focus();
      if (state.picking()) {
        return;
      }
      if (state.hand || state.space) {
        drag = { pan: true, x: event.clientX, y: event.clientY, left: stage.scrollLeft, top: stage.scrollTop };
      } else if (canvas.classList.contains('movable')) {
        const start = {};
        for (const name of ['xpos', 'ypos']) {
          addToField(fields[name], 0, state.result?.operands?.[name]);
          start[name] = Number(fields[name].value);
        }
        drag = { pan: false, x: event.clientX, y: event.clientY, ...start };
      } else {
        return;
      }
      state.setDragging(true);
      canvas.setPointerCapture(event.pointerId);
      canvas.classList.add('dragging');
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!drag) {
        return;
      }
      if (drag.pan) {
        stage.scrollLeft = drag.left - (event.clientX - drag.x);
        stage.scrollTop = drag.top - (event.clientY - drag.y);
        return;
      }
      const scale = 1 / state.scale;
      fields.xpos.value = drag.xpos + Math.round((event.clientX - drag.x) * scale);
      fields.ypos.value = drag.ypos + Math.round((event.clientY - drag.y) * scale);
      request();
    });
    const endDrag = () => {
      drag = null;
      state.setDragging(false);
      canvas.classList.remove('dragging');
    };
    canvas.addEventListener('pointerup', endDrag);
    canvas.addEventListener('pointercancel', endDrag);
    // The arrow keys move the foreground; with Alt, the hand, or in a view where nothing moves,
    // they scroll a tenth of the stage (all of it with Shift). In a pick mode they move its cursor.
    canvas.addEventListener('keydown', (event) => {
      const move = arrowMove(event);
      if (!move || (state.pick !== null && state.picture && !event.altKey && !state.hand)) {
        return;
      }
      event.preventDefault();
      if (event.altKey || state.hand || !canvas.classList.contains('movable')) {
        const step = event.shiftKey ? 1 : 0.1;
        panBy(Math.sign(move[0]) * stage.clientWidth * step, Math.sign(move[1]) * stage.clientHeight * step);
      } else {
        state.setFollow(true);
        moveBy(...move);
      }
    });

    return { pixelAt, placeOf, follow, foregroundBox, setZoom };
  }

  Object.assign(exports, { createViewer });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyViewer = {}));
