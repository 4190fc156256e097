// The tuner's engine: bluekey's WebAssembly module behind a few calls that take and give plain
// values, so that it runs the same in a worker, off the page's main thread, or beside the page
// where there is no worker. It only moves bytes in and pixels out; every rule about bitmaps,
// operands and pixels is the module's.
'use strict';

// The names of the values that cross between the module (src/tuner.cpp's enums) and the page, by
// their numbers: the one place the script knows them. tunerEngine checks them against the module.
const TUNER_NAMES = Object.freeze({
  outcome: ['composited', 'threshold-message', 'bad-background', 'bad-foreground', 'no-overlap',
    'no-memory', 'missing-picture'],
  view: ['composite', 'matte', 'foreground', 'background', 'split', 'tint', 'over-black',
    'over-white', 'over-checker'],
  slot: ['background', 'foreground', 'decoded'],
  load: ['taken', 'refused', 'no-memory'],  // 0, -1, -2
  probe: ['background-x', 'background-y', 'foreground-x', 'foreground-y', 'blue', 'green', 'red',
    'blueness', 'opacity'],
});

// Called by the page's script and the worker's, which the page carries beside this one.
function tunerEngine(M) {
  const fn = (name, result, args) => M.cwrap(name, result, args);
  const operands = ['string', 'string', 'string', 'string'];
  const api = {
    name: fn('tuner_name', 'number', ['number', 'number']),
    headerBytes: fn('tuner_header_bytes', 'number', []),
    buffer: fn('tuner_buffer', 'number', ['number', 'number']),
    clear: fn('tuner_clear', null, ['number']),
    inspect: fn('tuner_inspect', 'number', ['number', 'number']),
    load: fn('tuner_load', 'number', ['number', 'number']),
    fromRgba: fn('tuner_from_rgba', 'number', ['number', 'number', 'number']),
    update: fn('tuner_update', 'number', [...operands, 'number']),
    run: fn('tuner_run', 'number', operands),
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
    suggest: fn('tuner_suggest', 'number', ['number']),
    split: fn('tuner_split', null, ['number']),
    probe: fn('tuner_probe', 'number', ['number', 'number']),
    checkThresholds: fn('tuner_check_thresholds', 'number', ['number', 'number']),
    view: fn('tuner_view', 'number', []),
    viewWidth: fn('tuner_view_width', 'number', []),
    viewHeight: fn('tuner_view_height', 'number', []),
    dirty: fn('tuner_dirty', 'number', ['number']),
  };
  const kinds = ['outcome', 'view', 'slot', 'load', 'probe'];
  kinds.forEach((kind, k) => TUNER_NAMES[kind].forEach((name, i) => {
    const value = kind === 'load' ? -i : i;
    if (M.UTF8ToString(api.name(k, value)) !== name) {
      throw new Error(`the module does not call ${kind} ${value} ${name}`);
    }
  }));
  const number = (kind, name) => {
    const i = TUNER_NAMES[kind].indexOf(name);
    if (i < 0) {
      throw new Error(`no ${kind} is called ${name}`);
    }
    return kind === 'load' ? -i : i;
  };
  const nameOf = (kind, value) => TUNER_NAMES[kind][kind === 'load' ? -value : value];
  const text = () => M.UTF8ToString(api.text());
  // Copies out of the module's memory, which a later call may grow and so replace.
  const copyOut = (pointer, length) => M.HEAPU8.slice(pointer, pointer + length);
  const operandsRead = () => {
    const [xpos, ypos, thdmin, thdmax] = [0, 1, 2, 3].map((i) => api.operand(i));
    return { xpos, ypos, thdmin, thdmax };
  };
  // The canvas the pictures are drawn on: the page's own, or the worker's hold of it.
  let canvas = null;
  let context = null;

  // A file the tool reads itself: the header first, then as far as the tool would read.
  async function loadBitmap(slot, file) {
    const head = new Uint8Array(await file.slice(0, api.headerBytes()).arrayBuffer());
    const pointer = M._malloc(Math.max(head.length, 1));
    M.HEAPU8.set(head, pointer);
    const needed = api.inspect(pointer, head.length);
    M._free(pointer);
    const bytes = new Uint8Array(await file.slice(0, needed < 0 ? head.length : Math.min(file.size, needed)).arrayBuffer());
    const target = api.buffer(slot, bytes.length);
    if (target === 0) {
      return { load: 'no-memory' };
    }
    M.HEAPU8.set(bytes, target);
    return { load: nameOf('load', api.load(slot, bytes.length)) };
  }

  // A PNG, JPEG or WebP, decoded by the browser as stored (no colour management, no
  // premultiplication), which the module makes into a 24-bit bitmap flattened onto white. Reading
  // the pixels back from a 2D canvas gives partly transparent ones exactly (the browser test holds
  // them to the flattening).
  async function loadImage(slot, file) {
    let bitmap;
    try {
      bitmap = await createImageBitmap(file, {
        colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'none',
      });
    } catch {
      api.clear(slot);
      return { decodeFailed: true };
    }
    const { width, height } = bitmap;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = context.getImageData(0, 0, width, height).data;
    const target = api.buffer(number('slot', 'decoded'), rgba.length);
    if (target === 0) {
      api.clear(slot);
      return { load: 'no-memory' };
    }
    M.HEAPU8.set(rgba, target);
    return { load: nameOf('load', api.fromRgba(slot, width, height)) };
  }

  return {
    // The module's calls themselves, and the numbers of the names, for the tests.
    api,
    number,
    nameOf,

    // Opens a picture into the slot 'background' or 'foreground': its size, or why not
    // ({ problem } the reason the tool gives, { memory }, { decodeFailed }, { unreadable }).
    async open(slotName, file, decoded) {
      const slot = number('slot', slotName);
      let result;
      try {
        result = decoded ? await loadImage(slot, file) : await loadBitmap(slot, file);
      } catch (error) {  // the file went away or cannot be read
        api.clear(slot);
        return { unreadable: String(error.message) };
      }
      if (result.load === 'refused') {
        return { problem: text() };
      }
      if (result.load === 'no-memory') {
        return { memory: true };
      }
      if (result.load === 'taken') {
        return { width: api.width(slot), height: api.height(slot) };
      }
      return result;
    },

    // An update: the tool's checks on these operands (the texts as typed) and the view drawn
    // where the inputs give it. Only the part of the canvas that changed is drawn again.
    // Returns { outcome, operands (as read), message (threshold message index or -1), text,
    // picture ({ width, height } or null when the inputs as they stand give no such picture) }.
    update(texts, viewName) {
      const start = performance.now();
      const outcome = nameOf('outcome', api.update(...texts.map(String), number('view', viewName)));
      const checked = performance.now();
      const result = {
        outcome,
        operands: operandsRead(),
        message: api.message(),
        text: text(),
        picture: null,
      };
      const width = api.viewWidth();
      const height = api.viewHeight();
      if (width > 0 && context !== null) {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        const [x, y, w, h] = [0, 1, 2, 3].map((i) => api.dirty(i));
        if (w > 0 && h > 0) {
          // Straight from the module's memory: only the changed rectangle is copied.
          const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, api.view(), width * height * 4);
          context.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
        }
        result.picture = { width, height };
      }
      // Where the time went (the benchmark reads it): the module's part, then the canvas's.
      result.timing = { module: checked - start, canvas: performance.now() - checked };
      return result;
    },

    // The tool's own run on these operands: { outcome, text, bytes } with the output file's bytes
    // when it composites.
    run(texts) {
      const outcome = nameOf('outcome', api.run(...texts.map(String)));
      const pointer = api.output();
      return {
        outcome,
        operands: operandsRead(),
        text: text(),
        bytes: outcome === 'composited' && pointer !== 0 ? copyOut(pointer, api.outputSize()) : null,
      };
    },

    // Takes the canvas to draw on (an OffscreenCanvas in the worker).
    attach(target) {
      canvas = target;
      context = canvas.getContext('2d');
    },

    // What the canvas shows, as PNG bytes.
    async snapshot() {
      const blob = canvas.convertToBlob
        ? await canvas.convertToBlob({ type: 'image/png' })
        : await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      return new Uint8Array(await blob.arrayBuffer());
    },

    // The foreground's blueness histogram: 511 counts, for blueness -255..255.
    histogram() {
      const pointer = api.histogram();
      return new Uint32Array(copyOut(pointer, 511 * 4).buffer);
    },

    // The thresholds the tool suggests from the foreground's histogram: { thdmin, thdmax }, or
    // null when it has none.
    suggest() {
      const thdmin = api.suggest(0);
      return thdmin < 0 ? null : { thdmin, thdmax: api.suggest(1) };
    },

    // What is at pixel (x, y) of the picture drawn: { background: [x, y] or null, foreground:
    // [x, y] or null, and where on the foreground bgr: [B, G, R], blueness, opacity (null when the
    // tool refuses the thresholds) }, or null off the picture.
    probe(x, y) {
      const pointer = api.probe(x, y);
      if (pointer === 0) {
        return null;
      }
      const values = new Int32Array(M.HEAPU8.buffer, pointer, TUNER_NAMES.probe.length);
      const field = (name) => values[TUNER_NAMES.probe.indexOf(name)];
      const place = (axis) => (field(`${axis}-x`) < 0 ? null : [field(`${axis}-x`), field(`${axis}-y`)]);
      const result = { background: place('background'), foreground: place('foreground') };
      if (result.foreground) {
        result.bgr = ['blue', 'green', 'red'].map(field);
        result.blueness = field('blueness');
        result.opacity = field('opacity') < 0 ? null : field('opacity');
      }
      return result;
    },

    // Forgets the picture in the slot 'background' or 'foreground'.
    clear(slotName) {
      api.clear(number('slot', slotName));
    },

    // Where the split view changes from the composite to the background, in thousandths of the
    // width; the next update draws it.
    split(thousandths) {
      api.split(thousandths);
    },

    // The tool's threshold message for a pair: { message: its index or -1, text }.
    checkThresholds(thdmin, thdmax) {
      const message = api.checkThresholds(thdmin, thdmax);
      return { message, text: text() };
    },

    // The bytes of a picture made from a decoded one.
    file(slotName) {
      const slot = number('slot', slotName);
      const pointer = api.file(slot);
      return pointer === 0 ? null : copyOut(pointer, api.fileSize(slot));
    },
  };
}

if (typeof module === 'object' && module.exports) {
  module.exports = { tunerEngine, TUNER_NAMES };
}
