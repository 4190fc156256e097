// The engine client: starts the engine (engine.js, bluekey's module behind it) in a worker that
// draws on the page's canvas, or beside the page where no worker or OffscreenCanvas can be had, and
// gives the page one way to call it either way: call(name, ...args), a promise of its answer.
// The worker is made from the text of the scripts the page carries for it (marked data-worker:
// the module's, the engine's and the worker's own), so nothing is fetched.
'use strict';

(function (exports) {
  const { tunerEngine } = globalThis.BluekeyEngine ?? require('./engine.js');

  // A worker running the engine and drawing on `canvas`: call(name, ...args); null where it
  // cannot be had.
  function startWorker(canvas, document) {
    const parts = [...document.querySelectorAll('script[data-worker]')].map((script) => script.textContent);
    if (parts.length === 0 || typeof Worker === 'undefined' || !canvas.transferControlToOffscreen) {
      return null;
    }
    const url = URL.createObjectURL(new Blob(parts.map((part) => part + '\n'), { type: 'text/javascript' }));
    const worker = new Worker(url);
    const waiting = new Map();
    let next = 0;
    worker.onmessage = ({ data }) => {
      const { resolve, reject } = waiting.get(data.id);
      waiting.delete(data.id);
      data.error === undefined ? resolve(data.result) : reject(new Error(data.error));
    };
    const post = (name, args, transfer) => new Promise((resolve, reject) => {
      waiting.set(++next, { resolve, reject });
      worker.postMessage({ id: next, name, args }, transfer);
    });
    const offscreen = canvas.transferControlToOffscreen();
    post('attach', [offscreen], [offscreen]);
    return (name, ...args) => post(name, args, []);
  }

  // The engine: { call, worker (whether it runs in one) }.
  async function startEngine(canvas, document) {
    let call;
    try {
      call = startWorker(canvas, document);
    } catch {
      call = null;
    }
    if (call !== null) {
      return { call, worker: true };
    }
    const local = tunerEngine(await globalThis.BluekeyTuner());
    local.attach(canvas);
    return { call: async (name, ...args) => local[name](...args), worker: false };
  }

  Object.assign(exports, { startEngine });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyEngineClient = {}));
