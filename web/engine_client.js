// The engine client: starts the engine (engine.js, bluekey's module behind it) in a worker that
// draws on the page's canvas, or beside the page where no worker or OffscreenCanvas can be had, and
// gives the page one way to call it either way: call(name, ...args), a promise of its answer. The
// engine takes the calls one at a time in the order made (worker.js).
// The worker is made from the text of the scripts the page carries for it (marked data-worker:
// the module's, the engine's and the worker's own), so nothing is fetched.
//
// An engine that cannot run is a failure of the page, said as what it is: { kind, detail }, kind
// 'simd' (the browser has no WebAssembly SIMD, which the module is compiled for), 'engine' (the
// worker or the module would not start, or the engine broke) or 'memory' (the engine ran out of
// memory and stopped). It ends every call waiting for the engine, and every call after it, with
// that failure (an Error with its kind), and is told to `onFailure` once.
// A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  const { tunerEngine } = globalThis.BluekeyEngine ?? require('./engine.js');
  const { inOrder } = globalThis.BluekeyWorker ?? require('./worker.js');

  // The smallest module that uses a SIMD128 instruction (i8x16.splat, i8x16.popcnt): a browser
  // that validates it runs the engine's.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1,
    8, 0, 65, 0, 253, 15, 253, 98, 11]);

  function hasSimd(wasm = globalThis.WebAssembly) {
    try {
      return typeof wasm === 'object' && wasm.validate(SIMD_PROBE);
    } catch {
      return false;
    }
  }

  // The kind of failure an error of the engine's is: the module aborts when it cannot grow its
  // memory, and the browser says so when it cannot make a buffer.
  function kindOfError(message) {
    return /\bOOM\b|out of memory|enlarge memory|allocation failed/i.test(message) ? 'memory' : 'engine';
  }

  const failureError = (failure) => Object.assign(new Error(failure.detail), { kind: failure.kind });

  // The buffers and decoded pictures a call hands in: moved to the worker, not copied.
  const transferOf = (args) => args.flatMap((arg) => {
    if (typeof ImageBitmap === 'function' && arg?.bitmap instanceof ImageBitmap) {
      return [arg.bitmap];
    }
    const bytes = arg instanceof Uint8Array ? arg : arg?.bytes;
    return bytes?.buffer instanceof ArrayBuffer ? [bytes.buffer] : [];
  });

  // Calls that wait for their answers, and the failure that ends them all.
  function createCalls(onFailure) {
    const waiting = new Map();
    let next = 0;
    let failure = null;
    return {
      get failure() {
        return failure;
      },
      // A new call's id and the promise of its answer.
      add() {
        const id = ++next;
        const answer = new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
        if (failure) {
          waiting.get(id).reject(failureError(failure));
          waiting.delete(id);
        }
        return [id, answer];
      },
      settle(id, error, result) {
        const call = waiting.get(id);
        if (call) {
          waiting.delete(id);
          error === undefined ? call.resolve(result) : call.reject(error);
        }
      },
      fail(kind, detail) {
        if (failure) {
          return;
        }
        failure = Object.freeze({ kind, detail: String(detail || kind) });
        for (const call of waiting.values()) {
          call.reject(failureError(failure));
        }
        waiting.clear();
        onFailure(failure);
      },
    };
  }

  // A worker running the engine and drawing on `canvas`: call(name, ...args); null where it
  // cannot be had.
  function startWorker(canvas, document, calls) {
    const parts = [...document.querySelectorAll('script[data-worker]')].map((script) => script.textContent);
    if (parts.length === 0 || typeof Worker === 'undefined' || !canvas.transferControlToOffscreen) {
      return null;
    }
    const url = URL.createObjectURL(new Blob(parts.map((part) => part + '\n'), { type: 'text/javascript' }));
    const worker = new Worker(url);
    worker.onerror = (event) => {
      event.preventDefault?.();
      calls.fail('engine', event.message || 'the worker stopped');
    };
    worker.onmessageerror = () => calls.fail('engine', 'an answer could not be read');
    worker.onmessage = ({ data }) => {
      if (data.failed !== undefined) {
        calls.fail('engine', data.failed);
      } else if (data.error !== undefined) {
        calls.fail(kindOfError(data.error), data.error);
      } else {
        calls.settle(data.id, undefined, data.result);
      }
    };
    const post = (name, args, transfer) => {
      const [id, answer] = calls.add();
      if (!calls.failure) {
        worker.postMessage({ id, name, args }, transfer);
      }
      return answer;
    };
    const offscreen = canvas.transferControlToOffscreen();
    post('attach', [offscreen], [offscreen]).catch(() => {});
    return (name, ...args) => post(name, args, transferOf(args));
  }

  // The engine beside the page: the same calls, in order, on the main thread.
  function startLocal(canvas, calls, start) {
    const ready = start().then((M) => {
      const local = tunerEngine(M);
      local.attach(canvas);
      return local;
    });
    ready.catch((error) => calls.fail('engine', error?.message ?? error));
    const inTurn = inOrder(ready);
    return (name, ...args) => {
      const [id, answer] = calls.add();
      if (!calls.failure) {
        inTurn(name, args).then((result) => calls.settle(id, undefined, result), (error) => {
          const message = String(error?.message ?? error);
          calls.fail(kindOfError(message), message);
        });
      }
      return answer;
    };
  }

  // The engine: { call, worker (whether it runs in one), failure (null while it runs) }.
  // `onFailure(failure)` is told when it cannot run.
  function startEngine(canvas, document, onFailure, { wasm = globalThis.WebAssembly, start = () => globalThis.BluekeyTuner() } = {}) {
    const calls = createCalls(onFailure);
    if (!hasSimd(wasm)) {
      queueMicrotask(() => calls.fail('simd', 'WebAssembly SIMD'));
      return { call: () => calls.add()[1], worker: false, get failure() { return calls.failure; } };
    }
    let call;
    try {
      call = startWorker(canvas, document, calls);
    } catch {
      call = null;  // no worker to be had here: the engine runs beside the page
    }
    const worker = call !== null;
    call ??= startLocal(canvas, calls, start);
    return { call, worker, get failure() { return calls.failure; } };
  }

  Object.assign(exports, { startEngine });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyEngineClient = {}));
