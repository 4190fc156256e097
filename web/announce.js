// The announcer: what a screen reader hears of the page's changes, through one polite live region.
// Each kind of news (the result's message, the pixel under the keyboard cursor, a copy) is a
// channel; news waits until the page has been quiet for a moment, so that ten quick arrow presses
// are heard once, at the position they end on, and a channel whose text has not changed since it
// was last heard stays silent. Every text written is kept, numbered in order, with the parts it
// joined (the newest 500), so that a test can ask what was said instead of what the region holds at
// one moment. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  // write(text) puts the text in the live region; `delay` is the quiet, in milliseconds, that news
  // waits for.
  function createAnnouncer(write, { delay = 400, setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
    const pending = new Map();  // channel -> the newest text not yet heard
    const heard = new Map();    // channel -> the text last heard
    let timer = null;
    const said = [];            // each text written: its number and the parts it joined
    let written = 0;

    function flush() {
      timer = null;
      const parts = [];
      for (const [channel, text] of pending) {
        if (text && heard.get(channel) !== text && !parts.includes(text)) {
          parts.push(text);
        }
        heard.set(channel, text);
      }
      pending.clear();
      if (parts.length > 0) {
        said.push({ n: ++written, parts });
        if (said.length > 500) {
          said.shift();
        }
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
      // What was said, oldest first: each text written, numbered from 1, with the parts it joined.
      get said() {
        return said.map(({ n, parts }) => ({ n, parts: [...parts] }));
      },
    };
  }

  Object.assign(exports, { createAnnouncer });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyAnnounce = {}));
