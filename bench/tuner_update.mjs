// Times the tuner page's module under node, as the page uses it when a slider or the drag moves:
// an update (the tool's checks, then the composite drawn again where the foreground was and is),
// beside the tool's whole run (what Save makes) and the whole composite drawn afresh. Alternates
// two positions so that no update repeats the one before.
//
//   node bench/tuner_update.mjs MODULE.js BACKGROUND.bmp FOREGROUND.bmp [RUNS]
// Prints the median and the fastest time of each in milliseconds.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const require = createRequire(import.meta.url);
const [modulePath, background, foreground, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 41);
const M = await require(modulePath)();
const { tunerEngine } = require('../web/engine.js');
const engine = tunerEngine(M);
const { api } = engine;
for (const [slot, path] of [['background', background], ['foreground', foreground]]) {
  if (engine.open(slot, { bytes: new Uint8Array(readFileSync(path)) }, 1).width === undefined) {
    throw new Error(`${path}: not taken`);
  }
}
const view = (name) => engine.views.findIndex((v) => v.name === name);
const composite = view('composite');
const background_ = view('background');
// The outcome of an update's or a run's result record.
const outcome = (pointer) => new Int32Array(M.HEAPU8.buffer, pointer, 1 + engine.tables.result.outcome)[engine.tables.result.outcome];
const time = (label, body) => {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const start = performance.now();
    if (outcome(body(i)) !== engine.number('outcome', 'composited')) {
      throw new Error(`${label} failed`);
    }
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(`${label}: ${times[times.length >> 1].toFixed(2)} ${times[0].toFixed(2)}`);
};
const at = (i) => [String(i % 2), String(i % 2), '40', '140'];
time('update', (i) => api.update(...at(i), composite, 500));
time('fresh', (i) => {
  api.update(...at(i), background_, 500);  // the composite view is made again whole
  return api.update(...at(i), composite, 500);
});
time('run', (i) => api.run(...at(i)));
