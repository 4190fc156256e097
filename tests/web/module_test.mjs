// The tuner's WebAssembly module under node, driven through the same calls the page makes:
// every case that tuner_cases wrote must come out as the plain compositor of the tests made it, or
// with the same message; the header rules and the page's own size limit refuse with their reasons;
// and a decoded picture becomes the 24-bit bitmap the tool takes.
//
//   node module_test.mjs MODULE.js CASES_FOLDER
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import vm from 'node:vm';

const [modulePath, folder] = process.argv.slice(2);
const texts = createRequire(import.meta.url)('../../web/texts.js');
const M = await createRequire(import.meta.url)(modulePath)();
// The calls as the page's engine wraps them (web/engine.js, a plain script that defines
// tunerEngine).
vm.runInThisContext(readFileSync(new URL('../../web/engine.js', import.meta.url), 'utf8'));
// eslint-disable-next-line no-undef
const engine = tunerEngine(M);
const { api } = engine;
const outcome = (name) => engine.number('outcome', name);
const views = ['composite', 'matte', 'foreground', 'background'].map((name) => engine.number('view', name));

// Loads a file as the page does: its header first, which says how far to read, then that much.
function load(slot, bytes) {
  const [needed] = inspect(bytes.subarray(0, api.headerBytes()));
  const taken = needed < 0 ? bytes : bytes.subarray(0, Math.min(bytes.length, needed));
  const pointer = api.buffer(slot, taken.length);  // may grow the memory, which replaces HEAPU8
  M.HEAPU8.set(taken, pointer);
  return api.load(slot, taken.length);
}
function inspect(bytes) {
  const pointer = M._malloc(Math.max(bytes.length, 1));
  M.HEAPU8.set(bytes, pointer);
  const needed = api.inspect(pointer, bytes.length);
  M._free(pointer);
  return [needed, M.UTF8ToString(api.text())];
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
function viewPixels() {
  const pointer = api.view();
  return M.HEAPU8.slice(pointer, pointer + api.viewWidth() * api.viewHeight() * 4);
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

let passed = 0;
let failed = 0;
function check(name, body) {
  try {
    body();
    ++passed;
  } catch (error) {
    ++failed;
    console.log(`FAIL ${name}: ${error.message}`);
  }
}

// The random cases, with the operands now and then written as the tool also reads them.
const read = (name) => readFileSync(`${folder}/${name}`);
const cases = readFileSync(`${folder}/cases.txt`, 'utf8').trim().split('\n');
assert.ok(cases.length >= 100);
cases.forEach((line, n) => {
  const [name, xpos, ypos, thdmin, thdmax, expected] = line.split(' ');
  check(name, () => {
    assert.equal(load(0, read(`${name}-bg.bmp`)), 0);
    assert.equal(load(1, read(`${name}-fg.bmp`)), 0);
    const dress = (value) => (n % 3 === 0 ? ` \t+${value}px`.replace('+-', '-') : value);
    const operands = [dress(xpos), dress(ypos), dress(thdmin), dress(thdmax)];
    const status = api.run(...operands);
    const written = output();
    // An update says the same as the run, without the run.
    for (const view of views) {
      assert.equal(api.update(...operands, view), status);
    }
    if (expected === 'ok') {
      assert.equal(status, outcome('composited'));
      assert.deepEqual(written, new Uint8Array(read(`${name}-out.bmp`)));
      // The composite drawn is the run's, also when an update redraws only where the foreground
      // was and is: first elsewhere, then here.
      const moved = [String(Number(xpos) + 3), String(Number(ypos) - 2), thdmin, thdmax];
      api.update(...moved, views[0]);
      assert.equal(api.update(...operands, views[0]), status);
      assert.deepEqual(viewPixels(), rgbaOfBitmap(written));
    } else if (expected === 'overlap') {
      assert.equal(status, outcome('no-overlap'));
      assert.equal(written, null);
    } else {
      assert.equal(status, outcome('threshold-message'));
      assert.equal(`message:${api.message()}`, expected);
      assert.equal(output(), null);
    }
  });
});

// The engine's own calls, as the page makes them: named outcomes and the operands as read.
check('engine calls', () => {
  const [name, xpos, ypos, thdmin, thdmax] = cases.find((line) => line.endsWith(' ok')).split(' ');
  assert.equal(load(0, read(`${name}-bg.bmp`)), 0);
  assert.equal(load(1, read(`${name}-fg.bmp`)), 0);
  const texts = [` ${xpos}px`, ypos, `+${thdmin}`, thdmax];
  const update = engine.update(texts, 'matte');
  assert.equal(update.outcome, 'composited');
  assert.deepEqual(update.operands,
    { xpos: Number(xpos), ypos: Number(ypos), thdmin: Number(thdmin), thdmax: Number(thdmax) });
  const run = engine.run(texts);
  assert.equal(run.outcome, 'composited');
  assert.deepEqual(run.bytes, new Uint8Array(read(`${name}-out.bmp`)));
  const refused = engine.update([xpos, ypos, '200', '100'], 'composite');
  assert.equal(refused.outcome, 'threshold-message');
  assert.equal(refused.message, 4);
  assert.equal(engine.run([xpos, ypos, '200', '100']).bytes, null);
  assert.equal(engine.update(['99999', ypos, thdmin, thdmax], 'composite').outcome, 'no-overlap');
  assert.throws(() => engine.update(texts, 'sideways'), /no view is called sideways/);
});

// The tool's own refusals, with its reasons, from the header alone.
check('refusals', () => {
  const cases = [
    [header(4, 4, (v) => v.setUint16(28, 32, true)), /^bit count 32 is not supported/],
    [header(4, -4), /^height -4 is negative: top-down bitmaps are not supported/],
    [header(0, 4), /^width 0 is not positive/],
    [header(4, 4, (v) => v.setUint32(30, 1, true)), /^compression 1 is not supported/],
    [header(4, 4).subarray(0, 20), /^the file ends inside the 54-byte bitmap header \(20 bytes\)/],
    [new TextEncoder().encode('Plain text, renamed to end in .bmp, is no bitmap at all.'), /^not a BMP file$/],
  ];
  for (const [bytes, reason] of cases) {
    const [needed, text] = inspect(bytes);
    assert.equal(needed, -1);
    assert.match(text, reason);
    assert.equal(load(0, bytes), -1);
    assert.match(M.UTF8ToString(api.text()), reason);
    // The page says each kind of refusal in Japanese too.
    assert.notEqual(texts.reasonSentence(text), null, text);
  }
});

// The page's own limit, said before anything is allocated for the picture: a header that asks
// for 20000 x 20000 pixels is refused from its 54 bytes.
check('limit', () => {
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
check('fromRgba', () => {
  const rgba = [
    10, 20, 30, 255, /**/ 200, 100, 0, 0, /**/ 0, 0, 0, 128,
    1, 2, 3, 255, /**/ 4, 5, 6, 255, /**/ 255, 0, 0, 64,
  ];
  const pointer = api.buffer(2, rgba.length);
  M.HEAPU8.set(rgba, pointer);
  assert.equal(api.fromRgba(1, 3, 2), 0);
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

console.log(`module: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
