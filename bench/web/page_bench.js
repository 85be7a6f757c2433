#!/usr/bin/env node
// Figures of the browser build (a benchmark, not a test):
//   node bench/web/page_bench.js SITE_DIR [--native BUILD/quellbrand --data DATA] [--loads N]
//                                [--only load|play|frames]
// - the engine's download: quellbrand.wasm + quellbrand.js, raw and gzipped,
//   and the data pack's size;
// - page load on a throttled link (chromium's own network emulation, cache
//   cleared): at 4 Mbit/s the opening picture and the moment the show can
//   start (the start prompt), at 1 Mbit/s the opening picture; also without
//   gzip at 4 Mbit/s, as a plain static host serves it;
// - page load to the opening picture with everything cached (N reloads
//   after a first visit), in headless chromium on the loopback server;
// - after the start: what the browser's processes hold more than with an
//   empty tab, after 60 s of play, and the picture's tick beside the tick the
//   listener hears after 20 s;
// - the cost of a frame over the whole show: the page's `bench` (the
//   headless schedule at 60 frames per second, every frame timed inside the
//   engine, as `quellbrand --bench` times it natively), beside the native
//   binary's own `--bench` on the same machine when --native is given.
// Served by serve.js, the server `./run --web` runs.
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
  process.stderr.write('usage: page_bench.js SITE_DIR [--native QUELLBRAND --data DATA] [--loads N] [--only load|play|frames]\n');
  process.exit(64);
}
const native = option('--native', null);
const data = option('--data', null);
const loads = Number(option('--loads', 5));
const only = option('--only', null);
const runs = (part) => !only || only === part;

const kLoadTimeoutMs = 180000;
const kPlaySeconds = 60;
const kSyncAfterSeconds = 20;
const kSyncSampleMs = 3000;
const kLinkLatencyMs = 40;  // a round trip on a home link

const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
const mb = (n) => `${(n / (1024 * 1024)).toFixed(1)} MB`;
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const gz = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

// Private memory (resident and not shared) of chromium and every process
// under it, in bytes: { total, byKind: { browser, renderer, gpu-process, ... } }.
function browserMemory(rootPid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch (e) { /* gone */ }
  }
  let total = 0;
  const byKind = {};
  const visit = (pid) => {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kind = (/--utility-sub-type=(\w+)/.exec(command) || /--type=([\w-]+)/.exec(command) || [, 'browser'])[1];
      for (const m of rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)) {
        total += Number(m[1]) * 1024;
        byKind[kind] = (byKind[kind] || 0) + Number(m[1]) * 1024;
      }
    } catch (e) { /* gone */ }
    for (const child of children.get(pid) || []) visit(child);
  };
  visit(rootPid);
  return { total, byKind };
}

const kindsAdded = (before, after) => Object.keys(after.byKind)
  .map((k) => [k, after.byKind[k] - (before.byKind[k] || 0)])
  .filter(([, d]) => Math.abs(d) >= 512 * 1024)
  .map(([k, d]) => `${k} ${d > 0 ? '+' : ''}${mb(d)}`).join(', ');

// A fresh load on a link of `mbits` Mbit/s: { openingMs, readyMs } from
// navigation (readyMs only when `toReady`).
async function throttledLoad(browser, url, mbits, toReady) {
  const tab = await browser.newPage();
  await tab.send('Network.enable');
  await tab.send('Network.clearBrowserCache');
  await tab.send('Network.setCacheDisabled', { cacheDisabled: true });
  const bytesPerSecond = (mbits * 1e6) / 8;
  await tab.send('Network.emulateNetworkConditions', {
    offline: false, latency: kLinkLatencyMs, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond,
  });
  await tab.goto(url);
  const openingMs = await poll('the opening picture', () => tab.evaluate('window.quellbrand && quellbrand.openingPaintedMs'),
                               { timeoutMs: kLoadTimeoutMs, intervalMs: 20 });
  let readyMs = null;
  if (toReady) {
    readyMs = await poll('the start prompt',
                         () => tab.evaluate(`window.quellbrand && quellbrand.state === 'ready' && performance.now()`),
                         { timeoutMs: kLoadTimeoutMs, intervalMs: 20 });
  }
  await tab.close().catch(() => {});
  return { openingMs, readyMs };
}

(async () => {
  const wasm = path.join(site, 'quellbrand.wasm');
  const js = path.join(site, 'quellbrand.js');
  const pageFiles = fs.readdirSync(site).filter((f) => /\.(html|css|js)$/.test(f) && f !== 'quellbrand.js');
  const engineRaw = fs.statSync(wasm).size + fs.statSync(js).size;
  const engineGz = gz(wasm) + gz(js);
  const pageGz = pageFiles.reduce((sum, f) => sum + gz(path.join(site, f)), 0);
  const [dataRaw, dataGz] = dirBytes(path.join(site, 'data'));
  console.log(`engine: quellbrand.wasm ${kb(fs.statSync(wasm).size)} + quellbrand.js ${kb(fs.statSync(js).size)}` +
              ` = ${kb(engineRaw)}, gzipped ${kb(gz(wasm))} + ${kb(gz(js))} = ${kb(engineGz)}`);
  console.log(`page: ${pageFiles.join(' + ')} gzipped ${kb(pageGz)}`);
  console.log(`data: ${mb(dataRaw)}, gzipped ${mb(dataGz)}`);

  const server = await serve(site);
  const plainServer = await serve(site, ['--no-gzip']);
  const browser = await Browser.launch();
  try {
    if (runs('load')) {
      for (const [mbits, toReady, where, label] of [[4, true, server, ''], [1, false, server, ''],
                                                     [4, true, plainServer, ', without gzip']]) {
        const r = await throttledLoad(browser, where.url, mbits, toReady);
        console.log(`${mbits} Mbit/s${label}: opening picture at ${s(r.openingMs)}` +
                    (toReady ? `, startable at ${s(r.readyMs)}` : ''));
      }
      const tab = await browser.newPage();
      const opening = [];
      const ready = [];
      for (let i = 0; i <= loads; ++i) {
        await tab.goto(server.url);
        await poll('the show to load', () => tab.evaluate(`window.quellbrand && quellbrand.state === 'ready'`),
                   { timeoutMs: kLoadTimeoutMs, intervalMs: 20 });
        const [openingMs, readyMs] = await tab.evaluate(`[quellbrand.openingPaintedMs, performance.now()]`);
        if (i === 0) {
          console.log(`loopback, first visit: opening picture painted at ${openingMs.toFixed(0)} ms`);
        } else {
          opening.push(openingMs);
          ready.push(readyMs);
        }
      }
      console.log(`loopback, cached (${loads} reloads): opening picture painted at median ${median(opening).toFixed(0)} ms ` +
                  `(${Math.min(...opening).toFixed(0)}-${Math.max(...opening).toFixed(0)}), ` +
                  `ready to start at median ${median(ready).toFixed(0)} ms`);
    }

    if (runs('play')) {
      const tab = await browser.newPage();
      await sleep(2000);
      const empty = browserMemory(browser.child.pid);
      await tab.goto(server.url);
      await poll('the show to load', () => tab.evaluate(`window.quellbrand && quellbrand.state === 'ready'`),
                 { timeoutMs: kLoadTimeoutMs, intervalMs: 50 });
      await tab.click(512, 320);
      await poll('the show to start', () => tab.evaluate(`quellbrand.state === 'playing'`));
      const started = Date.now();
      await sleep(kSyncAfterSeconds * 1000);
      // Each animation frame for a while: the tick of the picture drawn last
      // and the tick heard now (the context's output clock where the page
      // tells it), and the context's own time.
      const samples = await tab.evaluate(`new Promise((resolve) => {
        const out = [];
        const end = performance.now() + ${kSyncSampleMs};
        const step = () => {
          const q = quellbrand;
          out.push([q.frameTicks[Math.min(q.frames, q.frameTicks.length) - 1], q.heardTick ? q.heardTick() : null, q.audioTime()]);
          if (performance.now() < end) requestAnimationFrame(step); else resolve(out);
        };
        requestAnimationFrame(step);
      })`);
      const heard = samples.filter(([, h]) => h !== null).map(([t, h]) => t - h);
      if (heard.length) {
        const abs = heard.map(Math.abs);
        console.log(`A/V after ${kSyncAfterSeconds} s: picture tick - heard tick over ${heard.length} frames: ` +
                    `median ${median(heard)}, largest |difference| ${Math.max(...abs)}`);
      } else {
        console.log(`A/V after ${kSyncAfterSeconds} s: the page does not tell the heard tick`);
      }
      await sleep(Math.max(0, kPlaySeconds * 1000 - (Date.now() - started)));
      const playing = browserMemory(browser.child.pid);
      console.log(`memory: the browser's processes hold ${mb(playing.total - empty.total)} more after ${kPlaySeconds} s ` +
                  `of play than with an empty tab (${mb(empty.total)} -> ${mb(playing.total)}; ${kindsAdded(empty, playing)})`);
      await tab.key('Escape', 'Escape', 27);
      await poll('the end', () => tab.evaluate(`quellbrand.state === 'ended'`));
    }

    if (runs('frames')) {
      const tab = await browser.newPage();
      await tab.goto(server.url);
      await poll('the show to load', () => tab.evaluate(`window.quellbrand && quellbrand.state === 'ready'`),
                 { timeoutMs: kLoadTimeoutMs, intervalMs: 50 });
      console.log('browser, whole show at 60 frames per second:');
      const report = await tab.evaluate('quellbrand.bench(60)');
      console.log(report.split('\n').filter((r) => /^bench:|ticks|whole show/.test(r)).join('\n'));
    }
  } finally {
    await browser.close();
    server.stop();
    plainServer.stop();
  }
  if (native && data && runs('frames')) {
    console.log('native, whole show at 60 frames per second:');
    const r = spawnSync(native, ['--data', data, '--bench'], { encoding: 'utf8' });
    console.log(r.stdout.split('\n').filter((row) => /^bench:|ticks|whole show/.test(row)).join('\n'));
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
