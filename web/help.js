// The help: the section of the documents that a refusal names ("see "Preparing pictures""), made
// into the page when it is built (help_section.mjs), shown over the page in its language while the
// store says it is open, and the tool's line with those words a link that opens it.
'use strict';

(function (exports) {
  function createHelp({ $, state }) {
    const dialog = $('help');
    const sections = [...dialog.querySelectorAll('.help-text')].map((part) =>
      ({ part, lang: part.dataset.lang, title: part.querySelector('h2').textContent }));
    let shown = false;

    // The section in the page's language (the English where it has none), while the help is open.
    function drawHelp() {
      const lang = sections.some((section) => section.lang === state.lang) ? state.lang : 'en';
      for (const { part, lang: its } of sections) {
        part.hidden = its !== lang;
      }
      dialog.setAttribute('aria-labelledby', `help-title-${lang}`);
      if (state.help !== shown) {
        shown = state.help;
        if (shown) {
          dialog.showModal();
        } else {
          dialog.close();
        }
      }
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
      const section = named && sections.some(({ title }) => title === named[1]);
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
        state.setHelp(true);
      });
      element.append(line.slice(0, at), link, line.slice(at + named[1].length));
      return element;
    }

    $('help-close').addEventListener('click', () => state.setHelp(false));
    // Escape closes it too, as a dialog does.
    dialog.addEventListener('close', () => {
      shown = false;
      state.setHelp(false);
    });

    return { parts: [{ name: 'help', deps: ['help', 'lang'], draw: drawHelp }], toolLine };
  }

  Object.assign(exports, { createHelp });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyHelp = {}));
