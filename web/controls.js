// The controls' arithmetic and what the browser keeps of them: a key press or a drag adds to an
// operand's text as it stands in the store (addTo: never to a finished result), and the language
// and the last operands are kept in the browser's local storage (never the pictures). A plain
// script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  const STORAGE_KEY = 'bluekey-tuner';
  const OPERANDS = ['xpos', 'ypos', 'thdmin', 'thdmax'];

  // The whole number a field holds as typed (up to nine digits, a sign before them, spaces round
  // them), or null when it holds something else (empty, 1.5, 1e3).
  function typedWhole(typed) {
    const text = String(typed).trim();
    return /^[+-]?\d{1,9}$/.test(text) ? Number(text) : null;
  }

  // `delta` added to a number as typed: to the whole number it holds, or, when it holds something
  // else, to the value bluekey read from it (`asRead`, 0 when not known).
  function addTo(typed, delta, asRead) {
    return String((typedWhole(typed) ?? asRead ?? 0) + delta);
  }

  // The move an arrow key asks for: [dx, dy], or null for any other key.
  function arrowMove(event) {
    const step = event.shiftKey ? 10 : 1;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    return moves[event.key] ?? null;
  }

  // The kept settings: { lang, operands: { xpos, ... } }, each part only where it was kept.
  function loadSettings(storage) {
    try {
      const kept = JSON.parse(storage?.getItem(STORAGE_KEY) ?? '{}');
      const settings = {};
      if (kept.lang === 'en' || kept.lang === 'ja') {
        settings.lang = kept.lang;
      }
      if (kept.operands && typeof kept.operands === 'object') {
        settings.operands = {};
        for (const name of OPERANDS) {
          if (typeof kept.operands[name] === 'string' && kept.operands[name].length < 40) {
            settings.operands[name] = kept.operands[name];
          }
        }
      }
      return settings;
    } catch {
      return {};  // no storage (a private window), or something else wrote there
    }
  }

  function saveSettings(storage, lang, operands) {
    try {
      const kept = { lang, operands: {} };
      for (const name of OPERANDS) {
        kept.operands[name] = String(operands[name]);
      }
      storage?.setItem(STORAGE_KEY, JSON.stringify(kept));
    } catch {
      // Storage is full or switched off: the page works without it.
    }
  }

  Object.assign(exports, { STORAGE_KEY, OPERANDS, typedWhole, addTo, arrowMove, loadSettings, saveSettings });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyControls = {}));
