// The page's linter: ESLint's recommended rules over plain ES modules for the browser, the shell's
// classic scripts and the offline worker; the unit tests beside them run in Node.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['page/vendor/'] },
  js.configs.recommended,
  {
    files: ['page/**/*.js'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.browser } },
    rules: {
      // `_`-named arguments show a handler's shape; members named only to leave them out of a
      // rest copy are not unused.
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true }],
    },
  },
  {
    // Loaded as classic scripts, so other pages of the suite can use them without modules.
    files: ['page/shell/{about,account,context-menu,icons,registry-menu,titlebar}.js'],
    languageOptions: { sourceType: 'script' },
  },
  { files: ['page/sw.js'], languageOptions: { globals: { ...globals.serviceworker } } },
  { files: ['page/**/*.test.js'], languageOptions: { globals: { ...globals.node } } },
];
