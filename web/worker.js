// The tuner's worker: runs the engine (engine.js, with bluekey's module before it in the same
// script) off the page's main thread, drawing on the page's canvas through an OffscreenCanvas.
// Each message names a call and its arguments; the answer carries the same id, and hands over the
// byte buffers it holds rather than copying them.
'use strict';

const engineReady = BluekeyTuner().then((M) => tunerEngine(M));

function buffersOf(result) {
  return result instanceof Uint8Array || result instanceof Uint32Array ? [result.buffer] : [];
}

self.onmessage = async ({ data: { id, name, args } }) => {
  try {
    const engine = await engineReady;
    const result = await engine[name](...args);
    self.postMessage({ id, result }, buffersOf(result));
  } catch (error) {
    self.postMessage({ id, error: String(error?.message ?? error) });
  }
};
