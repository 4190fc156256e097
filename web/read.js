// Reading a picture for the engine, on the page: the engine takes its calls in turn and never waits
// on a file, so the page reads (and the browser decodes) first, and hands the engine the bytes.
// - A bitmap is read as the tool reads it: its first bytes, which the engine looks at to say how
//   far the tool reads (inspect), then that much: { bytes }.
// - A PNG, JPEG or WebP (or a clip's frame) is decoded by the browser as stored (no colour
//   management, no premultiplication) and read back from a 2D canvas, which gives partly
//   transparent pixels exactly: { rgba, width, height }, which the engine makes into a bitmap.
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

  // The RGBA pixels of something the browser draws (an ImageBitmap, or a frame), at its size.
  function pixelsOf(image) {
    const { width, height } = image;
    const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(width, height)
      : Object.assign(document.createElement('canvas'), { width, height });
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    return { rgba: context.getImageData(0, 0, width, height).data, width, height };
  }

  // A picture decoded by the browser from an ImageBitmap (a clip's frame), which it closes.
  function decodedPicture(bitmap) {
    try {
      return pixelsOf(bitmap);
    } finally {
      bitmap.close();
    }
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
      let bitmap;
      try {
        bitmap = await createImageBitmap(new Blob([bytes], { type: file.type }), {
          colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'none',
        });
      } catch {
        return { decodeFailed: true };
      }
      return decodedPicture(bitmap);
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

  Object.assign(exports, { isDecodedByBrowser, readPicture, decodedPicture });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyRead = {}));
