// The tuner page: hands the opened files to the engine (engine.js: bluekey's WebAssembly module,
// in a worker where the browser has one), asks it for the run and the pictures to draw, and keeps
// the controls, the command line and the language. Every rule about bitmaps, operands and pixels
// is the module's, which is bluekey's own code.
'use strict';

const TEXTS = {
  en: {
    title: 'bluekey tuner',
    language: 'Language',
    operands: 'Operands',
    background: 'Background (inputfile1)',
    foreground: 'Foreground (inputfile2)',
    dropHint: 'Or drop the files on the page: the first is the background, the second the foreground.',
    position: 'Position',
    dragHint: 'Drag the foreground on the picture; the arrow keys move it one pixel, ten with Shift.',
    thresholds: 'Key thresholds (blueness)',
    histogram: 'Blueness histogram of the foreground',
    suggest: 'Suggest thresholds',
    histogramHint: 'The foreground\'s pixels by blueness (blue minus the mean of red and green). ' +
      'At or below thdmin they are opaque, at or above thdmax transparent; the line shows the ' +
      'opacity in between.',
    command: 'Command line',
    copy: 'Copy',
    copied: 'Copied',
    save: 'Save composite.bmp',
    saveHint: 'The saved file is byte for byte what the command line writes.',
    saveBmp: 'Save as BMP',
    picture: 'Picture',
    view: 'View',
    canvas: 'Picture: drag the foreground, or move it with the arrow keys',
    viewComposite: 'Composite',
    viewMatte: 'Key matte',
    viewForeground: 'Foreground',
    viewBackground: 'Background',
    zoom: 'Zoom',
    zoomFit: 'Fit',
    empty: 'Open a background and a foreground to begin.',
    toolSays: 'bluekey prints this message and stops:',
    meaning2: 'thdmin must be from 0 to 255.',
    meaning3: 'thdmax must be from 0 to 255.',
    meaning4: 'thdmin must be smaller than thdmax.',
    refused0: 'bluekey cannot take this background:',
    refused1: 'bluekey cannot take this foreground:',
    noOverlap: 'At this position the foreground does not overlap the background: bluekey would ' +
      'stop with status 1 and no message.',
    noMemory: 'There is not enough memory in the page for these pictures.',
    decodeFailed: 'The browser cannot decode this picture: {name}',
    unreadable: 'the file cannot be read ({error})',
    converted: 'Decoded by the browser and made into a 24-bit bitmap, {w} × {h}. The command ' +
      'line names it {bmp}: save it with "Save as BMP" beside the other files.',
    opened: '{w} × {h} pixels',
    noSuggestion: 'The foreground has no bluish pixels to place the thresholds by.',
    suggested: 'Suggested from the histogram: thdmin {min}, thdmax {max}.',
    waiting: 'Open both pictures to see the composite.',
    ok: 'Composited: {w} × {h}.',
  },
  ja: {
    title: 'bluekey チューナー',
    language: '表示言語',
    operands: '引数',
    background: '背景画像 (inputfile1)',
    foreground: '前景画像 (inputfile2)',
    dropHint: 'ファイルをページにドロップして開くこともできます。1 つ目が背景画像、2 つ目が前景画像になります。',
    position: '配置位置',
    dragHint: '画像上で前景画像をドラッグして配置します。矢印キーで 1 ピクセル、Shift キーを押しながらだと 10 ピクセルずつ移動します。',
    thresholds: 'キーのしきい値（青み）',
    histogram: '前景画像の青みのヒストグラム',
    suggest: 'しきい値を推定',
    histogramHint: '前景画像の画素を青み（青から赤と緑の平均を引いた値）ごとに数えたものです。' +
      '青みが thdmin 以下の画素は不透明、thdmax 以上の画素は透明になり、その間の不透明度を線で示します。',
    command: 'コマンドライン',
    copy: 'コピー',
    copied: 'コピーしました',
    save: 'composite.bmp を保存',
    saveHint: '保存されるファイルは、このコマンドラインが書き出すファイルとバイト単位で一致します。',
    saveBmp: 'BMP 形式で保存',
    picture: '画像',
    view: '表示',
    canvas: '画像: 前景画像をドラッグするか、矢印キーで移動します',
    viewComposite: '合成結果',
    viewMatte: 'キーマット',
    viewForeground: '前景画像',
    viewBackground: '背景画像',
    zoom: '表示倍率',
    zoomFit: '全体表示',
    empty: '背景画像と前景画像を開いてください。',
    toolSays: 'bluekey は次のメッセージを出力して終了します:',
    meaning2: 'thdmin には 0～255 の値を指定してください。',
    meaning3: 'thdmax には 0～255 の値を指定してください。',
    meaning4: 'thdmin には thdmax より小さい値を指定してください。',
    refused0: 'bluekey はこの背景画像を扱えません:',
    refused1: 'bluekey はこの前景画像を扱えません:',
    noOverlap: 'この位置では前景画像が背景画像と重なりません。bluekey はメッセージを出さずに終了ステータス 1 で終了します。',
    noMemory: 'ページのメモリが足りないため、この画像を扱えません。',
    decodeFailed: 'ブラウザーがこの画像をデコードできません: {name}',
    unreadable: 'ファイルを読み込めません ({error})',
    converted: 'ブラウザーでデコードし、24 ビットのビットマップ（{w} × {h}）に変換しました。' +
      'コマンドラインでは {bmp} を指定しているので、「BMP 形式で保存」でほかのファイルと同じ場所に保存してください。',
    opened: '{w} × {h} ピクセル',
    noSuggestion: '前景画像に青みのある画素がないため、しきい値を推定できません。',
    suggested: 'ヒストグラムから推定しました: thdmin {min}、thdmax {max}',
    waiting: '合成結果を表示するには、両方の画像を開いてください。',
    ok: '合成しました: {w} × {h}',
  },
};

const $ = (id) => document.getElementById(id);
const fields = { xpos: $('xpos'), ypos: $('ypos'), thdmin: $('thdmin'), thdmax: $('thdmax') };
const sliders = { thdmin: $('thdmin-slider'), thdmax: $('thdmax-slider') };
const canvas = $('picture');

const state = {
  lang: 'en',
  names: [null, null],      // the names the command line gives the two inputs
  converted: [null, null],  // for a picture the browser decoded: the name of its bitmap
  notes: [null, null],      // [text key, values] shown under each picker
  problems: [null, null],   // the reason the page refused a picture
  loading: [0, 0],          // a counter per slot, so that a slower earlier load cannot win
  busy: 0,                  // files being opened
  worker: false,            // whether the engine runs in a worker
  picture: null,            // [width, height] of what the canvas shows
  suggestion: null,         // the thresholds that "suggest" placed, while they stand
  result: null,             // the engine's answer to the last update
  sizes: [null, null],      // [width, height] of each opened picture
  histogram: null,          // the foreground's blueness counts
  message: null,            // [key, values, tool line]
  pending: false,           // an update is asked for the next frame
  updating: false,          // the engine is working on one
  again: false,             // another was asked for meanwhile
  view: 0,
  zoom: 'fit',
  drag: null,
};

let engine = null;  // call(name, ...args) -> a promise of the engine's answer

function text(key, values) {
  let s = TEXTS[state.lang][key] ?? TEXTS.en[key] ?? key;
  for (const [name, value] of Object.entries(values ?? {})) {
    s = s.split(`{${name}}`).join(String(value));
  }
  return s;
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
  renderMessage();
}

function chooseLanguage() {
  const wanted = navigator.languages?.length ? navigator.languages : [navigator.language];
  for (const lang of wanted) {
    const base = String(lang).toLowerCase().split('-')[0];
    if (base === 'ja' || base === 'en') {
      return base;
    }
  }
  return 'en';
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
  const decoded = isDecodedByBrowser(file);
  const result = await engine.call('open', slot, file, decoded);
  if (ticket !== state.loading[slot]) {
    return;
  }
  state.problems[slot] = null;
  state.converted[slot] = null;
  state.names[slot] = file.name;
  state.sizes[slot] = null;
  if (result.decodeFailed) {
    state.problems[slot] = text('decodeFailed', { name: file.name });
  } else if (result.unreadable !== undefined) {
    state.problems[slot] = text('unreadable', { error: result.unreadable });
  } else if (result.memory) {
    state.problems[slot] = text('noMemory');
  } else if (result.problem !== undefined) {
    state.problems[slot] = result.problem;
  }
  if (state.problems[slot] !== null) {
    state.notes[slot] = null;
  } else {
    state.sizes[slot] = [result.width, result.height];
    const values = { w: result.width, h: result.height };
    if (decoded) {
      const bmp = file.name.replace(/\.[^.]*$/, '') + '.bmp';
      state.converted[slot] = bmp;
      state.names[slot] = bmp;
      state.notes[slot] = ['converted', { ...values, bmp }];
    } else {
      state.notes[slot] = ['opened', values];
    }
  }
  if (slot === 1) {
    state.histogram = state.problems[1] === null ? await engine.call('histogram') : null;
  }
  renderNotes();
  schedule();
}

function renderNotes() {
  for (const slot of [0, 1]) {
    const note = state.notes[slot];
    $(`note${slot + 1}`).textContent = note ? text(note[0], note[1]) : '';
    $(slot === 0 ? 'save-bg' : 'save-fg').hidden = !(note && state.converted[slot]);
  }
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
  const bytes = await engine.call('file', slot);
  if (bytes && state.converted[slot]) {
    download(bytes, state.converted[slot]);
  }
}

// --- The run -----------------------------------------------------------------------------------

function schedule() {
  if (!state.pending) {
    state.pending = true;
    requestAnimationFrame(update);
  }
}

// One update at a time: asked again while the engine works, it runs once more when it is done.
async function update() {
  state.pending = false;
  if (state.updating) {
    state.again = true;
    return;
  }
  state.updating = true;
  try {
    const operands = [fields.xpos.value, fields.ypos.value, fields.thdmin.value, fields.thdmax.value];
    render(await engine.call('update', operands, state.view));
  } finally {
    state.updating = false;
  }
  if (state.again) {
    state.again = false;
    update();
  }
}

function render(result) {
  state.result = result;
  const refused = [0, 1].find((slot) => state.problems[slot] !== null);
  if (result.status === 1) {
    // The tool checks the thresholds before it reads a header.
    state.message = ['toolSays', {}, result.text, `meaning${result.message}`];
  } else if (refused !== undefined) {
    state.message = [`refused${refused}`, {}, `bluekey: ${state.names[refused]}: ${state.problems[refused]}`];
  } else if (result.status === 2 || result.status === 3) {
    const slot = result.status - 2;
    state.message = [`refused${slot}`, {}, `bluekey: ${state.names[slot]}: ${result.text}`];
  } else if (result.status === 4) {
    state.message = ['noOverlap', {}];
  } else if (result.status === 5) {
    state.message = ['noMemory', {}];
  } else if (result.status === 6) {
    state.message = ['waiting', {}];
  } else if (state.suggestion) {
    state.message = ['suggested', state.suggestion];
  } else {
    state.message = ['ok', { w: state.sizes[0][0], h: state.sizes[0][1] }];
  }
  for (const name of ['thdmin', 'thdmax']) {
    const value = result.operands[name === 'thdmin' ? 2 : 3];
    if (value >= 0 && value <= 255 && document.activeElement !== sliders[name]) {
      sliders[name].value = value;
    }
  }
  $('save').disabled = result.status !== 0 || refused !== undefined;
  renderMessage();
  renderCommand();
  drawHistogram();
  drawPicture(result.picture);
}

// The operands as the tool reads them, from the last update (before any: as typed).
function operand(i) {
  return state.result ? state.result.operands[i] : 0;
}

function renderMessage() {
  const box = $('message');
  box.textContent = '';
  if (!state.message) {
    return;
  }
  const [key, values, toolLine, meaning] = state.message;
  box.className = ['ok', 'waiting', 'suggested'].includes(key) ? '' : 'error';
  box.append(text(key, values));
  if (toolLine !== undefined) {
    const line = document.createElement('span');
    line.className = 'tool';
    line.textContent = toolLine;
    box.append(line);
  }
  if (meaning !== undefined) {
    box.append(text(meaning));
  }
}

function quotePosix(word) {
  return /^[A-Za-z0-9_.,\/:@%+=-]+$/.test(word) ? word : `'${word.split("'").join("'\\''")}'`;
}

function quoteWindows(word) {
  return /^[A-Za-z0-9_.,\\\/:@+=-]+$/.test(word) ? word : `"${word}"`;
}

function renderCommand() {
  const operands = [0, 1, 2, 3].map((i) => String(operand(i)));
  const files = [state.names[0] ?? 'inputfile1', state.names[1] ?? 'inputfile2', 'composite.bmp'];
  $('command').textContent =
    ['bluekey', ...files.map(quotePosix), ...operands].join(' ');
  $('command-windows').textContent =
    ['bluekey.exe', ...files.map(quoteWindows), ...operands].join(' ');
}

// --- Drawing -----------------------------------------------------------------------------------

// The engine has drawn the picture on the canvas; the page sizes it on the screen.
function drawPicture(picture) {
  if (!picture) {
    return;
  }
  $('empty').hidden = true;
  const { width, height } = picture;
  if (state.picture?.[0] !== width || state.picture?.[1] !== height) {
    state.picture = [width, height];
    applyZoom();
  }
  $('size').textContent = `${width} × ${height}`;
}

function applyZoom() {
  if (!state.picture) {
    return;
  }
  const [width, height] = state.picture;
  let scale = Number(state.zoom);
  if (state.zoom === 'fit') {
    const stage = $('stage');
    const room = [stage.clientWidth - 16, stage.clientHeight - 16];
    scale = Math.max(Math.min(room[0] / width, room[1] / height), 0.01);
  }
  canvas.style.width = `${width * scale}px`;
  canvas.style.height = `${height * scale}px`;
}

function drawHistogram() {
  const chart = $('histogram');
  const g = chart.getContext('2d');
  const width = chart.width;
  const height = chart.height;
  g.fillStyle = '#fff';
  g.fillRect(0, 0, width, height);
  const min = operand(2);
  const max = operand(3);
  // The module's threshold checks said whether these make a key (no message): none are made here.
  const valid = state.result !== null && state.result.message < 0;
  if (valid) {
    g.fillStyle = '#e5efff';  // the ramp
    g.fillRect(255 + min, 0, max - min, height);
  }
  if (state.histogram) {
    const counts = state.histogram;
    const top = Math.log1p(Math.max(...counts));
    g.fillStyle = '#555';
    for (let i = 0; i < 511; ++i) {
      if (counts[i] > 0) {
        const h = Math.max(1, Math.round((Math.log1p(counts[i]) / top) * (height - 4)));
        g.fillRect(i, height - h, 1, h);
      }
    }
  }
  g.fillStyle = '#999';
  g.fillRect(255, 0, 1, height);  // blueness 0
  if (valid) {
    // The opacity: full up to thdmin, falling to none at thdmax.
    g.strokeStyle = '#2463d6';
    g.lineWidth = 2;
    g.beginPath();
    g.moveTo(0, 2);
    g.lineTo(255 + min, 2);
    g.lineTo(255 + max, height - 1);
    g.lineTo(width, height - 1);
    g.stroke();
    g.fillStyle = '#0a7d2c';
    g.fillRect(255 + min, 0, 1, height);
    g.fillStyle = '#c0392b';
    g.fillRect(255 + max, 0, 1, height);
  }
}

// --- Suggest -----------------------------------------------------------------------------------

// Places the thresholds from the foreground's histogram, smoothed over five levels of blueness.
// The backdrop is the most frequent blueness above 0: thdmax goes to its foot on the less blue
// side, the first level below its peak where the count falls under a twentieth of the peak's. The
// subject is the most frequent blueness below that: thdmin goes to its foot on the bluer side, the
// same way, but never below 0 or at thdmax. Pixels between the two feet (edges, reflections of the
// backdrop) get the ramp.
function suggest() {
  if (!state.histogram) {
    return;
  }
  const counts = state.histogram;
  const smooth = (b) => {
    let sum = 0;
    for (let i = Math.max(b - 2, -255); i <= Math.min(b + 2, 255); ++i) {
      sum += counts[255 + i];
    }
    return sum;
  };
  const peakIn = (from, to) => {
    let peak = from;
    for (let b = from; b <= to; ++b) {
      if (smooth(b) > smooth(peak)) {
        peak = b;
      }
    }
    return smooth(peak) > 0 ? peak : null;
  };
  const backdrop = peakIn(1, 255);
  if (backdrop === null) {
    state.message = ['noSuggestion', {}];
    renderMessage();
    return;
  }
  let foot = backdrop;
  while (foot > 1 && smooth(foot) * 20 >= smooth(backdrop)) {
    --foot;
  }
  const max = foot;
  let min = 0;
  const subject = peakIn(-255, max - 1);
  if (subject !== null) {
    min = subject;
    while (min < max - 1 && smooth(min) * 20 >= smooth(subject)) {
      ++min;
    }
  }
  min = Math.min(Math.max(min, 0), max - 1);
  fields.thdmin.value = min;
  fields.thdmax.value = max;
  state.suggestion = { min, max };  // said until the thresholds are changed by hand
  schedule();
}

// --- Wiring ------------------------------------------------------------------------------------

function moveBy(dx, dy) {
  fields.xpos.value = operand(0) + dx;
  fields.ypos.value = operand(1) + dy;
  schedule();
}

function wire() {
  $('lang').addEventListener('change', (event) => {
    state.lang = event.target.value;
    applyLanguage();
  });
  for (const slot of [0, 1]) {
    const input = $(`inputfile${slot + 1}`);
    input.addEventListener('change', () => {
      if (input.files.length > 0) {
        openFile(slot, input.files[0]);
      }
    });
  }
  $('save-bg').addEventListener('click', () => savePicture(0));
  $('save-fg').addEventListener('click', () => savePicture(1));
  for (const [name, field] of Object.entries(fields)) {
    field.addEventListener('input', () => {
      if (name === 'thdmin' || name === 'thdmax') {
        state.suggestion = null;
      }
      schedule();
    });
  }
  for (const [name, slider] of Object.entries(sliders)) {
    slider.addEventListener('input', () => {
      fields[name].value = slider.value;
      state.suggestion = null;
      schedule();
    });
  }
  $('suggest').addEventListener('click', suggest);
  $('save').addEventListener('click', async () => {
    // The composite of the operands as they stand, as the command line shows them.
    while (state.pending || state.updating || state.again) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    if ($('save').disabled) {
      return;
    }
    const bytes = await engine.call('output');
    if (bytes) {
      download(bytes, 'composite.bmp');
    }
  });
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
    });
  }
  for (const radio of document.querySelectorAll('input[name="view"]')) {
    radio.addEventListener('change', () => {
      state.view = Number(radio.value);
      schedule();
    });
  }
  $('zoom').addEventListener('change', (event) => {
    state.zoom = event.target.value;
    applyZoom();
  });
  window.addEventListener('resize', () => state.zoom === 'fit' && applyZoom());

  // Dragging the foreground, in picture pixels whatever the zoom.
  canvas.addEventListener('pointerdown', (event) => {
    if (state.view > 1 || !state.sizes[0] || !state.sizes[1] || !state.picture) {
      return;
    }
    state.drag = { x: event.clientX, y: event.clientY, xpos: operand(0), ypos: operand(1) };
    canvas.setPointerCapture(event.pointerId);
    canvas.classList.add('dragging');
    canvas.focus();
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!state.drag) {
      return;
    }
    const scale = state.picture[0] / canvas.getBoundingClientRect().width;
    fields.xpos.value = state.drag.xpos + Math.round((event.clientX - state.drag.x) * scale);
    fields.ypos.value = state.drag.ypos + Math.round((event.clientY - state.drag.y) * scale);
    schedule();
  });
  const endDrag = () => {
    state.drag = null;
    canvas.classList.remove('dragging');
  };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('keydown', (event) => {
    const step = event.shiftKey ? 10 : 1;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (moves[event.key]) {
      event.preventDefault();
      moveBy(...moves[event.key]);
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
    if (picker) {
      openFile(picker.id === 'drop1' ? 0 : 1, files[0]);
    } else if (files.length >= 2) {
      openFile(0, files[0]);
      openFile(1, files[1]);
    } else {
      openFile(!state.sizes[0] && state.problems[0] === null ? 0 : 1, files[0]);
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
  state.lang = chooseLanguage();
  wire();
  applyLanguage();
  await update();
}

start();
