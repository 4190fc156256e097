// The downloads: the composite, by the tool's own run on what the page shows (the store's snapshot:
// its pictures and the operands as they stand), under the name the command lines give it; and a
// decoded picture as the bitmap the command lines name.
'use strict';

(function (exports) {
  const { outputNameOf } = globalThis.BluekeyResult ?? require('./result.js');

  function createDownloads({ $, state, engine, updater, text, announcer }) {
    function download(bytes, name) {
      const url = URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    async function savePicture(slot) {
      const bytes = await engine.call('file', slot === 0 ? 'background' : 'foreground');
      if (bytes && state.files[slot].converted) {
        download(bytes, state.files[slot].converted);
      }
    }

    // Once the latest update is shown: the run on what it shows. Pictures that changed in the
    // meantime (a file opening as Save was pressed) save nothing, and the page says so.
    async function saveComposite() {
      await updater.idle();
      if (state.result?.outcome !== 'composited') {
        return;
      }
      const name = outputNameOf(state.files);
      const run = await engine.call('run', state.snapshot());
      if (run.stale) {
        state.setNotice({ say: ['saveStale', {}], error: true });
        announcer.say('save', text('saveStale'));
      } else if (run.bytes) {
        download(run.bytes, name);
      }
    }

    $('save-bg').addEventListener('click', () => savePicture(0));
    $('save-fg').addEventListener('click', () => savePicture(1));
    $('save').addEventListener('click', saveComposite);

    return { download };
  }

  Object.assign(exports, { createDownloads });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyDownloads = {}));
