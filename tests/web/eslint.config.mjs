// What the linter holds the page's scripts, and the scripts that test and measure it, to: ESLint's
// recommended rules. The page's scripts are plain scripts (each also a CommonJS module for node),
// some of them run in a worker; the rest are modules for node. Run from the project's top:
//   tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs web tests/web bench docs
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import globals from 'globals';
import { fileURLToPath } from 'node:url';

// The files are named from the project's top, two folders up.
const basePath = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig([{
  basePath,
  extends: [js.configs.recommended],
}, {
  basePath,
  files: ['web/*.js'],
  languageOptions: {
    sourceType: 'script',
    globals: { ...globals.browser, ...globals.worker, ...globals.commonjs },
  },
}, {
  basePath,
  files: ['**/*.mjs'],
  languageOptions: { sourceType: 'module', globals: globals.node },
}]);
