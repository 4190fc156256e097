// The downloads: the composite, by the tool's own run on the operands as they stand, under the name
// the command lines give it; and a decoded picture as the bitmap the command lines name.
'use strict';

(function (exports) {
  const { outputNameOf } = globalThis.BluekeyResult ?? require('./result.js');

  function createDownloads({ $, state, engine, updater }) {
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

    async function saveComposite() {
      await updater.idle();
      if (state.result?.outcome !== 'composited') {
        return;
      }
      const run = await engine.call('run', state.operandTexts());
      if (run.bytes) {
        download(run.bytes, outputNameOf(state.files));
      }
    }

    $('save-bg').addEventListener('click', () => savePicture(0));
    $('save-fg').addEventListener('click', () => savePicture(1));
    $('save').addEventListener('click', saveComposite);

    return { download };
  }

  Object.assign(exports, { createDownloads });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyDownloads = {}));
