#!/usr/bin/env node
// Copies a data pack into a site and lists its files in pack.json, which the
// page reads to load them (a static host lists no folders):
//   node pack_data.js DATA_DIR SITE_DATA_DIR [--leave-out REGEX]
// Files already there with the same size and time are not copied again;
// files of an earlier copy that the pack no longer has are removed.
'use strict';
const fs = require('fs');
const path = require('path');

function usage(message) {
  process.stderr.write(`pack_data: ${message}\nusage: pack_data.js DATA_DIR SITE_DATA_DIR [--leave-out REGEX]\n`);
  process.exit(64);
}

const args = process.argv.slice(2);
let leaveOut = null;
const positional = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--leave-out') {
    if (i + 1 >= args.length) usage('--leave-out needs a pattern');
    leaveOut = new RegExp(args[++i], 'i');
  } else {
    positional.push(args[i]);
  }
}
if (positional.length !== 2) usage('two folders are needed');
const [from, to] = positional;
if (!fs.existsSync(from) || !fs.statSync(from).isDirectory()) usage(`${from}: no such folder`);

// Every file under dir, as paths with '/' relative to it, in byte order;
// hidden files (the generator's marks) are not part of the pack.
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
  entries.push({ path: rel, size: s.size });
}
const manifest = JSON.stringify({ files: entries }, null, 1) + '\n';
const manifestPath = path.join(to, 'pack.json');
if (!fs.existsSync(manifestPath) || fs.readFileSync(manifestPath, 'utf8') !== manifest) {
  fs.mkdirSync(to, { recursive: true });
  fs.writeFileSync(manifestPath, manifest);
}
