// Jobs over many frames: the tool's own run on each of several frames of the clip, against the
// background open, with the fields as they stand, each a job of the engine's that leaves the
// foreground shown alone. The strip shows frames spread through the clip this way, each a button
// that shows its frame large; once the numbers or the background change, it says that it was made
// with others.
'use strict';

(function (exports) {
  const STRIP_FRAMES = 6;

  // The frames of a strip of `count` through a clip of `frames`: the first, the last, and evenly
  // between.
  function stripFrames(frames, count = STRIP_FRAMES) {
    const n = Math.min(count, frames);
    return Array.from({ length: n }, (_, k) => (n === 1 ? 1 : Math.round(1 + k * (frames - 1) / (n - 1))));
  }

  function createJobs({ $, state, engine, text, clip }) {
    const strip = $('strip');
    let drawn = [];  // the strip's frames drawn: { n, url, words }

    // What a strip's composites are made of: the operands as bluekey read them and the background.
    const madeOf = (operands, background) => (operands
      ? [operands.xpos, operands.ypos, operands.thdmin, operands.thdmax, background].join(' ') : null);

    // Runs the tool on each of `frames` of the clip in turn, all made of one snapshot of the store;
    // `each(n, run)` takes each run's answer. False when the clip was closed meanwhile, or the
    // pictures changed.
    async function overFrames(current, frames, snapshot, each) {
      for (const n of frames) {
        const frame = await clip.frameAt(current, n);
        if (!frame) {
          return false;
        }
        const run = await engine.call('job', { bitmap: frame.bitmap }, snapshot);
        if (run.stale) {
          return false;
        }
        each(n, run);
      }
      return true;
    }

    // A frame of the strip: the tool's composite, or what it said, under the frame's name.
    function item({ n, url, words }) {
      const entry = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.frame = n;
      const caption = document.createElement('span');
      caption.dataset.frame = n;
      caption.textContent = text('stripFrame', { n });
      if (url) {
        const image = document.createElement('img');
        image.src = url;
        image.alt = '';  // the caption names it
        image.dataset.frame = n;
        button.append(image);
      } else {
        caption.textContent += ` — ${words}`;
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
      state.setStrip({ busy: true, made: null, frames: [] });
      await state.working(async () => {
        try {
          const snapshot = state.snapshot();
          await overFrames(current, stripFrames(current.frames), snapshot, (n, run) => {
            const url = run.bytes ? URL.createObjectURL(new Blob([run.bytes], { type: 'image/bmp' })) : null;
            state.setStrip({ made: madeOf(run.operands, snapshot.tickets[0]),
              frames: [...state.strip.frames, { n, url, words: run.text || run.outcome }] });
          });
        } finally {
          state.setStrip({ busy: false });
        }
      });
    }

    // The strip's frames, in the language chosen; marked when the numbers or the background chosen
    // now are not the ones it was made with.
    function drawStrip(changed) {
      const frames = state.strip.frames;
      if (frames !== drawn || changed.has('lang')) {
        for (const old of drawn.filter((frame) => frame.url && !frames.includes(frame))) {
          URL.revokeObjectURL(old.url);
        }
        // The frames added, after those drawn; else all of them afresh (in another language, the
        // captions too).
        const added = !changed.has('lang') && drawn.every((frame, i) => frames[i] === frame);
        if (!added) {
          strip.textContent = '';
        }
        strip.append(...frames.slice(added ? drawn.length : 0).map(item));
        drawn = frames;
      }
      const stale = state.strip.made !== null && !state.strip.busy &&
        madeOf(state.result?.operands, state.snapshot().tickets[0]) !== state.strip.made;
      strip.classList.toggle('stale', stale);
      $('strip-note').hidden = !stale;
      $('strip-note').textContent = stale ? text('stripStale') : '';
      strip.querySelectorAll('button').forEach((button, i) => {
        const name = text('stripFrame', { n: drawn[i].n });
        button.setAttribute('aria-label', stale ? text('stripStaleFrame', { frame: name }) : name);
      });
    }

    $('strip-run').addEventListener('click', runStrip);

    return { parts: [{ name: 'strip', deps: ['strip', 'result', 'lang', 'files'], draw: drawStrip }], runStrip };
  }

  Object.assign(exports, { STRIP_FRAMES, stripFrames, createJobs });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyJobs = {}));
