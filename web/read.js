// Reading a picture for the engine, on the page: the engine takes its calls in turn and never waits
// on a file, so the page reads (and the browser decodes) first, and hands the engine the bytes.
// - A bitmap is read as the tool reads it: its first bytes, which the engine looks at to say how
//   far the tool reads (inspect), then that much: { bytes }.
// - A PNG, JPEG or WebP is read whole, and its size from its header, as the browser reads it
//   (without decoding its pixels): { blob, width, height }, which the engine decodes as stored (no
//   colour management, no premultiplication) unless the size is more than the page takes.
// What cannot be read is { unreadable: the browser's words }, what cannot be decoded
// { decodeFailed: true }. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  function isDecodedByBrowser(file) {
    return /^image\/(png|jpeg|webp)$/.test(file.type) || /\.(png|jpe?g|webp)$/i.test(file.name);
  }

  // A Blob's bytes from `start` to `end`, or the reason the browser gives for not reading them.
  async function bytesOf(file, start, end) {
    try {
      return new Uint8Array(await file.slice(start, end).arrayBuffer());
    } catch (error) {
      return { unreadable: String(error?.message || error?.name || error) };
    }
  }

  // The size of a picture the browser decodes, from its header: an image element that is never
  // drawn loads it without decoding its pixels. Null when the browser cannot read it.
  function sizeOf(blob) {
    const url = URL.createObjectURL(blob);
    const image = new Image();
    return new Promise((resolve) => {
      image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
      image.onerror = () => resolve(null);
      image.src = url;
    }).finally(() => {
      URL.revokeObjectURL(url);
      image.removeAttribute('src');
    });
  }

  // Reads `file` for the engine (see above); `decoded` when the browser decodes it. `headerBytes`
  // is how many first bytes inspect needs, `inspect(head)` the engine's answer: { needed } or why
  // it refuses the file ({ problem }, in which case the first bytes are all it takes).
  async function readPicture(file, decoded, headerBytes, inspect) {
    if (decoded) {
      const bytes = await bytesOf(file, 0, file.size);
      if (!(bytes instanceof Uint8Array)) {
        return bytes;
      }
      const blob = new Blob([bytes], { type: file.type });
      const size = await sizeOf(blob);
      return size ? { blob, ...size } : { decodeFailed: true };
    }
    const head = await bytesOf(file, 0, headerBytes);
    if (!(head instanceof Uint8Array)) {
      return head;
    }
    const { needed } = await inspect(head.slice());
    if (needed === undefined || needed <= head.length) {
      return { bytes: head.subarray(0, needed ?? head.length) };
    }
    const bytes = await bytesOf(file, 0, Math.min(file.size, needed));
    return bytes instanceof Uint8Array ? { bytes } : bytes;
  }

  Object.assign(exports, { isDecodedByBrowser, readPicture });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyRead = {}));
