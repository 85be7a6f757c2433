#!/usr/bin/env node
// Serves a built site on the loopback address only:
//   node serve.js SITE_DIR [--port N] [--no-gzip]   (N = 0: any free port)
// Static files, nothing else: GET and HEAD, no folder listings, nothing
// outside SITE_DIR. Text and WebAssembly go out gzipped where the browser
// takes it (--no-gzip: never, as many plain hosts do); a file sent as it is
// may be asked for in part (one byte range, as the page streams the
// soundtrack from where its first bytes ended); every answer may be cached
// and is revalidated (ETag), so a reload after the first is quick and never
// stale.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const kHost = '127.0.0.1';
const kDefaultPort = 8080;
const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.mp3': 'audio/mpeg',
};
// Already compressed: gzip would only cost time.
const kStored = new Set(['.png', '.mp3']);

function usage(message) {
  process.stderr.write(`serve: ${message}\nusage: serve.js SITE_DIR [--port N] [--no-gzip]\n`);
  process.exit(64);
}

const args = process.argv.slice(2);
let root = null;
let port = kDefaultPort;
let gzipAllowed = true;
for (let i = 0; i < args.length; ++i) {
  const a = args[i];
  const portValue = a === '--port' ? args[++i] : a.startsWith('--port=') ? a.slice(7) : null;
  if (portValue !== null) {
    if (!/^\d+$/.test(portValue || '') || Number(portValue) > 65535) usage(`--port needs a number from 0 to 65535, not "${portValue ?? ''}"`);
    port = Number(portValue);
  } else if (a === '--no-gzip') {
    gzipAllowed = false;
  } else if (!a.startsWith('-') && root === null) {
    root = path.resolve(a);
  } else {
    usage(`unknown argument: ${a}`);
  }
}
if (root === null) usage('no site folder given');
if (!fs.existsSync(path.join(root, 'index.html'))) usage(`${root}: no index.html; build the site first`);

const gzipped = new Map();  // file -> { mtimeMs, body }

function send(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
  res.end(text + '\n');
}

const server = http.createServer((req, res) => {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.setHeader('Allow', 'GET, HEAD');
    return send(res, 405, 'only GET and HEAD');
  }
  let rel;
  try {
    rel = decodeURIComponent(new URL(req.url, 'http://host').pathname);
  } catch (e) {
    return send(res, 400, 'bad address');
  }
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.join(root, path.normalize(rel));
  if (file !== root && !file.startsWith(root + path.sep)) return send(res, 403, 'outside the site');
  fs.stat(file, (err, stat) => {
    if (err || !stat.isFile()) return send(res, 404, 'not found');
    const ext = path.extname(file).toLowerCase();
    const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
    const headers = {
      'Content-Type': kTypes[ext] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'ETag': etag,
      'Vary': 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
    };
    if (req.headers['if-none-match'] === etag) {
      res.writeHead(304, headers);
      return res.end();
    }
    const gzip = gzipAllowed && !kStored.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    if (!gzip) {
      headers['Accept-Ranges'] = 'bytes';
      const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
      let [first, last] = [0, stat.size - 1];
      if (range && (range[1] || range[2])) {
        // "-N" is the last N bytes; anything past the end is cut to it.
        if (range[1]) [first, last] = [Number(range[1]), range[2] ? Math.min(Number(range[2]), last) : last];
        else first = Math.max(0, stat.size - Number(range[2]));
        if (first > last) {
          res.writeHead(416, { 'Content-Range': `bytes */${stat.size}` });
          return res.end();
        }
        headers['Content-Range'] = `bytes ${first}-${last}/${stat.size}`;
      }
      headers['Content-Length'] = last - first + 1;
      res.writeHead(headers['Content-Range'] ? 206 : 200, headers);
      if (req.method === 'HEAD' || stat.size === 0) return res.end();
      return fs.createReadStream(file, { start: first, end: last }).pipe(res);
    }
    let cached = gzipped.get(file);
    if (!cached || cached.mtimeMs !== stat.mtimeMs) {
      cached = { mtimeMs: stat.mtimeMs, body: zlib.gzipSync(fs.readFileSync(file), { level: 6 }) };
      gzipped.set(file, cached);
    }
    headers['Content-Encoding'] = 'gzip';
    headers['Content-Length'] = cached.body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : cached.body);
  });
});

server.on('error', (e) => {
  if (e.code === 'EADDRINUSE') {
    process.stderr.write(`serve: port ${port} on ${kHost} is taken (another server runs there); ` +
                         `choose another with --port N\n`);
  } else {
    process.stderr.write(`serve: cannot listen on ${kHost}:${port}: ${e.message}\n`);
  }
  process.exit(1);
});

server.listen(port, kHost, () => {
  const address = `http://${kHost}:${server.address().port}/`;
  process.stdout.write(`serve: the show is at ${address} (Ctrl+C stops the server)\n`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
