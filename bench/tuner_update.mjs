// Times one full update of the tuner page's module under node, as the page makes it when a slider
// or the drag moves: the composite run with the new operands, then the composite drawn as RGBA.
// Alternates two positions so that no run repeats the one before.
//
//   node bench/tuner_update.mjs MODULE.js BACKGROUND.bmp FOREGROUND.bmp [RUNS]
// Prints the median and the fastest update in milliseconds.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const [modulePath, background, foreground, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 41);
const M = await createRequire(import.meta.url)(modulePath)();
const buffer = M.cwrap('tuner_buffer', 'number', ['number', 'number']);
const load = M.cwrap('tuner_load', 'number', ['number', 'number']);
const composite = M.cwrap('tuner_composite', 'number', ['string', 'string', 'string', 'string']);
const view = M.cwrap('tuner_view', 'number', ['number']);
for (const [slot, path] of [[0, background], [1, foreground]]) {
  const bytes = readFileSync(path);
  const pointer = buffer(slot, bytes.length);  // may grow the memory, which replaces HEAPU8
  M.HEAPU8.set(bytes, pointer);
  if (load(slot, bytes.length) !== 0) {
    throw new Error(`${path}: not taken`);
  }
}
const times = [];
for (let i = 0; i < runs; ++i) {
  const start = performance.now();
  if (composite(String(i % 2), String(i % 2), '40', '140') !== 0 || view(0) === 0) {
    throw new Error('the update failed');
  }
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
console.log(`${times[times.length >> 1].toFixed(2)} ${times[0].toFixed(2)}`);
