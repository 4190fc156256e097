// The updater: every change of the store that the result is made of (the operands, the pictures,
// the view) asks for an update; each request carries a number, and only the result of the latest
// request is drawn. A result that answers an older one (a slower run, or one that arrives after a
// newer) is dropped. While the engine works, requests gather into one: the next run reads the
// store as it stands then. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  // perform(id) -> a promise of the result of the store as it stands when it is called;
  // draw(result, id) shows it, drop(result) is told of a result that is not drawn. `inFlight` runs
  // may be under way at once (the page's engine takes one at a time).
  function createUpdater(perform, draw, { inFlight = 1, schedule = (run) => run(), drop = () => {} } = {}) {
    let latest = 0;     // the number of the newest request
    let drawn = 0;      // the number of the request whose result is drawn
    let started = 0;    // the number of the newest request whose run has started
    let running = 0;
    let queued = false; // a run is scheduled and not yet started
    let waiters = [];

    function settleWaiters() {
      if (drawn === latest || (running === 0 && !queued && started === latest)) {
        const ready = waiters;
        waiters = [];
        ready.forEach((resolve) => resolve());
      }
    }

    function start() {
      queued = false;
      if (started === latest || running >= inFlight) {
        settleWaiters();
        return;
      }
      const id = latest;
      started = id;
      ++running;
      Promise.resolve()
        .then(() => perform(id))
        .then((result) => {
          if (id === latest && id > drawn) {
            drawn = id;
            draw(result, id);
          } else {
            drop(result);
          }
        }, (error) => {
          if (id === latest) {
            drawn = id;
            draw({ error }, id);
          }
        })
        .finally(() => {
          --running;
          if (started !== latest) {
            start();
          } else {
            settleWaiters();
          }
        });
    }

    return {
      // Asks for an update of the controls as they stand; returns its number.
      request() {
        ++latest;
        if (!queued && running < inFlight) {
          queued = true;
          schedule(start);
        }
        return latest;
      },
      // A promise that resolves once the latest request's result is drawn (or dropped for an
      // error).
      idle() {
        return new Promise((resolve) => {
          waiters.push(resolve);
          settleWaiters();
        });
      },
      // Whether the latest request's result is drawn.
      get settled() {
        return drawn === latest && running === 0 && !queued;
      },
      get latest() {
        return latest;
      },
    };
  }

  Object.assign(exports, { createUpdater });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyUpdater = {}));
