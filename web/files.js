// The files: the two pickers and files dropped on the page, each opened into the engine as the
// background or the foreground (a bitmap as the tool reads it; a PNG, JPEG or WebP decoded by the
// browser and made into a bitmap; a clip handed to the clip), and the note under each picker.
'use strict';

(function (exports) {
  const { isDecodedByBrowser, readPicture } = globalThis.BluekeyRead ?? require('./read.js');

  const SLOTS = ['background', 'foreground'];

  // The entry of a picture opened from `file` ({ width, height } or why not, as the engine's open
  // says), `decoded` by the browser or not.
  function entryOf(file, opened, decoded) {
    if (opened.decodeFailed) {
      return { name: file.name, problem: ['decodeFailed', { name: file.name }] };
    }
    if (opened.unreadable !== undefined) {
      return { name: file.name, problem: ['readFailed', { name: file.name, error: opened.unreadable }] };
    }
    if (opened.memory) {
      return { name: file.name, problem: ['noMemory', {}] };
    }
    if (opened.width === undefined) {  // refused by the tool's rules: the update says why
      return { name: file.name };
    }
    const size = [opened.width, opened.height];
    const values = { w: opened.width, h: opened.height };
    if (!decoded) {
      return { name: file.name, size, note: ['opened', values] };
    }
    const bmp = file.name.replace(/\.[^.]*$/, '') + '.bmp';
    return { name: bmp, converted: bmp, size, note: ['converted', { ...values, bmp }] };
  }

  // Opens `file` into picture `slot` (0 the background, 1 the foreground) as the opening `ticket`
  // of that slot: the page reads it (read.js), the engine takes it unless a newer opening of the
  // slot reached it first, and the page's entry follows what the engine took. What cannot be read
  // is said, and the engine holds no picture for it either.
  async function openFile({ state, engine, tables }, slot, file, ticket) {
    const decoded = isDecodedByBrowser(file);
    const picture = await readPicture(file, decoded, tables.file.headerBytes, (head) => engine.call('inspect', head));
    // The engine takes its calls in turn: no update runs on half of the old picture and half of
    // the new, and the update asked for after this opening is the first to see the new one.
    const failed = picture.unreadable !== undefined || picture.decodeFailed;
    const opened = failed ? { ...picture, ...await engine.call('clear', SLOTS[slot], ticket) }
      : await engine.call(decoded ? 'decode' : 'open', SLOTS[slot], picture, ticket);
    if (!opened.stale) {
      state.setEntry(slot, entryOf(file, opened, decoded), ticket);
    }
  }

  function createFiles({ $, state, engine, tables, text, clip, result }) {
    const pickers = [$('inputfile1'), $('inputfile2')];

    // Opens a file into a picture's slot; the store's new entry asks for the update that shows it.
    async function open(slot, file) {
      await state.working(async () => {
        const ticket = state.opening(slot);
        try {
          if (slot === 1) {
            clip.close();
            if (clip.isClip(file)) {
              await clip.open(file, ticket);
              return;
            }
          }
          await openFile({ state, engine, tables }, slot, file, ticket);
        } catch (error) {
          if (error?.kind === undefined) {
            throw error;
          }
          // The engine cannot run: the page says so, in place of any picture.
        }
      });
    }

    // Under each picker: what was opened, or why bluekey (or the page) cannot take it.
    function drawNotes() {
      const { invalid } = result.described();
      state.files.forEach((entry, slot) => {
        const note = $(`note${slot + 1}`);
        const refusal = !entry.note && invalid.includes(`inputfile${slot + 1}`) ? text('refusedNote') : null;
        const more = entry.note?.[2];  // a second sentence, as for a clip whose pixels are not square
        note.textContent = entry.note ? text(entry.note[0], entry.note[1]) + (more ? ` ${text(...more)}` : '')
          : refusal ?? '';
        note.classList.toggle('error', refusal !== null);
        $(slot === 0 ? 'save-bg' : 'save-fg').hidden = !(entry.note && entry.converted);
      });
    }

    // Puts a dropped file into its picker, so that the picker shows its name.
    function showInPicker(slot, file) {
      try {
        const transfer = new DataTransfer();
        transfer.items.add(file);
        pickers[slot].files = transfer.files;
      } catch {
        // A browser without a DataTransfer constructor: the picker keeps its old name.
      }
    }

    pickers.forEach((input, slot) => {
      input.addEventListener('change', () => {
        if (input.files.length > 0) {
          open(slot, input.files[0]);
        }
      });
    });

    // Dropped files: on a picker, into that picker; elsewhere, background then foreground.
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('over');
    });
    document.addEventListener('dragleave', (event) => {
      if (event.relatedTarget === null) {
        document.body.classList.remove('over');
      }
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('over');
      const files = [...event.dataTransfer.files];
      if (files.length === 0) {
        return;
      }
      const picker = event.target.closest?.('.picker');
      const drop = (slot, file) => {
        showInPicker(slot, file);
        open(slot, file);
      };
      if (picker) {
        drop(picker.id === 'drop1' ? 0 : 1, files[0]);
      } else if (files.length >= 2) {
        drop(0, files[0]);
        drop(1, files[1]);
      } else {
        drop(state.claimed(0) ? 1 : 0, files[0]);
      }
    });

    return { parts: [{ name: 'notes', deps: ['files', 'result', 'lang'], draw: drawNotes }], open };
  }

  Object.assign(exports, { SLOTS, entryOf, openFile, createFiles });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyFiles = {}));
