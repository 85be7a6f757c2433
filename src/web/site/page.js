// The page that plays the show: it loads the engine (quellbrand.js and
// .wasm) and the data pack (listed in data/pack.json) with a progress bar,
// decodes the soundtrack with the browser's own decoder, runs the start-up
// with its loading log, waits for a click or a key (which is also what lets
// a browser play sound), then drives one frame of the show per animation
// frame. The engine asks this page for three things: the canvas
// (Module.qbPage), the sound output and its clock (Module.qbAudio), and the
// files, which are in its file system under /data before it starts.
//
// The address may carry the options a player takes on the command line:
// ?start=WHEN (seconds, m:ss or a scene's name), ?loop, ?glasses=MODE
// (red-blue, red-cyan, none, side-by-side). While the show plays the
// viewer's keys are the native player's: Space, Left/Right, Page Up/Down,
// Home, I, F1 or H, G.
//
// window.quellbrand is the page's state for tests and benchmarks: frame
// costs and ticks, the opening picture's time, and hash(), which renders the
// headless schedule as `quellbrand --fps 100 --hash` does.
'use strict';

(() => {
  const kHeight = 480;
  const kGoingOn = -1;               // the engine's "the run continues"
  const kDataDir = '/data';
  const kParallelFetches = 4;
  const kAudioStartWaitMs = 2000;    // how long a gesture waits for the sound output to start
  const kMaxFrameRecords = 1 << 16;  // a 268 s show at up to 240 frames per second
  const kHashChunkFrames = 250;      // schedule frames between two returns to the event loop

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const logView = $('log');
  const statusView = $('status');
  const progress = $('progress');
  const fill = $('fill');
  const prompt = $('prompt');

  // What tests and benchmarks read.
  const page = {
    state: 'loading',  // loading, ready, starting, playing, ended, failed, hashing
    exitCode: null,
    error: null,
    dataBytes: 0,
    openingMs: null,  // page time when the opening picture was handed to the canvas
    openingPaintedMs: null,  // ... and when the browser had painted it
    framesPresented: 0,
    frames: 0,
    frameMs: new Float64Array(kMaxFrameRecords),
    frameTicks: new Int32Array(kMaxFrameRecords),
    logRows: [],
  };
  window.quellbrand = page;

  let engine = null;
  let printSink = null;  // while hashing: the schedule's stdout rows go here

  // ---------------------------------------------------------------------------
  // The log: the engine's rows as the terminal shows them
  // ---------------------------------------------------------------------------

  function logRow(text, kind) {
    page.logRows.push(text);
    const row = document.createElement('span');
    const marker = /\[ (DONE|ERROR) \]\s*$/.exec(text);
    if (marker) {
      row.append(text.slice(0, marker.index));
      const mark = document.createElement('span');
      mark.className = marker[1] === 'DONE' ? 'done' : 'error';
      mark.textContent = marker[0];
      row.append(mark);
    } else {
      row.textContent = text;
    }
    if (kind) row.className = kind;
    logView.append(row, '\n');
    logView.scrollTop = logView.scrollHeight;
  }

  function setStatus(text, isError) {
    statusView.textContent = text;
    statusView.classList.toggle('error', !!isError);
  }

  function fail(text) {
    page.state = 'failed';
    page.error = text;
    setStatus(text, true);
    document.body.classList.remove('playing');
    prompt.hidden = true;
  }

  const megabytes = (bytes) => (bytes / (1024 * 1024)).toFixed(1);

  // ---------------------------------------------------------------------------
  // Sound: the soundtrack decoded ahead, played through an AudioContext made
  // on the start gesture
  // ---------------------------------------------------------------------------

  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const OfflineContextClass = window.OfflineAudioContext || window.webkitOfflineAudioContext;

  // A file's decoding: its first bytes answer quickly whether it is a sound
  // the browser can decode at all (as the native decoder only reads the
  // stream's format at start-up); the whole of it must be ready before the
  // music starts.
  const kProbeBytes = 64 * 1024;

  function decodeBytes(bytes) {
    if (!OfflineContextClass) return Promise.reject(new Error('this browser cannot decode audio'));
    // Decoding needs no gesture in an offline context, and the buffer it
    // gives plays in any context.
    return new OfflineContextClass(2, 1, 44100).decodeAudioData(bytes.slice().buffer);
  }

  const reasonOf = (e) => String(e && e.message || e || 'not decodable');

  const audio = {
    context: null,
    reason: AudioContextClass ? '' : 'this browser has no Web Audio',
    files: new Map(),  // path in the file system -> { probed, decodable, buffer, whole, error }
    source: null,
    startedAt: 0,

    // Starts decoding a file; resolves once it is known whether it decodes.
    decode(path, bytes) {
      const entry = { decodable: false, buffer: null, whole: null, error: null };
      this.files.set(path, entry);
      entry.whole = decodeBytes(bytes).then(
        (buffer) => { entry.buffer = buffer; },
        (e) => { entry.error = reasonOf(e); });
      const probe = bytes.length > kProbeBytes ? decodeBytes(bytes.subarray(0, kProbeBytes)) : entry.whole;
      return probe.then(() => { entry.decodable = !entry.error; }, (e) => { entry.error = reasonOf(e); });
    },

    // On the start gesture, before anything waits: browsers let a context
    // made or resumed here play. Resolves once it runs (or has not started in
    // time) and every soundtrack is decoded to its end.
    beginOnGesture() {
      const decoded = Promise.all(Array.from(this.files.values(), (f) => f.whole));
      if (!AudioContextClass) return decoded;
      try {
        if (!this.context) this.context = new AudioContextClass({ sampleRate: 44100 });
      } catch (e) {
        try {
          this.context = new AudioContextClass();
        } catch (e2) {
          this.reason = 'the browser refused an audio output: ' + (e2 && e2.message || e2);
          return Promise.resolve();
        }
      }
      const running = this.context.resume().catch(() => {});
      const bound = new Promise((resolve) => setTimeout(resolve, kAudioStartWaitMs));
      return Promise.all([Promise.race([running, bound]), decoded]);
    },

    // The engine's calls (audio_web.cpp).
    open() { return AudioContextClass ? 1 : 0; },
    decoded(path) {
      const entry = this.files.get(path);
      return !entry ? -1 : entry.decodable ? 1 : 0;
    },
    play(path, offset) {
      const entry = this.files.get(path);
      if (entry && !entry.buffer) this.reason = `${path}: the soundtrack does not decode to its end (${entry.error})`;
      if (!this.context || this.context.state !== 'running' || !entry || !entry.buffer) {
        this.reason = this.reason || 'the browser did not start the sound output';
        logRow('quellbrand: ' + this.reason + '; the show plays silently', 'stderr');
        return 0;
      }
      this.stop();
      this.source = this.context.createBufferSource();
      this.source.buffer = entry.buffer;
      this.source.connect(this.context.destination);
      this.startedAt = this.context.currentTime;
      this.source.start(this.startedAt, Math.max(0, offset || 0));
      return 1;
    },
    rendered() { return this.source ? this.context.currentTime - this.startedAt : 0; },
    latency() { return this.context && this.context.outputLatency > 0 ? this.context.outputLatency : 0; },
    stop() {
      if (!this.source) return;
      try { this.source.stop(); } catch (e) { /* never started */ }
      this.source.disconnect();
      this.source = null;
    },
  };
  page.audioTime = () => (audio.context ? audio.context.currentTime : null);
  page.audioPlaying = () => !!audio.source;

  // ---------------------------------------------------------------------------
  // The picture and the keys
  // ---------------------------------------------------------------------------

  let context2d = null;
  let image = null;
  let escapeWanted = false;

  const display = {
    open(title) {
      document.title = title;
      context2d = canvas.getContext('2d', { alpha: false });
      return context2d ? 1 : 0;
    },
    // 640 pixels wide, or 1280 with the eyes side by side (shown at 8:3).
    present(pointer, width) {
      if (!image || image.width !== width) {
        canvas.width = width;
        canvas.classList.toggle('wide', width > kHeight * 4 / 3);
        image = context2d.createImageData(width, kHeight);
      }
      image.data.set(engine.HEAPU8.subarray(pointer, pointer + width * kHeight * 4));
      context2d.putImageData(image, 0, 0);
      if (page.openingMs === null) page.openingMs = performance.now();
      ++page.framesPresented;
    },
    poll() {
      let state = document.visibilityState === 'hidden' ? 0 : 1;
      if (escapeWanted) state |= 2;
      escapeWanted = false;
      return state;
    },
  };

  // How many canvas pixels are not black: the test's look at the picture.
  page.litPixels = () => {
    if (!context2d) return 0;
    const data = context2d.getImageData(0, 0, canvas.width, kHeight).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) ++lit;
    return lit;
  };

  function toggleFullscreen() {
    const stage = $('stage');
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else {
      const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
      if (request) {
        const done = request.call(stage);
        if (done && done.catch) done.catch(() => {});
      }
    }
  }

  // One of the viewer's keys, handed to the engine; false for any other.
  function viewerKey(key, repeat) {
    const size = engine.lengthBytesUTF8(key) + 1;
    const name = engine._malloc(size);
    engine.stringToUTF8(key, name, size);
    const taken = engine._qb_viewer_key(name, repeat ? 1 : 0);
    engine._free(name);
    return taken !== 0;
  }

  // The address's options as command-line words, one per line.
  function optionsOfAddress() {
    const query = new URLSearchParams(location.search);
    const words = [];
    if (query.has('start')) words.push('--start', query.get('start'));
    if (query.has('loop')) words.push('--loop');
    if (query.has('glasses')) words.push('--glasses', query.get('glasses'));
    return words.join('\n');
  }

  // Keys that belong to the browser or only modify, and start nothing.
  function startsShow(e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return false;
    return !/^(Shift|Control|Alt|AltGraph|Meta|OS|CapsLock|Tab|Escape|F\d+|Unidentified)$/.test(e.key);
  }

  document.addEventListener('keydown', (e) => {
    if ((e.key === 'f' || e.key === 'F') && !e.ctrlKey && !e.metaKey && !e.altKey) {
      toggleFullscreen();
      e.preventDefault();
      return;
    }
    if (e.key === 'Enter' && e.altKey) {
      toggleFullscreen();
      e.preventDefault();
      return;
    }
    if (e.key === 'Escape') {
      if (page.state === 'playing') escapeWanted = true;
      return;
    }
    if (page.state === 'playing') {
      if (!e.ctrlKey && !e.metaKey && !e.altKey && viewerKey(e.key, e.repeat)) e.preventDefault();
      return;
    }
    if (!e.repeat && startsShow(e)) gesture();
  });
  $('stage').addEventListener('click', gesture);
  $('stage').addEventListener('dblclick', toggleFullscreen);
  $('fullscreen').addEventListener('click', (e) => {
    e.stopPropagation();
    toggleFullscreen();
  });
  $('fullscreen').addEventListener('dblclick', (e) => e.stopPropagation());

  // ---------------------------------------------------------------------------
  // The show
  // ---------------------------------------------------------------------------

  function showPrompt(text) {
    prompt.textContent = text;
    prompt.hidden = false;
  }

  // Lets the browser paint what is on the page before the next long call.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  // The start-up: the loading log and the opening picture, a paint, then
  // every scene's preparation; false (with the reason shown) on a failure.
  async function load() {
    page.state = 'loading';
    const loadStart = performance.now();
    const args = optionsOfAddress();
    const size = engine.lengthBytesUTF8(args) + 1;
    const argsPointer = engine._malloc(size);
    engine.stringToUTF8(args, argsPointer, size);
    let code = engine._qb_load(argsPointer);
    engine._free(argsPointer);
    page.loadMs = performance.now() - loadStart;
    if (code === kGoingOn) {
      setStatus('Preparing the scenes…');
      await painted();
      if (page.openingPaintedMs === null) page.openingPaintedMs = performance.now();
      const prepareStart = performance.now();
      code = engine._qb_prepare();
      page.prepareMs = performance.now() - prepareStart;
    }
    if (code !== kGoingOn) {
      page.exitCode = code;
      fail('The show could not start (exit code ' + code + '); the log says why.');
      return false;
    }
    page.state = 'ready';
    document.body.classList.add('ready');
    setStatus('Loaded.');
    showPrompt('click or press a key to start');
    return true;
  }

  function ended(code) {
    page.exitCode = code;
    page.state = 'ended';
    document.body.classList.remove('playing');
    showPrompt('click or press a key to play it again');
  }

  function frame() {
    if (page.state !== 'playing') return;
    const start = performance.now();
    const code = engine._qb_frame();
    const ms = performance.now() - start;
    if (page.frames < kMaxFrameRecords) {
      page.frameMs[page.frames] = ms;
      page.frameTicks[page.frames] = engine._qb_tick();
    }
    ++page.frames;
    if (code === kGoingOn) requestAnimationFrame(frame);
    else ended(code);
  }

  async function gesture() {
    if (page.state === 'ended') {
      prompt.hidden = true;
      logView.textContent = '';
      if (!await load()) return;
    }
    if (page.state !== 'ready') return;
    page.state = 'starting';
    prompt.hidden = true;
    await audio.beginOnGesture();
    page.frames = 0;
    engine._qb_start();
    page.state = 'playing';
    document.body.classList.add('playing');
    requestAnimationFrame(frame);
  }

  // ---------------------------------------------------------------------------
  // Pictures on the headless schedule, for tests: { tick: "hash" }
  // ---------------------------------------------------------------------------

  const nextTask = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });

  // The schedule's stdout rows: hash rows, or the bench's report.
  async function schedule(ticks, fps, bench, chunkFrames) {
    if (!engine || !['ready', 'ended'].includes(page.state)) throw new Error('the engine is busy: ' + page.state);
    const before = page.state;
    page.state = 'hashing';
    const rows = [];
    printSink = rows;
    let code;
    try {
      const list = engine._malloc(ticks.length * 4);
      engine.HEAP32.set(ticks, list >> 2);
      code = engine._qb_schedule_begin(list, ticks.length, fps, bench ? 1 : 0);
      engine._free(list);
      while (code === kGoingOn) {
        await nextTask();
        code = engine._qb_schedule_step(chunkFrames);
      }
    } finally {
      printSink = null;
      page.state = before === 'ready' ? 'ended' : before;  // the loaded show was given up for the schedule
    }
    if (code !== 0) throw new Error('the schedule ended with exit code ' + code);
    return rows;
  }

  // { tick: "hash" } at 100 frames per second, as `quellbrand --fps 100 --hash`.
  page.hash = async (ticks, chunkFrames = kHashChunkFrames) => {
    const hashes = {};
    for (const row of await schedule(ticks, 100, false, chunkFrames)) {
      const m = /^(\d+) ([0-9a-f]{16})$/.exec(row);
      if (m) hashes[m[1]] = m[2];
    }
    return hashes;
  };

  // The report of `quellbrand --bench --fps FPS`: every frame of the schedule
  // timed in the browser.
  page.bench = async (fps, chunkFrames = kHashChunkFrames) =>
    (await schedule([], fps, true, chunkFrames)).filter((row) => !/^\s*$/.test(row)).join('\n');

  // ---------------------------------------------------------------------------
  // Loading: the engine and the pack, with progress
  // ---------------------------------------------------------------------------

  async function fetchFile(url, size, onBytes) {
    const response = await fetch(url);
    if (response.status === 404) return null;  // left out of the pack: the engine says what is missing
    if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
    if (!response.body || !response.body.getReader) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      onBytes(bytes.length);
      return bytes;
    }
    let bytes = new Uint8Array(size);
    let length = 0;
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (length + value.length > bytes.length) {
        const bigger = new Uint8Array(Math.max(bytes.length * 2, length + value.length));
        bigger.set(bytes.subarray(0, length));
        bytes = bigger;
      }
      bytes.set(value, length);
      length += value.length;
      onBytes(value.length);
    }
    return bytes.subarray(0, length);
  }

  async function fetchPack() {
    const response = await fetch('data/pack.json');
    if (!response.ok) throw new Error('data/pack.json: HTTP ' + response.status + '; this site has no data pack');
    const pack = await response.json();
    const total = pack.files.reduce((sum, f) => sum + f.size, 0);
    let received = 0;
    const onBytes = (n) => {
      received += n;
      const share = total ? Math.min(100, (100 * received) / total) : 100;
      fill.style.width = share.toFixed(1) + '%';
      progress.setAttribute('aria-valuenow', share.toFixed(0));
      setStatus('Loading the data: ' + megabytes(received) + ' of ' + megabytes(total) + ' MB');
    };
    const files = new Map();
    const decodes = [];
    let next = 0;
    const worker = async () => {
      while (next < pack.files.length) {
        const f = pack.files[next++];
        const bytes = await fetchFile('data/' + f.path.split('/').map(encodeURIComponent).join('/'), f.size, onBytes);
        if (!bytes) continue;
        const path = kDataDir + '/' + f.path;
        files.set(path, bytes);
        if (/\.mp3$/i.test(f.path)) decodes.push(audio.decode(path, bytes));
      }
    };
    await Promise.all(Array.from({ length: kParallelFetches }, worker));
    page.dataBytes = received;
    return { files, decodes };
  }

  function writeFiles(files) {
    for (const [path, bytes] of files) {
      const parts = path.split('/').filter(Boolean);
      let dir = '';
      for (const part of parts.slice(0, -1)) {
        dir += '/' + part;
        if (!engine.FS.analyzePath(dir).exists) engine.FS.mkdir(dir);
      }
      engine.FS.writeFile(path, bytes);
    }
  }

  // The smallest module with a SIMD instruction (i8x16.splat, i8x16.popcnt).
  const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8,
                                     0, 65, 0, 253, 15, 253, 98, 11]);

  async function main() {
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(kSimdProbe)) {
      fail('This browser cannot run the show: it needs WebAssembly with SIMD ' +
           '(Chrome or Edge 91, Firefox 89, Safari 16.4 or later).');
      return;
    }
    if (typeof createQuellbrand !== 'function') {
      fail('quellbrand.js did not load; the site is incomplete.');
      return;
    }
    try {
      const enginePromise = createQuellbrand({
        print: (text) => (printSink ? printSink.push(text) : logRow(text)),
        printErr: (text) => (printSink ? printSink.push(text) : logRow(text, 'stderr')),
        qbPage: display,
        qbAudio: audio,
        onAbort: (what) => fail('The engine stopped: ' + what),
      });
      const [loaded, module] = await Promise.all([fetchPack(), enginePromise]);
      engine = module;
      if (!engine.FS.analyzePath(kDataDir).exists) engine.FS.mkdir(kDataDir);
      writeFiles(loaded.files);
      await Promise.all(loaded.decodes);
      await load();
    } catch (e) {
      fail(String(e && e.message || e));
    }
  }

  main();
})();
