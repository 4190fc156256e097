// The tuner page's start: the state, the engine (bluekey's WebAssembly module, in a worker where
// the browser has one), and each part of the page, which wires its own controls. The fields are
// the operands as typed: every update reads them as they stand, and only the latest update's
// result is drawn (updater.js). Tests and benchmarks see the page through globalThis.bluekeyPage
// alone.
'use strict';

(function () {
  const { format, chooseLanguage } = globalThis.BluekeyTexts;
  const { createUpdater } = globalThis.BluekeyUpdater;
  const { loadSettings, saveSettings } = globalThis.BluekeyControls;
  const { createAnnouncer } = globalThis.BluekeyAnnounce;
  const { createState } = globalThis.BluekeyState;
  const { startEngine } = globalThis.BluekeyEngineClient;
  const { tables, views } = globalThis.BluekeyTables;
  const { createHelp } = globalThis.BluekeyHelp;
  const { createResult } = globalThis.BluekeyResult;
  const { createClip } = globalThis.BluekeyClip;
  const { createFiles } = globalThis.BluekeyFiles;
  const { createThresholds } = globalThis.BluekeyThresholds;
  const { createViewer } = globalThis.BluekeyViewer;
  const { createJobs } = globalThis.BluekeyJobs;
  const { createProbe } = globalThis.BluekeyProbe;
  const { createDownloads } = globalThis.BluekeyDownloads;

  const $ = (id) => document.getElementById(id);
  const fields = { xpos: $('xpos'), ypos: $('ypos'), thdmin: $('thdmin'), thdmax: $('thdmax') };
  const fieldTexts = () => Object.values(fields).map((field) => field.value);
  const state = createState();
  const text = (key, values) => format(state.lang, key, values);
  const announcer = createAnnouncer((words) => { $('announce').textContent = words; });
  const started = startEngine($('picture'), document);
  // Every call to the engine is counted until its answer is in: the page is not settled before.
  let calls = 0;
  const engine = {
    call: async (name, ...args) => {
      ++calls;
      try {
        return await (await started).call(name, ...args);
      } finally {
        --calls;
      }
    },
  };

  // An update starts at once when the engine is free; changes made while it works gather into the
  // next one. A call that fails is said as a lack of memory, which is what it would be.
  const updater = createUpdater(
    () => engine.call('update', fieldTexts(), state.view, Number($('split').value)),
    (result) => state.setResult(result.error
      ? { outcome: 'no-memory', operands: state.result?.operands, message: null, reason: null, picture: null }
      : result));

  const page = { $, state, engine, text, fields, fieldTexts, announcer, updater, tables, views, request };
  page.help = createHelp(page);
  page.result = createResult(page);
  page.clip = createClip(page);
  page.files = createFiles(page);
  page.thresholds = createThresholds(page);
  page.viewer = createViewer(page);
  page.jobs = createJobs(page);
  page.probe = createProbe(page);
  page.downloads = createDownloads(page);

  // Asks for an update of the controls as they stand, and keeps them for the next visit.
  function request() {
    saveSettings(globalThis.localStorage, state.lang, Object.fromEntries(
      Object.entries(fields).map(([name, field]) => [name, field.value])));
    page.result.renderCommand();  // the names and the output's name follow the files at once
    updater.request();
  }

  // The page's words in its language; what the page says of the result, again.
  state.on('language', () => {
    document.documentElement.lang = state.lang;
    $('lang').value = state.lang;
    document.title = text('title');
    for (const element of document.querySelectorAll('[data-text]')) {
      element.textContent = text(element.dataset.text);
    }
    for (const element of document.querySelectorAll('[data-label]')) {
      element.setAttribute('aria-label', text(element.dataset.label));
    }
    if (state.result) {
      state.setResult(state.result);
    }
  });
  $('lang').addEventListener('change', (event) => {
    state.setLanguage(event.target.value);
    request();
  });

  const kept = loadSettings(globalThis.localStorage);
  for (const [name, value] of Object.entries(kept.operands ?? {})) {
    fields[name].value = value;
  }
  state.setLanguage(kept.lang ?? chooseLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]));
  request();

  // The one handle that tests and benchmarks have on the page.
  started.then(({ worker }) => {
    globalThis.bluekeyPage = Object.freeze({
      // Whether everything asked of the page is shown: no file being opened, no call to the
      // engine unanswered (a suggestion, a pick, a job, the strip, a frame), the latest update
      // drawn, the probe told and nothing waiting to be said aloud.
      get settled() {
        return state.busy === 0 && calls === 0 && updater.settled && !page.probe.probing &&
          !announcer.waiting;
      },
      // A promise that resolves once the latest update asked for is drawn.
      idle: () => updater.idle(),
      // What was said aloud, oldest first: each text the live region was given, numbered from 1,
      // with the parts it joined.
      said: () => announcer.said,
      // What the canvas shows, as PNG bytes.
      snapshot: () => engine.call('snapshot'),
      // What the page holds, as plain values.
      status: () => ({
        worker,
        busy: state.busy,
        calls,
        files: state.files.map(({ name, size }) => ({ name, size })),
        histogram: state.histogram !== null,
        clip: state.clip && { frame: state.clip.frame, frames: state.clip.frames, shownWidth: state.clip.video.videoWidth },
        strip: { busy: state.strip.busy },
        result: state.result && { outcome: state.result.outcome, timing: state.result.timing },
        announcing: announcer.waiting,
      }),
    });
  });
})();
