// The tuner's engine: bluekey's WebAssembly module behind a few calls that take and give plain
// values, run in the page's worker (worker.js) and under node by the tests. It only moves bytes in
// and pixels out; every rule about bitmaps,
// operands and pixels is the module's, and so is every name and number that crosses: the module's
// tables (src/tuner/tuner.h) are read at the start, and the script holds no copy of them.
// A plain script for the page and the worker, a CommonJS module for node.
'use strict';

(function (exports) {
  // The module's tables: { tables: { outcome: { composited: 0, ... }, ... }, views: [{ name, size,
  // needsComposite, foregroundMoves }] }, as plain data (the page carries a copy made by the build,
  // tables.js, and the worker sends it).
  function readTables(M) {
    const fn = (name, result, args) => M.cwrap(name, result, args);
    const count = fn('tuner_table_count', 'number', []);
    const tableName = fn('tuner_table_name', 'string', ['number']);
    const size = fn('tuner_table_size', 'number', ['number']);
    const entryName = fn('tuner_entry_name', 'string', ['number', 'number']);
    const entryValue = fn('tuner_entry_value', 'number', ['number', 'number']);
    const tables = {};
    for (let t = 0; t < count(); ++t) {
      const entries = {};
      for (let i = 0; i < size(t); ++i) {
        entries[entryName(t, i)] = entryValue(t, i);
      }
      tables[tableName(t)] = entries;
    }
    const slotOf = (value) => Object.keys(tables.slot).find((name) => tables.slot[name] === value);
    const views = [];
    for (let v = 0; v < fn('tuner_view_count', 'number', [])(); ++v) {
      views.push({
        name: fn('tuner_view_name', 'string', ['number'])(v),
        size: slotOf(fn('tuner_view_size', 'number', ['number'])(v)),
        needsComposite: fn('tuner_view_needs_composite', 'number', ['number'])(v) === 1,
        foregroundMoves: fn('tuner_view_foreground_moves', 'number', ['number'])(v) === 1,
      });
    }
    return { tables, views };
  }

  // The smallest rectangle holding both; a rectangle cut to another.
  function unite(a, b) {
    if (a.width <= 0 || a.height <= 0) {
      return b;
    }
    const x = Math.min(a.x, b.x);
    const y = Math.min(a.y, b.y);
    return { x, y, width: Math.max(a.x + a.width, b.x + b.width) - x, height: Math.max(a.y + a.height, b.y + b.height) - y };
  }
  function within(a, b) {
    const x = Math.max(a.x, b.x);
    const y = Math.max(a.y, b.y);
    return { x, y, width: Math.max(0, Math.min(a.x + a.width, b.x + b.width) - x),
      height: Math.max(0, Math.min(a.y + a.height, b.y + b.height) - y) };
  }

  // Called by the worker's script, which the page carries beside this one.
  function tunerEngine(M) {
    const fn = (name, result, args) => M.cwrap(name, result, args);
    const operands = ['string', 'string', 'string', 'string'];
    const api = {
      inspect: fn('tuner_inspect', 'number', ['number', 'number']),
      incoming: fn('tuner_incoming', 'number', ['number']),
      load: fn('tuner_load', 'number', ['number', 'number', 'number']),
      fromRgba: fn('tuner_from_rgba', 'number', ['number', 'number', 'number', 'number']),
      clear: fn('tuner_clear', 'number', ['number', 'number']),
      update: fn('tuner_update', 'number', [...operands, 'number', 'number']),
      view: fn('tuner_view', 'number', []),
      run: fn('tuner_run', 'number', operands),
      job: fn('tuner_job', 'number', operands),
      output: fn('tuner_output', 'number', []),
      outputSize: fn('tuner_output_size', 'number', []),
      file: fn('tuner_file', 'number', ['number']),
      fileSize: fn('tuner_file_size', 'number', ['number']),
      width: fn('tuner_width', 'number', ['number']),
      height: fn('tuner_height', 'number', ['number']),
      histogram: fn('tuner_histogram', 'number', []),
      suggest: fn('tuner_suggest', 'number', []),
      probe: fn('tuner_probe', 'number', ['number', 'number']),
      checkThresholds: fn('tuner_check_thresholds', 'number', ['number', 'number']),
      fits: fn('tuner_fits', 'number', ['number', 'number']),
      current: fn('tuner_current', 'number', ['number', 'number']),
    };
    const { tables, views } = readTables(M);
    // The number of a name, and the name of a number, in one of the module's tables.
    const number = (table, name) => {
      const value = tables[table]?.[name];
      if (value === undefined) {
        throw new Error(`no ${table} is called ${name}`);
      }
      return value;
    };
    const nameOf = (table, value) => Object.keys(tables[table]).find((name) => tables[table][name] === value);
    const viewNumber = (name) => {
      const index = views.findIndex((view) => view.name === name);
      if (index < 0) {
        throw new Error(`no view is called ${name}`);
      }
      return index;
    };
    // A record that the module answers with, as an object by the fields' names: int32 fields, and
    // the words it says in its last, `text`.
    const record = (table, pointer) => {
      const values = new Int32Array(M.HEAPU8.buffer, pointer, Object.keys(tables[table]).length);
      return Object.fromEntries(Object.entries(tables[table]).map(([name, i]) =>
        [name, name === 'text' ? M.UTF8ToString(pointer + 4 * i) : values[i]]));
    };
    // What a look at a file, a load or a clear says, by name.
    const opened = (pointer) => {
      const o = record('opened', pointer);
      return { ...o, load: nameOf('load', o.load), reason: nameOf('reason', o.reason) };
    };
    // Copies out of the module's memory, which a later call may grow and so replace.
    const copyOut = (pointer, length) => M.HEAPU8.slice(pointer, pointer + length);
    // What the tool says of the inputs (an update's, a run's or a job's result), by name.
    const said = (result) => ({
      outcome: nameOf('outcome', result.outcome),
      operands: { xpos: result.xpos, ypos: result.ypos, thdmin: result.thdmin, thdmax: result.thdmax },
      message: result.message < 0 ? null : nameOf('message', result.message),
      reason: result.reason === tables.reason.none ? null : nameOf('reason', result.reason),
      text: result.text,
    });
    // Whether the module's pictures are still those of a snapshot of the page's store ({ tickets:
    // [background, foreground], operands }): a call made of another answers { stale: true }.
    const current = (snapshot) => api.current(...snapshot.tickets) === 1;
    let jobs = 0;  // the job slot's openings, which the engine numbers itself

    // Hands the module a file's bytes, or a decoded picture's RGBA pixels; false without memory.
    function handIn(bytes) {
      const target = api.incoming(bytes.length);
      if (target === 0) {
        return false;
      }
      M.HEAPU8.set(bytes, target);
      return true;
    }

    // The RGBA pixels of a picture the browser decoded (an ImageBitmap, which it closes), read
    // back from a 2D canvas: partly transparent pixels come back exactly as stored.
    function pixelsOf(bitmap) {
      const { width, height } = bitmap;
      const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
      context.drawImage(bitmap, 0, 0);
      bitmap.close();
      return { rgba: context.getImageData(0, 0, width, height).data, width, height };
    }

    // The pixels of rectangle `r` of the view the last update drew (`width` wide), copied out of
    // the module's memory into a buffer of their own, which the answer hands over: `spare` (a
    // buffer the page drew from before, handed back) where it is large enough, since a buffer
    // written for the first time costs more than the copy.
    function pixelsIn(r, width, spare) {
      const view = api.view();
      const length = r.width * r.height * 4;
      // Of the heap's type, so that set copies bytes.
      const pixels = spare?.byteLength >= length ? new Uint8Array(spare, 0, length) : new Uint8Array(length);
      for (let y = 0; y < r.height; ++y) {
        const from = view + ((r.y + y) * width + r.x) * 4;
        pixels.set(M.HEAPU8.subarray(from, from + r.width * 4), y * r.width * 4);
      }
      return new Uint8ClampedArray(pixels.buffer, 0, length);
    }

    // Opens a picture the page has read (see read.js) into a slot, as the page's opening `ticket`
    // of that slot: `picture` is { bytes } of a bitmap as the tool reads it, or a picture the
    // browser decoded, { bitmap } (an ImageBitmap) or { rgba, width, height }, which the module
    // makes into a 24-bit bitmap flattened onto white. Returns its size ({ width, height }), or
    // why not: { problem, reason } (the reason the tool gives, and its kind), { memory }, or
    // { stale } when a newer opening of the slot came first and nothing changed.
    function open(slotName, given, ticket) {
      const slot = number('slot', slotName);
      if (given.width !== undefined && api.fits(given.width, given.height) !== 1) {
        // Refused for its size before a pixel of it is decoded: the module says why.
        const said = opened(api.fromRgba(slot, given.width, given.height, ticket));
        return said.load === 'stale' ? { stale: true } : { problem: said.text, reason: said.reason };
      }
      const picture = given.bitmap ? pixelsOf(given.bitmap) : given;
      if (!handIn(picture.rgba ?? picture.bytes)) {
        return opened(api.clear(slot, ticket)).load === 'stale' ? { stale: true } : { memory: true };
      }
      const said = opened(picture.rgba
        ? api.fromRgba(slot, picture.width, picture.height, ticket)
        : api.load(slot, picture.bytes.length, ticket));
      switch (said.load) {
        case 'taken':
          return { width: said.width, height: said.height };
        case 'refused':
          return { problem: said.text, reason: said.reason };
        case 'stale':
          return { stale: true };
        default:
          return { memory: true };
      }
    }

    // What the last run or job said, with the output file's bytes when it composited.
    function ran(pointer) {
      const result = said(record('result', pointer));
      const output = api.output();
      result.bytes = result.outcome === 'composited' && output !== 0 ? copyOut(output, api.outputSize()) : null;
      return result;
    }

    return {
      // The module's calls themselves, its tables, and the numbers of their names, for the tests.
      api,
      tables,
      views,
      number,
      nameOf,
      open,

      // An update, made of a snapshot of the page's store: the tool's checks on its operands (the
      // texts as typed) and the view drawn where the inputs give it, the split view changing over at
      // `split` thousandths of the width. `drawn` is what the page's canvas holds: its size, the
      // rectangles it owes (of answers it dropped), and a buffer to draw into (spare) or none. Returns { stale } when the module's
      // pictures are no longer the snapshot's, else { outcome, operands (as read), message (the
      // threshold message's name, or null), reason (a refusal's kind, or null), text, picture
      // ({ width, height } or null when the inputs as they stand give no such picture), and where
      // there is one, rect and pixels: what the canvas draws anew (RGBA, handed over) }.
      update(snapshot, viewName, split, drawn) {
        if (!current(snapshot)) {
          return { stale: true };
        }
        const fields = record('result', api.update(...snapshot.operands.map(String), viewNumber(viewName), split));
        const result = { ...said(fields), picture: null };
        const { width, height } = fields;
        if (width > 0) {
          const whole = { x: 0, y: 0, width, height };
          const dirty = { x: fields.dirtyX, y: fields.dirtyY, width: fields.dirtyWidth, height: fields.dirtyHeight };
          const rect = drawn.width !== width || drawn.height !== height ? whole
            : within(drawn.owed.reduce(unite, dirty), whole);
          result.picture = { width, height };
          result.rect = rect;
          result.pixels = pixelsIn(rect, width, drawn.spare);
        }
        return result;
      },

      // The tool's own run on these operands: { outcome, operands, message, reason, text, bytes }
      // with the output file's bytes when it composites.
      run(snapshot) {
        return current(snapshot) ? ran(api.run(...snapshot.operands.map(String))) : { stale: true };
      },

      // How many bytes of a file the page reads, from its first bytes (`head`, the file table's
      // headerBytes of them): { needed }, or { problem, reason } when the tool refuses the file
      // from its header.
      inspect(head) {
        const pointer = M._malloc(Math.max(head.length, 1));
        M.HEAPU8.set(head, pointer);
        const said = opened(api.inspect(pointer, head.length));
        M._free(pointer);
        return said.load === 'taken' ? { needed: said.needed } : { problem: said.text, reason: said.reason };
      },

      // The tool's run on a picture of its own as the foreground (a frame of a clip, as open takes
      // it), against the background open: what `run` gives, and nothing shown changes.
      job(picture, snapshot) {
        if (!current(snapshot)) {
          picture.bitmap?.close();
          return { stale: true };
        }
        const texts = snapshot.operands;
        const opened = open('job', picture, ++jobs);
        if (opened.width === undefined) {
          return { outcome: opened.memory ? 'no-memory' : 'bad-foreground', operands: null, message: null,
            reason: opened.reason ?? null, text: opened.problem ?? '', bytes: null };
        }
        return ran(api.job(...texts.map(String)));
      },

      // Decodes a PNG, JPEG or WebP (`blob`, whose size the page read from its header) as stored
      // and opens it into a slot as open does, unless its size is more than the page takes: then it
      // is refused before a pixel of it is decoded. { decodeFailed } when the browser cannot.
      async decode(slotName, { blob, width, height }, ticket) {
        if (api.fits(width, height) !== 1) {
          return open(slotName, { width, height }, ticket);
        }
        let bitmap;
        try {
          bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none',
            imageOrientation: 'none' });
        } catch {
          return opened(api.clear(number('slot', slotName), ticket)).load === 'stale' ? { stale: true }
            : { decodeFailed: true };
        }
        return open(slotName, { bitmap }, ticket);
      },

      // The foreground's blueness histogram: a count for each level, the least blue first; null
      // when the foreground is no longer the snapshot's.
      histogram(snapshot) {
        if (!current(snapshot)) {
          return null;
        }
        return new Uint32Array(copyOut(api.histogram(), tables.blueness.levels * 4).buffer);
      },

      // The thresholds the tool suggests from the foreground: { thdmin, thdmax, subject, overlap,
      // warning } (the pixels it took for the subject, how many of them are as blue as the
      // backdrop, and whether they are enough to warn of); { noMemory: true } when the memory to
      // work them out is missing; { stale: true } when the foreground is no longer the snapshot's;
      // or null when the foreground gives none.
      suggest(snapshot) {
        if (!current(snapshot)) {
          return { stale: true };
        }
        const s = record('suggestion', api.suggest());
        if (s.found !== 1) {
          return s.noMemory === 1 ? { noMemory: true } : null;
        }
        return { thdmin: s.thdmin, thdmax: s.thdmax, subject: s.subjectPixels, overlap: s.overlapPixels,
          warning: s.warning === 1 };
      },

      // What is at pixel (x, y) of the picture drawn: { background: [x, y] or null, foreground:
      // [x, y] or null, and where on the foreground bgr: [B, G, R], blueness, opacity (null when
      // the tool refuses the thresholds) }, or null off the picture.
      probe(x, y) {
        const pointer = api.probe(x, y);
        if (pointer === 0) {
          return null;
        }
        const p = record('probe', pointer);
        const result = {
          background: p.backgroundX < 0 ? null : [p.backgroundX, p.backgroundY],
          foreground: p.foregroundX < 0 ? null : [p.foregroundX, p.foregroundY],
        };
        if (result.foreground) {
          result.bgr = [p.blue, p.green, p.red];
          result.blueness = p.blueness;
          result.opacity = p.opacity < 0 ? null : p.opacity;
        }
        return result;
      },

      // Says that the page could not make a picture of its opening `ticket` of the slot
      // 'background' or 'foreground': the slot holds none, unless a newer opening came first
      // ({ stale: true }).
      clear(slotName, ticket) {
        return { stale: opened(api.clear(number('slot', slotName), ticket)).load === 'stale' };
      },

      // The tool's threshold message for a pair: { message: its name or null, text }.
      checkThresholds(thdmin, thdmax) {
        const check = record('check', api.checkThresholds(thdmin, thdmax));
        return { message: check.message < 0 ? null : nameOf('message', check.message), text: check.text };
      },

      // The bytes of a picture made from a decoded one.
      file(slotName) {
        const slot = number('slot', slotName);
        const pointer = api.file(slot);
        return pointer === 0 ? null : copyOut(pointer, api.fileSize(slot));
      },
    };
  }

  Object.assign(exports, { tunerEngine, readTables });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyEngine = {}));
