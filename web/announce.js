// The announcer: what a screen reader hears of the page's changes, through one polite live region.
// Each kind of news (the result's message, the pixel under the keyboard cursor, a copy) is a
// channel; news waits until the page has been quiet for a moment, so that ten quick arrow presses
// are heard once, at the position they end on, and a channel whose text has not changed since it
// was last heard stays silent. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  // write(text) puts the text in the live region; `delay` is the quiet, in milliseconds, that news
  // waits for.
  function createAnnouncer(write, { delay = 400, setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
    const pending = new Map();  // channel -> the newest text not yet heard
    const heard = new Map();    // channel -> the text last heard
    let timer = null;

    function flush() {
      timer = null;
      const parts = [];
      for (const [channel, text] of pending) {
        if (text && heard.get(channel) !== text) {
          parts.push(text);
        }
        heard.set(channel, text);
      }
      pending.clear();
      if (parts.length > 0) {
        write(parts.join(' '));
      }
    }

    return {
      // News on `channel`; with `again`, said even when it is the text last heard there (a second
      // copy of the same line).
      say(channel, text, { again = false } = {}) {
        if (again) {
          heard.delete(channel);
        }
        pending.set(channel, text);
        if (timer !== null) {
          clearTimer(timer);
        }
        timer = setTimer(flush, delay);
      },
      // Whether news is waiting to be heard.
      get waiting() {
        return timer !== null;
      },
    };
  }

  Object.assign(exports, { createAnnouncer });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyAnnounce = {}));
