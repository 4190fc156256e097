// The tuner page: hands the opened files to the engine (engine.js: bluekey's WebAssembly module,
// in a worker where the browser has one), asks it for the run and the pictures to draw, and keeps
// the controls, the command lines and the language. Every rule about bitmaps, operands and pixels
// is the module's, which is bluekey's own code. The fields are the state: every update reads
// them as they stand, and only the latest update's result is drawn (updater.js).
'use strict';

const { format, chooseLanguage, reasonSentence } = globalThis.BluekeyTexts;
const { commandLines, outputName, recipeLines } = globalThis.BluekeyShell;
const { createUpdater } = globalThis.BluekeyUpdater;
const { fitScale, scrollFor, scrollToShow, nextZoom, drawHistogram } = globalThis.BluekeyViews;
const { addToField, arrowMove, loadSettings, saveSettings } = globalThis.BluekeyControls;
const { createAnnouncer } = globalThis.BluekeyAnnounce;

const $ = (id) => document.getElementById(id);
const fields = { xpos: $('xpos'), ypos: $('ypos'), thdmin: $('thdmin'), thdmax: $('thdmax') };
const sliders = { thdmin: $('thdmin-slider'), thdmax: $('thdmax-slider') };
const pickers = [$('inputfile1'), $('inputfile2')];
const canvas = $('picture');
const stage = $('stage');
const SLOTS = ['background', 'foreground'];
// The views that show the foreground where it lands on the background, where dragging moves it.
const ON_BACKGROUND = ['composite', 'matte', 'split', 'tint'];

const state = {
  lang: 'en',
  // Per picture: the name the command lines give it, the bitmap's name for a decoded picture, the
  // note under its picker, the page's own reason when it could not make a picture of the file, and
  // its size.
  files: [0, 1].map(() => ({ name: null, converted: null, note: null, problem: null, size: null })),
  loading: [0, 0],     // a counter per slot, so that a slower earlier open cannot win
  busy: 0,             // files being opened
  worker: false,       // whether the engine runs in a worker
  result: null,        // the drawn result: the engine's answer to the latest request
  picture: null,       // [width, height] of what the canvas holds, when it is a result
  histogram: null,     // the foreground's blueness counts
  histogramDrawn: null, // what the histogram shows: [counts, thdmin, thdmax]
  suggestion: null,    // the thresholds that "suggest" placed, while they stand
  clip: null,          // a clip as the foreground: { video, url, name, step, frames, frame }
  stripBusy: false,    // the strip of frames is being composited
  stripMade: null,     // what the strip's composites were made of (stripKey), while it shows any
  refusals: [null, null], // per picker, why bluekey refuses its file, as the page says it
  picked: null,        // the threshold that a pick placed, while it stands
  pick: null,          // the pick mode: 'thdmax', 'thdmin' or null
  cursor: null,        // the keyboard cursor of the pick mode: [x, y] of the picture
  probing: null,       // the probe in flight, and the point to probe after it
  probePoint: null,    // the pixel of the picture the probe tells of, told again after any change
  follow: false,       // the foreground was moved by keys: the view follows it once it is drawn
  view: 'composite',
  zoom: 'fit',
  scale: 1,            // CSS pixels per picture pixel
  hand: false,         // the hand: a drag scrolls instead of moving the foreground
  space: false,        // Space held: the same
  drag: null,
};

let engine = null;  // call(name, ...args) -> a promise of the engine's answer

const text = (key, values) => format(state.lang, key, values);
const announcer = createAnnouncer((words) => { $('announce').textContent = words; });
const fieldTexts = () => Object.values(fields).map((field) => field.value);

// An update starts at once when the engine is free; changes made while it works gather into the
// next one.
const updater = createUpdater(
  () => engine.call('update', fieldTexts(), state.view),
  (result) => render(result));

function request() {
  saveSettings(globalThis.localStorage, state.lang, Object.fromEntries(
    Object.entries(fields).map(([name, field]) => [name, field.value])));
  renderCommand();  // the names and the output's name follow the files at once
  // While the strip borrows the foreground, no update is drawn: the frame shown is asked for again
  // at its end.
  if (!state.stripBusy) {
    updater.request();
  }
}

function applyLanguage() {
  document.documentElement.lang = state.lang;
  $('lang').value = state.lang;
  document.title = text('title');
  for (const element of document.querySelectorAll('[data-text]')) {
    element.textContent = text(element.dataset.text);
  }
  for (const element of document.querySelectorAll('[data-label]')) {
    element.setAttribute('aria-label', text(element.dataset.label));
  }
  renderNotes();
  renderCommand();
  if (state.result) {
    render(state.result);
  }
}

// --- Files -------------------------------------------------------------------------------------

function isDecodedByBrowser(file) {
  return /^image\/(png|jpeg|webp)$/.test(file.type) || /\.(png|jpe?g|webp)$/i.test(file.name);
}

async function openFile(slot, file) {
  ++state.busy;
  try {
    await openFileNow(slot, file);
  } finally {
    --state.busy;
  }
}

async function openFileNow(slot, file) {
  const ticket = ++state.loading[slot];
  if (slot === 1) {
    closeClip();
    if (isClip(file)) {
      await openClip(file, ticket);
      return;
    }
  }
  const decoded = isDecodedByBrowser(file);
  // The engine takes its calls in turn: no update runs on half of the old picture and half of the
  // new, and the update asked for below is the first to see the new one.
  const result = await engine.call('open', SLOTS[slot], file, decoded);
  if (ticket !== state.loading[slot]) {
    return;
  }
  const entry = state.files[slot];
  state.picked = null;
  state.suggestion = null;
  entry.name = file.name;
  entry.size = null;
  entry.note = null;
  entry.problem = null;
  entry.converted = null;
  if (result.decodeFailed) {
    entry.problem = ['decodeFailed', { name: file.name }];
  } else if (result.unreadable !== undefined) {
    entry.problem = ['unreadable', { error: result.unreadable }];
  } else if (result.memory) {
    entry.problem = ['noMemory', {}];
  } else if (result.problem === undefined) {
    entry.size = [result.width, result.height];
    const values = { w: result.width, h: result.height };
    if (decoded) {
      const bmp = file.name.replace(/\.[^.]*$/, '') + '.bmp';
      entry.converted = bmp;
      entry.name = bmp;
      entry.note = ['converted', { ...values, bmp }];
    } else {
      entry.note = ['opened', values];
    }
  }
  if (slot === 1) {
    state.histogram = entry.size ? await engine.call('histogram') : null;
  }
  renderNotes();
  request();
}

// --- A clip as the foreground ------------------------------------------------------------------

function isClip(file) {
  return /^video\//.test(file.type) || /\.(webm|mp4|m4v|mov|mkv)$/i.test(file.name);
}

function closeClip() {
  if (state.clip) {
    state.clip.video.removeAttribute('src');
    state.clip.video.load();  // empties it: a seek waiting for it ends
    URL.revokeObjectURL(state.clip.url);
    state.clip = null;
  }
  $('clip').hidden = true;
  for (const image of $('strip').querySelectorAll('img')) {
    URL.revokeObjectURL(image.src);
  }
  $('strip').textContent = '';
}

// The frames' times, from the times of the first frames the browser presents as it plays.
async function openClip(file, ticket) {
  const entry = state.files[1];
  if (typeof VideoFrame === 'undefined') {
    await refuseClip(file.name, ['clipNoStoredSize', { name: file.name }]);
    return;
  }
  const video = document.createElement('video');
  const url = URL.createObjectURL(file);
  video.muted = true;
  video.playsInline = true;
  video.preload = 'auto';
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
      video.play().catch(reject);
    });
    video.pause();
    const [first, last] = [times[0], times[times.length - 1]];
    const step = times.length > 1 && last[1] > first[1] ? (last[0] - first[0]) / (last[1] - first[1]) : video.duration;
    if (ticket !== state.loading[1]) {
      URL.revokeObjectURL(url);
      return;
    }
    state.clip = { video, url, name: file.name, step, frames: Math.max(1, Math.round(video.duration / step)) };
  } catch {
    URL.revokeObjectURL(url);
    if (ticket === state.loading[1]) {
      await refuseClip(file.name, ['clipFailed', { name: file.name }]);
    }
    return;
  }
  for (const id of ['frame', 'frame-slider']) {
    $(id).max = state.clip.frames;
  }
  $('clip').hidden = false;
  await showFrame(1);
}

// A clip the page cannot take: no foreground, and the page's reason.
async function refuseClip(name, problem) {
  Object.assign(state.files[1], { name, size: null, note: null, converted: null, problem });
  await engine.call('clear', 'foreground');
  state.histogram = null;
  renderNotes();
  request();
}

// The frame the clip's video shows, at the size it is stored, in square pixels, as ffmpeg writes
// the frames: { bitmap, stored: [width, height], shown: [width, height] }. The browser shows a
// clip whose pixels are not square stretched to its display size; a frame told to display at its
// stored size is taken as it is, not scaled twice.
async function storedFrame(video) {
  const frame = new VideoFrame(video);
  const { width, height } = frame.visibleRect;
  const shown = [frame.displayWidth, frame.displayHeight];
  const square = shown[0] === width && shown[1] === height ? frame
    : new VideoFrame(frame, { displayWidth: width, displayHeight: height });
  try {
    return { bitmap: await createImageBitmap(square), stored: [width, height], shown };
  } finally {
    if (square !== frame) {
      square.close();
    }
    frame.close();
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

// Decodes frame `n` (the first is 1, as the frames recipe numbers the files) and makes it the
// foreground, as a 24-bit bitmap named as the recipe names it.
async function showFrame(n) {
  const clip = state.clip;
  if (!clip || state.stripBusy) {
    return;
  }
  n = Math.min(Math.max(Math.round(Number(n)) || 1, 1), clip.frames);
  clip.frame = n;
  $('frame').value = n;
  $('frame-slider').value = n;
  const ticket = ++state.loading[1];
  ++state.busy;
  try {
    if (!await seek(clip, n)) {
      return;
    }
    const { bitmap, stored, shown } = await storedFrame(clip.video);
    const result = await engine.call('open', 'foreground', bitmap, true);
    if (ticket !== state.loading[1]) {
      return;
    }
    const entry = state.files[1];
    const bmp = `${String(n).padStart(5, '0')}.bmp`;
    Object.assign(entry, { name: bmp, converted: bmp, problem: null, size: null, note: null });
    if (result.width) {
      entry.size = [result.width, result.height];
      const values = { n, frames: clip.frames, clip: clip.name, w: result.width, h: result.height, bmp };
      entry.note = shown[0] === stored[0] && shown[1] === stored[1] ? ['clipFrame', values]
        : ['clipFrame', values, ['clipAspect', { dw: shown[0], dh: shown[1] }]];
    } else {
      entry.problem = ['clipFailed', { name: clip.name }];
    }
    state.histogram = entry.size ? await engine.call('histogram') : null;
    renderNotes();
    request();
  } finally {
    --state.busy;
  }
}

// Composites frames spread through the clip, by the tool's own run with the fields as they stand,
// into a strip of pictures, each a button that shows its frame large. The frame shown is the
// foreground again afterwards. Once the numbers or the background change, the strip says that it
// was made with others (renderStrip).
const STRIP_FRAMES = 6;
async function runStrip() {
  const clip = state.clip;
  if (!clip || state.stripBusy) {
    return;
  }
  state.stripBusy = true;
  ++state.busy;
  const strip = $('strip');
  strip.textContent = '';
  state.stripMade = null;
  try {
    const count = Math.min(STRIP_FRAMES, clip.frames);
    for (let k = 0; k < count; ++k) {
      const n = count === 1 ? 1 : Math.round(1 + k * (clip.frames - 1) / (count - 1));
      if (!await seek(clip, n)) {
        break;
      }
      await engine.call('open', 'foreground', (await storedFrame(clip.video)).bitmap, true);
      const run = await engine.call('run', fieldTexts());
      state.stripMade = stripKey(run.operands);
      const item = document.createElement('li');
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
      button.addEventListener('click', () => showFrame(n));
      item.append(button);
      strip.append(item);
    }
  } finally {
    state.stripBusy = false;
    --state.busy;
    if (state.clip === clip) {
      await showFrame(clip.frame ?? 1);
    }
    request();
  }
}

// What a strip's composites are made of: the operands as bluekey read them and the background.
function stripKey(operands) {
  return operands ? [operands.xpos, operands.ypos, operands.thdmin, operands.thdmax, state.loading[0]].join(' ') : null;
}

// Marks the strip when the numbers or the background chosen now are not the ones it was made with.
function renderStrip() {
  const strip = $('strip');
  const stale = state.stripMade !== null && !state.stripBusy &&
    stripKey(state.result?.operands) !== state.stripMade;
  strip.classList.toggle('stale', stale);
  $('strip-note').hidden = !stale;
  $('strip-note').textContent = stale ? text('stripStale') : '';
  for (const button of strip.querySelectorAll('button')) {
    const name = text('stripFrame', { n: button.dataset.frame });
    button.setAttribute('aria-label', stale ? text('stripStaleFrame', { frame: name }) : name);
  }
}

// Under each picker: what was opened, or why bluekey (or the page) cannot take it.
function renderNotes() {
  state.files.forEach((entry, slot) => {
    const note = $(`note${slot + 1}`);
    const refusal = entry.note ? null : state.refusals[slot];
    const more = entry.note?.[2];  // a second sentence, as for a clip whose pixels are not square
    note.textContent = entry.note ? text(entry.note[0], entry.note[1]) + (more ? ` ${text(...more)}` : '')
      : refusal ?? '';
    note.classList.toggle('error', refusal !== null);
    $(slot === 0 ? 'save-bg' : 'save-fg').hidden = !(entry.note && entry.converted);
  });
}

function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

async function savePicture(slot) {
  const bytes = await engine.call('file', SLOTS[slot]);
  if (bytes && state.files[slot].converted) {
    download(bytes, state.files[slot].converted);
  }
}

// The composite of the fields as they stand, by the tool's own run, under the command lines' name.
async function saveComposite() {
  await updater.idle();
  if (state.result?.outcome !== 'composited') {
    return;
  }
  const run = await engine.call('run', fieldTexts());
  if (run.bytes) {
    download(run.bytes, currentOutputName());
  }
}

// --- The result --------------------------------------------------------------------------------

// What the page says of a result: [text key, values, the tool's line, a sentence after it, a
// meaning after the line, the line's language], and which fields hold what bluekey refuses.
function describe(result) {
  const names = state.files.map((entry) => entry.name);
  const page = state.files.map((entry) => entry.problem);
  const refusal = (slot, reason) => {
    const sentence = state.lang === 'ja' ? reasonSentence(reason) : null;
    return { say: [`refused${slot}`, {}, `bluekey: ${names[slot]}: ${reason}`, sentence, null, 'en'],
      invalid: [`inputfile${slot + 1}`] };
  };
  switch (result.outcome) {
    case 'composited':
      return { say: state.picked?.zero ? ['pickedZero', state.picked]
        : state.picked ? ['picked', state.picked]
        : state.pick ? [state.pick === 'thdmax' ? 'pickHintThdmax' : 'pickHintThdmin', {}]
        : state.suggestion ? ['suggested', state.suggestion]
        : ['ok', { w: state.files[0].size?.[0], h: state.files[0].size?.[1],
          x: result.operands.xpos, y: result.operands.ypos }], invalid: [] };
    case 'threshold-message':  // the tool's message is Japanese
      return { say: ['toolSays', {}, result.text, null, `meaning${result.message}`, 'ja'],
        invalid: result.message === 2 ? ['thdmin'] : result.message === 3 ? ['thdmax'] : ['thdmin', 'thdmax'] };
    case 'bad-background':
      return refusal(0, result.text);
    case 'bad-foreground':
      return refusal(1, result.text);
    case 'no-overlap':
      return { say: ['noOverlap', {}], invalid: ['xpos', 'ypos'] };
    case 'no-memory':
      return { say: ['noMemory', {}], invalid: [] };
    default: {  // a picture is missing: the page's own reason for it, if it has one
      const slot = [0, 1].find((s) => page[s] !== null);
      if (slot !== undefined) {
        return { say: [`refused${slot}`, {}, `${names[slot]}: ${text(...page[slot])}`],
          invalid: [`inputfile${slot + 1}`] };
      }
      const missing = [0, 1].filter((s) => state.files[s].size === null);
      if (missing.length === 1) {  // the views say which picture is missing
        return { say: [`missing${missing[0]}`, {}], invalid: [], waiting: true };
      }
      return { say: ['waiting', {}], invalid: [], waiting: true };
    }
  }
}

function render(result) {
  if (result.error) {
    result = { outcome: 'no-memory', operands: state.result?.operands, picture: null };
  }
  state.result = result;
  const { say, invalid, waiting } = describe(result);
  const composited = result.outcome === 'composited';
  // Each field at fault is marked and tied to the message, which says why; a picker's note (which
  // may lie far from the message, on a phone) says where to read it.
  for (const name of ['xpos', 'ypos', 'thdmin', 'thdmax', 'inputfile1', 'inputfile2']) {
    const at = invalid.includes(name);
    $(name).setAttribute('aria-invalid', String(at));
    const base = name.startsWith('inputfile') ? [`note${name.at(-1)}`] : [];
    $(name).setAttribute('aria-describedby', [...base, ...(at ? ['message'] : [])].join(' '));
    if ($(name).getAttribute('aria-describedby') === '') {
      $(name).removeAttribute('aria-describedby');
    }
  }
  state.refusals = [0, 1].map((slot) => (invalid.includes(`inputfile${slot + 1}`) ? text('refusedNote') : null));
  renderNotes();
  for (const name of ['thdmin', 'thdmax']) {
    const value = result.operands?.[name];
    if (value >= 0 && value <= 255 && document.activeElement !== sliders[name]) {
      sliders[name].value = value;
    }
  }
  $('save').disabled = !composited;
  renderMessage(say, !composited && !waiting);
  renderCommand();
  const thresholds = result.message < 0 && result.operands
    ? { thdmin: result.operands.thdmin, thdmax: result.operands.thdmax } : null;
  const drawn = [state.histogram, thresholds?.thdmin, thresholds?.thdmax];
  if (!state.histogramDrawn || drawn.some((part, i) => part !== state.histogramDrawn[i])) {
    state.histogramDrawn = drawn;  // drawn again only when the counts or the thresholds change
    drawHistogram($('histogram'), state.histogram, thresholds);
  }
  renderMarkers(thresholds);
  showPicture(result, say, waiting);
  renderStrip();
  if (state.follow && result.picture && ON_BACKGROUND.includes(state.view) && state.files[1].size) {
    follow([result.operands.xpos, result.operands.ypos, ...state.files[1].size]);
  }
  state.follow = false;
  // The probe tells of its pixel as the inputs now stand (or of none, where nothing is drawn).
  if (state.probePoint) {
    probeAt(state.probePoint);
  }
}

// The thresholds' names beside their markers on the histogram, and the chart's label with them.
function renderMarkers(thresholds) {
  for (const name of ['thdmin', 'thdmax']) {
    const marker = $(`marker-${name}`);
    marker.hidden = !thresholds || !state.histogram;
    if (!marker.hidden) {
      marker.style.left = `${((255 + thresholds[name] + 0.5) / 511) * 100}%`;
      marker.classList.toggle('flip', name === 'thdmax' && thresholds.thdmax > 180);
    }
  }
  $('histogram').setAttribute('aria-label', thresholds ? text('histogramValues', thresholds) : text('histogram'));
}

// The tool's own line, in its own language, with the section of the documents it names (see
// "...") a link to the page's help.
function toolLineElement(line, lang) {
  const element = document.createElement('span');
  element.className = 'tool';
  if (lang && lang !== state.lang) {
    element.lang = lang;
  }
  const named = /\(see "([^"]+)"\)/.exec(line);
  const section = named && [...document.querySelectorAll('#help .help-text')]
    .some((part) => part.querySelector('h2').textContent === named[1]);
  if (!section) {
    element.textContent = line;
    return element;
  }
  const at = named.index + '(see "'.length;
  const link = document.createElement('a');
  link.href = '#help';
  link.className = 'help-link';
  link.textContent = named[1];
  link.addEventListener('click', (event) => {
    event.preventDefault();
    openHelp();
  });
  element.append(line.slice(0, at), link, line.slice(at + named[1].length));
  return element;
}

function renderMessage(say, isError) {
  const box = $('message');
  box.textContent = '';
  box.className = isError ? 'error' : '';
  const [key, values, toolLine, sentence, meaning, toolLang] = say;
  box.append(text(key, values));
  if (sentence) {
    box.append(' ', sentence);
  }
  if (toolLine) {
    box.append(toolLineElement(toolLine, toolLang));
  }
  if (meaning) {
    box.append(text(meaning));
  }
  // A reason longer than the message's room scrolls there, and the keyboard can scroll it.
  if (box.scrollHeight > box.clientHeight) {
    box.tabIndex = 0;
  } else {
    box.removeAttribute('tabindex');
  }
  announcer.say('message', box.textContent);
}

// The page's help: the section of the documents that the page's language has (the English where
// it has none), shown over the page until closed.
function openHelp() {
  const dialog = $('help');
  const sections = [...dialog.querySelectorAll('.help-text')];
  const lang = sections.some((part) => part.dataset.lang === state.lang) ? state.lang : 'en';
  for (const part of sections) {
    part.hidden = part.dataset.lang !== lang;
  }
  dialog.setAttribute('aria-labelledby', `help-title-${lang}`);
  dialog.showModal();
}

function currentOutputName() {
  return outputName(state.files.map((entry) => entry.name));
}

// The joined clip's name: composite.mp4, or the next free one when the clip is called so.
function clipOutputName() {
  return outputName([state.clip.name.replace(/\.mp4$/i, '.bmp')]).replace(/\.bmp$/, '.mp4');
}

function renderCommand() {
  const output = currentOutputName();
  const files = [state.files[0].name ?? 'inputfile1', state.files[1].name ?? 'inputfile2', output];
  // The operands as bluekey reads them from the fields' texts; before any answer, as typed.
  const read = state.result?.operands;
  const operands = ['xpos', 'ypos', 'thdmin', 'thdmax'].map((name) => read?.[name] ?? (fields[name].value || 0));
  const lines = state.clip
    ? recipeLines(files[0], state.clip.name, clipOutputName(), operands)
    : commandLines(files, operands);
  for (const [id, shell] of [['command', 'posix'], ['command-cmd', 'cmd'], ['command-powershell', 'powershell']]) {
    const line = lines[shell];
    const code = $(id);
    code.textContent = line.line ?? text(line.cannot[0], { ...line.cannot[1], why: text(line.cannot[1].why) });
    code.classList.toggle('cannot', line.line === undefined);
    code.nextElementSibling.disabled = line.line === undefined;  // its Copy button
  }
  // A clip's recipe takes more room than a command line.
  $('command').closest('.commands').classList.toggle('recipe', state.clip !== null);
  $('save').textContent = text('save', { name: output });
}

// --- The picture -------------------------------------------------------------------------------

function showPicture(result, say, waiting) {
  const picture = result.picture;
  const overlay = $('overlay');
  $('empty').hidden = picture !== null || !waiting || state.files.some((entry) => entry.name);
  if (picture) {
    canvas.classList.remove('stale');
    overlay.hidden = true;
    $('size').textContent = `${picture.width} × ${picture.height}`;
    if (state.picture?.[0] !== picture.width || state.picture?.[1] !== picture.height) {
      state.picture = [picture.width, picture.height];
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
  const movable = picture !== null && ON_BACKGROUND.includes(state.view);
  canvas.classList.toggle('movable', movable);
  const view = document.querySelector('input[name="view"]:checked').parentElement.textContent.trim();
  canvas.setAttribute('aria-label', movable
    ? text('canvasMovable', { view, x: result.operands.xpos, y: result.operands.ypos })
    : text('canvasStill', { view }));
}

// Scrolls the stage as little as it takes to show `box` ([x, y, width, height] in the picture's
// pixels): the view follows the keyboard's cursor and a foreground moved by keys.
function follow(box) {
  const s = state.scale;
  const [left, top] = scrollToShow(
    [canvas.offsetLeft + box[0] * s, canvas.offsetTop + box[1] * s, box[2] * s, box[3] * s],
    [stage.scrollLeft, stage.scrollTop], [stage.clientWidth, stage.clientHeight], 16);
  stage.scrollLeft = left;
  stage.scrollTop = top;
}

// The foreground's middle, in the picture's pixels, where the view places it; else the middle.
function focusPoint() {
  const operands = state.result?.operands;
  const fg = state.files[1].size;
  if (operands && fg && ON_BACKGROUND.includes(state.view)) {
    return [operands.xpos + fg[0] / 2, operands.ypos + fg[1] / 2];
  }
  return state.picture ? [state.picture[0] / 2, state.picture[1] / 2] : [0, 0];
}

// Sizes the picture on the screen; then scrolls so that `point` of the picture (the foreground's
// middle by default) sits at `at` in the stage (its middle by default).
function applyZoom(point, at) {
  if (!state.picture) {
    return;
  }
  const [width, height] = state.picture;
  const narrow = matchMedia('(max-width: 760px)').matches;
  state.scale = state.zoom === 'fit'
    ? fitScale([stage.clientWidth - 16, stage.clientHeight - 16], width, height, narrow)
    : Number(state.zoom);
  canvas.style.width = `${width * state.scale}px`;
  canvas.style.height = `${height * state.scale}px`;
  if (state.zoom !== 'fit') {
    const [left, top] = scrollFor(point ?? focusPoint(), state.scale,
      [canvas.offsetLeft, canvas.offsetTop], { width: stage.clientWidth, height: stage.clientHeight }, at);
    stage.scrollLeft = left;
    stage.scrollTop = top;
  }
}

function setZoom(zoom, point, at) {
  state.zoom = zoom;
  $('zoom').value = zoom;
  applyZoom(point, at);
}

// --- Suggest -----------------------------------------------------------------------------------

// Places the thresholds where the tool suggests them from the foreground's histogram (the rule is
// the module's: src/suggest.cpp).
async function suggest() {
  if (!state.histogram) {
    return;
  }
  const suggestion = await engine.call('suggest');
  if (suggestion === null) {
    renderMessage(['noSuggestion', {}], true);
    return;
  }
  fields.thdmin.value = suggestion.thdmin;
  fields.thdmax.value = suggestion.thdmax;
  state.picked = null;
  // Said until the thresholds are changed by hand.
  state.suggestion = { min: suggestion.thdmin, max: suggestion.thdmax };
  request();
}

// --- The pixel under the pointer, and picking thresholds from it ---------------------------------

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

function probeText(probe) {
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

// Tells what is at a pixel of the picture; one probe at a time, the latest point after it. The
// point is kept, and told of again after every change (render). What the keyboard's cursor
// points at is said aloud as well.
async function probeAt(point) {
  state.probePoint = point;
  if (state.probing) {
    state.probing.next = point;
    return;
  }
  state.probing = { next: undefined };
  try {
    const probe = point && state.result?.picture ? await engine.call('probe', ...point) : null;
    $('probe').textContent = probeText(probe);
    if (state.cursor) {
      announcer.say('probe', $('probe').textContent);
    }
  } finally {
    const next = state.probing.next;
    state.probing = null;
    if (next !== undefined) {
      probeAt(next);
    }
  }
}

// Turns the pick mode `mode` on, or off when it is on (or `mode` is null). The message says what
// to click while it is on.
function setPick(mode) {
  const was = state.pick;
  state.pick = state.pick === mode ? null : mode;
  $('pick-backdrop').setAttribute('aria-pressed', String(state.pick === 'thdmax'));
  $('pick-subject').setAttribute('aria-pressed', String(state.pick === 'thdmin'));
  canvas.classList.toggle('picking', state.pick !== null);
  state.cursor = null;
  if (state.pick !== null) {
    state.picked = null;  // what an earlier pick set: the new mode's instruction says what to do
  }
  renderCursor();
  if (state.result) {
    render(state.result);
  }
  if (was !== null && state.pick === null) {
    announcer.say('message', text('pickLeft'));
  }
}

// Where the keyboard's cursor starts: the foreground's middle, on the part of it on the picture.
function cursorStart() {
  const [width, height] = state.picture;
  const operands = state.result?.operands;
  const fg = state.files[1].size;
  const box = operands && fg && ON_BACKGROUND.includes(state.view)
    ? [operands.xpos, operands.ypos, fg[0], fg[1]] : [0, 0, width, height];
  const clamp = (v, low, high) => Math.min(Math.max(v, low), high);
  return [0, 1].map((axis) => {
    const limit = axis === 0 ? width : height;
    const low = clamp(box[axis], 0, limit - 1);
    const high = clamp(box[axis] + box[axis + 2] - 1, 0, limit - 1);
    return clamp(Math.floor(box[axis] + box[axis + 2] / 2), low, high);
  });
}

// The keyboard cursor of the pick mode, as an outline over the picture.
function renderCursor() {
  const box = $('cursor');
  if (!state.cursor || !state.picture) {
    box.hidden = true;
    return;
  }
  const [x, y] = state.cursor;
  const size = Math.max(state.scale, 3);
  box.style.left = `${canvas.offsetLeft + (x + 0.5) * state.scale - size / 2}px`;
  box.style.top = `${canvas.offsetTop + (y + 0.5) * state.scale - size / 2}px`;
  box.style.width = box.style.height = `${size}px`;
  box.hidden = false;
}

// Sets thdmax (or thdmin) to the blueness of the foreground pixel at `point`, where the tool takes
// the thresholds so; else says why and changes nothing.
async function pickAt(point) {
  const name = state.pick;
  state.probePoint = point;
  const probe = point && state.result?.picture ? await engine.call('probe', ...point) : null;
  $('probe').textContent = probeText(probe);
  if (!probe?.foreground) {
    renderMessage(['pickOff', {}], true);
    return;
  }
  // Picked on the subject, a pixel is mostly less blue than grey: thdmin 0 makes it and every less
  // blue pixel opaque, which is what the pick means, and the tool takes no less.
  const zero = name === 'thdmin' && probe.blueness < 0;
  const value = zero ? 0 : probe.blueness;
  const operands = state.result.operands;
  const pair = name === 'thdmax' ? [operands.thdmin, value] : [value, operands.thdmax];
  const check = await engine.call('checkThresholds', ...pair);
  if (check.message >= 0) {
    renderMessage(['pickRefused', { name, value }, check.text, null, `meaning${check.message}`, 'ja'], true);
    return;
  }
  fields[name].value = value;
  state.suggestion = null;
  const [x, y] = probe.foreground;
  // Said until the thresholds change; the blueness itself where it was not the value set.
  state.picked = { name, value: zero ? probe.blueness : value, x, y, zero };
  request();
}

// --- Wiring ------------------------------------------------------------------------------------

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

// Puts a dropped file into its picker, so that the picker shows its name.
function showInPicker(slot, file) {
  try {
    const transfer = new DataTransfer();
    transfer.items.add(file);
    pickers[slot].files = transfer.files;
  } catch {
    // A browser without a DataTransfer constructor: the picker keeps its old name.
  }
}

function wire() {
  $('lang').addEventListener('change', (event) => {
    state.lang = event.target.value;
    applyLanguage();
    request();
  });
  pickers.forEach((input, slot) => {
    input.addEventListener('change', () => {
      if (input.files.length > 0) {
        openFile(slot, input.files[0]);
      }
    });
  });
  $('save-bg').addEventListener('click', () => savePicture(0));
  $('save-fg').addEventListener('click', () => savePicture(1));
  for (const [name, field] of Object.entries(fields)) {
    field.addEventListener('input', () => {
      if (name === 'thdmin' || name === 'thdmax') {
        state.suggestion = null;
        state.picked = null;
      }
      request();
    });
  }
  for (const [name, slider] of Object.entries(sliders)) {
    slider.addEventListener('input', () => {
      fields[name].value = slider.value;
      state.suggestion = null;
      state.picked = null;
      request();
    });
  }
  $('suggest').addEventListener('click', suggest);
  $('help-close').addEventListener('click', () => $('help').close());
  $('frame').addEventListener('change', (event) => showFrame(event.target.value));
  $('frame-slider').addEventListener('input', (event) => showFrame(event.target.value));
  $('strip-run').addEventListener('click', runStrip);
  $('frame-prev').addEventListener('click', () => showFrame((state.clip?.frame ?? 1) - 1));
  $('frame-next').addEventListener('click', () => showFrame((state.clip?.frame ?? 1) + 1));
  $('split').addEventListener('input', async (event) => {
    await engine.call('split', Number(event.target.value));
    request();
  });
  $('pick-backdrop').addEventListener('click', () => setPick('thdmax'));
  $('pick-subject').addEventListener('click', () => setPick('thdmin'));
  $('save').addEventListener('click', saveComposite);
  for (const button of document.querySelectorAll('.copy')) {
    button.addEventListener('click', async () => {
      const line = $(button.dataset.copy).textContent;
      try {
        await navigator.clipboard.writeText(line);
      } catch {
        const range = document.createRange();
        range.selectNodeContents($(button.dataset.copy));
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        document.execCommand('copy');
      }
      button.textContent = text('copied');
      setTimeout(() => { button.textContent = text('copy'); }, 1500);
      // The button's name stays the shell's: the announcement says what was copied.
      announcer.say('copy', text(button.dataset.label.replace(/^copy/, 'copied')), { again: true });
    });
  }
  for (const radio of document.querySelectorAll('input[name="view"]')) {
    radio.addEventListener('change', () => {
      state.view = radio.value;
      // Each in the same room, kept whichever view shows: the picture does not move.
      $('split-control').classList.toggle('off', state.view !== 'split');
      $('tint-legend').classList.toggle('off', state.view !== 'tint');
      request();
    });
  }
  $('zoom').addEventListener('change', (event) => setZoom(event.target.value));
  $('hand').addEventListener('click', () => {
    state.hand = !state.hand;
    $('hand').setAttribute('aria-pressed', String(state.hand));
    canvas.classList.toggle('hand', state.hand);
  });
  // The stage changes size with the window and with the message above it: a fitted picture follows.
  new ResizeObserver(() => state.zoom === 'fit' && applyZoom()).observe(stage);

  // Ctrl with the wheel (a pinch on a touchpad) zooms about the point under the pointer.
  stage.addEventListener('wheel', (event) => {
    if (!event.ctrlKey || !state.picture) {
      return;
    }
    event.preventDefault();
    const box = canvas.getBoundingClientRect();
    const point = [(event.clientX - box.left) / state.scale, (event.clientY - box.top) / state.scale];
    const at = [event.clientX - stage.getBoundingClientRect().left, event.clientY - stage.getBoundingClientRect().top];
    setZoom(nextZoom(state.zoom, state.scale, event.deltaY < 0 ? 1 : -1), point, at);
  }, { passive: false });

  // Space held: a drag scrolls, as with the hand.
  document.addEventListener('keydown', (event) => {
    if (event.code === 'Space' && !event.target.closest?.('input, select, button, textarea')) {
      event.preventDefault();
      if (!state.space) {
        state.space = true;
        canvas.classList.add('hand');
      }
    }
  });
  document.addEventListener('keyup', (event) => {
    if (event.code === 'Space') {
      state.space = false;
      canvas.classList.toggle('hand', state.hand);
    }
  });

  // Dragging the foreground, in picture pixels whatever the zoom, from the fields' values at the
  // start of the drag; or scrolling, with the hand or Space.
  canvas.addEventListener('pointerdown', (event) => {
    canvas.focus();
    if (state.pick && !state.hand && !state.space) {
      state.cursor = null;
      renderCursor();
      pickAt(pixelAt(event));
      return;
    }
    if (state.hand || state.space) {
      state.drag = { pan: true, x: event.clientX, y: event.clientY, left: stage.scrollLeft, top: stage.scrollTop };
    } else if (canvas.classList.contains('movable')) {
      const start = {};
      for (const name of ['xpos', 'ypos']) {
        addToField(fields[name], 0, state.result?.operands?.[name]);
        start[name] = Number(fields[name].value);
      }
      state.drag = { pan: false, x: event.clientX, y: event.clientY, ...start };
    } else {
      return;
    }
    canvas.setPointerCapture(event.pointerId);
    canvas.classList.add('dragging');
  });
  canvas.addEventListener('pointermove', (event) => {
    const drag = state.drag;
    if (!drag) {
      probeAt(pixelAt(event));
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
    state.drag = null;
    canvas.classList.remove('dragging');
  };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('keydown', (event) => {
    // In the pick mode the arrow keys move a cursor over the picture's pixels, which the probe
    // tells of, and Enter picks the pixel under it.
    if (state.pick && state.picture && event.key === 'Enter' && state.cursor) {
      event.preventDefault();
      pickAt(state.cursor);
      return;
    }
    const move = arrowMove(event);
    if (!move) {
      return;
    }
    event.preventDefault();
    // The cursor appears on the foreground's middle at the first press; the view follows it.
    if (state.pick && state.picture && !event.altKey && !state.hand) {
      if (state.cursor === null) {
        state.cursor = cursorStart();
      } else {
        const [x, y] = state.cursor;
        state.cursor = [Math.min(Math.max(x + move[0], 0), state.picture[0] - 1),
          Math.min(Math.max(y + move[1], 0), state.picture[1] - 1)];
      }
      follow([...state.cursor, 1, 1]);
      renderCursor();
      probeAt(state.cursor);
      return;
    }
    // Alt with the arrows, the hand, or a view where nothing moves: scroll a tenth of the stage.
    if (event.altKey || state.hand || !canvas.classList.contains('movable')) {
      const step = event.shiftKey ? 1 : 0.1;
      panBy(Math.sign(move[0]) * stage.clientWidth * step, Math.sign(move[1]) * stage.clientHeight * step);
    } else {
      state.follow = true;
      moveBy(...move);
    }
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && state.pick !== null && !$('help').open) {
      setPick(null);
    }
  });

  // Dropped files: on a picker, into that picker; elsewhere, background then foreground.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('over');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) {
      document.body.classList.remove('over');
    }
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('over');
    const files = [...event.dataTransfer.files];
    if (files.length === 0) {
      return;
    }
    const picker = event.target.closest?.('.picker');
    const open = (slot, file) => {
      showInPicker(slot, file);
      openFile(slot, file);
    };
    if (picker) {
      open(picker.id === 'drop1' ? 0 : 1, files[0]);
    } else if (files.length >= 2) {
      open(0, files[0]);
      open(1, files[1]);
    } else {
      open(state.files[0].name === null ? 0 : 1, files[0]);
    }
  });
}

// The engine in a worker, made from the module's and the engine's own script text, which the page
// carries, and drawing on the canvas from there; null where a worker or an OffscreenCanvas cannot
// be had.
function startWorker() {
  const parts = ['bluekey-module', 'tuner-engine', 'tuner-worker'].map((id) => $(id)?.textContent);
  if (parts.some((part) => !part) || typeof Worker === 'undefined' ||
      !canvas.transferControlToOffscreen) {
    return null;
  }
  const url = URL.createObjectURL(new Blob(parts.map((part) => part + '\n'), { type: 'text/javascript' }));
  const worker = new Worker(url);
  const waiting = new Map();
  let next = 0;
  worker.onmessage = ({ data }) => {
    const { resolve, reject } = waiting.get(data.id);
    waiting.delete(data.id);
    data.error === undefined ? resolve(data.result) : reject(new Error(data.error));
  };
  const post = (name, args, transfer) => new Promise((resolve, reject) => {
    waiting.set(++next, { resolve, reject });
    worker.postMessage({ id: next, name, args }, transfer);
  });
  const offscreen = canvas.transferControlToOffscreen();
  post('attach', [offscreen], [offscreen]);
  return (name, ...args) => post(name, args, []);
}

async function start() {
  let call = null;
  try {
    call = startWorker();
  } catch {
    call = null;
  }
  state.worker = call !== null;
  if (call === null) {
    const local = tunerEngine(await BluekeyTuner());
    local.attach(canvas);
    call = async (name, ...args) => local[name](...args);
  }
  engine = { call };
  const kept = loadSettings(globalThis.localStorage);
  state.lang = kept.lang ?? chooseLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]);
  for (const [name, value] of Object.entries(kept.operands ?? {})) {
    fields[name].value = value;
  }
  wire();
  applyLanguage();
  request();
  await updater.idle();
}

start();
