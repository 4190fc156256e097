// The help: the section of the documents that a refusal names ("see "Preparing pictures""), made
// into the page when it is built (help_section.mjs), shown over the page in its language, and the
// tool's line with those words a link that opens it.
'use strict';

(function (exports) {
  function createHelp({ $, state }) {
    const dialog = $('help');

    // The section in the page's language (the English where it has none), shown until closed.
    function open() {
      const sections = [...dialog.querySelectorAll('.help-text')];
      const lang = sections.some((part) => part.dataset.lang === state.lang) ? state.lang : 'en';
      for (const part of sections) {
        part.hidden = part.dataset.lang !== lang;
      }
      dialog.setAttribute('aria-labelledby', `help-title-${lang}`);
      dialog.showModal();
    }

    // The tool's own line, in its own language (`lang`), with the section of the documents it
    // names (see "...") a link to the help, where the page holds that section.
    function toolLine(line, lang) {
      const element = document.createElement('span');
      element.className = 'tool';
      if (lang && lang !== state.lang) {
        element.lang = lang;
      }
      const named = /\(see "([^"]+)"\)/.exec(line);
      const section = named && [...dialog.querySelectorAll('.help-text')]
        .some((part) => part.querySelector('h2').textContent === named[1]);
      if (!section) {
        element.textContent = line;
        return element;
      }
      const at = named.index + '(see "'.length;
      const link = document.createElement('a');
      link.href = '#help';
      link.className = 'help-link';
      link.textContent = named[1];
      link.addEventListener('click', (event) => {
        event.preventDefault();
        open();
      });
      element.append(line.slice(0, at), link, line.slice(at + named[1].length));
      return element;
    }

    $('help-close').addEventListener('click', () => dialog.close());

    return { open, toolLine, get isOpen() { return dialog.open; } };
  }

  Object.assign(exports, { createHelp });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyHelp = {}));
