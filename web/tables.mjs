// Makes, from the built module, what the page takes from its tables before any engine runs: the
// names and views as a script (tables.js, BluekeyTables) and the view list as HTML (the radio
// buttons, each named in English by the page's text for the view). A view without its text in
// both languages stops the build.
//
//   node tables.mjs MODULE.js TABLES.js VIEWS.html
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';

const require = createRequire(import.meta.url);
const [modulePath, tablesPath, viewsPath] = process.argv.slice(2);
const { readTables } = require('./engine.js');
const { TEXTS, textKey } = require('./texts.js');

const M = await require(modulePath)();
const data = readTables(M);
const missing = data.views.map((view) => textKey('view', view.name))
  .filter((key) => !TEXTS.en[key] || !TEXTS.ja[key]);
if (missing.length > 0) {
  console.error(`texts.js has no text in both languages for ${missing.join(', ')}`);
  process.exit(1);
}
writeFileSync(tablesPath, `// Made by tables.mjs from the module when the page is built: its tables and views.
'use strict';
(function (exports) {
  Object.assign(exports, ${JSON.stringify(data)});
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyTables = {}));
`);
const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
writeFileSync(viewsPath, data.views.map((view, i) => {
  const key = textKey('view', view.name);
  return `        <label><input type="radio" name="view" value="${escape(view.name)}"${i === 0 ? ' checked' : ''}>` +
    ` <span data-text="${key}">${escape(TEXTS.en[key])}</span></label>`;
}).join('\n') + '\n');
