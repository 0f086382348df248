// Makes the page the map tool embeds: index.html with the styles
// (src/page.css after the marks' variables of src/mark_style.json) and
// the script (src/main.js and its modules, bundled by esbuild into one
// classic script) written into it, so a built map opens from file:// and
// offline with no module loading.
//
//   node build.mjs OUTPUT.html
import * as esbuild from 'esbuild';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { markStyleVariables } from './src/mark_style.js';

const here = dirname(fileURLToPath(import.meta.url));
const kStylesHere = "<!-- build.mjs puts the styles here: src/page.css after the marks' variables -->";
const kScriptHere = '<!-- build.mjs puts the script here: src/main.js and its modules, bundled -->';

// The page with `marker` (found exactly once) replaced by `text`.
function put(page, marker, text) {
  const at = page.indexOf(marker);
  if (at < 0 || page.indexOf(marker, at + 1) >= 0) throw new Error(`index.html must hold "${marker}" once`);
  return page.slice(0, at) + text + page.slice(at + marker.length);
}

async function main() {
  const output = process.argv[2];
  if (!output) throw new Error('usage: node build.mjs OUTPUT.html');
  const bundled = await esbuild.build({
    entryPoints: [join(here, 'src/main.js')],
    // The modules' names in the bundle's comments are relative to map/web,
    // wherever the build runs: the page is the same from any build folder.
    absWorkingDir: here,
    bundle: true,
    format: 'iife',
    platform: 'browser',
    // What a browser of the last few years runs; the code is not minified,
    // so a failure's line in the page's message can be found.
    target: 'es2020',
    charset: 'utf8',
    legalComments: 'none',
    write: false,
    logLevel: 'warning',
  });
  const script = bundled.outputFiles[0].text;
  // Inline, "</script" would end the element early (esbuild escapes it in
  // strings; this catches any that is left).
  if (/<\/script/i.test(script)) throw new Error('the bundled script holds "</script"');
  const style = JSON.parse(readFileSync(join(here, 'src/mark_style.json'), 'utf8'));
  const css = markStyleVariables(style) + readFileSync(join(here, 'src/page.css'), 'utf8');
  if (/<\/style/i.test(css)) throw new Error('the styles hold "</style"');
  let page = readFileSync(join(here, 'index.html'), 'utf8');
  page = put(page, kStylesHere, '<style>\n' + css + '</style>');
  page = put(page, kScriptHere, '<script>\n' + script + '</script>');
  // Written whole or not at all: the build embeds what it finds there.
  writeFileSync(output + '.tmp', page);
  renameSync(output + '.tmp', output);
}

main().catch((error) => {
  console.error('build.mjs: ' + error.message);
  process.exit(1);
});
