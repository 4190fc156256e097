// The viewer: the picture the latest update drew, in the view chosen, fitted or zoomed, scrolled by
// the hand, Space-drag or Alt with the arrows; and, in the views where the foreground lands on the
// background, the foreground moved by a drag or the arrow keys, which add to the position as it
// stands. Whatever the canvas holds that is no result of the inputs as they stand is greyed, with
// the reason over it. All of it is drawn from the store (its parts, below); the events only make
// the store's named changes.
'use strict';

(function (exports) {
  const { fitScale, scrollFor, scrollToShow, nextZoom } = globalThis.BluekeyViews ?? require('./views.js');
  const { arrowMove } = globalThis.BluekeyControls ?? require('./controls.js');
  const { textKey } = globalThis.BluekeyTexts ?? require('./texts.js');

  // The picture's pixel at client point (x, y), for a picture of `size` ([width, height]) whose
  // box on the screen is `rect`; null off the picture.
  function pixelAt([x, y], size, rect) {
    if (!size || rect.width <= 0 || rect.height <= 0) {
      return null;
    }
    const px = Math.floor((x - rect.left) / rect.width * size[0]);
    const py = Math.floor((y - rect.top) / rect.height * size[1]);
    return px >= 0 && py >= 0 && px < size[0] && py < size[1] ? [px, py] : null;
  }

  function createViewer({ $, state, text, result, views }) {
    const canvas = $('picture');
    const stage = $('stage');
    let drag = null;     // a drag under way: where it started, and what it moves
    let scale = 1;       // CSS pixels per picture pixel, as the picture is drawn now
    let sized = null;    // the size the canvas is laid out at: [width, height], or null
    let followed = 0;    // the moves by keys that the view has followed

    // Whether the foreground lands on the background in the view shown (a drag moves it there).
    const movesForeground = () => views.find((view) => view.name === state.view)?.foregroundMoves ?? false;
    // The size of the picture the latest update drew, or null.
    const pictureSize = () => (state.result?.picture ? [state.result.picture.width, state.result.picture.height] : null);
    // Whether a drag or the arrow keys move the foreground.
    const movable = () => pictureSize() !== null && movesForeground();

    // Where pixel (x, y) of the picture is drawn in the stage's content: its left and top edges.
    const placeOf = (x, y) => [canvas.offsetLeft + x * scale, canvas.offsetTop + y * scale];

    // Scrolls the stage as little as it takes to show `box` ([x, y, width, height] in the
    // picture's pixels): the view follows the keyboard's cursor and a foreground moved by keys.
    function follow(box) {
      const [left, top] = scrollToShow([...placeOf(box[0], box[1]), box[2] * scale, box[3] * scale],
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
      return pictureSize() ? [0, 0, ...pictureSize()] : [0, 0, 0, 0];
    }

    // Sizes the picture on the screen; with `scroll`, scrolls so that the zoom's anchor point of
    // the picture (the foreground's middle by default) sits where it says in the stage (its
    // middle by default).
    function applyZoom(scroll) {
      const [width, height] = sized;
      const narrow = matchMedia('(max-width: 760px)').matches;
      scale = state.zoom === 'fit'
        ? fitScale([stage.clientWidth - 16, stage.clientHeight - 16], width, height, narrow)
        : Number(state.zoom);
      canvas.style.width = `${width * scale}px`;
      canvas.style.height = `${height * scale}px`;
      if (scroll && state.zoom !== 'fit') {
        const box = foregroundBox();
        const { point, at } = state.anchor ?? {};
        const [left, top] = scrollFor(point ?? [box[0] + box[2] / 2, box[1] + box[3] / 2], scale,
          [canvas.offsetLeft, canvas.offsetTop], { width: stage.clientWidth, height: stage.clientHeight }, at);
        stage.scrollLeft = left;
        stage.scrollTop = top;
      }
    }

    // The picture: greyed with the reason over it where it is no result; its size, its name for a
    // screen reader, and where a drag moves the foreground; laid out at the zoom.
    function drawPicture(changed) {
      const { say, waiting } = result.described();
      const picture = state.result?.picture ?? null;
      const overlay = $('overlay');
      const opened = state.files.some((entry) => entry.name);
      $('empty').hidden = picture !== null || !waiting || opened;
      canvas.classList.toggle('stale', picture === null);
      if (picture) {
        overlay.hidden = true;
        $('size').textContent = `${picture.width} × ${picture.height}`;
      } else {
        // Whatever the canvas still holds is no result of the inputs as they stand.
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
        overlay.hidden = waiting && !opened;
      }
      // The canvas names the view and, where the foreground moves, where it stands now.
      canvas.classList.toggle('movable', movable());
      const view = text(textKey('view', state.view));
      canvas.setAttribute('aria-label', movable()
        ? text('canvasMovable', { view, x: state.result.operands.xpos, y: state.result.operands.ypos })
        : text('canvasStill', { view }));
      // Laid out at the zoom: afresh for a picture of a new size or a new zoom, to fit a stage of
      // a new size.
      const size = pictureSize();
      const resized = size && (sized?.[0] !== size[0] || sized?.[1] !== size[1]);
      if (resized) {
        sized = size;
      }
      const zoomed = changed.has('zoom') || changed.has('anchor');
      if (sized && (resized || zoomed || (changed.has('resized') && state.zoom === 'fit'))) {
        applyZoom(resized || zoomed);
      }
      // After a move by keys, the view follows the foreground where it is drawn.
      if (state.follow > followed && changed.has('result')) {
        followed = state.follow;
        if (movable() && state.files[1].size) {
          follow(foregroundBox());
        }
      }
    }

    // The views' buttons and what a view adds (its slider, its legend), each in the same room,
    // kept whichever view shows: the picture does not move.
    function drawViews() {
      for (const radio of document.querySelectorAll('input[name="view"]')) {
        radio.checked = radio.value === state.view;
      }
      for (const option of document.querySelectorAll('[data-view-option]')) {
        option.classList.toggle('off', option.dataset.viewOption !== state.view);
      }
      $('split').value = String(state.split);
    }

    // The zoom chosen, the hand, and what a drag does now.
    function drawTools() {
      $('zoom').value = state.zoom;
      $('hand').setAttribute('aria-pressed', String(state.hand));
      canvas.classList.toggle('hand', state.hand || state.space);
      canvas.classList.toggle('dragging', state.dragging);
    }

    function panBy(dx, dy) {
      stage.scrollLeft += dx;
      stage.scrollTop += dy;
    }

    for (const radio of document.querySelectorAll('input[name="view"]')) {
      radio.addEventListener('change', () => state.setView(radio.value));
    }
    $('split').addEventListener('input', (event) => state.setSplit(Number(event.target.value)));
    $('zoom').addEventListener('change', (event) => state.setZoom(event.target.value));
    $('hand').addEventListener('click', () => state.setHand(!state.hand));
    // The stage changes size with the window and with the message above it: a fitted picture
    // follows. A scroll moves the picture under a still pointer.
    new ResizeObserver(() => state.stageResized()).observe(stage);
    stage.addEventListener('scroll', () => state.stageScrolled(), { passive: true });

    // Ctrl with the wheel (a pinch on a touchpad) zooms about the point under the pointer.
    stage.addEventListener('wheel', (event) => {
      if (!event.ctrlKey || !sized) {
        return;
      }
      event.preventDefault();
      const box = canvas.getBoundingClientRect();
      const point = [(event.clientX - box.left) / scale, (event.clientY - box.top) / scale];
      const stageBox = stage.getBoundingClientRect();
      const at = [event.clientX - stageBox.left, event.clientY - stageBox.top];
      state.setZoom(nextZoom(state.zoom, scale, event.deltaY < 0 ? 1 : -1), point, at);
    }, { passive: false });

    // Space held: a drag scrolls, as with the hand.
    document.addEventListener('keydown', (event) => {
      if (event.code === 'Space' && !event.target.closest?.('input, select, button, textarea')) {
        event.preventDefault();
        state.setSpace(true);
      }
    });
    document.addEventListener('keyup', (event) => {
      if (event.code === 'Space') {
        state.setSpace(false);
      }
    });

    // Dragging the foreground, in picture pixels whatever the zoom, from the position as it stood
    // at the start of the drag; or scrolling, with the hand or Space. (A click in a pick mode
    // picks.)
    canvas.addEventListener('pointerdown', (event) => {
      canvas.focus();
      if (state.picking()) {
        return;
      }
      if (state.hand || state.space) {
        drag = { pan: true, x: event.clientX, y: event.clientY, left: stage.scrollLeft, top: stage.scrollTop };
      } else if (movable()) {
        const [xpos, ypos] = state.position();
        drag = { pan: false, x: event.clientX, y: event.clientY, xpos, ypos };
      } else {
        return;
      }
      state.setDragging(true);
      canvas.setPointerCapture(event.pointerId);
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
      state.placeAt(drag.xpos + Math.round((event.clientX - drag.x) / scale),
        drag.ypos + Math.round((event.clientY - drag.y) / scale));
    });
    const endDrag = () => {
      drag = null;
      state.setDragging(false);
    };
    canvas.addEventListener('pointerup', endDrag);
    canvas.addEventListener('pointercancel', endDrag);
    // The arrow keys move the foreground; with Alt, the hand, or in a view where nothing moves,
    // they scroll a tenth of the stage (all of it with Shift). In a pick mode they move its cursor.
    canvas.addEventListener('keydown', (event) => {
      const move = arrowMove(event);
      if (!move || (state.pick !== null && pictureSize() && !event.altKey && !state.hand)) {
        return;
      }
      event.preventDefault();
      if (event.altKey || state.hand || !movable()) {
        const step = event.shiftKey ? 1 : 0.1;
        panBy(Math.sign(move[0]) * stage.clientWidth * step, Math.sign(move[1]) * stage.clientHeight * step);
      } else {
        state.moveBy(...move);
      }
    });

    return {
      parts: [
        { name: 'views', deps: ['view', 'split'], draw: drawViews },
        { name: 'tools', deps: ['zoom', 'hand', 'space', 'dragging'], draw: drawTools },
        { name: 'picture', deps: ['result', 'view', 'lang', 'files', 'zoom', 'anchor', 'resized'], draw: drawPicture },
      ],
      // The pixel of the picture under client point `point`, or null.
      pixelAt: (point) => pixelAt(point, pictureSize(), canvas.getBoundingClientRect()),
      pictureSize, placeOf, follow, foregroundBox,
      get scale() {
        return scale;
      },
    };
  }

  Object.assign(exports, { createViewer, pixelAt });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyViewer = {}));
