// The updater: every change of the store that the result is made of (the operands, the pictures,
// the view) asks for an update; each request carries a number, and only the result of the latest
// request is taken. One update runs at a time; requests made while it runs gather into the next,
// which reads the store as it stands then. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  // perform(id) -> a promise of the result of the store as it stands when it is called (a failure
  // as { error }); take(result, latest) is told of each result, and whether its request is still
  // the latest (else the result is to be dropped).
  function createUpdater(perform, take) {
    let latest = 0;   // the number of the newest request
    let started = 0;  // the number of the newest request whose run has started
    let running = false;
    let waiters = [];

    async function run() {
      running = true;
      await null;  // the changes made with this one gather into its run
      while (started < latest) {
        const id = started = latest;
        let result;
        try {
          result = await perform(id);
        } catch (error) {
          result = { error };
        }
        take(result, id === latest);
      }
      running = false;
      const ready = waiters;
      waiters = [];
      ready.forEach((resolve) => resolve());
    }

    return {
      // Asks for an update of the store as it stands; returns its number.
      request() {
        ++latest;
        if (!running) {
          run();
        }
        return latest;
      },
      // A promise that resolves once the latest request's result is taken.
      idle() {
        return running ? new Promise((resolve) => waiters.push(resolve)) : Promise.resolve();
      },
      // Whether the latest request's result is taken.
      get settled() {
        return !running && started === latest;
      },
      get latest() {
        return latest;
      },
    };
  }

  Object.assign(exports, { createUpdater });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyUpdater = {}));
