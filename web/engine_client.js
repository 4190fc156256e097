// The engine client: starts the engine (engine.js, bluekey's module behind it) in a worker and
// gives the page one way to call it: call(name, ...args), a promise of its answer. The engine
// takes the calls one at a time in the order made (worker.js). The worker is made from the text
// of the scripts the page carries for it (marked data-worker: the module's, the engine's and the
// worker's own), so nothing is fetched.
//
// An engine that cannot run is a failure of the page, said as what it is: { kind, detail }, kind
// 'simd' (the browser has no WebAssembly SIMD, which the module is compiled for), 'engine' (the
// worker or the module would not start, or the engine broke) or 'memory' (the engine could not
// make a buffer), each told by where it happened. It ends every call waiting for the engine, and
// every call after it, with that failure (an Error with its kind); the worker is ended, and
// `onFailure` told once. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  // The smallest module that uses a SIMD128 instruction (i8x16.splat, i8x16.popcnt): a browser
  // that validates it runs the engine's.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1,
    8, 0, 65, 0, 253, 15, 253, 98, 11]);

  function hasSimd(wasm) {
    try {
      return typeof wasm === 'object' && wasm.validate(SIMD_PROBE);
    } catch {
      return false;
    }
  }

  // The buffers and decoded pictures a call hands in (bytes, a bitmap, a spare buffer to draw
  // into): moved to the worker, not copied.
  const transferOf = (args) => args.flatMap((arg) => [arg instanceof Uint8Array ? arg.buffer : arg?.bytes?.buffer,
    arg?.bitmap, arg?.spare].filter((part) => part instanceof ArrayBuffer ||
    (typeof ImageBitmap === 'function' && part instanceof ImageBitmap)));

  // The engine: { call, failure (null while it runs), worker (whether one was started) }. `onFailure(failure)` is told when it
  // cannot run.
  function startEngine(document, onFailure, { wasm = globalThis.WebAssembly } = {}) {
    const waiting = new Map();  // id -> the call's { resolve, reject }
    let next = 0;
    let failure = null;
    let worker = null;
    const failureError = () => Object.assign(new Error(failure.detail), { kind: failure.kind });
    function fail({ kind, detail }) {
      if (failure) {
        return;
      }
      failure = Object.freeze({ kind, detail: String(detail || kind) });
      worker?.terminate();
      for (const call of waiting.values()) {
        call.reject(failureError());
      }
      waiting.clear();
      onFailure(failure);
    }

    const parts = [...document.querySelectorAll('script[data-worker]')].map((script) => script.textContent);
    if (!hasSimd(wasm)) {
      queueMicrotask(() => fail({ kind: 'simd', detail: 'WebAssembly SIMD' }));
    } else if (typeof Worker === 'undefined' || parts.length === 0) {
      queueMicrotask(() => fail({ kind: 'engine', detail: 'no worker' }));
    } else {
      worker = new Worker(URL.createObjectURL(new Blob(parts.map((part) => part + '\n'), { type: 'text/javascript' })));
      worker.onerror = (event) => {
        event.preventDefault?.();
        fail({ kind: 'engine', detail: event.message || 'the worker stopped' });
      };
      worker.onmessageerror = () => fail({ kind: 'engine', detail: 'an answer could not be read' });
      worker.onmessage = ({ data }) => {
        if (data.failure) {
          fail(data.failure);
        } else {
          waiting.get(data.id)?.resolve(data.result);
          waiting.delete(data.id);
        }
      };
    }

    return {
      call(name, ...args) {
        if (failure) {
          return Promise.reject(failureError());
        }
        const id = ++next;
        const answer = new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
        worker?.postMessage({ id, name, args }, transferOf(args));
        return answer;
      },
      get failure() {
        return failure;
      },
      worker: worker !== null,
    };
  }

  Object.assign(exports, { startEngine });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyEngineClient = {}));
