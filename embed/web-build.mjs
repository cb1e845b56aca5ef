// Build step: the page as the server serves it. The entry module and everything it imports become
// one minified script, the style sheets one minified sheet, each named by its content's digest
// so browsers may keep them for good; the front document names those two instead. Every other
// file is served from the page folder unchanged (the embedding tool lays this folder over it).
// Usage: node embed/web-build.mjs <page-folder> <output-folder>
import { createHash } from 'node:crypto';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import * as esbuild from 'esbuild';

// The digest's first hex digits in a name; the server checks them against the content.
export const NAME_DIGITS = 12;
const ENTRY = 'main.js';
const SHEET_LINK = /^\s*<link rel="stylesheet" href="([\w-]+\.css)">\n/gm;
const ENTRY_SCRIPT = `<script type="module" src="${ENTRY}"></script>`;

export const contentName = (stem, ext, bytes) =>
  `${stem}.${createHash('sha256').update(bytes).digest('hex').slice(0, NAME_DIGITS)}.${ext}`;

// In one script every module shares the script's address, so each module's own address is
// written in place of `import.meta.url`, relative to the script, which lies at the page's root.
function ownAddresses(pageDir) {
  return {
    name: 'own-addresses',
    setup(build) {
      build.onLoad({ filter: /\.js$/ }, async (args) => {
        const rel = path.relative(pageDir, args.path).split(path.sep).join('/');
        const text = await readFile(args.path, 'utf8');
        const own = `new URL(${JSON.stringify(`./${rel}`)}, import.meta.url).href`;
        return { contents: text.replaceAll('import.meta.url', own), loader: 'js' };
      });
    },
  };
}

export async function buildWeb(pageDir, outDir) {
  const script = await esbuild.build({
    entryPoints: [path.join(pageDir, ENTRY)],
    bundle: true,
    format: 'esm',
    minify: true,
    target: 'es2022',
    legalComments: 'none',
    write: false,
    logLevel: 'error',
    plugins: [ownAddresses(pageDir)],
  });
  const scriptBytes = script.outputFiles[0].contents;

  const html = await readFile(path.join(pageDir, 'index.html'), 'utf8');
  const sheets = [...html.matchAll(SHEET_LINK)].map((m) => m[1]);
  if (sheets.length === 0 || !html.includes(ENTRY_SCRIPT)) {
    throw new Error('index.html no longer links its style sheets and entry module the way this build expects');
  }
  const css = (await Promise.all(sheets.map((name) => readFile(path.join(pageDir, name), 'utf8')))).join('\n');
  const sheet = await esbuild.transform(css, { loader: 'css', minify: true, target: 'chrome110', legalComments: 'none' });

  const scriptName = contentName('main', 'js', scriptBytes);
  const sheetName = contentName('page', 'css', sheet.code);
  let first = true;
  const front = html
    .replace(SHEET_LINK, () => {
      const line = first ? `  <link rel="stylesheet" href="${sheetName}">\n` : '';
      first = false;
      return line;
    })
    .replace(ENTRY_SCRIPT, `<script type="module" src="${scriptName}"></script>`);

  await rm(outDir, { recursive: true, force: true });
  await mkdir(outDir, { recursive: true });
  await writeFile(path.join(outDir, scriptName), scriptBytes);
  await writeFile(path.join(outDir, sheetName), sheet.code);
  await writeFile(path.join(outDir, 'index.html'), front);
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const [pageDir, outDir] = process.argv.slice(2);
  if (!pageDir || !outDir) {
    console.error('usage: node embed/web-build.mjs <page-folder> <output-folder>');
    process.exit(2);
  }
  buildWeb(path.resolve(pageDir), path.resolve(outDir)).catch((error) => {
    console.error(`web-build: ${error.message}`);
    process.exit(1);
  });
}
