// The thresholds: the two sliders beside their fields, Suggest, and the foreground's blueness
// histogram with the thresholds' markers on it. Whatever sets the thresholds says so to the store
// (by hand, a suggestion, a pick), so that only what set them last is said.
'use strict';

(function (exports) {
  const { drawHistogram } = globalThis.BluekeyViews ?? require('./views.js');
  const { percentOf } = globalThis.BluekeyResult ?? require('./result.js');
  const { typedWhole } = globalThis.BluekeyControls ?? require('./controls.js');

  const NAMES = ['thdmin', 'thdmax'];

  // Where a threshold's slider stands: the whole number typed, while it is one on the slider;
  // else the value bluekey read (`asRead`); null when neither is on it.
  function sliderValue(typed, asRead, least, most) {
    const value = typedWhole(typed) ?? asRead;
    return value >= least && value <= most ? value : null;
  }

  function createThresholds({ $, state, engine, text, result, tables }) {
    const sliders = { thdmin: $('thdmin-slider'), thdmax: $('thdmax-slider') };
    const chart = $('histogram');
    const { levels, least } = tables.blueness;
    let drawn = null;     // what the histogram shows: [counts, thdmin, thdmax]
    let counted = null;   // the foreground entry whose histogram was asked for

    // The chart has a column for each level of blueness, the axis its ends and 0.
    chart.width = levels;
    [least, 0, least + levels - 1].forEach((value, i) => {
      document.querySelector('.axis').children[i].textContent = String(value).replace('-', '−');
    });
    for (const slider of Object.values(sliders)) {
      slider.max = String(least + levels - 1);
    }

    // The histogram, drawn again only when the counts or the thresholds change, and the thresholds'
    // names beside their markers, and in the chart's label.
    function drawChart() {
      const shown = state.result;
      const thresholds = shown && shown.message === null && shown.operands
        ? { thdmin: shown.operands.thdmin, thdmax: shown.operands.thdmax } : null;
      const now = [state.histogram, thresholds?.thdmin, thresholds?.thdmax];
      if (!drawn || now.some((part, i) => part !== drawn[i])) {
        drawn = now;
        drawHistogram(chart, state.histogram, thresholds, least);
      }
      for (const name of NAMES) {
        const marker = $(`marker-${name}`);
        marker.hidden = !thresholds || !state.histogram;
        if (!marker.hidden) {
          marker.style.left = `${((thresholds[name] - least + 0.5) / levels) * 100}%`;
          marker.classList.toggle('flip', name === 'thdmax' && thresholds.thdmax > 180);
        }
      }
      chart.setAttribute('aria-label', thresholds ? text('histogramValues', thresholds) : text('histogram'));
    }

    // The sliders follow the fields: the number typed, or the one bluekey read from them.
    function drawSliders() {
      for (const name of NAMES) {
        const value = sliderValue(state.operands[name], state.result?.operands?.[name], least, least + levels - 1);
        if (value !== null) {
          sliders[name].value = String(value);
        }
      }
    }

    // Beside Suggest, while its pair stands (the message says it in full, and is what a screen
    // reader hears): how much of the subject no pair keys, and where, on a phone too, where the
    // message lies far above.
    function drawNote() {
      const note = $('suggest-note');
      const suggestion = state.suggestion;
      note.textContent = '';
      note.hidden = !suggestion?.warning;
      if (!note.hidden) {
        note.append(text('overlapNote', { percent: percentOf(suggestion.overlap, suggestion.subject) }));
        if (state.view !== 'overlap') {
          note.append(' ', result.showButton('overlap'));
        }
      }
    }

    // A new foreground: its histogram, asked of the engine once.
    function countForeground() {
      const entry = state.files[1];
      if (entry === counted) {
        return;
      }
      counted = entry;
      if (entry.size) {
        state.working(async () => {
          const counts = await engine.call('histogram', state.snapshot());
          if (counts && state.files[1] === entry) {
            state.setHistogram(counts);
          }
        });
      }
    }

    // Places the thresholds where the tool suggests them from the foreground (the method is the
    // module's: src/suggest.cpp), and says how much of the subject no pair can key.
    // Counted as busy until the new pair is asked for.
    function suggest() {
      if (!state.histogram) {
        return Promise.resolve();
      }
      return state.working(async () => {
        const suggestion = await engine.call('suggest', state.snapshot());
        if (suggestion?.stale) {
          return;  // pressed for a foreground no longer shown: nothing is placed
        }
        if (suggestion === null || suggestion.noMemory) {
          state.setNotice({ say: [suggestion ? 'suggestNoMemory' : 'noSuggestion', {}], error: true });
          return;
        }
        // Said until the thresholds are set otherwise.
        state.thresholdsSetBy('suggestion', { min: suggestion.thdmin, max: suggestion.thdmax,
          subject: suggestion.subject, overlap: suggestion.overlap, warning: suggestion.warning });
      });
    }

    for (const name of NAMES) {
      sliders[name].addEventListener('input', () => state.typeOperand(name, sliders[name].value));
    }
    $('suggest').addEventListener('click', suggest);

    return {
      effects: [{ name: 'histogram', deps: ['files'], draw: countForeground }],
      parts: [
        { name: 'chart', deps: ['histogram', 'result', 'lang'], draw: drawChart },
        { name: 'sliders', deps: ['operands', 'result'], draw: drawSliders },
        { name: 'suggestion', deps: ['suggestion', 'view', 'lang'], draw: drawNote },
      ],
      suggest,
    };
  }

  Object.assign(exports, { createThresholds });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyThresholds = {}));
