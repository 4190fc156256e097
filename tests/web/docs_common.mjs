// What the documents' checks share: the parsers they read the documents with (markdown-it for
// Markdown as GitHub reads it, github-slugger for GitHub's heading anchors, parse5 for HTML as a
// browser reads it), from npm (`npm ci --prefix tests/web`), and the few things done with them.
// Where a parser is missing, a check run with --if-present is skipped (exit 77) and says why in the
// note that CTest prints after the tests; without --if-present it fails.
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, posix } from 'node:path';

export const ifPresent = process.argv.includes('--if-present');

// The command line's operands, less --if-present.
export const operands = process.argv.slice(2).filter((a) => a !== '--if-present');

async function load() {
  try {
    const [markdownIt, slugger, parse5] = await Promise.all([
      import('markdown-it'), import('github-slugger'), import('parse5')]);
    return { MarkdownIt: markdownIt.default, GithubSlugger: slugger.default, parse5 };
  } catch (error) {
    console.log(`markdown-it, github-slugger or parse5 is not installed: ${error.message}`);
    if (!ifPresent) {
      process.exit(1);
    }
    if (process.env.BLUEKEY_TEST_NOTE) {
      writeFileSync(process.env.BLUEKEY_TEST_NOTE, 'skipped: markdown-it, github-slugger or parse5 ' +
        'is not installed (npm ci --prefix tests/web installs them)\n');
    }
    process.exit(77);
  }
}

const { MarkdownIt, GithubSlugger, parse5 } = await load();

// Markdown as GitHub reads it: CommonMark with its tables; HTML in it is HTML.
const markdownIt = new MarkdownIt({ html: true });

export function markdownTokens(text) {
  return markdownIt.parse(text, {});
}

export function markdownHtml(text) {
  return markdownIt.render(text);
}

// Every token of a token list, those inside inline tokens too, in order.
export function* allTokens(tokens) {
  for (const token of tokens) {
    yield token;
    if (token.children) {
      yield* allTokens(token.children);
    }
  }
}

// The text an inline token shows: its words and code, without the marks.
function shownText(inline) {
  return inline.children.filter((t) => t.type === 'text' || t.type === 'code_inline')
    .map((t) => t.content).join('');
}

// A Markdown document's headings (as shown, with GitHub's anchor for each) and the targets of its
// links and pictures (reference links resolved, none in code).
export function readMarkdown(text) {
  const tokens = markdownTokens(text);
  const slugger = new GithubSlugger();
  const headings = [];
  tokens.forEach((token, i) => {
    if (token.type === 'heading_open') {
      const title = shownText(tokens[i + 1]);
      headings.push({ title, anchor: slugger.slug(title), level: Number(token.tag.slice(1)) });
    }
  });
  const links = [];
  for (const token of allTokens(tokens)) {
    if (token.type === 'link_open') {
      links.push(token.attrGet('href'));
    } else if (token.type === 'image') {
      links.push(token.attrGet('src'));
    }
  }
  return { tokens, headings, links };
}

// The anchor GitHub gives a heading of this text, the first of its text in its document.
export function anchorOf(title) {
  return new GithubSlugger().slug(title);
}

// A link of the document `from` (a path relative to its folder of documents) resolved: external
// (with a scheme), or the file it leads to relative to that folder ('' for one outside it) and the
// anchor it names, both decoded.
export function resolve(from, link) {
  if (/^[A-Za-z][A-Za-z0-9+.-]*:|^\/\//.test(link)) {
    return { external: true, file: '', anchor: '' };
  }
  const hash = link.indexOf('#');
  const path = decodeURIComponent(hash === -1 ? link : link.slice(0, hash));
  const anchor = hash === -1 ? '' : decodeURIComponent(link.slice(hash + 1));
  if (path === '') {
    return { external: false, file: from, anchor };
  }
  const file = posix.normalize(posix.join(posix.dirname(from), path));
  const outside = path.startsWith('/') || /^[A-Za-z]:/.test(path) || file === '..' || file.startsWith('../');
  return { external: false, file: outside ? '' : file, anchor };
}

// HTML as a browser reads it, with the faults of its markup listed in `errors`.
export function parseHtml(text) {
  const errors = [];
  const document = parse5.parse(text, { onParseError: (e) => errors.push(`${e.code} at line ${e.startLine}`) });
  return { document, errors };
}

export function parseHtmlFragment(text) {
  return parse5.parseFragment(text);
}

export function* elements(node) {
  for (const child of node.childNodes ?? []) {
    if (child.tagName !== undefined) {
      yield child;
    }
    yield* elements(child.tagName === 'template' ? child.content : child);
  }
}

export function attribute(element, name) {
  return element.attrs.find((a) => a.name === name)?.value ?? null;
}

export function textOf(node) {
  if (node.nodeName === '#text') {
    return node.value;
  }
  return (node.childNodes ?? []).map(textOf).join('');
}

// Every file of a folder, relative to it with '/' between names; with `project`, the project's
// only (hidden folders, build folders and npm's are not).
export function filesIn(folder, project = false) {
  const names = [];
  const walk = (relative) => {
    for (const entry of readdirSync(join(folder, relative), { withFileTypes: true })) {
      const name = relative === '' ? entry.name : `${relative}/${entry.name}`;
      if (entry.isDirectory()) {
        if (!project || !/^(\.|build|node_modules$)/.test(entry.name)) {
          walk(name);
        }
      } else if (entry.isFile()) {
        names.push(name);
      }
    }
  };
  walk('');
  return names.sort();
}

export function readIn(folder, name) {
  return readFileSync(join(folder, name), 'utf8');
}

export function isFileIn(folder, name) {
  return name !== '' && (statSync(join(folder, name), { throwIfNoEntry: false })?.isFile() ?? false);
}
