// The tuner's WebAssembly module under node, driven through the same calls the page makes:
// every case that tuner_cases wrote must come out as the plain compositor of the tests made it, or
// with the same message; the header rules and the page's own size limit refuse with their reasons,
// each of a kind that the page says in Japanese; and a decoded picture becomes the 24-bit bitmap
// the tool takes.
//
//   node module_test.mjs MODULE.js CASES_FOLDER
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
const [modulePath, folder] = process.argv.slice(2);
const texts = require('../../web/texts.js');
const M = await require(modulePath)();
// The calls as the page's engine wraps them (web/engine.js).
const { tunerEngine } = require('../../web/engine.js');
const engine = tunerEngine(M);
const { api } = engine;
const outcome = (name) => engine.number('outcome', name);
const viewNumber = (name) => engine.views.findIndex((view) => view.name === name);
const views = ['composite', 'matte', 'foreground', 'background'].map(viewNumber);
// An update or a run as the module answers it: its record, by the names of its fields.
const record = (pointer) => {
  const fields = engine.tables.result;
  const values = new Int32Array(M.HEAPU8.buffer, pointer, Object.keys(fields).length);
  return Object.fromEntries(Object.entries(fields).map(([name, i]) => [name, values[i]]));
};
const update = (operands, view) => record(api.update(...operands, view, 500));
const run = (operands) => record(api.run(...operands));

// What a look at a file, a load or a clear says: its record's load (a number) and its text.
const opened = (pointer) => {
  const fields = engine.tables.opened;
  const load = new Int32Array(M.HEAPU8.buffer, pointer, fields.text)[fields.load];
  const needed = new Int32Array(M.HEAPU8.buffer, pointer, fields.text)[fields.needed];
  return { load, needed, text: M.UTF8ToString(pointer + 4 * fields.text) };
};
// Loads a file as the page does, as the slot's newest opening: its header first, which says how
// far to read, then that much. The load's number, and the words it said last (`said`).
const tickets = [0, 0, 0];
let said = '';
function load(slot, bytes) {
  const [needed] = inspect(bytes.subarray(0, engine.tables.file.headerBytes));
  const taken = needed < 0 ? bytes : bytes.subarray(0, Math.min(bytes.length, needed));
  const pointer = api.incoming(taken.length);  // may grow the memory, which replaces HEAPU8
  M.HEAPU8.set(taken, pointer);
  const answer = opened(api.load(slot, taken.length, ++tickets[slot]));
  said = answer.text;
  return answer.load;
}
// How much of a file the page reads, from its first bytes (-1: none, it is refused), and why not.
function inspect(bytes) {
  const pointer = M._malloc(Math.max(bytes.length, 1));
  M.HEAPU8.set(bytes, pointer);
  const answer = opened(api.inspect(pointer, bytes.length));
  M._free(pointer);
  return [answer.load === 0 ? answer.needed : -1, answer.text];
}
function output() {
  const pointer = api.output();
  return pointer === 0 ? null : M.HEAPU8.slice(pointer, pointer + api.outputSize());
}
// A classic 54-byte header of a 24-bit width x height bitmap, with `edit` applied.
function header(width, height, edit = () => {}) {
  const bytes = new Uint8Array(54);
  const view = new DataView(bytes.buffer);
  bytes[0] = 0x42;
  bytes[1] = 0x4d;
  view.setUint32(10, 54, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  edit(view);
  return bytes;
}

// The picture of the last update, and a bitmap file's pixels as RGBA rows top-down.
function viewPixels({ width, height }) {
  const pointer = api.view();
  return M.HEAPU8.slice(pointer, pointer + width * height * 4);
}
function rgbaOfBitmap(file) {
  const view = new DataView(file.buffer, file.byteOffset);
  const [offset, width, height] = [view.getUint32(10, true), view.getInt32(18, true), view.getInt32(22, true)];
  const stride = Math.ceil((3 * width) / 4) * 4;
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = offset + (height - 1 - y) * stride + 3 * x;
      rgba.set([file[at + 2], file[at + 1], file[at], 255], (y * width + x) * 4);
    }
  }
  return rgba;
}

// The random cases, with the operands now and then written as the tool also reads them.
const read = (name) => readFileSync(`${folder}/${name}`);
const cases = readFileSync(`${folder}/cases.txt`, 'utf8').trim().split('\n');
assert.ok(cases.length >= 100);
cases.forEach((line, n) => {
  const [name, xpos, ypos, thdmin, thdmax, expected] = line.split(' ');
  test(name, () => {
    assert.equal(load(0, read(`${name}-bg.bmp`)), 0);
    assert.equal(load(1, read(`${name}-fg.bmp`)), 0);
    const dress = (value) => (n % 3 === 0 ? ` \t+${value}px`.replace('+-', '-') : value);
    const operands = [dress(xpos), dress(ypos), dress(thdmin), dress(thdmax)];
    const status = run(operands).outcome;
    const written = output();
    // An update says the same as the run, without the run.
    for (const view of views) {
      assert.equal(update(operands, view).outcome, status);
    }
    if (expected === 'ok') {
      assert.equal(status, outcome('composited'));
      assert.deepEqual(written, new Uint8Array(read(`${name}-out.bmp`)));
      // The composite drawn is the run's, also when an update redraws only where the foreground
      // was and is: first elsewhere, then here.
      const moved = [String(Number(xpos) + 3), String(Number(ypos) - 2), thdmin, thdmax];
      update(moved, views[0]);
      const drawn = update(operands, views[0]);
      assert.equal(drawn.outcome, status);
      assert.deepEqual(viewPixels(drawn), rgbaOfBitmap(written));
    } else if (expected === 'overlap') {
      assert.equal(status, outcome('no-overlap'));
      assert.equal(written, null);
    } else {
      assert.equal(status, outcome('threshold-message'));
      assert.equal(`message:${run(operands).message}`, expected);
      assert.equal(output(), null);
    }
  });
});

// A snapshot of the page's store as the engine's calls carry it: the pictures shown are the newest
// openings, and the operands are these texts.
const snapshot = (operands) => ({ tickets: [tickets[0], tickets[1]], operands });
const fresh = { owed: [] };  // a canvas that holds nothing yet

// The engine's own calls, as the page makes them: named outcomes and the operands as read; the
// pixels an update changed, handed out; a call made of pictures no longer shown, stale.
test('engine calls', () => {
  const [name, xpos, ypos, thdmin, thdmax] = cases.find((line) => line.endsWith(' ok')).split(' ');
  assert.equal(load(0, read(`${name}-bg.bmp`)), 0);
  assert.equal(load(1, read(`${name}-fg.bmp`)), 0);
  const texts = [` ${xpos}px`, ypos, `+${thdmin}`, thdmax];
  const update = engine.update(snapshot(texts), 'matte', 500, fresh);
  assert.equal(update.outcome, 'composited');
  assert.deepEqual(update.operands,
    { xpos: Number(xpos), ypos: Number(ypos), thdmin: Number(thdmin), thdmax: Number(thdmax) });
  // A canvas of another size is drawn whole; one of this size, where the update changed it and
  // where it owes, and no more.
  const { width, height } = update.picture;
  assert.deepEqual(update.rect, { x: 0, y: 0, width, height });
  assert.deepEqual(update.pixels, new Uint8ClampedArray(M.HEAPU8.slice(api.view(), api.view() + width * height * 4)));
  const inView = ({ x, y, width: w, height: h }) => new Uint8ClampedArray(Array.from({ length: h },
    (_, row) => [...M.HEAPU8.slice(api.view() + ((y + row) * width + x) * 4, api.view() + ((y + row) * width + x + w) * 4)]).flat());
  const same = engine.update(snapshot(texts), 'matte', 500, { width, height, owed: [] });
  assert.ok(same.rect.width < width || same.rect.height < height, 'drawn whole again');
  assert.deepEqual(same.pixels, inView(same.rect));
  const owed = { x: width - 3, y: height - 2, width: 2, height: 2 };
  const again = engine.update(snapshot(texts), 'matte', 500, { width, height, owed: [owed] });
  const covers = (outer, inner) => outer.x <= inner.x && outer.y <= inner.y &&
    outer.x + outer.width >= inner.x + inner.width && outer.y + outer.height >= inner.y + inner.height;
  assert.ok(covers(again.rect, owed) && covers(again.rect, same.rect), JSON.stringify([again.rect, same.rect]));
  assert.deepEqual(again.pixels, inView(again.rect));
  const run = engine.run(snapshot(texts));
  assert.equal(run.outcome, 'composited');
  assert.deepEqual(run.bytes, new Uint8Array(read(`${name}-out.bmp`)));
  const refused = engine.update(snapshot([xpos, ypos, '200', '100']), 'composite', 500, fresh);
  assert.equal(refused.outcome, 'threshold-message');
  assert.equal(refused.message, 'threshold-order');
  assert.equal(engine.run(snapshot([xpos, ypos, '200', '100'])).bytes, null);
  assert.equal(engine.update(snapshot(['99999', ypos, thdmin, thdmax]), 'composite', 500, fresh).outcome, 'no-overlap');
  assert.throws(() => engine.update(snapshot(texts), 'sideways', 500, fresh), /no view is called sideways/);
  // Made of a foreground, or a background, that a newer opening has replaced since: stale, and
  // nothing drawn or run.
  for (const old of [[tickets[0], tickets[1] - 1], [tickets[0] - 1, tickets[1]]]) {
    const made = { tickets: old, operands: texts };
    assert.deepEqual(engine.update(made, 'matte', 500, fresh), { stale: true });
    assert.deepEqual(engine.run(made), { stale: true });
    assert.equal(engine.histogram(made), null);
    assert.deepEqual(engine.suggest(made), { stale: true });
  }
  assert.equal(engine.histogram(snapshot(texts)).length, engine.tables.blueness.levels);
});

// The tool's own refusals, with its reasons, from the header alone.
// A V5 bitmap (124-byte info header) of width x height, with `edit` applied to its header; with
// `profile`, an embedded colour profile of that many bytes after the pixels.
function v5(width, height, { profile = 0, edit = () => {} } = {}) {
  const pixels = Math.ceil((3 * width) / 4) * 4 * height;
  const bytes = new Uint8Array(138 + pixels + profile);
  bytes.set(header(width, height, (v) => {
    v.setUint32(2, bytes.length, true);
    v.setUint32(10, 138, true);
    v.setUint32(14, 124, true);
  }));
  const view = new DataView(bytes.buffer);
  if (profile > 0) {
    view.setUint32(14 + 56, 0x4d424544, true);  // embedded
    view.setUint32(14 + 112, 138 + pixels - 14, true);  // from the info header's start
    view.setUint32(14 + 116, profile, true);
  }
  edit(view);
  return bytes;
}

// Every kind of reason the module names, from the refusal it names, and said in Japanese by its
// own sentence: the tool's reason, its kind, and words of the sentence the page says for it.
test('refusals: every kind, and its Japanese sentence', async () => {
  const profiled = v5(4, 4, { profile: 64 });
  const cases = [
    ['not-bmp', new TextEncoder().encode('Plain text, renamed to end in .bmp, is no bitmap at all.'),
      /^not a BMP file$/, ['BMP ファイルではありません']],
    ['short-header', header(4, 4).subarray(0, 20), /^the file ends inside the 54-byte bitmap header \(20 bytes\)/,
      ['ヘッダー (54 バイト) より短く']],
    ['os2', header(4, 4, (v) => v.setUint32(14, 12, true)), /^an OS\/2 bitmap/, ['OS/2 形式']],
    ['width', header(0, 4), /^width 0 is not positive/, ['幅が 0 以下']],
    ['top-down', header(4, -4), /^height -4 is negative: top-down bitmaps are not supported/, ['トップダウン形式']],
    ['no-rows', header(4, 0), /^height is 0/, ['高さが 0']],
    ['bit-count', header(4, 4, (v) => v.setUint16(28, 32, true)), /^bit count 32 is not supported/,
      ['24 ビット以外']],
    ['compression', header(4, 4, (v) => v.setUint32(30, 1, true)), /^compression 1 is not supported/,
      ['圧縮された']],
    ['pixel-offset', v5(4, 4, { edit: (v) => v.setUint32(10, 54, true) }), /^pixel array offset 54 lies inside/,
      ['画素配列の開始位置']],
    ['pixels-too-large', header(30000, 50000), /^a pixel array of .* does not fit in a bitmap file \(4 GiB\)$/,
      ['画素配列', '4 GiB']],
    ['profile-too-large', v5(4, 4, { profile: 64, edit: (v) => v.setUint32(14 + 112, 0xffffffec, true) }),
      /^its colour profile .* does not fit in a bitmap file \(4 GiB\)$/, ['カラープロファイル', '4 GiB']],
    ['profile-past-end', profiled.subarray(0, profiled.length - 10), /^its colour profile .* runs past the end/,
      ['カラープロファイルがファイルに全部は含まれていません']],
    ['page-pixels', header(20000, 20000), /is more than the page takes/, ['画像が大きすぎて']],
    ['page-bytes', v5(4, 4, { edit: (v) => v.setUint32(10, 200 << 20, true) }), /bytes the page reads/,
      ['ファイルが大きすぎて']],
  ];
  const good = header(4, 4);
  const goodFile = new Uint8Array(54 + 16 * 3);
  goodFile.set(good);
  assert.equal(engine.open('background', { bytes: goodFile }, ++tickets[0]).width, 4);
  const sentences = new Set();
  for (const [kind, bytes, reason, words] of cases) {
    const opened = engine.open('foreground', { bytes }, ++tickets[1]);
    assert.match(opened.problem ?? '', reason, kind);
    assert.equal(opened.reason, kind);
    const said = engine.update(snapshot(['0', '0', '40', '140']), 'composite', 500, fresh);
    assert.equal(said.outcome, 'bad-foreground', kind);
    assert.equal(said.reason, kind);
    const sentence = texts.reasonSentence(said.reason);
    for (const word of words) {
      assert.ok(sentence?.includes(word), `${kind}: ${sentence}`);
    }
    sentences.add(sentence);
  }
  // A profile that a pipe cuts short is found only by the run at its end, never in the page,
  // which knows each file's length (the tool's unit tests make it); it has its sentence too.
  assert.match(texts.reasonSentence('profile-cut-short') ?? '', /カラープロファイル/);
  sentences.add(texts.reasonSentence('profile-cut-short'));
  const kinds = [...cases.map(([kind]) => kind), 'profile-cut-short', 'none'];
  assert.deepEqual(Object.keys(engine.tables.reason).sort(), kinds.sort(), 'a kind of reason has no case here');
  assert.equal(sentences.size, kinds.length - 1, 'two kinds are said with one sentence');
  // The tool's reasons from the header alone, before the file is read.
  for (const [, bytes, reason] of cases.slice(0, 8)) {
    const [needed, text] = inspect(bytes);
    assert.equal(needed, -1);
    assert.match(text, reason);
    assert.equal(load(0, bytes), -1);
    assert.match(said, reason);
  }
});

// The page's own limit, said before anything is allocated for the picture: a header that asks
// for 20000 x 20000 pixels is refused from its 54 bytes.
test('limit', () => {
  for (const [width, height] of [[20000, 20000], [7681, 4320], [40000, 1]]) {
    const [needed, text] = inspect(header(width, height));
    assert.equal(needed, -1);
    assert.match(text, /is more than the page takes/);
  }
  const [needed] = inspect(header(7680, 4320));
  assert.equal(needed, 54 + 7680 * 3 * 4320);
  // A file cut short is read as far as it goes; the rest reads as white, as the tool reads it.
  assert.equal(load(1, header(2, 2)), 0);
});

// A decoded picture: RGBA, top row first, unpremultiplied; the bitmap is bottom-up BGR over white.
test('fromRgba', () => {
  const rgba = [
    10, 20, 30, 255, /**/ 200, 100, 0, 0, /**/ 0, 0, 0, 128,
    1, 2, 3, 255, /**/ 4, 5, 6, 255, /**/ 255, 0, 0, 64,
  ];
  const pointer = api.incoming(rgba.length);
  M.HEAPU8.set(rgba, pointer);
  assert.equal(opened(api.fromRgba(1, 3, 2, ++tickets[1])).load, 0);
  const file = M.HEAPU8.slice(api.file(1), api.file(1) + api.fileSize(1));
  const expected = header(3, 2, (v) => {
    v.setUint32(2, 54 + 24, true);
    v.setUint32(34, 24, true);
    v.setUint32(38, 2835, true);
    v.setUint32(42, 2835, true);
  });
  const over = (c, a) => Math.floor((c * a + 255 * (255 - a) + 127) / 255);
  const rows = [
    [3, 2, 1, 6, 5, 4, over(0, 64), over(0, 64), over(255, 64), 0, 0, 0],  // the bottom row first
    [30, 20, 10, 255, 255, 255, over(0, 128), over(0, 128), over(0, 128), 0, 0, 0],
  ];
  assert.deepEqual(file, new Uint8Array([...expected, ...rows[0], ...rows[1]]));
});


// Two foregrounds opened one after the other, whose reads end in either order (a large file read
// slowly, a small one at once), or the second of which cannot be read: the page reads them while
// the engine takes its calls in turn, and the page's entry and the module's picture are always
// the same one, the newest opening to have arrived: at the end the second.
test('openings whose reads end out of order: the page and the module hold the same picture', async () => {
  const { createState } = require('../../web/state.js');
  const { openFile } = require('../../web/files.js');
  // The engine's calls one at a time, in the order made, as its worker takes them.
  let last = Promise.resolve();
  const call = (name, args) => {
    const answer = last.then(() => engine[name](...args));
    last = answer.catch(() => {});
    return answer;
  };
  const bitmap = (width, height) => {
    const file = new Uint8Array(54 + Math.ceil((3 * width) / 4) * 4 * height).fill(90);
    file.set(header(width, height));
    return file;
  };
  // A file whose reads give their bytes once `gate` opens (or fail then, when it is unreadable).
  const fileOf = (name, bytes, gate, unreadable = false) => ({
    name, type: '', size: bytes.length,
    slice: (start, end) => ({
      arrayBuffer: async () => {
        await gate;
        if (unreadable) {
          throw new Error('NotReadableError');
        }
        return bytes.slice(start, end).buffer;
      },
    }),
  });
  const background = bitmap(40, 30);
  assert.equal(engine.open('background', { bytes: background }, ++tickets[0]).width, 40);
  const cases = [['the second ends first', 'second'], ['the first ends first', 'first'],
    ['the second cannot be read', 'second']];
  for (const [name, first, unreadable = name.includes('cannot')] of cases) {
    const state = createState();
    const page = { state, engine: { call: (n, ...args) => call(n, args) }, tables: engine.tables };
    const gates = {};
    const opened = {};
    const files = {};
    for (const [which, size] of [['first', [64, 48]], ['second', [9, 7]]]) {
      gates[which] = {};
      const gate = new Promise((resolve) => { gates[which].open = resolve; });
      files[which] = bitmap(...size);
      opened[which] = openFile(page, 1, fileOf(`${which}.bmp`, files[which], gate,
        unreadable && which === 'second'), ++tickets[1]);
    }
    gates[first].open();
    await opened[first];
    gates[first === 'first' ? 'second' : 'first'].open();
    await Promise.all(Object.values(opened));
    const entry = state.files[1];
    assert.equal(entry.name, 'second.bmp', name);
    if (unreadable) {
      assert.equal(entry.problem[0], 'readFailed', name);
      assert.equal(api.width(1), 0, `${name}: the module holds a foreground the page does not show`);
      continue;
    }
    assert.deepEqual(entry.size, [9, 7], name);
    assert.equal(api.width(1), 9, name);
    assert.deepEqual(M.HEAPU8.slice(api.file(1), api.file(1) + api.fileSize(1)), files.second, name);
  }
});
