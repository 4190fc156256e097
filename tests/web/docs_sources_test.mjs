// The documents as they lie in the source tree and are installed: every link of every Markdown
// file leads to a file and a heading (read by markdown-it, anchors made by github-slugger as GitHub
// makes them), and an installed document only to installed files; every guide has its twin in the
// other language and is reached from the README of its language; every section that the tool's
// reasons or the tuner page send a reader to exists under the name they give it, in both
// languages; the Japanese documents keep the terms of the writing notes' table; the READMEs give
// CI's test command; mandoc finds nothing to say of the manual pages. Each check is also run on a
// planted slip, which it must find.
//
//   node docs_sources_test.mjs [--if-present] SOURCE MANDOC INSTALLED
//
// INSTALLED lists the documents installed with the tool, relative to SOURCE, joined by commas.
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  allTokens, elements, filesIn, isFileIn, markdownTokens, operands, parseHtml,
  readMarkdown, resolve, textOf,
} from './docs_common.mjs';
import { mandocInput } from '../../docs/html.mjs';

const [source, mandoc, installedList] = operands;
const installed = new Set(installedList.split(','));
const read = (name) => readFileSync(join(source, name), 'utf8');
const markdownFiles = filesIn(source, true).filter((n) => n.endsWith('.md'));
const isJapanese = (name) => /\.ja\.md$/.test(name);
const MANUALS = { en: 'man/bluekey.1', ja: 'man/ja/bluekey.1' };

// Where the links of the Markdown file `name`, whose text is `text`, lead nowhere: out of the
// tree, to a file that is not in it, or to a heading that the file does not have (a file that is
// not Markdown has none).
function brokenLinks(name, text) {
  const problems = [];
  for (const link of readMarkdown(text).links) {
    const { external, file, anchor } = resolve(name, link);
    if (external) {
      continue;
    }
    if (!isFileIn(source, file)) {
      problems.push(`${link}: no such file`);
    } else if (anchor !== '') {
      const headings = file.endsWith('.md') ? readMarkdown(file === name ? text : read(file)).headings : [];
      if (!headings.some((h) => h.anchor === anchor)) {
        problems.push(`${link}: no heading #${anchor} in ${file}`);
      }
    }
  }
  return problems;
}

test('markdown-it and github-slugger read the headings and links as GitHub does', () => {
  const cases = [
    ['Usage', 'usage'],
    ['Messages and exit status', 'messages-and-exit-status'],
    ['Messages in cmd.exe and PowerShell', 'messages-in-cmdexe-and-powershell'],
    ['The `bluekey: FILE: REASON` lines', 'the-bluekey-file-reason-lines'],
    ['[The tuner](docs/tuner.md) and **Save**', 'the-tuner-and-save'],
    ['Limits, exit statuses & the 4 GiB file', 'limits-exit-statuses--the-4-gib-file'],
    ['snake_case stays', 'snake_case-stays'],
    ['使い方', '使い方'],
    ['画像の準備 (Preparing pictures)', '画像の準備-preparing-pictures'],
    ['cmd.exe と PowerShell でのメッセージ', 'cmdexe-と-powershell-でのメッセージ'],
    ['「～」と全角の（括弧）、句読点。', 'と全角の括弧句読点'],
    ['メモリー・ブラウザー', 'メモリーブラウザー'],
    ['下限比 × 2 ÷ 3', '下限比--2--3'],
  ];
  for (const [heading, anchor] of cases) {
    assert.equal(readMarkdown(`# ${heading}\n`).headings[0].anchor, anchor, heading);
  }
  assert.deepEqual(readMarkdown('# Usage\n\n## Windows\n\n## Usage\n\n## Usage\n').headings.map((h) => h.anchor),
    ['usage', 'windows', 'usage-1', 'usage-2']);
  // A link in a code span or block is none; a reference link is one.
  assert.deepEqual(readMarkdown('`[a](x.md)`\n\n```\n[b](y.md)\n```\n\n[c][d]\n\n[d]: z.md\n').links, ['z.md']);
});

test('every link leads to a file and a heading', () => {
  assert.ok(markdownFiles.includes('README.md'));
  for (const name of markdownFiles) {
    assert.deepEqual(brokenLinks(name, read(name)), [], name);
  }
  // The slips a writer makes are found: a file or a heading that is not there, a link out of the
  // tree, an anchor into a file that is not Markdown.
  const readme = read('README.md');
  for (const slip of ['[a](docs/no-such-guide.md)', '[a](docs/tuner.md#no-such-heading)', '[a](#no-such-heading)',
    '[a](#usage-1)', '[a](../outside.md)', '[a](LICENSE#usage)', '![a](docs/none.png)']) {
    assert.notDeepEqual(brokenLinks('README.md', `${readme}\n${slip}\n`), [], slip);
  }
  assert.deepEqual(brokenLinks('README.md', `${readme}\n\`[a](nowhere.md)\` and\n\`\`\`\n[a](nowhere.md)\n\`\`\`\n`), []);
  assert.deepEqual(brokenLinks('docs/tuner.md', `[a](../README.md#usage) [b](#the-suggestion)\n${read('docs/tuner.md')}`), []);
});

// Installed, the READMEs and guides lie as in the source tree, without the sources beside them.
test('an installed document links only to installed files', () => {
  for (const name of installed) {
    assert.ok(isFileIn(source, name), `${name} is installed but not in the tree`);
  }
  for (const name of filesIn(join(source, 'docs'))) {
    if (/\.(md|png)$/.test(name)) {
      assert.ok(installed.has(`docs/${name}`), `docs/${name} is not installed`);
    }
  }
  for (const name of [...installed].filter((n) => n.endsWith('.md'))) {
    for (const link of readMarkdown(read(name)).links) {
      const { external, file } = resolve(name, link);
      assert.ok(external || installed.has(file), `${name} links to ${link}, which is not installed`);
    }
  }
});

const linksTo = (from, file) => readMarkdown(read(from)).links.some((l) => resolve(from, l).file === file);

test('every guide has its twin, links to it, and is reached from the README of its language', () => {
  const guides = markdownFiles.filter((n) => n.startsWith('docs/'));
  assert.ok(guides.length > 0);
  for (const name of guides) {
    const twin = isJapanese(name) ? name.replace(/\.ja\.md$/, '.md') : name.replace(/\.md$/, '.ja.md');
    assert.ok(isFileIn(source, twin), `no ${twin}`);
    assert.ok(linksTo(name, twin), `${name} does not link to ${twin}`);
    const readme = isJapanese(name) ? 'README.ja.md' : 'README.md';
    assert.ok(linksTo(readme, name), `${readme} does not link to ${name}`);
  }
  // The guides that other documents and the page link to by name.
  for (const guide of ['tuner', 'frames', 'windows', 'preparing-pictures', 'performance', 'development']) {
    assert.ok(isFileIn(source, `docs/${guide}.md`), guide);
  }
});

// A manual page as mandoc reads it, as HTML.
function manualHtml(name) {
  const html = execFileSync(mandoc, ['-T', 'html'], { input: mandocInput(read(name)), encoding: 'utf8' });
  return parseHtml(html).document;
}

// The section names in a text that sends the reader to one: `see "NAME"` in English (also as a
// C++ or JavaScript string, `see \"NAME\"`) and 「NAME」を参照 in Japanese.
function namedSections(text, japanese) {
  const pattern = japanese ? /「([^「」]+)」を参照/g : /see \\?"([^"\\]+)\\?"/g;
  return new Set([...text.matchAll(pattern)].map((m) => m[1]));
}

test('every section that the tool or the page names exists in both languages', () => {
  const english = new Set();
  for (const name of filesIn(join(source, 'src'))) {
    namedSections(read(`src/${name}`), false).forEach((n) => english.add(n));
  }
  assert.ok(english.has('Preparing pictures'));
  assert.deepEqual(namedSections('詳しくは「画像の準備」を参照してください。「前景」と「背景」を参照。', true),
    new Set(['画像の準備', '背景']));
  const texts = read('web/texts.js');
  namedSections(texts, false).forEach((n) => english.add(n));
  const japanese = namedSections(texts, true);
  const sections = (language) => ({
    markdown: markdownFiles.filter((n) => isJapanese(n) === (language === 'ja'))
      .flatMap((n) => readMarkdown(read(n)).headings.map((h) => h.title)),
    manual: [...elements(manualHtml(MANUALS[language]))].filter((e) => e.tagName === 'h1')
      .map((e) => textOf(e).replace(/\s+/g, ' ').trim()),
  });
  const en = sections('en');
  const ja = sections('ja');
  assert.ok(en.manual.includes('OPERANDS') && ja.manual.includes('引数'));
  for (const name of english) {
    assert.ok(en.markdown.includes(name), `no English heading ${name}`);
    assert.ok(en.manual.includes(name.toUpperCase()), `no ${name.toUpperCase()} in the manual`);
    assert.ok(ja.markdown.some((t) => t.includes(name)), `no Japanese heading with ${name}`);
    assert.ok(ja.manual.some((t) => t.includes(name)), `no section with ${name} in the Japanese manual`);
  }
  for (const name of japanese) {
    assert.ok(ja.markdown.some((t) => t.includes(name)), `no Japanese heading with ${name}`);
  }
});

// The forms that the writing notes' table of terms, whose head is `head`, says not to write (its
// third column), with what to write instead. A verb (the dictionary form, -す, or the polite one,
// -ます) is found in every form it takes, by its stem: 0 と読みます as 0 と読.
function termTable(notes, head) {
  const tokens = markdownTokens(notes);
  const rows = [];
  let table = null;
  let row = null;
  for (const token of tokens) {
    if (token.type === 'table_open') {
      table = [];
    } else if (token.type === 'tr_open') {
      row = [];
    } else if (token.type === 'inline' && row !== null) {
      row.push(token.content);
    } else if (token.type === 'tr_close') {
      table.push(row);
      row = null;
    } else if (token.type === 'table_close') {
      if (table[0].join('|') === head) {
        rows.push(...table.slice(1));
      }
      table = null;
    }
  }
  // A cell may list several forms ("A、B" or "A, B"), each with a note in brackets after it.
  return rows.flatMap(([, instead, forms]) => forms.replace(/\(.*?\)/g, '').split(/[、,]/).map((f) => f.trim())
    .filter((f) => f !== '').map((form) => ({ form: form.replace(/[ぁ-ゖ]ます$/, '').replace(/す$/, ''), instead })));
}

const TERMS = termTable(read('docs/development.md'), 'English|Japanese|not');

// Where a Japanese text uses a form that the table replaces; a katakana form inside a longer
// katakana word is another word (グレー in グレースケール).
function replacedTerms(text) {
  const problems = [];
  for (const { form, instead } of TERMS) {
    for (let at = text.indexOf(form); at !== -1; at = text.indexOf(form, at + form.length)) {
      if (!/[゠-ヿ]/.test(text[at + form.length] ?? '')) {
        problems.push(`${form} (write ${instead})`);
      }
    }
  }
  return problems;
}

// The Japanese documents, the manual page as mandoc reads it and the page's words keep the terms
// of the writing notes; the development guides, which list the forms they replace, are the
// exception.
test('the Japanese documents use the terms of the writing notes', () => {
  // The table is read, a verb in it by its stem, each of a cell's forms; the Japanese notes' table
  // lists the same forms.
  assert.deepEqual(termTable('| English | Japanese | not |\n|---|---|---|\n| x | y | 書き出します、x (z), 傾き |\n| w | v | |\n',
    'English|Japanese|not'), [{ form: '書き出', instead: 'y' }, { form: 'x', instead: 'y' }, { form: '傾き', instead: 'y' }]);
  assert.ok(TERMS.some((t) => t.form === '0 と読') && TERMS.some((t) => t.form === '書き出し直'));
  assert.deepEqual(termTable(read('docs/development.ja.md'), '英語|日本語|使わない表記').map((t) => t.form),
    TERMS.map((t) => t.form));
  const texts = {
    'README.ja.md': read('README.ja.md'),
    [MANUALS.ja]: textOf(manualHtml(MANUALS.ja)),
    'web/texts.js': read('web/texts.js'),
  };
  for (const name of markdownFiles.filter((n) => n.startsWith('docs/') && isJapanese(n) && n !== 'docs/development.ja.md')) {
    texts[name] = read(name);
  }
  for (const [name, text] of Object.entries(texts)) {
    assert.deepEqual(replacedTerms(text), [], name);
  }
  // A term against the table is found, in any of its forms; a longer katakana word is not it.
  for (const slip of ['背景をグレーにします。', '0 と読みます。', '0 と読む。', '書き出し直してください。', 'この文書は']) {
    assert.notDeepEqual(replacedTerms(`${texts['README.ja.md']}\n${slip}\n`), [], slip);
  }
  assert.deepEqual(replacedTerms('グレースケールの画像、クリップボード'), []);
});

test('the READMEs give the test command that CI runs', () => {
  const lines = read('.ci/run').split('\n');
  const command = lines[lines.indexOf("# The README's test command:") + 1];
  assert.match(command, /^cmake /);
  for (const name of ['README.md', 'README.ja.md']) {
    const blocks = [...allTokens(markdownTokens(read(name)))].filter((t) => t.type === 'fence' && t.info === 'sh');
    assert.ok(blocks.some((t) => t.content === `${command}\n`), `${name} does not give ${command}`);
  }
});

// What mandoc's checker says of a manual page, as the HTML is made of it.
function lint(roff) {
  const run = spawnSync(mandoc, ['-T', 'lint', '-W', 'warning'], { input: mandocInput(roff), encoding: 'utf8' });
  return `${run.stdout}${run.stderr}`.trim();
}

test('mandoc finds nothing to warn of in the manual pages', () => {
  for (const name of Object.values(MANUALS)) {
    assert.equal(lint(read(name)), '', name);
  }
  // A date it cannot read, a paragraph with nothing in it, a macro it does not know.
  const page = read(MANUALS.en);
  for (const [from, to] of [[/^\.TH .*$/m, '.TH BLUEKEY 1 "Dec 2026"'], [/^\.SH OPERANDS$/m, '.SH OPERANDS\n.PP\n.PP'],
    [/^\.SH OPERANDS$/m, '.SH OPERANDS\n.XX']]) {
    assert.notEqual(lint(page.replace(from, to)), '', to);
  }
});
