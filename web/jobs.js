// Jobs over many frames: the tool's own run on each of several frames of the clip, against the
// background open, with the fields as they stand, each a job of the engine's that leaves the
// foreground shown alone. The strip shows frames spread through the clip this way, each a button
// that shows its frame large; once the numbers or the background change, it says that it was made
// with others.
'use strict';

(function (exports) {
  const { decodedPicture } = globalThis.BluekeyRead ?? require('./read.js');

  const STRIP_FRAMES = 6;

  // The frames of a strip of `count` through a clip of `frames`: the first, the last, and evenly
  // between.
  function stripFrames(frames, count = STRIP_FRAMES) {
    const n = Math.min(count, frames);
    return Array.from({ length: n }, (_, k) => (n === 1 ? 1 : Math.round(1 + k * (frames - 1) / (n - 1))));
  }

  function createJobs({ $, state, engine, text, fieldTexts, clip }) {
    const strip = $('strip');

    // What a strip's composites are made of: the operands as bluekey read them and the background.
    const madeOf = (operands) => (operands
      ? [operands.xpos, operands.ypos, operands.thdmin, operands.thdmax, state.ticket(0)].join(' ') : null);

    // Runs the tool on each of `frames` of the clip in turn; `each(n, run)` takes each run's answer.
    // False when the clip was closed meanwhile.
    async function overFrames(current, frames, each) {
      for (const n of frames) {
        const frame = await clip.frameAt(current, n);
        if (!frame) {
          return false;
        }
        each(n, await engine.call('job', decodedPicture(frame.bitmap), fieldTexts()));
      }
      return true;
    }

    function clear() {
      for (const image of strip.querySelectorAll('img')) {
        URL.revokeObjectURL(image.src);
      }
      strip.textContent = '';
      state.setStrip({ made: null });
    }

    // A frame of the strip: the tool's composite, or what it said, under the frame's name.
    function item(n, run) {
      const entry = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.frame = n;
      const caption = document.createElement('span');
      caption.dataset.frame = n;
      caption.textContent = text('stripFrame', { n });
      if (run.bytes) {
        const image = document.createElement('img');
        image.src = URL.createObjectURL(new Blob([run.bytes], { type: 'image/bmp' }));
        image.alt = '';  // the caption names it
        image.dataset.frame = n;
        button.append(image);
      } else {
        caption.textContent += ` — ${run.text || run.outcome}`;
      }
      button.append(caption);
      button.addEventListener('click', () => clip.show(n));
      entry.append(button);
      return entry;
    }

    async function runStrip() {
      const current = state.clip;
      if (!current || state.strip.busy) {
        return;
      }
      clear();
      state.setStrip({ busy: true });
      await state.working(async () => {
        try {
          await overFrames(current, stripFrames(current.frames), (n, run) => {
            state.setStrip({ made: madeOf(run.operands) });
            strip.append(item(n, run));
          });
        } finally {
          state.setStrip({ busy: false });
          render();
        }
      });
    }

    // Marks the strip when the numbers or the background chosen now are not the ones it was made
    // with.
    function render() {
      const stale = state.strip.made !== null && !state.strip.busy &&
        madeOf(state.result?.operands) !== state.strip.made;
      strip.classList.toggle('stale', stale);
      $('strip-note').hidden = !stale;
      $('strip-note').textContent = stale ? text('stripStale') : '';
      for (const button of strip.querySelectorAll('button')) {
        const name = text('stripFrame', { n: button.dataset.frame });
        button.setAttribute('aria-label', stale ? text('stripStaleFrame', { frame: name }) : name);
      }
    }

    state.on('result', render);
    state.on('clip', () => {
      if (state.clip === null) {
        clear();
      }
    });
    $('strip-run').addEventListener('click', runStrip);

    return { runStrip, overFrames };
  }

  Object.assign(exports, { STRIP_FRAMES, stripFrames, createJobs });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyJobs = {}));
