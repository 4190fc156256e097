// The render: after each change of the store (state.js), every part of the page that depends on
// a field that changed is drawn again from the store, once, in the order the parts are listed
// (the picture before what is measured on it: the probe, the keyboard's cursor). A part is
// { name, deps: the store's fields it is drawn from, draw(changed) }, which reads the store as it
// stands. A change that no part depends on draws nothing; a change made while a part draws is
// rendered after the one under way. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  function createRender(parts) {
    const drawing = [];  // changes made while a part draws: rendered after it, in turn
    let busy = false;
    return function render(changed) {
      drawing.push(changed);
      if (busy) {
        return;
      }
      busy = true;
      try {
        while (drawing.length > 0) {
          const now = drawing.shift();
          for (const part of parts) {
            if (part.deps.some((field) => now.has(field))) {
              part.draw(now);
            }
          }
        }
      } finally {
        busy = false;
      }
    };
  }

  Object.assign(exports, { createRender });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyRender = {}));
