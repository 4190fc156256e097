// The tuner page's start: the store (state.js) and its render (render.js), the engine (bluekey's
// WebAssembly module, in a worker), and each part of the page, given what it needs, which wires its
// own controls to the store's named changes and draws its part of the page from the store. After
// each change the render draws, then what the change asks of the engine runs (the effects, one
// list). Every call to the engine is made of a snapshot of the store; only the latest update's
// result is taken, and only the render draws it (updater.js). Tests and benchmarks see the page
// through globalThis.bluekeyPage alone.
'use strict';

(function () {
  const { format, chooseLanguage } = globalThis.BluekeyTexts ?? require('./texts.js');
  const { createUpdater } = globalThis.BluekeyUpdater ?? require('./updater.js');
  const { OPERANDS, loadSettings, saveSettings } = globalThis.BluekeyControls ?? require('./controls.js');
  const { createAnnouncer } = globalThis.BluekeyAnnounce ?? require('./announce.js');
  const { createState, FIELDS } = globalThis.BluekeyState ?? require('./state.js');
  const { createRender } = globalThis.BluekeyRender ?? require('./render.js');
  const { startEngine } = globalThis.BluekeyEngineClient ?? require('./engine_client.js');
  const { tables, views } = globalThis.BluekeyTables;
  const { createHelp } = globalThis.BluekeyHelp ?? require('./help.js');
  const { createResult } = globalThis.BluekeyResult ?? require('./result.js');
  const { createClip } = globalThis.BluekeyClip ?? require('./clip.js');
  const { createFiles } = globalThis.BluekeyFiles ?? require('./files.js');
  const { createThresholds } = globalThis.BluekeyThresholds ?? require('./thresholds.js');
  const { createViewer } = globalThis.BluekeyViewer ?? require('./viewer.js');
  const { createJobs } = globalThis.BluekeyJobs ?? require('./jobs.js');
  const { createProbe } = globalThis.BluekeyProbe ?? require('./probe.js');
  const { createDownloads } = globalThis.BluekeyDownloads ?? require('./downloads.js');

  const $ = (id) => document.getElementById(id);
  const fields = { xpos: $('xpos'), ypos: $('ypos'), thdmin: $('thdmin'), thdmax: $('thdmax') };
  // What was kept of the last visit: the language and the operands.
  const kept = loadSettings(globalThis.localStorage);
  const state = createState({
    lang: kept.lang ?? chooseLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]),
    operands: Object.freeze({ ...FIELDS.operands, ...kept.operands }),
  });
  const text = (key, values) => format(state.lang, key, values);
  const announcer = createAnnouncer((words) => { $('announce').textContent = words; });
  // The engine; when it cannot run, an update says why (every call waiting for it has ended).
  const started = startEngine(document, () => updater.request());
  // A call that the engine's failure ended has nothing left to do: the page says the failure.
  globalThis.addEventListener('unhandledrejection', (event) => {
    if (event.reason?.kind !== undefined) {
      event.preventDefault();
    }
  });
  // Every call to the engine is counted until its answer is in: the page is not settled before.
  let calls = 0;
  const engine = {
    call: async (name, ...args) => {
      ++calls;
      try {
        return await started.call(name, ...args);
      } finally {
        --calls;
      }
    },
  };

  // An update starts at once when the engine is free; changes made while it works gather into the
  // next one. The store takes the latest update's answer, unless the engine said that its pictures
  // are no longer those the store shows (a newer update follows); the pixels of an answer it drops
  // are owed to the canvas, and the next update draws them too. An update the engine could not make
  // says why: the engine's failure. A buffer the canvas has drawn from goes back to the engine with
  // the next update, to draw into.
  let owed = [];
  let spare = null;
  function ask() {
    const drawn = { ...state.canvas, owed, spare };
    spare = null;
    return engine.call('update', state.snapshot(), state.view, state.split, drawn);
  }
  function take(answer, latest) {
    spare = answer.pixels?.buffer ?? spare;
    if (!latest) {
      owed.push(...(answer.rect ? [answer.rect] : []));
    } else if (answer.error) {
      state.setResult({ outcome: 'failed', operands: state.result?.operands, message: null, reason: null,
        picture: null, failure: { kind: answer.error.kind ?? 'engine', detail: String(answer.error.message ?? answer.error) } });
    } else if (!answer.stale) {
      owed = [];
      state.setResult(answer);
    }
  }
  const updater = createUpdater(ask, take);

  const help = createHelp({ $, state });
  const result = createResult({ $, state, text, announcer, help });
  const clip = createClip({ $, state, engine, text });
  const files = createFiles({ $, state, engine, tables, text, clip, result });
  const thresholds = createThresholds({ $, state, engine, text, result, tables });
  const viewer = createViewer({ $, state, text, result, views });
  const jobs = createJobs({ $, state, engine, text, clip });
  const probe = createProbe({ $, state, engine, text, announcer, viewer });
  createDownloads({ $, state, engine, updater, text, announcer });

  // The picture: the pixels the store's result changed, drawn into the canvas at their place.
  const canvas = $('picture');
  const context = canvas.getContext('2d');
  let canvasSize = null;
  function drawCanvas() {
    const { picture, rect, pixels } = state.result ?? {};
    if (!pixels) {
      return;
    }
    if (canvasSize?.width !== picture.width || canvasSize.height !== picture.height) {
      [canvas.width, canvas.height] = [picture.width, picture.height];  // which clears it
      canvasSize = picture;
    }
    if (rect.width > 0 && rect.height > 0) {
      context.putImageData(new ImageData(pixels, rect.width, rect.height), rect.x, rect.y);
    }
  }

  // The page's words in its language.
  function drawTexts() {
    document.documentElement.lang = state.lang;
    $('lang').value = state.lang;
    document.title = text('title');
    for (const element of document.querySelectorAll('[data-text]')) {
      element.textContent = text(element.dataset.text);
    }
    for (const element of document.querySelectorAll('[data-label]')) {
      element.setAttribute('aria-label', text(element.dataset.label));
    }
  }

  // The fields show the operands as the store holds them; what a field was typed with is its own,
  // and is not written back into it (a number field being typed may hold a text it reads as "").
  const shown = {};
  function drawFields() {
    for (const name of OPERANDS) {
      if (state.operands[name] !== shown[name]) {
        fields[name].value = state.operands[name];
        shown[name] = state.operands[name];
      }
    }
  }
  for (const name of OPERANDS) {
    fields[name].addEventListener('input', () => {
      shown[name] = fields[name].value;
      state.typeOperand(name, fields[name].value);
    });
  }
  $('lang').addEventListener('change', (event) => state.setLanguage(event.target.value));

  // Each part of the page, in the order drawn.
  const render = createRender([
    { name: 'texts', deps: ['lang'], draw: drawTexts },
    { name: 'fields', deps: ['operands'], draw: drawFields },
    { name: 'canvas', deps: ['result'], draw: drawCanvas },
    ...viewer.parts,
    ...probe.parts,
    ...result.parts,
    ...files.parts,
    ...thresholds.parts,
    ...jobs.parts,
    ...clip.parts,
    ...help.parts,
  ]);
  // What a change asks of the engine, and what the browser keeps for the next visit: run after the
  // render, in the same way (each once, for the fields it depends on).
  const effects = createRender([
    { name: 'update', deps: ['operands', 'view', 'split', 'files'], draw: () => updater.request() },
    ...thresholds.effects,
    ...probe.effects,
    ...result.effects,
    { name: 'kept', deps: ['operands', 'lang'], draw: () => saveSettings(globalThis.localStorage, state.lang, state.operands) },
  ]);
  const all = new Set(Object.keys(FIELDS));
  state.onChange((changed) => {
    render(changed);
    effects(changed);
  });
  render(all);  // the first drawing: all of the page
  effects(all);

  // The one handle that tests and benchmarks have on the page.
  globalThis.bluekeyPage = Object.freeze({
    // Whether everything asked of the page is shown: no file being opened, no call to the
    // engine unanswered (a suggestion, a pick, a job, the strip, a frame), the latest update
    // drawn, the probe told and nothing waiting to be said aloud.
    get settled() {
      return state.busy === 0 && calls === 0 && updater.settled && !probe.probing &&
        !announcer.waiting;
    },
    // A promise that resolves once the latest update asked for is drawn.
    idle: () => updater.idle(),
    // What was said aloud, oldest first: each text the live region was given, numbered from 1,
    // with the parts it joined.
    said: () => announcer.said,
    // What the canvas shows, as PNG bytes.
    snapshot: () => new Promise((resolve) => canvas.toBlob(resolve, 'image/png'))
      .then((blob) => blob.arrayBuffer()).then((buffer) => new Uint8Array(buffer)),
    // What the page holds, as plain values: `failure` is why the engine cannot run, or null.
    status: () => ({
      worker: started.worker,
      failure: started.failure,
      busy: state.busy,
      calls,
      files: state.files.map(({ name, size }) => ({ name, size })),
      histogram: state.histogram !== null,
      clip: state.clip && { frame: state.frame, frames: state.clip.frames, shownWidth: state.clip.video.videoWidth },
      strip: { busy: state.strip.busy },
      result: state.result && { outcome: state.result.outcome },
      announcing: announcer.waiting,
    }),
  });
})();
