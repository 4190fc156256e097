// Makes the page's help from the documents when the page is built: the section of a Markdown
// document under a heading, as HTML, so that the page can show what a refusal sends the user to
// read, offline and wherever the page lies.
//
//   node help_section.mjs OUTPUT HEADING[|HEADING...] LANG DOCUMENT [LANG DOCUMENT...]
//
// Of each document, the first of the headings that it has is taken (a Japanese document may name
// the section in Japanese), with everything under it up to the
// next heading of its level or above. Only what the documents use is read: headings, paragraphs,
// lists, tables, fenced code, `code`, **strong** and links (whose text is kept: the page fetches
// nothing). Everything else is text, escaped.
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

export function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// Whether a heading's title names the section `name`: the name itself, or a title in another
// language with the name after it in brackets ("画像の準備 (Preparing pictures)").
function names(title, name) {
  return title === name || title.endsWith(`(${name})`);
}

// The lines under the first of `headings` that `markdown` has: { level, title, lines }, or null.
export function findSection(markdown, headings) {
  const lines = markdown.split(/\r?\n/);
  for (const heading of headings) {
    let inCode = false;
    for (let i = 0; i < lines.length; ++i) {
      if (/^```/.test(lines[i])) {
        inCode = !inCode;
      }
      const match = !inCode && /^(#{1,6})\s+(.*?)\s*#*\s*$/.exec(lines[i]);
      if (!match || !names(match[2], heading)) {
        continue;
      }
      const level = match[1].length;
      let end = i + 1;
      for (let fence = false; end < lines.length; ++end) {
        if (/^```/.test(lines[end])) {
          fence = !fence;
        }
        const next = !fence && /^(#{1,6})\s/.exec(lines[end]);
        if (next && next[1].length <= level) {
          break;
        }
      }
      return { level, title: match[2], lines: lines.slice(i + 1, end) };
    }
  }
  return null;
}

// Inline Markdown: `code`, **strong**, [text](link) as its text; the rest escaped.
export function inline(text) {
  let html = '';
  const pattern = /`([^`]+)`|\*\*(.+?)\*\*|\[([^\]]+)\]\([^)]*\)/g;
  let at = 0;
  for (const match of text.matchAll(pattern)) {
    html += escapeHtml(text.slice(at, match.index));
    if (match[1] !== undefined) {
      html += `<code>${escapeHtml(match[1])}</code>`;
    } else if (match[2] !== undefined) {
      html += `<strong>${inline(match[2])}</strong>`;
    } else {
      html += inline(match[3]);
    }
    at = match.index + match[0].length;
  }
  return html + escapeHtml(text.slice(at));
}

// The line of a guide that links it to its twin in the other language: "English | [日本語](x.ja.md)".
const TWIN = /^\s*(\[[^\]]+\]\([^)]*\.md\)|English|日本語)\s*\|\s*(\[[^\]]+\]\([^)]*\.md\)|English|日本語)\s*$/;

// A paragraph's lines as one: a space between words, none where a line breaks Japanese text.
const WIDE = /[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]/;
export function joinLines(lines) {
  return lines.reduce((text, line) => (text === '' ? line
    : WIDE.test(text.at(-1)) && WIDE.test(line[0]) ? text + line : `${text} ${line}`), '');
}

// The blocks of a section's lines as HTML; its own headings one level under `level`'s.
export function blocks(lines, level) {
  const out = [];
  let i = 0;
  const cells = (line) => line.trim().replace(/^\||\|$/g, '').split('|').map((c) => c.trim());
  while (i < lines.length) {
    const line = lines[i];
    if (/^```/.test(line)) {
      const code = [];
      for (++i; i < lines.length && !/^```/.test(lines[i]); ++i) {
        code.push(lines[i]);
      }
      ++i;
      out.push(`<pre><code>${escapeHtml(code.join('\n'))}</code></pre>`);
    } else if (/^#{1,6}\s/.test(line)) {
      const [, hashes, title] = /^(#{1,6})\s+(.*?)\s*#*\s*$/.exec(line);
      const h = Math.min(6, 2 + hashes.length - level);
      out.push(`<h${h}>${inline(title)}</h${h}>`);
      ++i;
    } else if (/^\s*([-*]|\d+\.)\s/.test(line)) {
      const ordered = /^\s*\d+\./.test(line);
      const items = [];
      for (; i < lines.length && lines[i].trim() !== '' && !/^```/.test(lines[i]); ++i) {
        const item = /^\s*(?:[-*]|\d+\.)\s+(.*)$/.exec(lines[i]);
        if (item) {
          items.push(item[1]);
        } else {
          items[items.length - 1] += ' ' + lines[i].trim();
        }
      }
      const tag = ordered ? 'ol' : 'ul';
      out.push(`<${tag}>${items.map((item) => `<li>${inline(item)}</li>`).join('')}</${tag}>`);
    } else if (/^\s*\|/.test(line)) {
      const rows = [];
      for (; i < lines.length && /^\s*\|/.test(lines[i]); ++i) {
        if (!/^\s*\|[\s:|-]+\|\s*$/.test(lines[i])) {
          rows.push(cells(lines[i]));
        }
      }
      const [head, ...body] = rows;
      out.push(`<table><thead><tr>${head.map((c) => `<th>${inline(c)}</th>`).join('')}</tr></thead>` +
        `<tbody>${body.map((r) => `<tr>${r.map((c) => `<td>${inline(c)}</td>`).join('')}</tr>`).join('')}` +
        '</tbody></table>');
    } else if (line.trim() === '' || TWIN.test(line)) {
      ++i;  // a blank, or the line that leads to the document in the other language
    } else {
      const paragraph = [];
      for (; i < lines.length && lines[i].trim() !== '' &&
        !/^(```|#{1,6}\s|\s*([-*]|\d+\.)\s|\s*\|)/.test(lines[i]); ++i) {
        paragraph.push(lines[i].trim());
      }
      out.push(`<p>${inline(joinLines(paragraph))}</p>`);
    }
  }
  return out.join('\n');
}

// The help section for one language: its heading, which names the section, and its text.
export function helpSection(lang, markdown, headings) {
  const section = findSection(markdown, headings);
  if (section === null) {
    return null;
  }
  return `<section class="help-text" lang="${lang}" data-lang="${lang}">\n` +
    `<h2 id="help-title-${lang}">${inline(section.title)}</h2>\n` +
    `${blocks(section.lines, section.level)}\n</section>\n`;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [output, headings, ...documents] = process.argv.slice(2);
  let html = '';
  for (let i = 0; i + 1 < documents.length; i += 2) {
    const section = helpSection(documents[i], readFileSync(documents[i + 1], 'utf8'), headings.split('|'));
    if (section === null) {
      console.error(`${documents[i + 1]} has no section called ${headings.split('|').join(' or ')}`);
      process.exit(1);
    }
    html += section;
  }
  writeFileSync(output, html);
}
