// The page's own script under node: the quoting of the three command lines against each shell's
// rules (the POSIX line run for real by sh), the frames recipe against the frames guide's and the
// manual's, the output's name, the updater under bursts of requests and results that arrive out of
// order, the controls' arithmetic, the zoom and the scrolling that follows the keyboard, the
// announcer, the help made from the documents, what the page says of a result and of a probed
// pixel, of a suggestion and the share of the subject it found as blue as the backdrop, and what
// set the thresholds last; the frame a clip's seek lands on, the strip that says it is stale, and
// the zoom about the pointer, in a stand-in for the page.
//
//   node script_test.mjs
import { createRequire } from 'node:module';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
const shell = require('../../web/shell.js');
const { createUpdater } = require('../../web/updater.js');
const controls = require('../../web/controls.js');
const texts = require('../../web/texts.js');
const views = require('../../web/views.js');
const { createAnnouncer } = require('../../web/announce.js');
const help = await import('../../web/help_section.mjs');
const { describe, percentOf } = require('../../web/result.js');
const { probeText, pickedValue } = require('../../web/probe.js');
const { createState } = require('../../web/state.js');
const { createClip } = require('../../web/clip.js');
const { createJobs } = require('../../web/jobs.js');
const { createViewer } = require('../../web/viewer.js');
const { createRender } = require('../../web/render.js');

// Names that each shell reads differently from the others, or not at all. `windows` is false for
// a name that Windows does not allow; `cmd` and `powershell` false where that shell cannot carry it.
const NAMES = [
  { name: 'plain.bmp' },
  { name: 'two words.bmp' },
  { name: '$HOME.bmp' },
  { name: '${x}$(id)`id`.bmp' },
  { name: '%PATH%.bmp', cmd: false },
  { name: '100%.bmp' },
  { name: '50% off 20%.bmp', cmd: false },
  { name: "it's.bmp" },
  { name: "it''s 'quoted'.bmp" },
  { name: '\u2018curly\u2019.bmp' },
  { name: '\u201alow\u201b quotes.bmp' },
  { name: 'fg,v2.bmp' },
  { name: 'a;b.bmp' },
  { name: 'R&D.bmp' },
  { name: 'a|b>c<d.bmp', windows: false },
  { name: 'up^caret.bmp' },
  { name: '(1) [2] {3}.bmp' },
  { name: 'back`tick.bmp' },
  { name: '@at #hash ~tilde.bmp' },
  { name: '!bang!.bmp' },
  { name: '-dash.bmp' },
  { name: '背景 画像.bmp' },
  { name: 'say "hi".bmp', windows: false },
  { name: 'star*.bmp', windows: false },
  { name: 'back\\slash.bmp', windows: false },
  { name: 'trailing.', windows: false },
  { name: 'tab\there.bmp', windows: false },
  { name: 'new\nline.bmp', windows: false },
  // Names Windows keeps for devices, with an extension or not, and names that only look like them.
  { name: 'con.bmp', windows: false },
  { name: 'NUL.tar.gz', windows: false },
  { name: 'LPT1.bmp', windows: false },
  { name: 'aux', windows: false },
  { name: 'console.bmp' },
  { name: 'com10.bmp' },
];

// What a program started by cmd.exe receives, by cmd's rules: %NAME% replaced where NAME is set
// (even inside double quotes), then ^ escapes the next character and & | < > end the command,
// both only outside double quotes; then the C runtime splits the line at spaces and tabs outside
// double quotes.
function cmdArguments(line, environment) {
  const expanded = line.replace(/%([^%]+)%/g, (whole, name) => environment[name.toUpperCase()] ?? whole);
  let out = '';
  let quoted = false;
  for (let i = 0; i < expanded.length; ++i) {
    const c = expanded[i];
    if (c === '"') {
      quoted = !quoted;
    } else if (!quoted && c === '^') {
      out += expanded[++i] ?? '';
      continue;
    } else if (!quoted && '&|<>'.includes(c)) {
      throw new Error(`cmd.exe reads ${c} in ${line} as an operator`);
    }
    out += c;
  }
  return crtArguments(out);
}

// The C runtime's split of a command line (no backslashes are in the names it gets here).
function crtArguments(line) {
  const args = [];
  let current = null;
  let quoted = false;
  for (const c of line) {
    if (c === '"') {
      quoted = !quoted;
      current ??= '';
    } else if (!quoted && (c === ' ' || c === '\t')) {
      if (current !== null) {
        args.push(current);
      }
      current = null;
    } else {
      current = (current ?? '') + c;
    }
  }
  if (current !== null) {
    args.push(current);
  }
  return args;
}

// What PowerShell passes to a program, by its rules in argument mode: a word in single quotes is
// taken as written, '' (or any typographic single quote doubled) standing for one quote; a bare
// word may hold none of PowerShell's syntax.
function powershellArguments(line) {
  const quotes = "'\u2018\u2019\u201a\u201b";
  const args = [];
  let i = 0;
  while (i < line.length) {
    if (line[i] === ' ') {
      ++i;
      continue;
    }
    if (quotes.includes(line[i])) {
      let word = '';
      for (++i; ; ++i) {
        if (i >= line.length) {
          throw new Error(`an unterminated string in ${line}`);
        }
        if (quotes.includes(line[i])) {
          if (quotes.includes(line[i + 1])) {
            word += line[++i];
            continue;
          }
          ++i;
          break;
        }
        word += line[i];
      }
      if (i < line.length && line[i] !== ' ') {
        throw new Error(`a string runs into a word in ${line}`);
      }
      args.push(word);
    } else {
      const end = line.indexOf(' ', i) < 0 ? line.length : line.indexOf(' ', i);
      const word = line.slice(i, end);
      if (/[,;()&$@{}|<>"`#]/.test(word) || (word.startsWith('-') && !/^-\d+$/.test(word))) {
        throw new Error(`PowerShell reads syntax in the bare word ${word}`);
      }
      args.push(word);
      i = end;
    }
  }
  return args;
}

const OPERANDS = [-3, 80, 40, 140];
const expectedFiles = (name, prefix) => [name.startsWith('-') ? prefix + name : name, 'fg.bmp', 'composite.bmp'];

test('posix lines, run by sh', () => {
  for (const { name } of NAMES) {
    const { posix } = shell.commandLines([name, 'fg.bmp', 'composite.bmp'], OPERANDS);
    assert.ok(posix.line.startsWith('bluekey '), posix.line);
    const script = `bluekey() { for a in "$@"; do printf '%s\\0' "$a"; done; }\n${posix.line}`;
    const out = execFileSync('sh', ['-c', script], { env: { HOME: '/home/user', x: 'X', PATH: process.env.PATH } });
    const args = out.toString('utf8').split('\0').slice(0, -1);
    assert.deepEqual(args, [...expectedFiles(name, './'), ...OPERANDS.map(String)], name);
  }
});

test('cmd.exe lines, by its rules', () => {
  const environment = { PATH: 'C:\\Windows', HOME: 'C:\\Users\\u', OFF: 'x', ' OFF 20': 'y' };
  for (const { name, windows = true, cmd = true } of NAMES) {
    const lines = shell.commandLines([name, 'fg.bmp', 'composite.bmp'], OPERANDS);
    if (!windows || !cmd) {
      assert.equal(lines.cmd.line, undefined, `${name}: ${lines.cmd.line}`);
      assert.equal(lines.cmd.cannot[0], windows ? 'cmdCannot' : 'windowsCannot');
      continue;
    }
    const args = cmdArguments(lines.cmd.line, environment);
    assert.deepEqual(args, ['bluekey.exe', ...expectedFiles(name, '.\\'), ...OPERANDS.map(String)], name);
  }
});

test('PowerShell lines, by its rules', () => {
  for (const { name, windows = true, powershell = true } of NAMES) {
    const lines = shell.commandLines([name, 'fg.bmp', 'composite.bmp'], OPERANDS);
    if (!windows || !powershell) {
      assert.equal(lines.powershell.line, undefined, `${name}: ${lines.powershell.line}`);
      continue;
    }
    const args = powershellArguments(lines.powershell.line);
    assert.deepEqual(args, ['.\\bluekey.exe', ...expectedFiles(name, '.\\'), ...OPERANDS.map(String)], name);
  }
});

// The frames recipe's commands as sh functions, for sh to run it without running them: each prints
// its arguments, each ended by a NUL, and then a record separator; ffprobe prints its own to
// standard error, and gives the rate.
const RECIPE_STUBS = ['mkdir', 'ffmpeg', 'ls', 'xargs']
  .map((command) => `${command}() { printf '%s\\0' ${command} "$@"; printf '\\036'; }`)
  .concat(['ffprobe() { printf \'%s\\0\' ffprobe "$@" >&2; printf 25; }']).join('\n');

test('the frames recipe: each name reaches ffprobe, ffmpeg and bluekey as it is, in sh and PowerShell', () => {
  for (const { name, windows = true, powershell = true } of NAMES) {
    const lines = shell.recipeLines(name, name, 'composite.mp4', OPERANDS);
    const run = spawnSync('sh', ['-c', `${RECIPE_STUBS}\n${lines.posix.line}`], { env: { PATH: process.env.PATH } });
    const calls = run.stdout.toString('utf8').split('\x1e').slice(0, -1).map((line) => line.split('\0').slice(0, -1));
    const named = name.startsWith('-') ? `./${name}` : name;
    assert.equal(run.stderr.toString('utf8').split('\0').at(-2), named, name);  // ffprobe ... CLIP
    assert.deepEqual(calls[1].slice(0, 5), ['ffmpeg', '-i', named, '-r', '25'], name);
    assert.deepEqual(calls[2].slice(4), ['bluekey', named, 'frames/{}', 'out/{}', ...OPERANDS.map(String)], name);
    assert.deepEqual(calls[3].slice(0, 7), ['ffmpeg', '-framerate', '25', '-i', 'out/%05d.bmp', '-i', named], name);
    assert.equal(lines.cmd.cannot[0], 'recipeCmd');
    if (!windows || !powershell) {
      assert.equal(lines.powershell.line, undefined, `${name}: ${lines.powershell.line}`);
      continue;
    }
    // The clip's word in the split line, as PowerShell hands it to ffmpeg (its options are bare
    // words that PowerShell passes to a program as they are).
    const all = lines.powershell.line;
    const word = all.slice(all.indexOf('ffmpeg -i ') + 'ffmpeg -i '.length, all.indexOf(' -r $rate '));
    assert.deepEqual(powershellArguments(word), [name.startsWith('-') ? `.\\${name}` : name], name);
  }
  assert.ok(texts.TEXTS.en.recipeCmd && texts.TEXTS.ja.recipeCmd);
});

test('the frames guide\'s recipes, in both languages, are the page\'s for its names and numbers', () => {
  const { posix, powershell } = shell.recipeLines('plate.bmp', 'shot.mp4', 'composite.mp4', [0, 0, 40, 140]);
  for (const guide of ['frames.md', 'frames.ja.md']) {
    const text = readFileSync(new URL(`../../docs/${guide}`, import.meta.url), 'utf8');
    const block = (language) => text.match(new RegExp(`^\`\`\`${language}\\n([^]*?)\\n\`\`\`$`, 'm'))?.[1];
    assert.equal(block('sh'), posix.line, `${guide}: its first sh block`);
    assert.equal(block('powershell'), powershell.line, `${guide}: its PowerShell block`);
  }
});

test('the manual pages\' frames recipe runs the commands of the page\'s, word for word', () => {
  // Each recipe run by sh with every command a stub (RECIPE_STUBS), so that the manual's lines,
  // broken to fit, are held to the page's as words.
  const calls = (script) => {
    const run = spawnSync('sh', ['-c', `${RECIPE_STUBS}\n${script}`], { env: { PATH: process.env.PATH } });
    assert.equal(run.status, 0, run.stderr.toString());
    return [run.stdout.toString('utf8'), run.stderr.toString('utf8')];
  };
  const page = calls(shell.recipeLines('plate.bmp', 'shot.mp4', 'composite.mp4', [0, 0, 40, 140]).posix.line);
  for (const manual of ['bluekey.1', 'ja/bluekey.1']) {
    const source = readFileSync(new URL(`../../man/${manual}`, import.meta.url), 'utf8');
    const example = source.split('.EX\n').map((part) => part.split('.EE\n')[0])
      .find((part) => part.startsWith('mkdir \\-p frames out'));
    assert.ok(example, `${manual}: no frames recipe`);
    const script = example.replaceAll('\\-', '-').replaceAll('\\(aq', "'").replaceAll('\\e', '\\');
    assert.deepEqual(calls(script), page, manual);
  }
});

test('every sentence in place of a line is said in both languages', () => {
  for (const key of ['cmdCannot', 'powershellCannot', 'windowsCannot', 'whyPercent', 'whyQuote', 'whyForbidden']) {
    for (const lang of ['en', 'ja']) {
      assert.ok(texts.TEXTS[lang][key], `${lang} ${key}`);
    }
  }
});

test('the output never takes an input\'s name', () => {
  assert.equal(shell.outputName(['bg.bmp', 'fg.bmp']), 'composite.bmp');
  assert.equal(shell.outputName(['composite.bmp', 'fg.bmp']), 'composite-1.bmp');
  assert.equal(shell.outputName(['Composite.BMP', 'composite-1.bmp']), 'composite-2.bmp');
  assert.equal(shell.outputName([null, 'composite.bmp']), 'composite-1.bmp');
});

// A fake engine: each run takes a while, reads the field as it stands when it starts.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a burst of requests: each press counts, only the latest result is drawn', async () => {
  const field = { value: '0' };
  const drawn = [];
  let runs = 0;
  const updater = createUpdater(async () => {
    ++runs;
    const seen = field.value;
    await sleep(5);
    return seen;
  }, (result, latest) => latest && drawn.push([updater.latest, result]));
  for (let i = 0; i < 10; ++i) {
    field.value = controls.addTo(field.value, 1, 0);  // a key press adds to the field as it stands
    updater.request();
    await sleep(1);
  }
  await updater.idle();
  assert.equal(field.value, '10');
  assert.deepEqual(drawn.at(-1), [10, '10']);
  assert.ok(runs < 10, `the burst ran ${runs} times`);
  assert.ok(drawn.every(([id], i) => i === 0 || id > drawn[i - 1][0]));
  assert.ok(updater.settled);
});

test('slow and quick results: one taken only while its request is the latest, the others told as dropped', async () => {
  const drawn = [];
  const dropped = [];
  const delays = [40, 5, 30, 1, 20, 10, 2];
  const updater = createUpdater(async (id) => {
    await sleep(delays[(id - 1) % delays.length]);
    return id;
  }, (result, latest) => {
    // A result is taken only while its request is the latest.
    assert.equal(latest, result === updater.latest, `result ${result} after request ${updater.latest}`);
    (latest ? drawn : dropped).push(result);
  });
  for (let i = 0; i < 12; ++i) {
    updater.request();
    await sleep(3);
  }
  await updater.idle();
  assert.equal(drawn.at(-1), 12);
  assert.ok(dropped.length > 0, 'no request was overtaken');
  assert.ok(drawn.every((id, i) => i === 0 || id > drawn[i - 1]), drawn.join(' '));
});

test('a run that fails is said, and the next request runs', async () => {
  const drawn = [];
  let fail = true;
  const updater = createUpdater(async () => {
    if (fail) {
      throw new Error('no memory');
    }
    return 'ok';
  }, (result, latest) => latest && drawn.push(result));
  updater.request();
  await updater.idle();
  assert.equal(drawn.at(-1).error.message, 'no memory');
  fail = false;
  updater.request();
  await updater.idle();
  assert.equal(drawn.at(-1), 'ok');
});

test('moves add to the field as it stands', () => {
  // Digits beyond what a whole number holds exactly add to the value bluekey read (it wraps them
  // at 32 bits), never to a number that prints as 1e+22, which bluekey would read as 1.
  const cases = [['5', 1, 0, '6'], [' -2 ', -10, 0, '-12'], ['', 3, 7, '10'], ['1e3', 1, 1, '2'], ['1.5', 1, 1, '2'],
    ['999999999', 1, 999999999, '1000000000'], ['9999999999999999999999', 1, -1304428545, '-1304428544'],
    ['-2147483649', 1, 2147483647, '2147483648']];
  for (const [value, delta, asRead, expected] of cases) {
    const field = { value };
    field.value = controls.addTo(field.value, delta, asRead);
    assert.equal(field.value, expected, value);
  }
});

test('settings keep the language and the operands, and survive what they cannot read', () => {
  const store = new Map();
  const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  controls.saveSettings(storage, 'ja', { xpos: '150', ypos: '80', thdmin: '40', thdmax: '140' });
  assert.deepEqual(controls.loadSettings(storage),
    { lang: 'ja', operands: { xpos: '150', ypos: '80', thdmin: '40', thdmax: '140' } });
  store.set(controls.STORAGE_KEY, '{not json');
  assert.deepEqual(controls.loadSettings(storage), {});
  assert.deepEqual(controls.loadSettings(null), {});
});

test('zoom: fit, the next level, and the scroll that keeps a point in place', () => {
  assert.equal(views.fitScale([390, 600], 3840, 2160, true), 390 / 3840);
  assert.equal(views.fitScale([1000, 500], 1000, 1000, false), 0.5);
  assert.equal(views.nextZoom('fit', 0.3, 1), '1');
  assert.equal(views.nextZoom('4', 4, -1), '2');
  assert.equal(views.nextZoom('1', 1, -1), 'fit');
  // From an exact level (1:1 chosen, or reached by the wheel), one level in or out.
  const steps = [['1', 1, 1, '2'], ['2', 2, 1, '4'], ['4', 4, 1, '8'], ['8', 8, 1, '8'], ['fit', 1, 1, '2'],
    ['fit', 2, -1, '1'], ['8', 8, -1, '4'], ['fit', 8.5, -1, '8']];
  for (const [zoom, scale, direction, next] of steps) {
    assert.equal(views.nextZoom(zoom, scale, direction), next, `${zoom} at ${scale}, ${direction}`);
  }
  // Picture point (2000, 1000) at 4:1, the canvas at (8, 8): the middle of a 800 x 600 stage.
  assert.deepEqual(views.scrollFor([2000, 1000], 4, [8, 8], { width: 800, height: 600 }), [7608, 3708]);
});

test('the view follows a box: as little scrolling as shows it, its middle when it is larger', () => {
  const view = [800, 600];
  // Already in view (16 from the edges): no scroll.
  assert.deepEqual(views.scrollToShow([100, 100, 8, 8], [50, 50], view, 16), [50, 50]);
  // Past the right and bottom edges: scrolled just far enough, the margin kept.
  assert.deepEqual(views.scrollToShow([1000, 700, 8, 8], [0, 0], view, 16), [224, 124]);
  // Before the left and top edges: back to it, never below 0.
  assert.deepEqual(views.scrollToShow([300, 20, 8, 8], [900, 400], view, 16), [284, 4]);
  assert.deepEqual(views.scrollToShow([4, 4, 8, 8], [900, 400], view, 16), [0, 0]);
  // A foreground wider than the view: its middle shows.
  assert.deepEqual(views.scrollToShow([0, 0, 4000, 100], [0, 0], view, 16), [1216, 0]);
});

test('the announcer says the last of a burst once, and news that did not change not again', () => {
  const said = [];
  const timers = new Map();
  let next = 0;
  const announcer = createAnnouncer((words) => said.push(words), {
    setTimer: (run) => { timers.set(++next, run); return next; },
    clearTimer: (id) => timers.delete(id),
  });
  const quiet = () => { const runs = [...timers.values()]; timers.clear(); runs.forEach((run) => run()); };
  for (let x = 101; x <= 111; ++x) {
    announcer.say('message', `the foreground at ${x}, 51`);
  }
  assert.equal(announcer.waiting, true);
  quiet();
  assert.deepEqual(said, ['the foreground at 111, 51']);
  assert.equal(announcer.waiting, false);
  // The same message again is not news; two channels at once are said together.
  announcer.say('message', 'the foreground at 111, 51');
  announcer.say('probe', 'blueness 171');
  quiet();
  assert.deepEqual(said.slice(1), ['blueness 171']);
  announcer.say('message', 'the foreground at 112, 51');
  announcer.say('probe', 'blueness 170');
  quiet();
  assert.deepEqual(said.slice(2), ['the foreground at 112, 51 blueness 170']);
  // A second copy is said again when asked to be.
  announcer.say('copy', 'Copied');
  quiet();
  announcer.say('copy', 'Copied', { again: true });
  quiet();
  assert.deepEqual(said.slice(3), ['Copied', 'Copied']);
  // The record keeps each text written, numbered, with the parts it joined.
  assert.deepEqual(announcer.said.map(({ n }) => n), [1, 2, 3, 4, 5]);
  assert.deepEqual(announcer.said[2].parts, ['the foreground at 112, 51', 'blueness 170']);
});

test('the help is the section of the document under its heading, escaped, as HTML', () => {
  const doc = [
    '# Guide', '', '## Preparing pictures', '', 'Turn a PNG into a <24-bit> bitmap',
    'with `convert a.png -type TrueColor a.bmp` & **check** it ([see](other.md)):', '',
    '```sh', '# not a heading', 'convert "x.png" x.bmp', '```', '',
    '### Profiles', '- keep it', '- or `-strip`', '', '| tool | flag |', '|---|---|', '| convert | -strip |',
    '', '## Messages', 'not in the help',
  ].join('\n');
  const html = help.helpSection('en', doc, ['Preparing pictures']);
  assert.ok(html.startsWith('<section class="help-text" lang="en" data-lang="en">\n<h2 id="help-title-en">Preparing pictures</h2>'), html);
  assert.ok(html.includes('<p>Turn a PNG into a &lt;24-bit&gt; bitmap with <code>convert a.png -type TrueColor a.bmp</code> ' +
    '&amp; <strong>check</strong> it (see):</p>'), html);
  assert.ok(html.includes('<pre><code># not a heading\nconvert &quot;x.png&quot; x.bmp</code></pre>'), html);
  assert.ok(html.includes('<h3>Profiles</h3>\n<ul><li>keep it</li><li>or <code>-strip</code></li></ul>'), html);
  assert.ok(html.includes('<thead><tr><th>tool</th><th>flag</th></tr></thead><tbody><tr><td>convert</td><td>-strip</td></tr></tbody>'), html);
  assert.ok(!html.includes('not in the help') && !html.includes('Messages'), html);
  // The first heading of the list that the document has; Japanese lines joined without a space.
  const ja = help.helpSection('ja', '### 画像の準備\n24 ビットの\nビットマップと PNG\nです。\n', ['Preparing pictures', '画像の準備']);
  assert.ok(ja.includes('<h2 id="help-title-ja">画像の準備</h2>') && ja.includes('<p>24 ビットのビットマップと PNG です。</p>'), ja);
  // A guide whose title gives the name in brackets, and whose first line leads to its twin.
  const guide = help.helpSection('ja', '# 画像の準備 (Preparing pictures)\n\n[English](x.md) | 日本語\n\n本文。\n', ['Preparing pictures']);
  assert.equal(guide, '<section class="help-text" lang="ja" data-lang="ja">\n' +
    '<h2 id="help-title-ja">画像の準備 (Preparing pictures)</h2>\n<p>本文。</p>\n</section>\n');
  assert.equal(help.helpSection('en', doc, ['Nowhere']), null);
});

test('the page\'s HTML says what the script says before the script runs', () => {
  // The words in index.html show until the script has put the language's in place (and where it
  // never runs): each must be the script's English text for its key, never a stale copy.
  const html = readFileSync(new URL('../../web/index.html', import.meta.url), 'utf8');
  let seen = 0;
  for (const [, key, words] of html.matchAll(/data-text="([A-Za-z0-9]+)"[^>]*>([^<]*)</g)) {
    ++seen;
    assert.equal(words, texts.TEXTS.en[key], `data-text="${key}"`);
  }
  for (const [tag, key] of html.matchAll(/<[^>]*data-label="([A-Za-z0-9]+)"[^>]*>/g)) {
    const label = /aria-label="([^"]*)"/.exec(tag);
    if (label !== null) {
      assert.equal(label[1], texts.TEXTS.en[key], `data-label="${key}"`);
    }
  }
  assert.ok(seen > 0);
});


// The page's words as the page says them in English, with the values filled in.
const en = (key, values) => texts.format('en', key, values);
const files = [{ name: 'bg.bmp', size: [320, 240], problem: null }, { name: 'fg.bmp', size: [160, 160], problem: null }];
const composited = { outcome: 'composited', operands: { xpos: 150, ypos: 80, thdmin: 40, thdmax: 140 }, message: null, reason: null, text: '' };

test('what the page says of each outcome, and which fields it marks', () => {
  const page = { lang: 'en', files, picked: null, pick: null, suggestion: null };
  const cases = [
    [composited, ['ok', { w: 320, h: 240, x: 150, y: 80 }], []],
    [{ outcome: 'threshold-message', message: 'thdmin-range', text: 'M' }, ['toolSays', {}, 'M', null, 'meaningThdminRange', 'ja'], ['thdmin']],
    [{ outcome: 'threshold-message', message: 'thdmax-range', text: 'M' }, ['toolSays', {}, 'M', null, 'meaningThdmaxRange', 'ja'], ['thdmax']],
    [{ outcome: 'threshold-message', message: 'threshold-order', text: 'M' }, ['toolSays', {}, 'M', null, 'meaningThresholdOrder', 'ja'], ['thdmin', 'thdmax']],
    [{ outcome: 'bad-background', reason: 'bit-count', text: 'bit count 32 is not supported' },
      ['refused0', {}, 'bluekey: bg.bmp: bit count 32 is not supported', null, null, 'en'], ['inputfile1']],
    [{ outcome: 'bad-foreground', reason: 'not-bmp', text: 'not a BMP file' },
      ['refused1', {}, 'bluekey: fg.bmp: not a BMP file', null, null, 'en'], ['inputfile2']],
    [{ outcome: 'no-overlap' }, ['noOverlap', {}], ['xpos', 'ypos']],
    [{ outcome: 'no-memory' }, ['noMemory', {}], []],
  ];
  for (const [result, say, invalid] of cases) {
    const said = describe(result, page, en);
    assert.deepEqual(said.say, say, result.outcome);
    assert.deepEqual(said.invalid, invalid, result.outcome);
    for (const key of [say[0], say[4]].filter(Boolean)) {
      assert.ok(texts.TEXTS.en[key] && texts.TEXTS.ja[key], key);
    }
  }
  // In Japanese, the tool's English line gets the sentence for its kind of reason beside it.
  const ja = describe(cases[5][0], { ...page, lang: 'ja' }, en);
  assert.equal(ja.say[3], texts.reasonSentence('not-bmp'));
  // A picture missing, and the page's own reason for one it could not make.
  const none = [{ name: null, size: null, problem: null }, { name: null, size: null, problem: null }];
  assert.deepEqual(describe({ outcome: 'missing-picture' }, { ...page, files: none }, en),
    { say: ['waiting', {}], invalid: [], waiting: true });
  assert.deepEqual(describe({ outcome: 'missing-picture' }, { ...page, files: [files[0], none[1]] }, en).say,
    ['missing1', {}]);
  const undecodable = { name: 'x.png', size: null, problem: ['decodeFailed', { name: 'x.png' }] };
  assert.deepEqual(describe({ outcome: 'missing-picture' }, { ...page, files: [files[0], undecodable] }, en),
    { say: ['refused1', {}, 'x.png: The browser cannot decode this picture: x.png'], invalid: ['inputfile2'] });
});

test('a suggestion that found enough of the subject as blue as the backdrop to warn of says how much, and offers the view', () => {
  const page = { lang: 'en', files, picked: null, pick: null };
  const clean = describe(composited, { ...page, suggestion: { min: 20, max: 90, subject: 4000, overlap: 30, warning: false } }, en);
  assert.deepEqual([clean.say[0], clean.warning], ['suggested', false]);
  const said = describe(composited, { ...page, suggestion: { min: 20, max: 90, subject: 4000, overlap: 480, warning: true } }, en);
  assert.equal(said.warning, true);
  assert.equal(said.say[0], 'suggestedOverlap');
  assert.equal(said.say[6], 'overlap', 'the view that shows where');
  for (const lang of ['en', 'ja']) {
    const words = texts.format(lang, said.say[0], said.say[1]);
    assert.ok(words.includes('20') && words.includes('90') && words.includes('12%'), words);
    assert.ok(texts.TEXTS[lang].showOverlap && texts.TEXTS[lang].viewOverlap, lang);
    assert.ok(words.includes(texts.TEXTS[lang].viewOverlap), `${lang}: the words name the view`);
  }
});

test('a share in percent: whole from 1% up, tenths below, never 0% of some nor 100% of less than all', () => {
  const cases = [
    [480, 4000, '12%'], [1, 3, '33%'], [2, 3, '67%'], [0, 10, '0%'], [0, 0, '0%'],
    [1, 100, '1%'], [3, 1000, '0.3%'], [1, 1000000, '0.1%'], [5, 1000, '0.5%'],
    [995, 1000, '99%'], [999999, 1000000, '99%'], [10, 10, '100%'],
  ];
  for (const [part, whole, said] of cases) {
    assert.equal(percentOf(part, whole), said, `${part} of ${whole}`);
  }
});

test('only what set the thresholds last is said: a pick after a suggestion, a new picture, a hand', () => {
  const state = createState();
  state.setEntry(0, files[0]);
  state.setEntry(1, files[1]);
  const says = () => describe(composited, state, en).say[0];
  state.thresholdsSetBy('suggestion', { min: 0, max: 167 });
  assert.equal(says(), 'suggested');
  state.setPick('thdmax');
  assert.equal(says(), 'pickHintThdmax');
  state.thresholdsSetBy('pick', { name: 'thdmax', value: 176, x: 5, y: 5, zero: false });
  assert.equal(says(), 'picked');
  state.setPick('thdmin');
  assert.equal(says(), 'pickHintThdmin');
  state.setPick(null);
  assert.equal(says(), 'ok', 'the suggestion is said again after a pick replaced it');
  state.thresholdsSetBy('suggestion', { min: 0, max: 167 });
  state.thresholdsSetBy('hand');
  assert.equal(says(), 'ok');
  state.thresholdsSetBy('pick', { name: 'thdmin', value: -67, x: 80, y: 80, zero: true });
  assert.equal(says(), 'pickedZero');
  state.setEntry(1, files[1]);  // a new foreground: what was said of the old one is not said
  assert.equal(says(), 'ok');
  // The warning goes with its suggestion: a hand, a pick or a new foreground ends both.
  const overlap = { min: 20, max: 90, subject: 4000, overlap: 480, warning: true };
  for (const end of [() => state.thresholdsSetBy('hand'), () => state.setEntry(1, files[1]),
    () => state.thresholdsSetBy('pick', { name: 'thdmax', value: 176, x: 5, y: 5, zero: false })]) {
    state.thresholdsSetBy('suggestion', overlap);
    assert.equal(says(), 'suggestedOverlap');
    end();
    assert.notEqual(says(), 'suggestedOverlap');
  }
  // What a pick sets: a subject pixel of negative blueness picks thdmin 0.
  assert.deepEqual(pickedValue('thdmin', -67), { value: 0, zero: true });
  assert.deepEqual(pickedValue('thdmax', -67), { value: -67, zero: false });
  assert.deepEqual(pickedValue('thdmin', 30), { value: 30, zero: false });
});

test('the probe\'s line for a pixel on the foreground, off it, and off the picture', () => {
  assert.equal(probeText(null, en), 'Point at the picture to see a pixel here.');
  const probe = { background: [155, 85], foreground: [5, 5], bgr: [230, 40, 50], blueness: 185, opacity: 0 };
  assert.equal(probeText(probe, en),
    'background 155, 85 · foreground 5, 5: B G R 230 40 50, blueness 185, opacity 0');
  assert.equal(probeText({ ...probe, opacity: null }, en),
    'background 155, 85 · foreground 5, 5: B G R 230 40 50, blueness 185, no opacity (the thresholds are refused)');
  assert.equal(probeText({ background: [10, 10], foreground: null }, en), 'background 10, 10 · not on the foreground');
  assert.equal(probeText({ background: null, foreground: [0, 0], bgr: [1, 2, 3], blueness: -1, opacity: 255 }, en),
    'off the background · foreground 0, 0: B G R 1 2 3, blueness -1, opacity 255');
});

test('a clip\'s frame is taken once the video holds the frame sought, however late a busy browser presents it', async () => {
  // A video whose seek ends before its frame is there: it holds the frame it had until it has
  // presented twice more, as a loaded machine's browser does.
  const step = 0.1;
  const video = new EventTarget();
  let held = 0;
  let sought = 0;
  let late = 0;
  Object.defineProperty(video, 'currentTime', {
    set(time) {
      sought = Math.floor(time / step) * step;
      late = 2;
      setTimeout(() => video.dispatchEvent(new Event('seeked')), 0);
    },
  });
  video.requestVideoFrameCallback = (presented) => setTimeout(() => {
    if (--late <= 0) {
      held = sought;
    }
    presented();
  }, 1);
  globalThis.VideoFrame = class {
    constructor() {
      Object.assign(this, { timestamp: held * 1e6, time: held, visibleRect: { width: 4, height: 2 },
        displayWidth: 4, displayHeight: 2 });
    }
    close() {}
  };
  globalThis.createImageBitmap = async (frame) => ({ time: frame.time });
  try {
    const clip = { video, step, frames: 12 };
    const { frameAt } = createClip({ $: () => ({ addEventListener() {} }), state: { clip },
      engine: {}, request() {} });
    for (const n of [7, 3, 12]) {
      const frame = await frameAt(clip, n);
      assert.ok(Math.abs(frame.bitmap.time - (n - 1) * step) < 1e-9, `frame ${n}: ${frame.bitmap.time}`);
      assert.deepEqual(frame.stored, [4, 2]);
    }
  } finally {
    delete globalThis.VideoFrame;
    delete globalThis.createImageBitmap;
  }
});

test('an engine that cannot run ends every call waiting for it, and every call after, with why, and its worker', async () => {
  const { startEngine } = require('../../web/engine_client.js');
  const { serve } = require('../../web/worker.js');
  const { tunerEngine } = require('../../web/engine.js');
  const page = { querySelectorAll: () => [{ textContent: '// the worker' }] };
  const workers = [];
  class Worker {
    constructor() {
      workers.push(this);
    }
    postMessage() {}
    terminate() {
      this.ended = true;
    }
  }
  // A worker whose script stops as it starts, as a browser reports it (an error event).
  class StoppedWorker extends Worker {
    constructor() {
      super();
      setTimeout(() => this.onerror({ message: 'Uncaught SyntaxError', preventDefault() {} }), 5);
    }
  }
  // The worker's own script (worker.js) run in place, over the engine (engine.js) on a module
  // that `start` gives: what fails is said as it is where it happens.
  const inPlace = (start) => class extends Worker {
    constructor() {
      super();
      this.answer = serve(start(), (data) => setTimeout(() => this.onmessage({ data }), 0));
    }
    postMessage(data) {
      this.answer(data);
    }
  };
  // A module whose every call finds no memory for its answer, as the browser says it when it
  // cannot make a buffer.
  const tables = { slot: ['background'] };
  const noMemory = {
    cwrap: (name) => ({
      tuner_table_count: () => 1, tuner_table_name: () => 'slot', tuner_table_size: () => 1,
      tuner_entry_name: (t, i) => tables.slot[i], tuner_entry_value: () => 0,
      tuner_view_count: () => 1, tuner_view_name: () => 'composite', tuner_view_size: () => 0,
      tuner_view_needs_composite: () => 1, tuner_view_foreground_moves: () => 1,
    })[name] ?? (() => {
      throw new RangeError('Array buffer allocation failed');
    }),
  };
  const cases = [
    ['a worker that stops as it starts', { Worker: StoppedWorker }, 'engine', /SyntaxError/],
    ['a module that cannot be loaded',
      { Worker: inPlace(() => Promise.reject(new Error('CompileError: wasm validation error'))) }, 'engine',
      /CompileError/],
    ['an engine that runs out of memory', { Worker: inPlace(async () => tunerEngine(noMemory)) }, 'memory',
      /allocation failed/],
    ['no worker', { Worker: undefined }, 'engine', /no worker/],
    ['no WebAssembly SIMD', { Worker, wasm: { validate: () => false } }, 'simd', /SIMD/],
  ];
  const real = globalThis.Worker;
  try {
    for (const [name, { Worker, wasm }, kind, detail] of cases) {
      globalThis.Worker = Worker;
      workers.length = 0;
      const told = [];
      const engine = startEngine(page, (failure) => told.push(failure), { wasm: wasm ?? WebAssembly });
      const snapshot = { tickets: [0, 0], operands: ['0', '0', '40', '140'] };
      const waiting = [engine.call('update', snapshot, 'composite', 500, { owed: [] }), engine.call('histogram')];
      for (const outcome of await Promise.allSettled(waiting)) {
        assert.equal(outcome.status, 'rejected', name);
        assert.equal(outcome.reason.kind, kind, name);
        assert.match(outcome.reason.message, detail, name);
      }
      await assert.rejects(engine.call('suggest'), (error) => error.kind === kind, `${name}: a call after`);
      assert.equal(told.length, 1, name);
      assert.equal(engine.failure.kind, kind, name);
      assert.ok(workers.every((worker) => worker.ended), `${name}: the worker is ended`);
    }
  } finally {
    globalThis.Worker = real;
  }
});

test('each failure is said as what it is, in both languages, and only a failed allocation as memory', () => {
  const page = { lang: 'en', files, picked: null, pick: null, suggestion: null };
  const failed = (kind) => ({ outcome: 'failed', failure: { kind, detail: 'why' } });
  const unread = [files[0], { name: 'fg.bmp', size: null, problem: ['readFailed', { name: 'fg.bmp', error: 'NotReadableError' }] }];
  const cases = [
    [failed('engine'), page, 'engineFailed', false],
    [failed('simd'), page, 'noSimd', false],
    [failed('memory'), page, 'engineNoMemory', true],
    [{ outcome: 'no-memory' }, page, 'noMemory', true],
    [{ outcome: 'missing-picture' }, { ...page, files: unread }, 'readFailed', false],
    [{ outcome: 'missing-picture' }, { ...page, files: [files[0], { ...unread[1], problem: ['noMemory', {}] }] },
      'noMemory', true],
  ];
  const said = new Set();
  for (const [result, at, key, memory] of cases) {
    const { say } = describe(result, at, en);
    assert.equal(say[0], key, key);
    for (const [lang, word] of [['en', 'memory'], ['ja', 'メモリー']]) {
      const words = texts.format(lang, say[0], say[1]);
      assert.ok(texts.TEXTS[lang][key], `${lang} ${key}`);
      assert.equal(words.includes(word), memory, `${lang}: ${words}`);
      said.add(words);
    }
  }
  assert.match(texts.format('en', 'readFailed', { name: 'fg.bmp', error: 'NotReadableError' }), /fg\.bmp.*NotReadableError/);
  assert.equal(said.size, 2 * (cases.length - 1), 'two kinds of failure are said alike');
});

test('the render draws, after each change, every part that depends on what changed, once, and no other', () => {
  const drawn = [];
  let nested = null;
  const part = (name, deps) => ({ name, deps, draw: (changed) => {
    drawn.push([name, [...changed].sort().join(' ')]);
    if (nested && name === 'picture') {
      const then = nested;
      nested = null;
      render(then);  // a change made while a part draws: rendered after this one
    }
  } });
  const render = createRender([part('picture', ['result', 'zoom']), part('probe', ['result', 'zoom', 'pointer']),
    part('commands', ['result', 'files', 'lang'])]);
  render(new Set(['zoom']));
  assert.deepEqual(drawn, [['picture', 'zoom'], ['probe', 'zoom']]);
  drawn.length = 0;
  render(new Set(['lang', 'pointer']));
  assert.deepEqual(drawn, [['probe', 'lang pointer'], ['commands', 'lang pointer']]);
  drawn.length = 0;
  render(new Set(['busy']));
  assert.deepEqual(drawn, []);
  nested = new Set(['pointer']);
  render(new Set(['result']));
  assert.deepEqual(drawn, [['picture', 'result'], ['probe', 'result'], ['commands', 'result'], ['probe', 'pointer']]);
});

test('the store: only named changes write, each renders once what it changed, and what set a value last is kept', () => {
  const renders = [];
  const state = createState();
  state.onChange((changed) => renders.push([...changed].sort()));
  assert.throws(() => { state.operands = {}; }, TypeError, 'a field written from outside');
  assert.throws(() => { state.operands.xpos = '5'; }, TypeError, 'an operand written from outside');
  state.typeOperand('xpos', '12');
  assert.deepEqual(renders, [['operands']]);
  state.setView('composite');  // as it was: nothing changed, nothing drawn
  assert.equal(renders.length, 1);
  // Keys add to the position as typed, or to the value bluekey read where no whole number is typed.
  state.setResult({ outcome: 'composited', operands: { xpos: 12, ypos: 7, thdmin: 40, thdmax: 140 } });
  state.typeOperand('ypos', '1e1');
  state.moveBy(1, -2);
  assert.deepEqual([state.operands.xpos, state.operands.ypos, state.follow], ['13', '5', 1]);
  assert.deepEqual(state.position(), [13, 5]);
  // A suggestion sets both thresholds and says so until a hand or a pick sets them otherwise.
  state.thresholdsSetBy('suggestion', { min: 20, max: 90, subject: 10, overlap: 0, warning: false });
  assert.deepEqual([state.operands.thdmin, state.operands.thdmax, state.suggestion.min], ['20', '90', 20]);
  state.typeOperand('thdmax', '91');
  assert.equal(state.suggestion, null);
  state.thresholdsSetBy('pick', { name: 'thdmin', value: -67, x: 1, y: 2, zero: true, set: 0 });
  assert.deepEqual([state.operands.thdmin, state.picked.value], ['0', -67]);
  // A pick mode started on the keyboard puts the probe on its cursor; the pointer takes it back.
  state.setPick('thdmax', [80, 80]);
  assert.deepEqual([state.pick, state.cursor, state.probeBy, state.picked], ['thdmax', [80, 80], 'cursor', null]);
  state.setPointer([5, 5]);
  assert.equal(state.probeBy, 'pointer');
  state.setPick('thdmax');
  assert.deepEqual([state.pick, state.cursor], [null, null]);
  // An opening claims its slot as it starts; the calls to the engine are made of the openings the
  // entries shown are of (the engine answers those of an opening no longer its newest as stale),
  // and of the operands as typed. A new foreground's histogram goes with the old one.
  assert.deepEqual([state.claimed(0), state.claimed(1)], [false, false]);
  const opening = state.opening(1);
  assert.deepEqual([state.claimed(0), state.claimed(1)], [false, true]);
  assert.deepEqual(state.snapshot(), { tickets: [0, 0], operands: ['13', '5', '0', '91'] });
  state.setHistogram([1, 2, 3]);
  state.setEntry(1, { name: 'b.bmp', size: [2, 2] }, opening);
  assert.equal(state.histogram, null);
  assert.deepEqual(state.snapshot().tickets, [0, opening]);
  // A new result: what the page said in its place goes; the count of drawn results moves on.
  state.setNotice({ say: ['pickOff', {}], error: true });
  const drawn = state.drawn;
  state.setResult({ outcome: 'composited', operands: { xpos: 13, ypos: 5, thdmin: 0, thdmax: 91 } });
  assert.deepEqual([state.notice, state.drawn], [null, drawn + 1]);
});

test('the probe tells of the pick mode\'s cursor where it leads, else of the pixel under the pointer\'s last place', () => {
  const { probedPixel } = require('../../web/probe.js');
  const result = { picture: { width: 10, height: 10 } };
  const under = ([x, y]) => (x < 100 && y < 100 ? [Math.floor(x / 10), Math.floor(y / 10)] : null);
  const cases = [
    [{ result, probeBy: 'pointer', cursor: [1, 1], pointer: [35, 47] }, [3, 4]],
    [{ result, probeBy: 'cursor', cursor: [1, 1], pointer: [35, 47] }, [1, 1]],
    [{ result, probeBy: 'cursor', cursor: null, pointer: [35, 47] }, [3, 4]],
    [{ result, probeBy: 'pointer', cursor: null, pointer: [135, 47] }, null],
    [{ result, probeBy: 'pointer', cursor: null, pointer: null }, null],
    [{ result: { picture: null }, probeBy: 'cursor', cursor: [1, 1], pointer: [35, 47] }, null],
  ];
  for (const [fields, pixel] of cases) {
    assert.deepEqual(probedPixel(fields, under), pixel, JSON.stringify(fields));
  }
});

test('a clip\'s frame at 30000/1001 frames a second, its times stored to the millisecond, is the frame sought', async () => {
  // ffmpeg stores the times of an NTSC-rate clip to the millisecond in WebM: frame k (from 0)
  // starts at k * 1001/30000 seconds rounded, a little before or after its true start. The video
  // shows, after a seek, the frame whose time is the last at or before the time sought, and
  // presents it again whenever asked for the next.
  const step = 1001 / 30000;
  const frames = 120;
  const starts = Array.from({ length: frames }, (_, k) => Math.round(k * step * 1000) / 1000);
  const video = new EventTarget();
  let held = 0;
  Object.defineProperty(video, 'currentTime', {
    set(time) {
      held = starts.findLast((start) => start <= time) ?? 0;
      queueMicrotask(() => video.dispatchEvent(new Event('seeked')));
    },
  });
  video.requestVideoFrameCallback = (presented) => queueMicrotask(presented);
  globalThis.VideoFrame = class {
    constructor() {
      Object.assign(this, { timestamp: Math.round(held * 1e6), time: held, visibleRect: { width: 4, height: 2 },
        displayWidth: 4, displayHeight: 2 });
    }
    close() {}
  };
  globalThis.createImageBitmap = async (frame) => ({ time: frame.time });
  try {
    const clip = { video, step, frames };
    const { frameAt } = createClip({ $: () => ({ addEventListener() {} }), state: { clip },
      engine: {}, request() {} });
    const wrong = [];
    for (let n = 1; n <= frames; ++n) {
      const { bitmap } = await frameAt(clip, n);
      if (bitmap.time !== starts[n - 1]) {
        wrong.push(`frame ${n} showed the frame at ${bitmap.time} s, not ${starts[n - 1]} s`);
      }
    }
    assert.deepEqual(wrong, []);
  } finally {
    delete globalThis.VideoFrame;
    delete globalThis.createImageBitmap;
  }
});

// A stand-in for the little of the DOM that a module touches: elements that hold their children,
// classes, attributes and data, and find their descendants by tag name.
class FakeElement {
  constructor(tag = 'div') {
    Object.assign(this, { tagName: tag.toUpperCase(), children: [], dataset: {}, attributes: new Map(),
      classes: new Set(), hidden: false, style: {}, value: '', text: '' });
    this.classList = {
      toggle: (name, on = !this.classes.has(name)) => (on ? this.classes.add(name) : this.classes.delete(name)),
      add: (name) => this.classes.add(name),
      remove: (name) => this.classes.delete(name),
      contains: (name) => this.classes.has(name),
    };
  }
  get textContent() {
    return this.text + this.children.map((child) => child.textContent).join('');
  }
  set textContent(words) {
    this.text = words;
    this.children = [];
  }
  append(...nodes) {
    this.children.push(...nodes);
  }
  addEventListener(type, listener) {
    this.listeners ??= new Map();
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  dispatch(type, event) {
    for (const listener of this.listeners?.get(type) ?? []) {
      listener(event);
    }
  }
  setAttribute(name, value) {
    this.attributes.set(name, String(value));
  }
  getAttribute(name) {
    return this.attributes.get(name) ?? null;
  }
  querySelectorAll(tag) {
    return this.children.flatMap((child) => [
      ...(child.tagName === tag.toUpperCase() ? [child] : []), ...child.querySelectorAll(tag)]);
  }
}

test('the strip says it was made of something else once the numbers or the background change', async () => {
  const elements = new Map();
  const $ = (id) => elements.get(id) ?? elements.set(id, new FakeElement()).get(id);
  const state = createState();
  const operands = { xpos: 150, ypos: 80, thdmin: 40, thdmax: 140 };
  const clip = { frameAt: async (current, n) => ({ bitmap: { n } }), show() {} };
  // Each job is the tool's run with the numbers as the fields hold them.
  const engine = { call: async () => ({ outcome: 'composited', operands, text: '' }) };
  globalThis.document = { createElement: (tag) => new FakeElement(tag) };
  try {
    const jobs = createJobs({ $, state, engine, text: en, clip });
    state.onChange(createRender(jobs.parts));
    // A background and a clip open, the result drawn; then the strip is made.
    const openBackground = () => state.setEntry(0, files[0], state.opening(0));
    openBackground();
    state.setClip({ frames: 240 });
    state.setResult({ ...composited, operands });
    await jobs.runStrip();
    const stale = () => {
      const strip = $('strip');
      const marked = strip.classList.contains('stale');
      assert.equal($('strip-note').hidden, !marked);
      for (const button of strip.querySelectorAll('button')) {
        const name = en('stripFrame', { n: button.dataset.frame });
        assert.equal(button.getAttribute('aria-label'), marked ? en('stripStaleFrame', { frame: name }) : name);
      }
      return marked;
    };
    assert.equal($('strip').querySelectorAll('button').length, 6);
    assert.equal(stale(), false, 'a strip just made');
    state.setResult({ ...composited, operands: { ...operands, thdmax: 150 } });
    assert.equal(stale(), true, 'another thdmax');
    state.setResult({ ...composited, operands });
    assert.equal(stale(), false, 'the numbers it was made with again');
    // Another background, with the same numbers: what the strip shows is not what the tool would
    // make now.
    openBackground();
    state.setResult({ ...composited, operands });
    assert.equal(stale(), true, 'another background, the same numbers');
    await jobs.runStrip();
    assert.equal(stale(), false, 'the strip made again');
  } finally {
    delete globalThis.document;
  }
});

test('the strip speaks the language chosen, after it was made in another', async () => {
  const elements = new Map();
  const $ = (id) => elements.get(id) ?? elements.set(id, new FakeElement()).get(id);
  const state = createState();
  const clip = { frameAt: async (current, n) => ({ bitmap: { n } }), show() {} };
  // Frame 1 composited, the others refused: a caption with the tool's words after it.
  const engine = { call: async (kind, { bitmap }) => (bitmap.n === 1
    ? { ...composited, bytes: new Uint8Array(2) } : { outcome: 'no-overlap', operands: composited.operands, text: '' }) };
  const text = (key, values) => texts.format(state.lang, key, values);
  globalThis.document = { createElement: (tag) => new FakeElement(tag) };
  try {
    const jobs = createJobs({ $, state, engine, text, clip });
    state.onChange(createRender(jobs.parts));
    state.setEntry(0, files[0], state.opening(0));
    state.setClip({ frames: 240 });
    state.setResult(composited);
    await jobs.runStrip();
    const says = (lang, stale) => {
      const said = (key, values) => texts.format(lang, key, values);
      const buttons = $('strip').querySelectorAll('button');
      assert.equal(buttons.length, 6);
      for (const button of buttons) {
        const n = button.dataset.frame;
        const name = said('stripFrame', { n });
        const caption = button.querySelectorAll('span')[0].textContent;
        assert.equal(caption, n === 1 ? name : `${name} — no-overlap`, lang);
        assert.equal(button.getAttribute('aria-label'), stale ? said('stripStaleFrame', { frame: name }) : name, lang);
      }
      assert.equal($('strip-note').textContent, stale ? said('stripStale') : '');
    };
    says('en', false);
    state.setLanguage('ja');
    says('ja', false);
    state.setResult({ ...composited, operands: { ...composited.operands, thdmax: 150 } });
    says('ja', true);
    state.setLanguage('en');
    says('en', true);
  } finally {
    delete globalThis.document;
  }
});

test('Ctrl with the wheel zooms about the point under the pointer, in and out at every level', () => {
  // The stage's box at (100, 60) in the window, 800 x 600, with a padding of 8 round the canvas,
  // which is centred across it while narrower (margin: auto). It scrolls in whole pixels, no
  // further than its content.
  const [left, top, width, height, padding] = [100, 60, 800, 600, 8];
  const picture = [3840, 2160];
  const canvas = new FakeElement('canvas');
  const stage = new FakeElement();
  const drawn = (axis) => parseFloat(axis === 0 ? canvas.style.width : canvas.style.height) || 0;
  const room = [width, height];
  const offset = (axis) => padding + (axis === 0 ? Math.max(0, (width - 2 * padding - drawn(0)) / 2) : 0);
  const scroll = [0, 0];
  const scrollTo = (axis, value) => {
    scroll[axis] = Math.round(Math.min(Math.max(value, 0), Math.max(0, drawn(axis) + 2 * padding - room[axis])));
  };
  Object.defineProperties(stage, {
    clientWidth: { get: () => width },
    clientHeight: { get: () => height },
    scrollLeft: { get: () => scroll[0], set: (value) => { scrollTo(0, value); } },
    scrollTop: { get: () => scroll[1], set: (value) => { scrollTo(1, value); } },
  });
  stage.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height });
  Object.defineProperties(canvas, {
    offsetLeft: { get: () => offset(0) },
    offsetTop: { get: () => offset(1) },
  });
  canvas.getBoundingClientRect = () => {
    const [x, y] = [left + offset(0) - scroll[0], top + offset(1) - scroll[1]];
    return { left: x, top: y, width: drawn(0), height: drawn(1), right: x + drawn(0), bottom: y + drawn(1) };
  };
  const elements = new Map([['picture', canvas], ['stage', stage]]);
  const $ = (id) => elements.get(id) ?? elements.set(id, new FakeElement()).get(id);
  const page = { document: { querySelectorAll: () => [], addEventListener() {} },
    ResizeObserver: class { observe() {} }, matchMedia: () => ({ matches: false }) };
  Object.assign(globalThis, page);
  try {
    const state = createState();
    const viewer = createViewer({ $, state, text: en, result: { described: () => ({ say: ['ok', {}] }) },
      views: [{ name: 'composite', foregroundMoves: true }] });
    state.onChange(createRender(viewer.parts));
    state.setResult({ ...composited, picture: { width: picture[0], height: picture[1] } });
    // The picture's point under a pointer at (x, y) in the window.
    const under = ([x, y]) => {
      const box = canvas.getBoundingClientRect();
      return [(x - box.left) / viewer.scale, (y - box.top) / viewer.scale];
    };
    // From each level, in and out, with the pointer near the stage's corners and in its middle, an
    // odd and an even number of pixels in: at 2:1 and above some point inside a picture pixel.
    // The fitted picture is zoomed about its middle: about a point near its edge, the stage could
    // not scroll far enough to keep it.
    const middle = [[left + 401, top + 221]];
    const pointers = [[left + 51, top + 37], [left + 402, top + 300], [left + 767, top + 575]];
    const cases = [['fit', -1, '1', middle], ['1', -1, '2'], ['2', -1, '4'], ['4', -1, '8'], ['8', -1, '8'],
      ['8', 1, '4'], ['4', 1, '2'], ['2', 1, '1']];
    for (const [from, deltaY, to, at = pointers] of cases) {
      for (const pointer of at) {
        state.setZoom(from);
        stage.scrollLeft += 37;  // off the middle it starts at
        stage.scrollTop -= 23;
        const before = under(pointer);
        let prevented = false;
        stage.dispatch('wheel', { ctrlKey: true, deltaY, clientX: pointer[0], clientY: pointer[1],
          preventDefault: () => { prevented = true; } });
        const after = under(pointer);
        const what = `${from} to ${to} at ${pointer}: picture point ${before} under the pointer, then ${after}`;
        assert.ok(before.every((v, axis) => v >= 0 && v < picture[axis]), what);
        assert.ok(prevented, what);
        assert.equal(state.zoom, to, what);
        // Scrolling in whole pixels may move it by up to one pixel of the screen.
        assert.ok(Math.abs(after[0] - before[0]) * viewer.scale <= 1 && Math.abs(after[1] - before[1]) * viewer.scale <= 1, what);
      }
    }
  } finally {
    for (const name of Object.keys(page)) {
      delete globalThis[name];
    }
  }
});
