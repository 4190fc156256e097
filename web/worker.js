// The tuner's worker: runs the engine (engine.js, with bluekey's module before it in the same
// script) off the page's main thread, drawing on the page's canvas through an OffscreenCanvas.
// Each message names a call and its arguments; the answer carries the same id, and hands over the
// byte buffers it holds rather than copying them. The page carries this script too, as the text
// its worker is made of; there it does nothing.
'use strict';

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  const engineReady = globalThis.BluekeyTuner().then((M) => globalThis.BluekeyEngine.tunerEngine(M));

  const buffersOf = (result) => (result instanceof Uint8Array || result instanceof Uint32Array ? [result.buffer]
    : result?.bytes instanceof Uint8Array ? [result.bytes.buffer] : []);

  self.onmessage = async ({ data: { id, name, args } }) => {
    try {
      const engine = await engineReady;
      const result = await engine[name](...args);
      self.postMessage({ id, result }, buffersOf(result));
    } catch (error) {
      self.postMessage({ id, error: String(error?.message ?? error) });
    }
  };
}
