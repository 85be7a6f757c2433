#!/usr/bin/env node
// Figures of the browser build (a benchmark, not a test):
//   node bench/web/page_bench.js SITE_DIR [--native BUILD/quellbrand --data DATA] [--loads N]
// - the engine's download: quellbrand.wasm + quellbrand.js, raw and gzipped,
//   and the data pack's size;
// - page load to the opening picture with everything cached (N reloads
//   after a first visit), in headless chromium on the loopback server;
// - the cost of a frame over the whole show: the page's `bench` (the
//   headless schedule at 60 frames per second, every frame timed inside the
//   engine, as `quellbrand --bench` times it natively), beside the native
//   binary's own `--bench` on the same machine when --native is given.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { spawnSync } = require('child_process');
const { Browser, poll, serve } = require('../../tests/web/cdp.js');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const site = args[0];
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  process.stderr.write('usage: page_bench.js SITE_DIR [--native QUELLBRAND --data DATA] [--loads N]\n');
  process.exit(64);
}
const native = option('--native', null);
const data = option('--data', null);
const loads = Number(option('--loads', 5));

const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
const mb = (n) => `${(n / (1024 * 1024)).toFixed(1)} MB`;
const gz = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

function dirBytes(dir) {
  let raw = 0;
  let packed = 0;
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) {
      const [r, g] = dirBytes(p);
      raw += r;
      packed += g;
    } else {
      raw += fs.statSync(p).size;
      packed += gz(p);
    }
  }
  return [raw, packed];
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

(async () => {
  const wasm = path.join(site, 'quellbrand.wasm');
  const js = path.join(site, 'quellbrand.js');
  const page = ['index.html', 'page.js', 'page.css'].map((f) => path.join(site, f));
  const engineRaw = fs.statSync(wasm).size + fs.statSync(js).size;
  const engineGz = gz(wasm) + gz(js);
  const pageGz = page.reduce((sum, f) => sum + gz(f), 0);
  const [dataRaw, dataGz] = dirBytes(path.join(site, 'data'));
  console.log(`engine: quellbrand.wasm ${kb(fs.statSync(wasm).size)} + quellbrand.js ${kb(fs.statSync(js).size)}` +
              ` = ${kb(engineRaw)}, gzipped ${kb(gz(wasm))} + ${kb(gz(js))} = ${kb(engineGz)}`);
  console.log(`page: index.html + page.js + page.css gzipped ${kb(pageGz)}`);
  console.log(`data: ${mb(dataRaw)}, gzipped ${mb(dataGz)}`);

  const server = await serve(site);
  const browser = await Browser.launch();
  try {
    const tab = await browser.newPage();
    const opening = [];
    const ready = [];
    for (let i = 0; i <= loads; ++i) {
      await tab.goto(server.url);
      await poll('the show to load', () => tab.evaluate(`window.quellbrand && quellbrand.state === 'ready'`),
                 { timeoutMs: 120000, intervalMs: 20 });
      const [openingMs, readyMs] = await tab.evaluate(
          `[quellbrand.openingPaintedMs, performance.now()]`);
      if (i === 0) {
        console.log(`first visit: opening picture painted at ${openingMs.toFixed(0)} ms`);
      } else {
        opening.push(openingMs);
        ready.push(readyMs);
      }
    }
    console.log(`cached (${loads} reloads): opening picture painted at median ${median(opening).toFixed(0)} ms ` +
                `(${Math.min(...opening).toFixed(0)}-${Math.max(...opening).toFixed(0)}), ` +
                `ready to start at median ${median(ready).toFixed(0)} ms`);
    console.log('browser, whole show at 60 frames per second:');
    const report = await tab.evaluate('quellbrand.bench(60)');
    console.log(report.split('\n').filter((r) => /^bench:|ticks|whole show/.test(r)).join('\n'));
  } finally {
    await browser.close();
    server.stop();
  }
  if (native && data) {
    console.log('native, whole show at 60 frames per second:');
    const r = spawnSync(native, ['--data', data, '--bench'], { encoding: 'utf8' });
    console.log(r.stdout.split('\n').filter((row) => /^bench:|ticks|whole show/.test(row)).join('\n'));
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
