// The thresholds: the two fields and their sliders, Suggest, and the foreground's blueness
// histogram with the thresholds' markers on it. Whatever sets the thresholds says so to the state
// (by hand, a suggestion, a pick), so that only what set them last is said.
'use strict';

(function (exports) {
  const { drawHistogram } = globalThis.BluekeyViews ?? require('./views.js');
  const { percentOf } = globalThis.BluekeyResult ?? require('./result.js');

  const NAMES = ['thdmin', 'thdmax'];

  function createThresholds({ $, state, engine, text, fields, request, result, tables }) {
    const sliders = { thdmin: $('thdmin-slider'), thdmax: $('thdmax-slider') };
    const chart = $('histogram');
    const { levels, least } = tables.blueness;
    let drawn = null;  // what the histogram shows: [counts, thdmin, thdmax]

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
    function render() {
      const result = state.result;
      const thresholds = result && result.message === null && result.operands
        ? { thdmin: result.operands.thdmin, thdmax: result.operands.thdmax } : null;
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
      renderNote();
    }

    // Beside Suggest, while its pair stands (the message says it in full, and is what a screen
    // reader hears): how much of the subject no pair keys, and where, on a phone too, where the
    // message lies far above.
    function renderNote() {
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

    // Places the thresholds where the tool suggests them from the foreground (the method is the
    // module's: src/suggest.cpp), and says how much of the subject no pair can key.
    // Counted as busy until the new pair is asked for.
    function suggest() {
      if (!state.histogram) {
        return Promise.resolve();
      }
      return state.working(async () => {
        const suggestion = await engine.call('suggest');
        if (suggestion === null) {
          result.say(['noSuggestion', {}], true);
          return;
        }
        fields.thdmin.value = suggestion.thdmin;
        fields.thdmax.value = suggestion.thdmax;
        // Said until the thresholds are set otherwise.
        state.thresholdsSetBy('suggestion', { min: suggestion.thdmin, max: suggestion.thdmax,
          subject: suggestion.subject, overlap: suggestion.overlap, warning: suggestion.warning });
        request();
      });
    }

    state.on('files', (slot) => {
      if (slot !== 1) {
        return;
      }
      state.setHistogram(null);
      const entry = state.files[1];
      if (entry.size) {
        state.working(async () => {
          const counts = await engine.call('histogram');
          if (state.files[1] === entry) {
            state.setHistogram(counts);
            render();
          }
        });
      }
    });
    state.on('result', (result) => {
      // The sliders follow the fields as bluekey reads them, unless one is being moved.
      for (const name of NAMES) {
        const value = result.operands?.[name];
        if (value >= 0 && value <= least + levels - 1 && document.activeElement !== sliders[name]) {
          sliders[name].value = value;
        }
      }
      render();
    });
    state.on('language', render);

    for (const name of NAMES) {
      fields[name].addEventListener('input', () => {
        state.thresholdsSetBy('hand');
        request();
      });
      sliders[name].addEventListener('input', () => {
        fields[name].value = sliders[name].value;
        state.thresholdsSetBy('hand');
        request();
      });
    }
    $('suggest').addEventListener('click', suggest);

    return { suggest };
  }

  Object.assign(exports, { createThresholds });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyThresholds = {}));
