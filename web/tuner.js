// The tuner page: moves the opened files into bluekey's WebAssembly module, asks it for the run
// and the pictures to draw, and keeps the controls, the command line and the language. Every rule
// about bitmaps, operands and pixels is the module's, which is bluekey's own code.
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

// The first bytes of a bitmap that say everything the header rules look at: the file header and
// the longest info header, V5.
const HEADER_BYTES = 14 + 124;

const $ = (id) => document.getElementById(id);
const fields = { xpos: $('xpos'), ypos: $('ypos'), thdmin: $('thdmin'), thdmax: $('thdmax') };
const sliders = { thdmin: $('thdmin-slider'), thdmax: $('thdmax-slider') };
const canvas = $('picture');
const context = canvas.getContext('2d');

const state = {
  lang: 'en',
  names: [null, null],      // the names the command line gives the two inputs
  converted: [null, null],  // for a picture the browser decoded: the name of its bitmap
  notes: [null, null],      // [text key, values] shown under each picker
  problems: [null, null],   // the reason the page refused a picture
  loading: [0, 0],          // a counter per slot, so that a slower earlier load cannot win
  busy: 0,                  // files being opened
  status: 6,
  message: null,            // [key, values, tool line]
  pending: false,
  view: 0,
  zoom: 'fit',
  drag: null,
};

let M = null;  // the module
let api = null;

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

function copyIn(bytes, pointer) {
  M.HEAPU8.set(bytes, pointer);
}

// Loads a file the tool reads itself: the header first, then as far as the tool would read.
async function loadBitmap(slot, file) {
  const head = new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer());
  const pointer = M._malloc(Math.max(head.length, 1));
  copyIn(head, pointer);
  const needed = api.inspect(pointer, head.length);
  M._free(pointer);
  if (needed < 0) {
    return { problem: M.UTF8ToString(api.text()) };
  }
  const bytes = new Uint8Array(await file.slice(0, Math.min(file.size, needed)).arrayBuffer());
  const target = api.buffer(slot, bytes.length);
  if (target === 0) {
    return { memory: true };
  }
  copyIn(bytes, target);
  return { status: api.load(slot, bytes.length) };
}

// Decodes a PNG, JPEG or WebP in the browser, as stored (no colour management, no
// premultiplication), and has the module make it into a 24-bit bitmap flattened onto white.
async function loadImage(slot, file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {
      colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'none',
    });
  } catch {
    return { decodeFailed: true };
  }
  const { width, height } = bitmap;
  const rgba = pixelsOf(bitmap);
  bitmap.close();
  const target = api.buffer(2, rgba.length);
  if (target === 0) {
    return { memory: true };
  }
  copyIn(rgba, target);
  return { status: api.fromRgba(slot, width, height), width, height };
}

// The decoded pixels, RGBA top row first, as stored: the bitmap was decoded without
// premultiplication, and reading it back from a 2D canvas gives partly transparent pixels exactly
// (the browser test holds them to the flattening below).
function pixelsOf(bitmap) {
  const canvas2d = document.createElement('canvas');
  canvas2d.width = bitmap.width;
  canvas2d.height = bitmap.height;
  const context2d = canvas2d.getContext('2d', { willReadFrequently: true });
  context2d.drawImage(bitmap, 0, 0);
  return context2d.getImageData(0, 0, bitmap.width, bitmap.height).data;
}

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
  let result;
  try {
    result = decoded ? await loadImage(slot, file) : await loadBitmap(slot, file);
  } catch (error) {  // the file went away or cannot be read
    result = { problem: text('unreadable', { error: error.message }) };
  }
  if (ticket !== state.loading[slot]) {
    return;
  }
  state.problems[slot] = null;
  state.converted[slot] = null;
  state.names[slot] = file.name;
  if (result.decodeFailed) {
    state.problems[slot] = text('decodeFailed', { name: file.name });
  } else if (result.memory || result.status === -2) {
    state.problems[slot] = text('noMemory');
  } else if (result.problem !== undefined || result.status === -1) {
    state.problems[slot] = result.problem ?? M.UTF8ToString(api.text());
  }
  if (state.problems[slot] !== null) {
    state.notes[slot] = null;
  } else {
    const values = { w: api.width(slot), h: api.height(slot) };
    if (decoded) {
      const bmp = file.name.replace(/\.[^.]*$/, '') + '.bmp';
      state.converted[slot] = bmp;
      state.names[slot] = bmp;
      state.notes[slot] = ['converted', { ...values, bmp }];
    } else {
      state.notes[slot] = ['opened', values];
    }
  }
  if (slot === 1 && state.problems[1] === null) {
    drawHistogram();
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

function savePicture(slot) {
  const pointer = api.file(slot);
  const size = api.fileSize(slot);
  if (pointer !== 0 && state.converted[slot]) {
    download(M.HEAPU8.slice(pointer, pointer + size), state.converted[slot]);
  }
}

// --- The run -----------------------------------------------------------------------------------

function schedule() {
  if (!state.pending) {
    state.pending = true;
    requestAnimationFrame(update);
  }
}

function update() {
  state.pending = false;
  const refused = [0, 1].find((slot) => state.problems[slot] !== null);
  state.status = api.composite(fields.xpos.value, fields.ypos.value, fields.thdmin.value,
    fields.thdmax.value);
  if (state.status === 1) {
    // The tool checks the thresholds before it reads a header.
    const index = api.message();
    state.message = ['toolSays', {}, M.UTF8ToString(api.text()), `meaning${index}`];
  } else if (refused !== undefined) {
    state.message = [`refused${refused}`, {}, `bluekey: ${state.names[refused]}: ${state.problems[refused]}`];
  } else if (state.status === 2 || state.status === 3) {
    const slot = state.status - 2;
    state.message = [`refused${slot}`, {}, `bluekey: ${state.names[slot]}: ${M.UTF8ToString(api.text())}`];
  } else if (state.status === 4) {
    state.message = ['noOverlap', {}];
  } else if (state.status === 5) {
    state.message = ['noMemory', {}];
  } else if (state.status === 6) {
    state.message = ['waiting', {}];
  } else {
    state.message = ['ok', { w: api.width(0), h: api.height(0) }];
  }
  for (const name of ['thdmin', 'thdmax']) {
    const value = api.operand(name === 'thdmin' ? 2 : 3);
    if (value >= 0 && value <= 255 && document.activeElement !== sliders[name]) {
      sliders[name].value = value;
    }
  }
  $('save').disabled = state.status !== 0 || refused !== undefined;
  renderMessage();
  renderCommand();
  drawHistogram();
  drawPicture();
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
  const operands = [0, 1, 2, 3].map((i) => String(api.operand(i)));
  const files = [state.names[0] ?? 'inputfile1', state.names[1] ?? 'inputfile2', 'composite.bmp'];
  $('command').textContent =
    ['bluekey', ...files.map(quotePosix), ...operands].join(' ');
  $('command-windows').textContent =
    ['bluekey.exe', ...files.map(quoteWindows), ...operands].join(' ');
}

// --- Drawing -----------------------------------------------------------------------------------

function drawPicture() {
  let pointer = api.view(state.view);
  if (pointer === 0 && state.view === 0) {
    pointer = api.view(3);  // no composite: the background as it is
  }
  if (pointer === 0) {
    return;
  }
  $('empty').hidden = true;
  const width = api.viewWidth();
  const height = api.viewHeight();
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    applyZoom();
  }
  const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, pointer, width * height * 4);
  context.putImageData(new ImageData(pixels, width, height), 0, 0);
  $('size').textContent = `${width} × ${height}`;
}

function applyZoom() {
  if (canvas.width === 0) {
    return;
  }
  let scale = Number(state.zoom);
  if (state.zoom === 'fit') {
    const stage = $('stage');
    const room = [stage.clientWidth - 16, stage.clientHeight - 16];
    scale = Math.min(room[0] / canvas.width, room[1] / canvas.height);
    scale = Math.max(scale, 0.01);
  }
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
}

function histogramCounts() {
  const pointer = api.histogram();
  return new Uint32Array(M.HEAPU8.buffer, pointer, 511);
}

function drawHistogram() {
  const chart = $('histogram');
  const g = chart.getContext('2d');
  const width = chart.width;
  const height = chart.height;
  g.fillStyle = '#fff';
  g.fillRect(0, 0, width, height);
  const min = api.operand(2);
  const max = api.operand(3);
  const valid = min >= 0 && max <= 255 && min < max;
  if (valid) {
    g.fillStyle = '#e5efff';  // the ramp
    g.fillRect(255 + min, 0, max - min, height);
  }
  if (api.width(1) > 0 && state.problems[1] === null) {
    const counts = histogramCounts();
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
  if (api.width(1) === 0) {
    return;
  }
  const counts = histogramCounts();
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
  update();
  state.message = ['suggested', { min, max }];
  renderMessage();
}

// --- Wiring ------------------------------------------------------------------------------------

function moveBy(dx, dy) {
  fields.xpos.value = api.operand(0) + dx;
  fields.ypos.value = api.operand(1) + dy;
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
  for (const field of Object.values(fields)) {
    field.addEventListener('input', schedule);
  }
  for (const [name, slider] of Object.entries(sliders)) {
    slider.addEventListener('input', () => {
      fields[name].value = slider.value;
      schedule();
    });
  }
  $('suggest').addEventListener('click', suggest);
  $('save').addEventListener('click', () => {
    const pointer = api.output();
    if (pointer !== 0) {
      download(M.HEAPU8.slice(pointer, pointer + api.outputSize()), 'composite.bmp');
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
    if (state.view > 1 || api.width(0) === 0 || api.width(1) === 0) {
      return;
    }
    state.drag = { x: event.clientX, y: event.clientY, xpos: api.operand(0), ypos: api.operand(1) };
    canvas.setPointerCapture(event.pointerId);
    canvas.classList.add('dragging');
    canvas.focus();
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!state.drag) {
      return;
    }
    const scale = canvas.width / canvas.getBoundingClientRect().width;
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
      openFile(api.width(0) === 0 && state.problems[0] === null ? 0 : 1, files[0]);
    }
  });
}

async function start() {
  M = await BluekeyTuner();
  const fn = (name, result, args) => M.cwrap(name, result, args);
  api = {
    buffer: fn('tuner_buffer', 'number', ['number', 'number']),
    inspect: fn('tuner_inspect', 'number', ['number', 'number']),
    load: fn('tuner_load', 'number', ['number', 'number']),
    fromRgba: fn('tuner_from_rgba', 'number', ['number', 'number', 'number']),
    composite: fn('tuner_composite', 'number', ['string', 'string', 'string', 'string']),
    message: fn('tuner_message', 'number', []),
    operand: fn('tuner_operand', 'number', ['number']),
    text: fn('tuner_text', 'number', []),
    output: fn('tuner_output', 'number', []),
    outputSize: fn('tuner_output_size', 'number', []),
    file: fn('tuner_file', 'number', ['number']),
    fileSize: fn('tuner_file_size', 'number', ['number']),
    width: fn('tuner_width', 'number', ['number']),
    height: fn('tuner_height', 'number', ['number']),
    histogram: fn('tuner_histogram', 'number', []),
    view: fn('tuner_view', 'number', ['number']),
    viewWidth: fn('tuner_view_width', 'number', []),
    viewHeight: fn('tuner_view_height', 'number', []),
  };
  state.lang = chooseLanguage();
  wire();
  applyLanguage();
  update();
}

start();
