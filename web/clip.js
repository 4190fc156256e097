// The clip: a video opened as the foreground, whose frames the page takes one at a time as the
// frames recipe's ffmpeg writes them (turned upright and in square pixels, as players show them),
// each made into the bitmap the recipe names (00001.bmp, ...); the frame controls choose which.
'use strict';

(function (exports) {
  function isClip(file) {
    return /^video\//.test(file.type) || /\.(webm|mp4|m4v|mov|mkv)$/i.test(file.name);
  }

  // The frame the clip's video shows, as players show it and as the frames recipe writes it:
  // { bitmap, stored: [width, height], shown: [width, height], turn: degrees clockwise }. A clip
  // whose pixels are not square is stretched to the browser's display size by the browser, which
  // makes it RGB and stretches it bilinearly, as the recipe's scale does; a clip with a display
  // matrix is turned as it says. The browser draws a turned frame squeezed into its stored size,
  // so the frame is taken as stored and turned here, which moves whole pixels.
  async function shownFrame(video) {
    const frame = new VideoFrame(video);
    const turn = (((frame.rotation ?? 0) % 360) + 360) % 360;
    const stored = [frame.visibleRect.width, frame.visibleRect.height];
    // Undoing a frame's turn: a turn given to a mirrored frame counts the other way.
    const upright = turn === 0 ? frame : new VideoFrame(frame, { rotation: frame.flip ? turn : 360 - turn });
    try {
      let bitmap = await createImageBitmap(upright);
      if (turn !== 0) {
        bitmap = turned(bitmap, turn);
      }
      return { bitmap, stored, shown: [bitmap.width, bitmap.height], turn };
    } finally {
      if (upright !== frame) {
        upright.close();
      }
      frame.close();
    }
  }

  // `bitmap` turned clockwise by `turn` (90, 180 or 270 degrees), pixel for pixel.
  function turned(bitmap, turn) {
    const [w, h] = [bitmap.width, bitmap.height];
    const canvas = turn === 180 ? new OffscreenCanvas(w, h) : new OffscreenCanvas(h, w);
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    const transforms = { 90: [0, 1, -1, 0, h, 0], 180: [-1, 0, 0, -1, w, h], 270: [0, -1, 1, 0, 0, w] };
    context.setTransform(...transforms[turn]);
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return canvas.transferToImageBitmap();
  }

  // How many frames the browser may present after a seek before the one it sought: a bound, so
  // that a clip whose times the page has misread still shows a frame.
  const FRAME_TRIES = 30;

  // Resolves when the video presents its next frame, or after a tenth of a second (a paused video
  // presents one only when it changes).
  function nextFrame(video) {
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, 100);
      video.requestVideoFrameCallback(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  }

  // The name the frames recipe gives frame n.
  const frameName = (n) => `${String(n).padStart(5, '0')}.bmp`;

  function createClip({ $, state, engine, text }) {
    // The recipes fold behind their button, so that the picture keeps its room; unfolded, they
    // lie over the picture until the button or Escape folds them again (a new clip, or none,
    // folds them too: the store's setClip).
    function drawFold() {
      const button = $('recipe-fold');
      button.setAttribute('aria-expanded', String(state.recipeOpen));
      const key = state.recipeOpen ? 'recipeHide' : 'recipeShow';
      button.dataset.text = key;  // the words the page's texts draw it with, in either language
      button.textContent = text(key);
      $('commands').classList.toggle('open', state.recipeOpen);
    }

    // The frame controls, while a clip is the foreground, at the frame chosen.
    function drawFrame() {
      $('clip').hidden = state.clip === null;
      if (state.clip) {
        for (const id of ['frame', 'frame-slider']) {
          $(id).max = state.clip.frames;
          $(id).value = state.frame;
        }
      }
    }

    function close() {
      const clip = state.clip;
      if (clip) {
        clip.video.removeAttribute('src');
        clip.video.load();  // empties it: a seek waiting for it ends
        URL.revokeObjectURL(clip.url);
        state.setClip(null);
      }
    }

    // Seeks the clip's video to the middle of frame n's time, so that no rounding lands on its
    // neighbour: true once there, false when the clip was closed meanwhile.
    function seek(clip, n) {
      return new Promise((resolve) => {
        const done = (event) => {
          clip.video.removeEventListener('seeked', done);
          clip.video.removeEventListener('emptied', done);
          resolve(event.type === 'seeked' && state.clip === clip);
        };
        clip.video.addEventListener('seeked', done);
        clip.video.addEventListener('emptied', done);
        clip.video.currentTime = (n - 0.5) * clip.step;
      });
    }

    // Frame n of the clip as it is shown (see shownFrame), or null when the clip was closed
    // meanwhile. A busy browser can end the seek before it has the frame: the frame the video
    // holds is taken only once its own time is frame n's, and until then the next frame the
    // browser presents is waited for.
    async function frameAt(clip, n) {
      if (!await seek(clip, n)) {
        return null;
      }
      const target = (n - 0.5) * clip.step;
      for (let tries = 0; ; ++tries) {
        const held = new VideoFrame(clip.video);
        const time = held.timestamp / 1e6;
        held.close();
        if ((time <= target && target - time < clip.step) || tries === FRAME_TRIES) {
          return shownFrame(clip.video);
        }
        await nextFrame(clip.video);
        if (state.clip !== clip) {
          return null;
        }
      }
    }

    // A clip the page cannot take (its opening `ticket`): no foreground, and the page's reason.
    async function refuse(name, problem, ticket) {
      const { stale } = await engine.call('clear', 'foreground', ticket);
      if (!stale) {
        state.setEntry(1, { name, problem }, ticket);
      }
    }

    // Opens a clip as the foreground (`ticket` its opening's): the frames' times, from the times
    // of the first frames the browser presents as it plays; then its first frame.
    async function open(file, ticket) {
      if (typeof VideoFrame === 'undefined') {
        await refuse(file.name, ['clipNoStoredSize', { name: file.name }], ticket);
        return;
      }
      const video = document.createElement('video');
      const url = URL.createObjectURL(file);
      video.muted = true;
      video.playsInline = true;
      video.preload = 'auto';
      let clip;
      try {
        video.src = url;
        await new Promise((resolve, reject) => {
          video.addEventListener('loadeddata', resolve, { once: true });
          video.addEventListener('error', reject, { once: true });
        });
        const times = [];
        await new Promise((resolve, reject) => {
          const presented = (now, meta) => {
            times.push([meta.mediaTime, meta.presentedFrames]);
            if (times.length < 3) {
              video.requestVideoFrameCallback(presented);
            } else {
              resolve();
            }
          };
          video.requestVideoFrameCallback(presented);
          video.addEventListener('ended', resolve, { once: true });
          // A clip of one frame ends before its playing is said to have begun.
          video.play().catch((error) => (error?.name === 'AbortError' ? resolve() : reject(error)));
        });
        video.pause();
        const [first, last] = [times[0], times[times.length - 1]];
        const step = times.length > 1 && last[1] > first[1] ? (last[0] - first[0]) / (last[1] - first[1]) : video.duration;
        if (!state.isLatest(1, ticket)) {
          URL.revokeObjectURL(url);
          return;
        }
        clip = { video, url, name: file.name, step, frames: Math.max(1, Math.round(video.duration / step)) };
      } catch {
        URL.revokeObjectURL(url);
        if (state.isLatest(1, ticket)) {
          await refuse(file.name, ['clipFailed', { name: file.name }], ticket);
        }
        return;
      }
      state.setClip(clip);
      await show(1);
    }

    // Decodes frame `n` (the first is 1, as the frames recipe numbers the files) and makes it the
    // foreground. Not while the strip is being made, which seeks the same video.
    async function show(n) {
      const clip = state.clip;
      if (!clip || state.strip.busy) {
        return;
      }
      n = Math.min(Math.max(Math.round(Number(n)) || 1, 1), clip.frames);
      state.setFrame(n);
      const ticket = state.opening(1);
      await state.working(async () => {
        const frame = await frameAt(clip, n);
        if (!frame) {
          return;
        }
        const { bitmap, stored, shown, turn } = frame;
        const opened = await engine.call('open', 'foreground', { bitmap }, ticket);
        if (opened.stale) {
          return;
        }
        const bmp = frameName(n);
        if (opened.width) {
          const values = { n, frames: clip.frames, clip: clip.name, w: opened.width, h: opened.height, bmp };
          // How it is stored, where that is not as it is shown.
          const [across, down] = turn % 180 === 0 ? stored : [stored[1], stored[0]];
          const aspect = across !== shown[0] || down !== shown[1];
          const how = turn !== 0 ? (aspect ? 'clipTurnedAspect' : 'clipTurned') : aspect ? 'clipAspect' : null;
          state.setEntry(1, { name: bmp, converted: bmp, size: [opened.width, opened.height],
            note: how ? ['clipFrame', values, [how, { sw: stored[0], sh: stored[1] }]] : ['clipFrame', values] }, ticket);
        } else {
          state.setEntry(1, { name: bmp, converted: bmp,
            problem: opened.memory ? ['noMemory', {}] : ['clipFailed', { name: clip.name }] }, ticket);
        }
      });
    }

    $('recipe-fold').addEventListener('click', () => state.setRecipeOpen(!state.recipeOpen));
    $('commands').addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && state.recipeOpen) {
        state.setRecipeOpen(false);
        $('recipe-fold').focus();
      }
    });
    $('frame').addEventListener('change', (event) => show(event.target.value));
    $('frame-slider').addEventListener('input', (event) => show(event.target.value));
    $('frame-prev').addEventListener('click', () => show((state.frame ?? 1) - 1));
    $('frame-next').addEventListener('click', () => show((state.frame ?? 1) + 1));

    return {
      parts: [
        { name: 'frame', deps: ['clip', 'frame'], draw: drawFrame },
        { name: 'recipe', deps: ['recipeOpen', 'lang'], draw: drawFold },
      ],
      isClip, open, close, show, frameAt,
    };
  }

  Object.assign(exports, { isClip, frameName, createClip });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyClip = {}));
