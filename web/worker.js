// The tuner's worker: runs the engine (engine.js, with bluekey's module before it in the same
// script) off the page's main thread. Each message names a call and its arguments; the answer
// carries the same id, and hands over the buffers it holds rather than copying them. The engine
// takes its calls one at a time, in the order they were sent: a call starts once the one before
// it has ended, whatever either awaits. A call that fails answers with the failure's kind, told
// where it happened: 'memory' where a buffer could not be made, else 'engine'; a module that
// cannot be loaded is said once, and nothing more is answered. A CommonJS module for node.
'use strict';

(function (exports) {
  const { tunerEngine } = globalThis.BluekeyEngine ?? require('./engine.js');

  // The failure an error is: { kind, detail }. A browser that cannot make a buffer throws a
  // RangeError (the module itself says a lack of memory in its answers).
  const failureOf = (error) => ({ kind: error instanceof RangeError ? 'memory' : 'engine',
    detail: String(error?.message ?? error) });

  // The buffers an answer holds, handed over to the page rather than copied.
  const buffersOf = (result) => [result, result?.bytes, result?.pixels]
    .filter((part) => ArrayBuffer.isView(part)).map((part) => part.buffer);

  // Serves the engine that `ready` (a promise of it) gives: answer(message) takes a call's message
  // and posts its answer by post(data, transfer), in the order the calls came.
  function serve(ready, post) {
    let last = Promise.resolve();
    ready.catch((error) => post({ failure: { kind: 'engine', detail: String(error?.message ?? error) } }, []));
    return ({ id, name, args }) => {
      last = last.then(async () => {
        try {
          const result = await (await ready)[name](...args);
          post({ id, result }, buffersOf(result));
        } catch (error) {
          post({ id, failure: failureOf(error) }, []);
        }
      });
    };
  }

  if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    const answer = serve(globalThis.BluekeyTuner().then(tunerEngine), (data, transfer) => self.postMessage(data, transfer));
    self.onmessage = ({ data }) => answer(data);
  }

  Object.assign(exports, { serve });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyWorker = {}));
