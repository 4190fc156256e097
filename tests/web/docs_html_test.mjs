// The documents as the Windows zip holds them, made by docs/html.mjs, read by parse5 as a browser
// reads them: the folder holds every README and guide as HTML, their pictures and the manual in
// both languages, and nothing else; each is HTML without a fault of markup or an id given twice, in
// its language; every link leads to a file and an id inside the folder; every code span that names
// a manual page leads to the manual in that page's language; and each README and guide shows what
// markdown-it makes of its Markdown: the same text, emphasis, code, lists, tables, headings (with
// GitHub's anchors as ids) and links. Each check is also run on a planted slip, which it must find.
//
//   node docs_html_test.mjs [--if-present] FOLDER SOURCE FILES OTHERS INSTALLED
//
// FOLDER is the build's folder of the documents as HTML, laid out as in the zip; where the
// environment's BLUEKEY_UNZIPPED names a folder, that one is checked instead, the unzipped zip,
// which holds OTHERS beside the documents. FILES lists the documents as HTML, INSTALLED the
// Markdown documents and pictures they are made of (relative to SOURCE), each joined by commas.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  attribute, elements, filesIn, isFileIn, markdownHtml, operands, parseHtml, parseHtmlFragment, readIn,
  readMarkdown, resolve, textOf,
} from './docs_common.mjs';

const [built, source, filesList, othersList, installedList] = operands;
const unzipped = process.env.BLUEKEY_UNZIPPED ?? '';
const folder = unzipped !== '' ? unzipped : built;
const files = filesList.split(',');
const others = othersList.split(',');
const installed = installedList.split(',');
const htmlName = (markdown) => markdown.replace(/\.md$/, '.html');
const MANUALS = { en: 'docs/manual.html', ja: 'docs/manual.ja.html' };

test('the folder holds the manual and every document as HTML, each in its language', () => {
  for (const name of installed) {
    if (/\.(md|png)$/.test(name)) {
      assert.ok(files.includes(htmlName(name)), name);
    }
  }
  for (const name of ['README.html', 'README.ja.html', MANUALS.en, MANUALS.ja]) {
    assert.ok(files.includes(name), name);
  }
  assert.deepEqual(filesIn(folder), [...files, ...(unzipped !== '' ? others : [])].sort());
  for (const name of files.filter((n) => n.endsWith('.html'))) {
    const { document, errors } = parseHtml(readIn(folder, name));
    assert.deepEqual(errors, [], `${name}: faults of markup`);
    const ids = [...elements(document)].map((e) => attribute(e, 'id')).filter((id) => id !== null);
    assert.deepEqual(ids.filter((id, i) => ids.indexOf(id) !== i), [], `${name}: ids given twice`);
    assert.equal(document.childNodes[0].nodeName, '#documentType', `${name}: no <!DOCTYPE html>`);
    const html = [...elements(document)].find((e) => e.tagName === 'html');
    assert.equal(attribute(html, 'lang'), /\.ja\.html$/.test(name) ? 'ja' : 'en', name);
    assert.ok([...elements(document)].some((e) => e.tagName === 'meta' && /^utf-8$/i.test(attribute(e, 'charset') ?? '')),
      `${name}: no <meta charset="utf-8">`);
  }
  // A fault of markup is found.
  assert.notDeepEqual(parseHtml('<!DOCTYPE html><html lang="en"><p id="a" id="b">x</p></html>').errors, []);
});

// The targets of an HTML document's links and pictures, and the ids of its elements.
function readHtml(text) {
  const all = [...elements(parseHtml(text).document)];
  return {
    links: all.flatMap((e) => ['href', 'src'].map((a) => attribute(e, a)).filter((v) => v !== null)),
    ids: new Set(all.map((e) => attribute(e, 'id')).filter((v) => v !== null)),
  };
}

// Where the links of the document `name`, whose text is `text`, lead nowhere: out of the folder,
// to a file that is neither in it nor among the zip's others, or to an id its target lacks.
function brokenLinks(name, text) {
  const problems = [];
  for (const link of readHtml(text).links) {
    const { external, file, anchor } = resolve(name, link);
    if (external) {
      continue;
    }
    if (file === '') {
      problems.push(`${link}: outside the folder`);
    } else if (!isFileIn(folder, file) && !others.includes(file)) {
      problems.push(`${link}: no such file`);
    } else if (anchor !== '' && !readHtml(file === name ? text : readIn(folder, file)).ids.has(anchor)) {
      problems.push(`${link}: no id ${anchor} in ${file}`);
    }
  }
  return problems;
}

test('every link leads to a file and an id in the folder', () => {
  const documents = filesIn(folder).filter((n) => n.endsWith('.html') && n !== 'bluekey-tuner.html');
  for (const name of documents) {
    assert.deepEqual(brokenLinks(name, readIn(folder, name)), [], name);
  }
  const linksTo = (from, to) => readHtml(readIn(folder, from)).links.some((l) => resolve(from, l).file === to);
  for (const [from, to] of [['README.html', 'README.ja.html'], ['README.ja.html', 'README.html'],
    ['README.html', MANUALS.en], ['README.ja.html', MANUALS.ja], ['README.html', 'docs/windows.html'],
    ['README.ja.html', 'docs/windows.ja.html'], [MANUALS.en, MANUALS.ja], [MANUALS.ja, MANUALS.en],
    ['docs/windows.html', 'docs/windows.ja.html']]) {
    assert.ok(linksTo(from, to), `${from} does not link to ${to}`);
  }
  // A file or an id that is not there, a link out of the folder, a missing picture are found; a
  // link to the web is not followed.
  const readme = readIn(folder, 'README.html');
  for (const slip of ['<a href="docs/no-such-guide.html">', '<a href="docs/windows.html#no-such-id">',
    '<a href="#no-such-id">', '<a href="../outside.html">', '<img src="docs/none.png">']) {
    assert.notDeepEqual(brokenLinks('README.html', readme + slip), [], slip);
  }
  assert.deepEqual(brokenLinks('README.html', `${readme}<a href="https://example.org/x.html">`), []);
});

// The language of the manual page that a code span names, or null: `man bluekey`, `man -L ja
// bluekey`, `man/bluekey.1`, `man -l man/ja/bluekey.1`.
function manualNamed(code) {
  const match = /^(?:man(?: -L ([a-z]+))? bluekey|(?:man -l )?man\/(?:([a-z]+)\/)?bluekey\.1)$/.exec(code);
  return match === null ? null : match[1] ?? match[2] ?? 'en';
}

// Where a document's code spans that name a manual page do not lead to the manual in that page's
// language.
function misledManualNames(name, text) {
  const problems = [];
  for (const code of [...elements(parseHtml(text).document)].filter((e) => e.tagName === 'code')) {
    const language = manualNamed(textOf(code));
    if (language === null) {
      continue;
    }
    const link = code.parentNode.tagName === 'a' ? attribute(code.parentNode, 'href') : null;
    if (link === null) {
      problems.push(`${textOf(code)} is no link`);
    } else if (resolve(name, link).file !== MANUALS[language]) {
      problems.push(`${textOf(code)} leads to ${link}, not to ${MANUALS[language]}`);
    }
  }
  return problems;
}

test('every manual page a document names leads to the manual in that page\'s language', () => {
  let named = '';
  for (const name of files.filter((n) => n.endsWith('.html'))) {
    const text = readIn(folder, name);
    assert.deepEqual(misledManualNames(name, text), [], name);
    named += [...elements(parseHtml(text).document)].filter((e) => e.tagName === 'code')
      .map((e) => `${manualNamed(textOf(e))} `).join('');
  }
  assert.match(named, /\ben\b/);
  assert.match(named, /\bja\b/);
  // The English manual's span led to the Japanese one, and the Japanese one's left as plain code.
  const readme = readIn(folder, 'README.html');
  assert.match(readme, /<a href="docs\/manual\.html"><code>man bluekey<\/code><\/a>/);
  for (const slip of [readme.replace(/"docs\/manual\.html"><code>man bluekey</g, '"docs/manual.ja.html"><code>man bluekey<'),
    `${readme}<a href="docs/manual.html"><code>man -L ja bluekey</code></a>`, `${readme}<code>man -L ja bluekey</code>`]) {
    assert.notDeepEqual(misledManualNames('README.html', slip), []);
  }
});

// The text a reader sees: a picture as its alt text, a block or a cell apart from the next, white
// space as one space, none where a line breaks Japanese text (as docs/html.mjs joins a paragraph's
// lines).
const BLOCKS = new Set(['p', 'li', 'td', 'th', 'tr', 'pre', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'table']);
function shownText(node) {
  if (node.nodeName === '#text') {
    return node.value;
  }
  if (node.tagName === 'img') {
    return ` [${attribute(node, 'alt')}] `;
  }
  const text = (node.childNodes ?? []).map(shownText).join('');
  return BLOCKS.has(node.tagName) ? ` ${text} ` : text;
}

function shown(node) {
  const wide = '[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]';
  return shownText(node).replace(/\s+/g, ' ').replace(new RegExp(`(${wide}) (?=${wide})`, 'gu'), '$1').trim();
}

// Where two texts first differ, with a few words around it.
function firstDifference(actual, expected) {
  let at = 0;
  while (at < actual.length && actual[at] === expected[at]) {
    ++at;
  }
  return `the HTML shows "${actual.slice(Math.max(0, at - 40), at + 40)}" where the Markdown shows ` +
    `"${expected.slice(Math.max(0, at - 40), at + 40)}"`;
}

// What a document shows: its text, its marks (emphasis, code, lists, tables), its headings and its
// links, each in order, but the links that docs/html.mjs adds to code spans that name a manual page.
function showing(root) {
  const all = [...elements(root)];
  return {
    text: shown(root),
    marks: all.filter((e) => ['strong', 'em', 'code', 'pre', 'ul', 'ol', 'li', 'table', 'th', 'td'].includes(e.tagName))
      .map((e) => e.tagName),
    headings: all.filter((e) => /^h[1-6]$/.test(e.tagName)).map((e) => `${e.tagName} ${shown(e)}`),
    links: all.filter((e) => (e.tagName === 'a' && !(e.childNodes.length === 1 && e.childNodes[0].tagName === 'code' &&
      manualNamed(textOf(e)) !== null)) || e.tagName === 'img').map((e) => decodeURI(attribute(e, 'href') ?? attribute(e, 'src'))),
  };
}

// What markdown-it makes of a Markdown document, its links to Markdown made links to its HTML.
function markdownShowing(markdown) {
  const shows = showing(parseHtmlFragment(markdownHtml(markdown)));
  shows.links = shows.links.map((link) => (/^[A-Za-z][A-Za-z0-9+.-]*:/.test(link) ? link
    : link.replace(/^([^#]*)\.md(#|$)/, '$1.html$2')));
  return shows;
}

function htmlShowing(html) {
  return showing([...elements(parseHtml(html).document)].find((e) => e.tagName === 'main'));
}

test('each README and guide shows what markdown-it makes of its Markdown', () => {
  for (const name of installed.filter((n) => n.endsWith('.md'))) {
    const markdown = readFileSync(join(source, name), 'utf8');
    const html = readIn(folder, htmlName(name));
    const { text: shownByHtml, ...marksByHtml } = htmlShowing(html);
    const { text: shownByMarkdown, ...marksByMarkdown } = markdownShowing(markdown);
    assert.ok(shownByHtml === shownByMarkdown, `${name}: ${firstDifference(shownByHtml, shownByMarkdown)}`);
    assert.deepEqual(marksByHtml, marksByMarkdown, name);
    const ids = [...elements(parseHtml(html).document)].filter((e) => /^h[1-6]$/.test(e.tagName))
      .map((e) => attribute(e, 'id'));
    assert.deepEqual(ids, readMarkdown(markdown).headings.map((h) => h.anchor), `${name}: the headings' ids`);
  }
  // A lost line, a lost emphasis, a link led elsewhere are found.
  const markdown = readFileSync(join(source, 'README.md'), 'utf8');
  const html = htmlShowing(readIn(folder, 'README.html'));
  for (const slip of [markdown.replace('## Quick start\n', ''), markdown.replace('**', ''),
    markdown.replace('(docs/windows.md)', '(docs/frames.md)')]) {
    assert.notDeepEqual(html, markdownShowing(slip));
  }
});
