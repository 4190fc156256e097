// The result: what the page says of the tool's answer to the latest request (the message under the
// picture, the fields it marks as at fault) and the command lines that run the same. `describe` is
// pure, the rest draws it.
'use strict';

(function (exports) {
  const { reasonSentence, textKey } = globalThis.BluekeyTexts ?? require('./texts.js');
  const { commandLines, outputName, recipeLines } = globalThis.BluekeyShell ?? require('./shell.js');
  const { OPERANDS } = globalThis.BluekeyControls ?? require('./controls.js');

  // The words for each kind of failure of the engine (engine_client.js).
  const FAILURES = { simd: 'noSimd', engine: 'engineFailed', memory: 'engineNoMemory' };

  // `part` of `whole` as the page says a share: in whole percent from 1% up, in tenths below it;
  // never 0% for a part that is not none, nor 100% for one that is not all.
  function percentOf(part, whole) {
    const percent = whole > 0 ? (part * 100) / whole : 0;
    if (percent >= 1) {
      return `${Math.min(Math.round(percent), part < whole ? 99 : 100)}%`;
    }
    return `${part > 0 ? Math.max(0.1, Math.round(percent * 10) / 10) : 0}%`;
  }

  // What the page says of a suggestion: its pair, and, when enough of the subject to warn of is
  // as blue as the backdrop (the module says when), how much, with the view that shows where (the
  // say's seventh part).
  function suggestionSays(suggestion) {
    if (!suggestion.warning) {
      return ['suggested', suggestion];
    }
    return ['suggestedOverlap', { ...suggestion, percent: percentOf(suggestion.overlap, suggestion.subject) },
      null, null, null, null, 'overlap'];
  }

  // What the page says of a result: { say: [text key, values, the tool's line, a sentence after
  // it, a meaning after the line, the line's language, a view it offers to show], invalid: the
  // fields and pickers at fault, waiting: nothing is wrong, a picture is only missing, warning: it
  // says what the picture cannot show }. `page` holds what the page knows besides: { lang, files,
  // picked, pick, suggestion }; `text(key, values)` its words.
  function describe(result, page, text) {
    const names = page.files.map((entry) => entry.name);
    const refusal = (slot) => {
      const sentence = page.lang === 'ja' ? reasonSentence(result.reason) : null;
      return { say: [`refused${slot}`, {}, `bluekey: ${names[slot]}: ${result.text}`, sentence, null, 'en'],
        invalid: [`inputfile${slot + 1}`] };
    };
    switch (result.outcome) {
      case 'composited': {
        const say = page.picked?.zero ? ['pickedZero', page.picked]
          : page.picked ? ['picked', page.picked]
          : page.pick ? [page.pick === 'thdmax' ? 'pickHintThdmax' : 'pickHintThdmin', {}]
          : page.suggestion ? suggestionSays(page.suggestion)
          : ['ok', { w: page.files[0].size?.[0], h: page.files[0].size?.[1],
            x: result.operands.xpos, y: result.operands.ypos }];
        return { say, invalid: [], warning: say[0] === 'suggestedOverlap' };
      }
      case 'threshold-message':  // the tool's message is Japanese
        return { say: ['toolSays', {}, result.text, null, textKey('meaning', result.message), 'ja'],
          invalid: result.message === 'thdmin-range' ? ['thdmin']
            : result.message === 'thdmax-range' ? ['thdmax'] : ['thdmin', 'thdmax'] };
      case 'bad-background':
        return refusal(0);
      case 'bad-foreground':
        return refusal(1);
      case 'no-overlap':
        return { say: ['noOverlap', {}], invalid: ['xpos', 'ypos'] };
      case 'no-memory':
        return { say: ['noMemory', {}], invalid: [] };
      case 'failed':  // the engine cannot run: why, by the failure's kind
        return { say: [FAILURES[result.failure?.kind] ?? 'engineFailed', { detail: result.failure?.detail ?? '' }],
          invalid: [] };
      default: {  // a picture is missing: the page's own reason for it, if it has one
        const slot = [0, 1].find((s) => page.files[s].problem !== null);
        if (slot !== undefined) {
          const [key, values] = page.files[slot].problem;
          // What the page could not do is no refusal of bluekey's.
          const own = key === 'readFailed' || key === 'noMemory';
          return { say: own ? [key, values] : [`refused${slot}`, {}, `${names[slot]}: ${text(key, values)}`],
            invalid: [`inputfile${slot + 1}`] };
        }
        const missing = [0, 1].filter((s) => page.files[s].size === null);
        if (missing.length === 1) {  // the views say which picture is missing
          return { say: [`missing${missing[0]}`, {}], invalid: [], waiting: true };
        }
        return { say: ['waiting', {}], invalid: [], waiting: true };
      }
    }
  }

  // The output's name: composite.bmp, or the next free one beside the inputs.
  function outputNameOf(files) {
    return outputName(files.map((entry) => entry.name));
  }

  // The command lines for the store's files and result: { posix, cmd, powershell }, each { line }
  // or { cannot: [text key, values] } (a shell that cannot carry a name), or, while bluekey would
  // refuse the inputs as they stand (or a picture is missing), null: the page hands out no line
  // bluekey would not run as shown. `clipOutput` is the joined clip's name.
  function linesOf({ files, result, clip }, clipOutput) {
    if (result?.outcome !== 'composited') {
      return null;
    }
    const names = [files[0].name, files[1].name, outputNameOf(files)];
    const operands = OPERANDS.map((name) => result.operands[name]);
    return clip ? recipeLines(names[0], clip.name, clipOutput, operands) : commandLines(names, operands);
  }

  const SHELLS = [['command', 'posix'], ['command-cmd', 'cmd'], ['command-powershell', 'powershell']];

  // The message box, the fields at fault, the command lines and Save, drawn from the store.
  // What the page says in place of the result's words (a pick off the foreground, ...) is the
  // store's notice.
  function createResult({ $, state, text, announcer, help }) {
    let lines = null;  // the command lines shown, which the Copy buttons copy

    // The joined clip's name: composite.mp4, or the next free one when the clip is called so.
    const clipOutputName = () => outputName([state.clip.name.replace(/\.mp4$/i, '.bmp')]).replace(/\.bmp$/, '.mp4');

    // A button that shows a view that some words tell of (offered where that view does not show
    // already): it chooses the view, and the picture takes the focus.
    function showButton(view) {
      const show = document.createElement('button');
      show.type = 'button';
      show.className = 'show-view';
      show.textContent = text(textKey('show', view));
      show.addEventListener('click', () => {
        state.setView(view);
        $('picture').focus();
      });
      return show;
    }

    // Puts words in the message box (see describe for `parts`) and says them aloud.
    function say(parts, isError, isWarning = false) {
      const box = $('message');
      box.textContent = '';
      box.className = isError ? 'error' : isWarning ? 'warning' : '';
      const [key, values, toolLine, sentence, meaning, toolLang, view] = parts;
      box.append(text(key, values));
      if (sentence) {
        box.append(' ', sentence);
      }
      if (toolLine) {
        box.append(help.toolLine(toolLine, toolLang));
      }
      if (meaning) {
        box.append(text(meaning));
      }
      const words = box.textContent;
      if (view && state.view !== view) {
        box.append(' ', showButton(view));
      }
      // A reason longer than the message's room scrolls there, and the keyboard can scroll it.
      if (box.scrollHeight > box.clientHeight) {
        box.tabIndex = 0;
      } else {
        box.removeAttribute('tabindex');
      }
      announcer.say('message', words);
    }

    // What the page says of the result now: also the sentence the picture's overlay repeats.
    function described() {
      return describe(state.result ?? { outcome: 'missing-picture' }, state, text);
    }

    // Each field at fault is marked and tied to the message, which says why; a picker's note (which
    // may lie far from the message, on a phone) says where to read it.
    function markInvalid(invalid) {
      for (const name of [...OPERANDS, 'inputfile1', 'inputfile2']) {
        const at = invalid.includes(name);
        $(name).setAttribute('aria-invalid', String(at));
        const base = name.startsWith('inputfile') ? [`note${name.at(-1)}`] : [];
        const described = [...base, ...(at ? ['message'] : [])].join(' ');
        if (described === '') {
          $(name).removeAttribute('aria-describedby');
        } else {
          $(name).setAttribute('aria-describedby', described);
        }
      }
    }

    function drawMessage() {
      const { say: words, invalid, waiting, warning } = described();
      markInvalid(invalid);
      if (state.notice) {
        say(state.notice.say, state.notice.error);
      } else {
        say(words, state.result?.outcome !== 'composited' && !waiting, warning);
      }
    }

    // The command lines, or in their place why there are none; Copy only beside a line; Save
    // under the output's name, only where bluekey composites.
    function drawCommands() {
      lines = linesOf(state, state.clip ? clipOutputName() : null);
      const { say: why } = described();
      for (const [id, shell] of SHELLS) {
        const line = lines?.[shell];
        const code = $(id);
        // Why there is none: said in full in the first place, and pointed to in the others.
        code.textContent = lines === null
          ? (shell === 'posix' ? text('commandNone', { reason: text(why[0], why[1]) + (why[2] ? ` ${why[2]}` : '') })
            : text('commandNoneShort'))
          : line.line ?? text(line.cannot[0], { ...line.cannot[1], why: text(line.cannot[1].why) });
        code.classList.toggle('cannot', line?.line === undefined);
        code.nextElementSibling.hidden = line?.line === undefined;  // its Copy button
      }
      // A clip's recipe takes more room than a command line; what runs past the room scrolls,
      // and the keyboard can scroll it: by the Copy buttons where there are any, else by the room
      // itself taking the focus (measured only then, so that an update lays the page out once).
      const section = $('command').closest('.commands');
      section.classList.toggle('recipe', state.clip !== null);
      const copied = SHELLS.some(([, shell]) => lines?.[shell]?.line !== undefined);
      if (!copied && section.scrollHeight > section.clientHeight) {
        section.tabIndex = 0;
      } else {
        section.removeAttribute('tabindex');
      }
      $('save').textContent = text('save', { name: outputNameOf(state.files) });
      $('save').disabled = state.result?.outcome !== 'composited';
    }

    // The copy buttons of the command lines: each copies its shell's line as drawn.
    for (const button of document.querySelectorAll('.copy')) {
      const shell = SHELLS.find(([id]) => id === button.dataset.copy)[1];
      // Counted as busy until the copy is done and its words are on their way.
      button.addEventListener('click', () => state.working(async () => {
        const line = lines?.[shell]?.line;
        if (line === undefined) {
          return;
        }
        try {
          await navigator.clipboard.writeText(line);
        } catch {
          const range = document.createRange();
          range.selectNodeContents($(button.dataset.copy));
          getSelection().removeAllRanges();
          getSelection().addRange(range);
          document.execCommand('copy');
        }
        state.setCopied(button.dataset.copy);
        // The button's name stays the shell's: the announcement says what was copied.
        announcer.say('copy', text(button.dataset.label.replace(/^copy/, 'copied')), { again: true });
      }));
    }

    // Each copy button says that it copied, for a moment after its line was copied.
    function drawCopied() {
      for (const button of document.querySelectorAll('.copy')) {
        button.textContent = text(state.copied?.id === button.dataset.copy ? 'copied' : 'copy');
      }
    }

    // The words of a copy go back after a moment (unless it was copied again meanwhile).
    function forgetCopied() {
      const copied = state.copied;
      if (copied) {
        setTimeout(() => {
          if (state.copied === copied) {
            state.setCopied(null);
          }
        }, 1500);
      }
    }

    return {
      effects: [{ name: 'copied', deps: ['copied'], draw: forgetCopied }],
      parts: [
        { name: 'copied', deps: ['copied', 'lang'], draw: drawCopied },
        { name: 'message', deps: ['result', 'notice', 'pick', 'picked', 'suggestion', 'lang', 'files', 'view'],
          draw: drawMessage },
        { name: 'commands', deps: ['result', 'files', 'clip', 'lang'], draw: drawCommands },
      ],
      say, showButton, described,
    };
  }

  Object.assign(exports, { describe, percentOf, outputNameOf, createResult });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyResult = {}));
