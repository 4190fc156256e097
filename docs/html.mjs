// Makes the documents of the Windows zip: the READMEs and the guides as HTML, the manual pages as
// HTML by mandoc, and the guides' pictures beside them, in a folder laid out as the zip is, so
// that a double-click opens any of them in the browser and every link leads to another inside the
// unzipped folder.
//
//   node docs/html.mjs SOURCE OUTPUT MANDOC NAME...
//
// Each NAME is relative to the source tree SOURCE and lands at the same place under OUTPUT:
// - a Markdown document, NAME.md, becomes NAME.html (README.md, docs/windows.ja.md), its links to
//   other Markdown documents made links to their HTML;
// - a manual page is given as PAGE=TARGET (man/ja/bluekey.1=docs/manual.ja.html), and the code
//   spans that name it in the documents (`man/ja/bluekey.1`, `man -L ja bluekey`, `man -l ...`)
//   become links to TARGET;
// - anything else (a picture) is copied.
//
// Only what the documents use is read: headings, paragraphs, lists (nested by indent), tables,
// fenced code, `code`, **strong**, *emphasis*, links and pictures. A heading's id is the anchor
// GitHub gives it, so that the links the documents test holds to their headings work here too.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, posix } from 'node:path';
import { pathToFileURL } from 'node:url';
import { escapeHtml, joinLines } from '../web/help_section.mjs';

// A heading's text as it is shown: links reduced to their text, code spans and strong emphasis to
// their words.
function shownText(heading) {
  return heading.replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1').replace(/[`*]/g, '').trim();
}

// The anchor GitHub gives a heading: its shown text in lower case, without punctuation and
// symbols (the hyphen and the low line stay), each space a hyphen.
function anchorOf(heading) {
  return shownText(heading).toLowerCase().replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '').replace(/ /g, '-');
}

// Where a run of `count` backticks that opens a code span at `from` is closed, or -1.
function closingBackticks(text, from, count) {
  for (let at = from; (at = text.indexOf('`', at)) !== -1;) {
    let end = at;
    while (text[end] === '`') {
      ++end;
    }
    if (end - at === count) {
      return at;
    }
    at = end;
  }
  return -1;
}

// The end of the bracketed text that opens at `open` ('['), past code spans and nested brackets.
function closingBracket(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; ++i) {
    if (text[i] === '\\') {
      ++i;
    } else if (text[i] === '`') {
      let end = i;
      while (text[end] === '`') {
        ++end;
      }
      const close = closingBackticks(text, end, end - i);
      i = close === -1 ? end - 1 : close + (end - i) - 1;
    } else if (text[i] === '[') {
      ++depth;
    } else if (text[i] === ']' && --depth === 0) {
      return i;
    }
  }
  return -1;
}

// Inline Markdown as HTML. `link(target)` gives the href of a link's or a picture's target, and
// `codeLink(code)` the href a code span leads to, or null.
function inline(text, link, codeLink) {
  let html = '';
  let plain = '';
  const flush = () => {
    html += escapeHtml(plain);
    plain = '';
  };
  for (let i = 0; i < text.length;) {
    const c = text[i];
    if (c === '\\' && /[!-/:-@[-`{-~]/.test(text[i + 1] ?? '')) {
      plain += text[i + 1];
      i += 2;
      continue;
    }
    if (c === '`') {
      let end = i;
      while (text[end] === '`') {
        ++end;
      }
      const close = closingBackticks(text, end, end - i);
      if (close === -1) {
        plain += text.slice(i, end);
        i = end;
        continue;
      }
      let code = text.slice(end, close);
      if (code.length > 2 && code.startsWith(' ') && code.endsWith(' ') && code.trim() !== '') {
        code = code.slice(1, -1);
      }
      flush();
      const href = codeLink(code);
      const span = `<code>${escapeHtml(code)}</code>`;
      html += href === null ? span : `<a href="${escapeHtml(href)}">${span}</a>`;
      i = close + (end - i);
      continue;
    }
    const image = c === '!' && text[i + 1] === '[';
    if (c === '[' || image) {
      const open = image ? i + 1 : i;
      const close = closingBracket(text, open);
      const target = close === -1 ? null : /^\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)/.exec(text.slice(close + 1));
      if (target !== null) {
        flush();
        const label = text.slice(open + 1, close);
        const href = escapeHtml(link(target[1]));
        html += image ? `<img src="${href}" alt="${escapeHtml(label)}">`
          : `<a href="${href}">${inline(label, link, codeLink)}</a>`;
        i = close + 1 + target[0].length;
        continue;
      }
    }
    if (c === '*') {
      const strong = text[i + 1] === '*';
      const mark = strong ? '**' : '*';
      const from = i + mark.length;
      let close = -1;
      if (text[from] !== undefined && !/\s/.test(text[from])) {
        for (let at = from; (at = text.indexOf(mark, at)) !== -1; ++at) {
          if (!/\s/.test(text[at - 1]) && (strong || text[at + 1] !== '*') && at > from) {
            close = at;
            break;
          }
        }
      }
      if (close !== -1) {
        flush();
        const tag = strong ? 'strong' : 'em';
        html += `<${tag}>${inline(text.slice(from, close), link, codeLink)}</${tag}>`;
        i = close + mark.length;
        continue;
      }
    }
    plain += c;
    ++i;
  }
  flush();
  return html;
}

// A table row's cells, split at the bars that are outside code spans.
function cells(line) {
  const row = line.trim().replace(/^\|/, '');
  const out = [];
  let cell = '';
  for (let i = 0; i < row.length; ++i) {
    if (row[i] === '\\' && row[i + 1] === '|') {
      cell += '|';
      ++i;
    } else if (row[i] === '`') {
      let end = i;
      while (row[end] === '`') {
        ++end;
      }
      const close = closingBackticks(row, end, end - i);
      const stop = close === -1 ? end : close + (end - i);
      cell += row.slice(i, stop);
      i = stop - 1;
    } else if (row[i] === '|') {
      out.push(cell.trim());
      cell = '';
    } else {
      cell += row[i];
    }
  }
  if (cell.trim() !== '') {
    out.push(cell.trim());
  }
  return out;
}

const FENCE = /^\s{0,3}(```|~~~)/;
const HEADING = /^(#{1,6})\s+(.*?)(?:\s+#+)?\s*$/;
const ITEM = /^(\s*)([-*]|\d+\.)\s+(.*)$/;
const indentOf = (line) => /^\s*/.exec(line)[0].length;
const blank = (line) => line.trim() === '';

// Whether a line starts a block of its own rather than carrying on a paragraph.
function startsBlock(line) {
  return FENCE.test(line) || HEADING.test(line) || /^\s*\|/.test(line) ||
    (ITEM.test(line) && indentOf(line) < 4);
}

// The blocks of a document's lines (or of the lines of a list item) as HTML.
function parseBlocks(lines, context) {
  const out = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (blank(line)) {
      ++i;
    } else if (FENCE.test(line)) {
      const fence = FENCE.exec(line)[1];
      const language = line.trim().slice(3).trim();
      const code = [];
      for (++i; i < lines.length && !lines[i].trim().startsWith(fence); ++i) {
        code.push(lines[i]);
      }
      ++i;
      const attribute = language === '' ? '' : ` class="language-${escapeHtml(language)}"`;
      out.push(`<pre><code${attribute}>${escapeHtml(code.join('\n'))}</code></pre>`);
    } else if (HEADING.test(line)) {
      const [, hashes, title] = HEADING.exec(line);
      const id = context.id(title);
      out.push(`<h${hashes.length} id="${escapeHtml(id)}">${context.inline(title)}</h${hashes.length}>`);
      ++i;
    } else if (/^\s*\|/.test(line)) {
      const rows = [];
      for (; i < lines.length && /^\s*\|/.test(lines[i]); ++i) {
        if (!/^\s*\|[\s:|-]+\|?\s*$/.test(lines[i])) {
          rows.push(cells(lines[i]));
        }
      }
      const [head, ...body] = rows;
      out.push(`<table>\n<thead><tr>${head.map((c) => `<th>${context.inline(c)}</th>`).join('')}</tr></thead>\n` +
        `<tbody>\n${body.map((r) => `<tr>${r.map((c) => `<td>${context.inline(c)}</td>`).join('')}</tr>`).join('\n')}\n` +
        '</tbody>\n</table>');
    } else if (ITEM.test(line)) {
      const list = parseList(lines, i, context);
      out.push(list.html);
      i = list.end;
    } else {
      const paragraph = [];
      for (; i < lines.length && !blank(lines[i]) && !(paragraph.length > 0 && startsBlock(lines[i])); ++i) {
        paragraph.push(lines[i].trim());
      }
      out.push(`<p>${context.inline(joinLines(paragraph))}</p>`);
    }
  }
  return out.join('\n');
}

// The list whose first item is line `start`: its items, each with the lines indented under it
// (a nested list, a paragraph after a blank line), up to the first line that is neither.
function parseList(lines, start, context) {
  const [, spaces, marker] = ITEM.exec(lines[start]);
  const indent = spaces.length;
  const ordered = /\d/.test(marker);
  const items = [];
  let i = start;
  let loose = false;
  while (i < lines.length) {
    const line = lines[i];
    const item = ITEM.exec(line);
    if (item && item[1].length === indent) {
      items.push([item[3]]);
      ++i;
      continue;
    }
    if (blank(line)) {
      let next = i;
      while (next < lines.length && blank(lines[next])) {
        ++next;
      }
      if (next < lines.length && indentOf(lines[next]) > indent) {
        items.at(-1).push('');
        loose = loose || !ITEM.test(lines[next]);
        i = next;
        continue;
      }
      break;
    }
    if (indentOf(line) <= indent || FENCE.test(line)) {
      break;
    }
    items.at(-1).push(line.slice(Math.min(indentOf(line), indent + 2)));
    ++i;
  }
  const tag = ordered ? 'ol' : 'ul';
  const body = items.map((item) => {
    // The item's own first line and what is indented under it, read as blocks; a tight item's one
    // paragraph is its text.
    let html = parseBlocks(item, context);
    if (!loose) {
      html = html.replace(/^<p>([\s\S]*?)<\/p>/, '$1');
    }
    return `<li>${html}</li>`;
  });
  return { html: `<${tag}>\n${body.join('\n')}\n</${tag}>`, end: i };
}

const STYLE = `
  body { margin: 0 auto; max-width: 52em; padding: 1em 1.5em 3em; line-height: 1.6;
    font-family: "Segoe UI", system-ui, sans-serif; color: #1f2328; background: #fff; }
  :lang(ja) { font-family: "Yu Gothic UI", "Yu Gothic", Meiryo, "Noto Sans CJK JP", sans-serif; }
  h1, h2, h3 { line-height: 1.25; margin: 1.5em 0 0.5em; }
  h1 { font-size: 1.8em; border-bottom: 1px solid #d1d9e0; padding-bottom: 0.3em; }
  h2 { font-size: 1.4em; border-bottom: 1px solid #d1d9e0; padding-bottom: 0.3em; }
  a { color: #0969da; }
  code, pre, kbd { font-family: Consolas, "BIZ UDGothic", "MS Gothic", ui-monospace, monospace; }
  code { background: #eff1f3; border-radius: 4px; padding: 0.1em 0.3em; white-space: pre-wrap; }
  pre { background: #f6f8fa; border-radius: 6px; padding: 0.8em 1em; overflow-x: auto; line-height: 1.45; }
  pre code { background: none; padding: 0; white-space: pre; }
  table { border-collapse: collapse; display: block; overflow-x: auto; margin: 1em 0; }
  th, td { border: 1px solid #d1d9e0; padding: 0.3em 0.7em; vertical-align: top; }
  th { background: #f6f8fa; }
  img { max-width: 100%; }
  .spaces { white-space: pre-wrap; }
  nav.toc ul { columns: 2; list-style: none; padding-left: 0; }
  a.permalink { color: inherit; text-decoration: none; }
  table.head, table.foot { display: table; width: 100%; color: #59636e; }
  table.head td, table.foot td { border: none; padding: 0; }
  dd { margin-bottom: 0.6em; }
`;

function page(lang, title, head, body) {
  return `<!DOCTYPE html>\n<html lang="${lang}">\n<head>\n<meta charset="utf-8">\n` +
    '<meta name="viewport" content="width=device-width, initial-scale=1">\n' +
    `<title>${escapeHtml(title)}</title>\n${head}<style>${STYLE}</style>\n</head>\n<body>\n${body}\n</body>\n</html>\n`;
}

const languageOf = (name) => (/\.ja\.(md|html)$/.test(name) ? 'ja' : 'en');

// The HTML of the Markdown document `name` (relative to the source tree); `codeLinks` maps a code
// span to the document it leads to (relative to the tree, as it lies in the output).
function markdownPage(name, markdown, codeLinks) {
  const from = posix.dirname(name);
  const relative = (target) => posix.relative(from, target) || posix.basename(target);
  const link = (target) => {
    if (/^[A-Za-z][A-Za-z0-9+.-]*:|^\/\/|^#/.test(target)) {
      return target;
    }
    const hash = target.indexOf('#');
    const path = hash === -1 ? target : target.slice(0, hash);
    const anchor = hash === -1 ? '' : target.slice(hash);
    return (path.endsWith('.md') ? path.slice(0, -3) + '.html' : path) + anchor;
  };
  const codeLink = (code) => (Object.hasOwn(codeLinks, code) ? relative(codeLinks[code]) : null);
  const seen = new Map();
  const context = {
    inline: (text) => inline(text, link, codeLink),
    // GitHub's anchor, numbered from the second heading of the same text on.
    id: (title) => {
      const anchor = anchorOf(title);
      const count = seen.get(anchor) ?? 0;
      seen.set(anchor, count + 1);
      return count === 0 ? anchor : `${anchor}-${count}`;
    },
  };
  const lines = markdown.split(/\r?\n/);
  const first = lines.find((line) => HEADING.test(line));
  const heading = first === undefined ? name : shownText(HEADING.exec(first)[2]);
  const title = heading === 'bluekey' ? heading : `${heading} - bluekey`;
  return page(languageOf(name), title, '', `<main>\n${parseBlocks(lines, context)}\n</main>`);
}

// The code spans of the documents that name the manual page `page` (man/NAME.1 or
// man/LANG/NAME.1): its path, `man -l PATH`, and the man command that shows it once installed.
function manualNames(page) {
  const parts = page.split('/');
  const name = parts.at(-1).replace(/\.\d$/, '');
  const command = parts.length === 3 ? `man -L ${parts[1]} ${name}` : `man ${name}`;
  return [page, `man -l ${page}`, command];
}

// mandoc's HTML of a manual page made ready for the zip: the page's language; Japanese written as
// text, not numeric references; an id on each section heading that has none (mandoc gives them to
// ASCII headings only) and a table of contents; a quoted text whose spaces count (the usage line
// with two spaces after outputfile) keeps them, which HTML would fold into one; a line leading to
// the page in the other language; the documents' style.
function manualPage(source, html, lang, twin) {
  let out = html.replace(/&#x([0-9A-Fa-f]+);/g, (entity, hex) => {
    const code = parseInt(hex, 16);
    return [0x22, 0x26, 0x3c, 0x3e, 0xa0].includes(code) ? entity : String.fromCodePoint(code);
  });
  out = out.replace(/<html>/, `<html lang="${lang}">`);
  for (const [, text] of source.matchAll(/^\..*?"([^"\n]*? {2}[^"\n]*)"/gm)) {
    const words = text.trim().split(/ +/).map((w) => escapeHtml(w).replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
    const kept = `<span class="spaces">${escapeHtml(text.trim())}</span>`;
    out = out.replace(new RegExp(words.join('\\s+'), 'g'), () => kept);
  }
  const sections = [];
  out = out.replace(/<h1 class="Sh"( id="[^"]*")?>([\s\S]*?)<\/h1>/g, (whole, id, inner) => {
    const text = inner.replace(/<[^>]*>/g, '').replace(/\s+/g, ' ').trim();
    const anchor = id === undefined ? text.replace(/ /g, '_') : /id="([^"]*)"/.exec(id)[1];
    sections.push(`<li><a href="#${escapeHtml(anchor)}">${escapeHtml(text)}</a></li>`);
    return id === undefined ? `<h1 class="Sh" id="${escapeHtml(anchor)}">${inner}</h1>` : whole;
  });
  const twinLine = lang === 'ja' ? `<p><a href="${twin}">English</a> | 日本語</p>` : `<p>English | <a href="${twin}">日本語</a></p>`;
  const contents = lang === 'ja' ? '目次' : 'Contents';
  out = out.replace(/<div class="manual-text">/, `${twinLine}\n<nav class="toc" aria-label="${contents}"><ul>\n` +
    `${sections.join('\n')}\n</ul></nav>\n<div class="manual-text">`);
  return out.replace(/<\/style>/, `</style>\n<style>${STYLE}</style>`);
}

// A manual page as mandoc is given it: less its request for troff's Japanese line breaking, which
// a browser does itself (and mandoc refuses), and with the Japanese shown as text.
export function mandocInput(roff) {
  return `.ds JA-shown yes\n${roff.replace(/^\.mso .*\n/gm, '')}`;
}

function main([source, output, mandoc, ...names]) {
  const manuals = names.filter((n) => n.includes('=')).map((n) => n.split('='));
  const codeLinks = {};
  for (const [manual, target] of manuals) {
    for (const code of manualNames(manual)) {
      codeLinks[code] = target;
    }
  }
  const write = (name, text) => {
    mkdirSync(dirname(join(output, name)), { recursive: true });
    writeFileSync(join(output, name), text);
  };
  for (const name of names.filter((n) => !n.includes('='))) {
    if (name.endsWith('.md')) {
      const text = readFileSync(join(source, name), 'utf8');
      write(name.slice(0, -3) + '.html', markdownPage(name, text, codeLinks));
    } else {
      mkdirSync(dirname(join(output, name)), { recursive: true });
      copyFileSync(join(source, name), join(output, name));
    }
  }
  for (const [manual, target] of manuals) {
    const lang = languageOf(target);
    const roff = mandocInput(readFileSync(join(source, manual), 'utf8'));
    const html = execFileSync(mandoc, ['-T', 'html', '-W', 'error'], { input: roff, encoding: 'utf8' });
    const [, twinTarget] = manuals.find(([, other]) => other !== target && languageOf(other) !== lang) ?? [];
    write(target, manualPage(roff, html, lang, twinTarget === undefined ? '' : posix.relative(posix.dirname(target), twinTarget)));
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main(process.argv.slice(2));
}
