// The tuner's engine: bluekey's WebAssembly module behind a few calls that take and give plain
// values, so that it runs the same in a worker, off the page's main thread, or beside the page
// where there is no worker. It only moves bytes in and pixels out; every rule about bitmaps,
// operands and pixels is the module's.
'use strict';

// eslint-disable-next-line no-unused-vars
function tunerEngine(M) {
  const fn = (name, result, args) => M.cwrap(name, result, args);
  const api = {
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
  // The first bytes of a bitmap that say everything the header rules look at: the file header and
  // the longest info header, V5.
  const HEADER_BYTES = 14 + 124;
  const text = () => M.UTF8ToString(api.text());
  // Copies out of the module's memory, which a later call may grow and so replace.
  const copyOut = (pointer, length) => M.HEAPU8.slice(pointer, pointer + length);
  // The canvas the pictures are drawn on: the page's own, or the worker's hold of it.
  let canvas = null;
  let context = null;

  // A file the tool reads itself: the header first, then as far as the tool would read.
  async function loadBitmap(slot, file) {
    const head = new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer());
    const pointer = M._malloc(Math.max(head.length, 1));
    M.HEAPU8.set(head, pointer);
    const needed = api.inspect(pointer, head.length);
    M._free(pointer);
    if (needed < 0) {
      return { problem: text() };
    }
    const bytes = new Uint8Array(await file.slice(0, Math.min(file.size, needed)).arrayBuffer());
    const target = api.buffer(slot, bytes.length);
    if (target === 0) {
      return { memory: true };
    }
    M.HEAPU8.set(bytes, target);
    return { status: api.load(slot, bytes.length) };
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
      return { decodeFailed: true };
    }
    const { width, height } = bitmap;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = context.getImageData(0, 0, width, height).data;
    const target = api.buffer(2, rgba.length);
    if (target === 0) {
      return { memory: true };
    }
    M.HEAPU8.set(rgba, target);
    return { status: api.fromRgba(slot, width, height) };
  }

  return {
    // The module's calls themselves, for the tests that drive them one by one.
    api,

    // Opens a picture into slot 0 (background) or 1 (foreground): its size, or why not.
    async open(slot, file, decoded) {
      let result;
      try {
        result = decoded ? await loadImage(slot, file) : await loadBitmap(slot, file);
      } catch (error) {  // the file went away or cannot be read
        return { unreadable: String(error.message) };
      }
      if (result.status === -1) {
        result.problem = text();
      } else if (result.status === -2) {
        result.memory = true;
      } else if (result.status === 0) {
        result.width = api.width(slot);
        result.height = api.height(slot);
      }
      return result;
    },

    // The run with these operands (as typed) and the view to draw: what the tool does, and the
    // view's RGBA pixels, top row first (none when there is nothing new to draw).
    update(operands, view) {
      const status = api.composite(...operands.map(String));
      const result = {
        status,
        message: api.message(),
        text: text(),
        operands: [0, 1, 2, 3].map((i) => api.operand(i)),
        outputSize: api.outputSize(),
      };
      let pointer = api.view(view);
      if (pointer === 0 && view === 0) {
        pointer = api.view(3);  // no composite: the background as it is
      }
      if (pointer !== 0 && context !== null) {
        // Drawn straight from the module's memory: the pixels are copied once, into the canvas.
        const width = api.viewWidth();
        const height = api.viewHeight();
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, pointer, width * height * 4);
        context.putImageData(new ImageData(pixels, width, height), 0, 0);
        result.picture = { width, height };
      }
      return result;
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

    // The bytes of the last composite, or of a picture made from a decoded one.
    output() {
      const pointer = api.output();
      return pointer === 0 ? null : copyOut(pointer, api.outputSize());
    },
    file(slot) {
      const pointer = api.file(slot);
      return pointer === 0 ? null : copyOut(pointer, api.fileSize(slot));
    },
  };
}
