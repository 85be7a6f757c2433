#!/usr/bin/env node
// Copies a data pack into a site and lists its files in pack.json, which the
// page reads to load them (a static host lists no folders):
//   node pack_data.js DATA_DIR SITE_DATA_DIR [--engine QUELLBRAND_JS] [--leave-out REGEX]
// Files already there with the same size and time are not copied again;
// files of an earlier copy that the pack no longer has are removed.
//
// With --engine, the list is in the order the engine reads the files, each
// marked with the phase that reads it: "opening" (the opening picture the
// page shows before the start-up), "start" (the rest of the start-up),
// "scenes" (the scenes' preparation) or "rest" (read by none). The engine
// itself finds that out: it is run under node on the copied pack up to the
// end of the preparation, and every file it opens is noted. The page then
// fetches the opening picture's files first. The
// engine's own download (quellbrand.wasm) is listed with its size too, so
// that the page's progress counts every byte from the first.
'use strict';
const fs = require('fs');
const path = require('path');

function usage(message) {
  process.stderr.write(`pack_data: ${message}\n` +
                       'usage: pack_data.js DATA_DIR SITE_DATA_DIR [--engine QUELLBRAND_JS] [--leave-out REGEX]\n');
  process.exit(64);
}

const args = process.argv.slice(2);
let leaveOut = null;
let engineScript = null;
const positional = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--leave-out' || args[i] === '--engine') {
    if (i + 1 >= args.length) usage(`${args[i]} needs a value`);
    if (args[i] === '--leave-out') leaveOut = new RegExp(args[++i], 'i');
    else engineScript = path.resolve(args[++i]);
  } else {
    positional.push(args[i]);
  }
}
if (positional.length !== 2) usage('two folders are needed');
const [from, to] = positional;
if (!fs.existsSync(from) || !fs.statSync(from).isDirectory()) usage(`${from}: no such folder`);
if (engineScript && !fs.existsSync(engineScript)) usage(`${engineScript}: no such file; build the engine first`);

// Every file under dir, as paths with '/' relative to it, in byte order;
// hidden files (the generator's marks, our own key) are not part of the pack.
function walk(dir, prefix = '') {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    if (e.name.startsWith('.')) continue;
    const rel = prefix ? `${prefix}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...walk(path.join(dir, e.name), rel));
    else if (e.isFile()) out.push(rel);
  }
  return out.sort();
}

const files = walk(from).filter((rel) => !(leaveOut && leaveOut.test(rel)));
const listed = new Set(files);
for (const rel of fs.existsSync(to) ? walk(to) : []) {
  if (!listed.has(rel) && rel !== 'pack.json') fs.rmSync(path.join(to, rel));
}
const entries = [];
for (const rel of files) {
  const src = path.join(from, rel);
  const dst = path.join(to, rel);
  const s = fs.statSync(src);
  const d = fs.existsSync(dst) ? fs.statSync(dst) : null;
  if (!d || d.size !== s.size || d.mtimeMs !== s.mtimeMs) {
    fs.mkdirSync(path.dirname(dst), { recursive: true });
    fs.copyFileSync(src, dst);
    fs.utimesSync(dst, s.atime, s.mtime);
  }
  entries.push({ path: rel, size: s.size, mtimeMs: s.mtimeMs });
}

// The engine's reads of this pack, in order: { path: phase }. Under node
// the engine has no canvas and no sound; a stand-in canvas lets it open its
// display, and without sound it plays silently, as it would anywhere.
async function readOrder(script, dataDir, names) {
  const createQuellbrand = require(script);
  const wasm = path.join(path.dirname(script), 'quellbrand.wasm');
  const rows = [];
  const engine = await createQuellbrand({
    wasmBinary: fs.readFileSync(wasm),
    print: () => {},
    printErr: (text) => rows.push(text),
    qbPage: { open: () => 1, present: () => {}, poll: () => 1 },
  });
  const root = '/data';
  for (const rel of names) {
    const parts = rel.split('/');
    for (let i = 1; i < parts.length; ++i) {
      const dir = `${root}/${parts.slice(0, i).join('/')}`;
      if (!engine.FS.analyzePath(dir).exists) engine.FS.mkdirTree(dir);
    }
    engine.FS.writeFile(`${root}/${rel}`, fs.readFileSync(path.join(dataDir, rel)));
  }
  const order = new Map();
  let phase = 'opening';
  const open = engine.FS.open;
  engine.FS.open = function (p, ...rest) {
    const rel = String(p).startsWith(root + '/') ? String(p).slice(root.length + 1) : null;
    if (rel && !order.has(rel)) order.set(rel, phase);
    return open.call(this, p, ...rest);
  };
  const noArgs = engine._malloc(1);
  engine.HEAPU8[noArgs] = 0;
  const kGoingOn = -1;
  engine._qb_opening(noArgs);
  phase = 'start';
  let code = engine._qb_load(noArgs);
  phase = 'scenes';
  if (code === kGoingOn) code = engine._qb_prepare();
  // A pack the show cannot start from still gets a list: the page then
  // says why, as the player would.
  if (code !== kGoingOn) process.stderr.write(`pack_data: the engine stops on this pack (exit code ${code}): ${rows.slice(-1)[0] || ''}\n`);
  return order;
}

// What the order depends on: the pack's files and the engine.
function keyOf(script) {
  const parts = entries.map((e) => `${e.path}:${e.size}:${e.mtimeMs}`);
  if (script) {
    for (const f of [script, path.join(path.dirname(script), 'quellbrand.wasm')]) {
      const s = fs.statSync(f);
      parts.push(`${f}:${s.size}:${s.mtimeMs}`);
    }
  }
  return parts.join('\n');
}

(async () => {
  const manifestPath = path.join(to, 'pack.json');
  const keyPath = path.join(to, '.pack-key');
  const key = keyOf(engineScript);
  if (fs.existsSync(manifestPath) && fs.existsSync(keyPath) && fs.readFileSync(keyPath, 'utf8') === key) return;

  const manifest = { files: entries.map(({ path: p, size }) => ({ path: p, size })) };
  if (engineScript) {
    const order = await readOrder(engineScript, to, files);
    const rank = (e) => {
      const i = [...order.keys()].indexOf(e.path);
      return i < 0 ? order.size : i;
    };
    manifest.files.sort((a, b) => rank(a) - rank(b));
    for (const f of manifest.files) f.phase = order.get(f.path) || 'rest';
    const wasm = path.join(path.dirname(engineScript), 'quellbrand.wasm');
    manifest.engine = { path: 'quellbrand.wasm', size: fs.statSync(wasm).size };
  }
  fs.mkdirSync(to, { recursive: true });
  fs.writeFileSync(manifestPath, JSON.stringify(manifest, null, 1) + '\n');
  fs.writeFileSync(keyPath, key);
})().catch((e) => {
  process.stderr.write(`pack_data: ${e && e.stack || e}\n`);
  process.exit(1);
});
