// The tuner's worker: runs the engine (engine.js, with bluekey's module before it in the same
// script) off the page's main thread, drawing on the page's canvas through an OffscreenCanvas.
// Each message names a call and its arguments; the answer carries the same id, and hands over the
// byte buffers it holds rather than copying them. The engine takes its calls one at a time, in the
// order they were sent: a call starts once the one before it has ended, whatever either awaits.
// When the module cannot be loaded, the worker says so once, and answers nothing more.
// The page carries this script too, as the text its worker is made of (there it only lends the
// page inOrder, for where no worker can be had). A CommonJS module for node.
'use strict';

(function (exports) {
  const { tunerEngine } = globalThis.BluekeyEngine ?? require('./engine.js');

  // A caller of the engine that `ready` (a promise of it) gives: call(name, args), a promise of
  // the call's answer. Calls run strictly in the order made, each after the last has ended.
  function inOrder(ready) {
    let last = Promise.resolve();
    return (name, args) => {
      const answer = last.then(async () => (await ready)[name](...args));
      last = answer.catch(() => {});
      return answer;
    };
  }

  // The buffers an answer holds, handed over to the page rather than copied.
  const buffersOf = (result) => (result instanceof Uint8Array || result instanceof Uint32Array ? [result.buffer]
    : result?.bytes instanceof Uint8Array ? [result.bytes.buffer] : []);

  if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    const ready = globalThis.BluekeyTuner().then((M) => tunerEngine(M));
    ready.catch((error) => self.postMessage({ failed: String(error?.message ?? error) }));
    const call = inOrder(ready);
    self.onmessage = ({ data: { id, name, args } }) => {
      call(name, args).then(
        (result) => self.postMessage({ id, result }, buffersOf(result)),
        (error) => self.postMessage({ id, error: String(error?.message ?? error) }));
    };
  }

  Object.assign(exports, { inOrder });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyWorker = {}));
