// The page that plays the show: as the loader (loader.js) brings the engine
// and the opening picture's file it shows the opening picture; as the rest
// of the start-up's files come, the start-up with its loading log (which
// shows the picture again); as the scenes' files come, their preparation;
// once the first seconds of the soundtrack (soundtrack.js) are in too, a
// click or a key (which is also what lets a browser play sound) starts the
// show, and a gesture made earlier starts it the moment it can.
// Then one frame of the show per animation frame. The engine asks this page
// for three things: the canvas (Module.qbPage), the sound output and its
// clock (Module.qbAudio, soundtrack.js), and the files, which are in its file
// system under /data before the phase that reads them.
//
// The address may carry the options a player takes on the command line:
// ?start=WHEN (seconds, m:ss or a scene's name), ?loop (not ?loop=0 or
// ?loop=false), ?glasses=MODE, ?scaling=sharp|nearest|integer (view.js).
// While the show plays the viewer's keys are the native player's, and the
// controls (controls.js) are over the picture.
//
// window.quellbrand is the page's state for tests and benchmarks: frame
// costs and ticks, the opening picture's time, and hash(), which renders the
// headless schedule as `quellbrand --fps 100 --hash` does.
'use strict';

(() => {
  const kHeight = 480;
  const kGoingOn = -1;               // the engine's "the run continues"
  const kReadyCheckMs = 100;         // while the music's first seconds arrive
  const kMaxFrameRecords = 1 << 16;  // a 268 s show at up to 240 frames per second
  const kHashChunkFrames = 250;      // schedule frames between two returns to the event loop

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const prompt = $('prompt');

  // What tests and benchmarks read.
  const page = {
    // loading, opening (the opening picture shown, the scenes prepared next),
    // waiting (for the music's first seconds), ready, starting, playing,
    // ended, failed, hashing
    state: 'loading',
    startWanted: false,  // a gesture came before the show could start
    exitCode: null,
    error: null,
    openingMs: null,  // page time when the opening picture was handed to the canvas
    openingPaintedMs: null,  // ... and when the browser had painted it
    framesPresented: 0,
    frames: 0,
    frameMs: new Float64Array(kMaxFrameRecords),
    frameTicks: new Int32Array(kMaxFrameRecords),
    logRows: QbLoader.rows,
  };
  window.quellbrand = page;

  let engine = null;
  let printSink = null;  // while hashing: the schedule's stdout rows go here

  function fail(text) {
    page.state = 'failed';
    page.error = text;
    QbLoader.setStatus(text, true);
    document.body.classList.remove('playing');
    document.body.classList.add('failed');
    QbControls.stopped();
    prompt.hidden = true;
  }

  page.soundtrackArrived = () => QbLoader.loaded();
  page.audioTime = () => {
    const c = QbSoundtrack.context();
    return c ? c.currentTime : null;
  };
  page.audioPlaying = () => QbSoundtrack.playing();
  // The tick the listener hears now (from the worklet's report and the
  // context's own output clock, not from the engine's music clock), for the
  // tests' and the benchmark's look at picture and sound together.
  page.heardTick = () => {
    const seconds = QbSoundtrack.heardSeconds();
    return seconds === null ? null : Math.floor(seconds * 100);
  };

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
      const resized = !image || image.width !== width;
      if (resized) {
        canvas.width = width;
        canvas.classList.toggle('wide', width > kHeight * 4 / 3);
        image = context2d.createImageData(width, kHeight);
      }
      image.data.set(engine.HEAPU8.subarray(pointer, pointer + width * kHeight * 4));
      context2d.putImageData(image, 0, 0);
      QbView.presented(resized);
      if (page.openingMs === null) page.openingMs = performance.now();
      document.body.classList.add('pictured');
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
    if (query.has('loop') && !/^(0|false|no|off)$/i.test(query.get('loop'))) words.push('--loop');
    if (query.has('glasses')) words.push('--glasses', query.get('glasses'));
    if (query.has('scaling')) words.push('--scaling', query.get('scaling'));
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
    prompt.textContent = QbControls.prompt(text);
    prompt.hidden = false;
  }

  // Lets the browser paint what is on the page before the next long call.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  // Lets what is queued (promise reactions first) run before the next long call.
  const nextTask = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });

  // An engine's entry called with the address's options.
  function withAddress(entry) {
    const args = optionsOfAddress();
    const size = engine.lengthBytesUTF8(args) + 1;
    const pointer = engine._malloc(size);
    engine.stringToUTF8(args, pointer, size);
    const result = entry(pointer);
    engine._free(pointer);
    return result;
  }

  // When the browser has first painted the opening picture.
  function notePainted() {
    painted().then(() => {
      if (page.openingPaintedMs === null) page.openingPaintedMs = performance.now();
    });
  }

  // The start-up up to the opening picture; false (with the reason shown)
  // on a failure.
  function open() {
    page.state = 'loading';
    const loadStart = performance.now();
    const code = withAddress(engine._qb_load);
    page.loadMs = performance.now() - loadStart;
    if (code !== kGoingOn) return failed(code);
    page.state = 'opening';
    return true;
  }

  // Every scene's preparation, after a paint of the opening picture.
  async function prepare() {
    await painted();
    const prepareStart = performance.now();
    const code = engine._qb_prepare();
    page.prepareMs = performance.now() - prepareStart;
    if (code !== kGoingOn) return failed(code);
    QbLoader.dropFiles(engine);
    page.state = 'waiting';
    whenStartable();
    return true;
  }

  function failed(code) {
    page.exitCode = code;
    fail('The show could not start (exit code ' + code + '); the log says why.');
    return false;
  }

  // Waiting: for the scenes, then for the music's first seconds; what a
  // gesture made meanwhile is told.
  function showWaiting() {
    if (!page.startWanted) return;
    const share = page.state === 'waiting' ? QbSoundtrack.readiness(engine._qb_start_seconds())
                                           : QbLoader.startupShare();
    const what = page.state === 'waiting' ? 'the music is ready' : 'the scenes are loaded';
    showPrompt(`starting as soon as ${what}: ${Math.floor(share * 100)}%`);
  }

  function whenStartable() {
    if (page.state !== 'waiting') return;
    if (QbSoundtrack.readiness(engine._qb_start_seconds()) < 1) {
      showWaiting();
      setTimeout(whenStartable, kReadyCheckMs);
      return;
    }
    page.state = 'ready';
    document.body.classList.add('ready');
    if (page.startWanted) start();
    else showPrompt('click or press a key to start');
  }

  function ended(code) {
    page.exitCode = code;
    page.state = 'ended';
    page.startWanted = false;
    document.body.classList.remove('playing');
    QbControls.stopped();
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

  async function start() {
    page.state = 'starting';
    prompt.hidden = true;
    await QbSoundtrack.beginOnGesture();
    page.frames = 0;
    engine._qb_start();
    page.state = 'playing';
    document.body.classList.add('playing');
    requestAnimationFrame(frame);
    QbControls.playing(engine);
  }

  async function gesture() {
    if (page.state === 'ended') {
      prompt.hidden = true;
      QbLoader.clearLog();
      page.startWanted = true;
      page.state = 'loading';
      await QbLoader.restoreFiles(engine);
      if (open()) await prepare();
      return;
    }
    if (['loading', 'opening', 'waiting'].includes(page.state) && !page.startWanted) {
      // Kept, and answered at once; the sound output is made now, while the
      // browser counts this as the gesture that lets it play.
      page.startWanted = true;
      QbSoundtrack.beginOnGesture();
      showWaiting();
      return;
    }
    if (page.state === 'ready') start();
  }

  // ---------------------------------------------------------------------------
  // Pictures on the headless schedule, for tests: { tick: "hash" }
  // ---------------------------------------------------------------------------

  // The schedule's stdout rows: hash rows, or the bench's report.
  async function schedule(ticks, fps, bench, chunkFrames) {
    if (!engine || !['ready', 'ended'].includes(page.state)) throw new Error('the engine is busy: ' + page.state);
    const before = page.state;
    page.state = 'hashing';
    await QbLoader.restoreFiles(engine);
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

  // The engine's glue, loaded beside the downloads it does not hold up.
  const script = (src) => new Promise((resolve, reject) => {
    const element = document.createElement('script');
    element.src = src;
    element.onload = resolve;
    element.onerror = () => reject(new Error(src + ' did not load; the site is incomplete.'));
    document.body.append(element);
  });

  // The smallest module with a SIMD instruction (i8x16.splat, i8x16.popcnt).
  const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8,
                                     0, 65, 0, 253, 15, 253, 98, 11]);

  async function main() {
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(kSimdProbe)) {
      fail('This browser cannot run the show: it needs WebAssembly with SIMD ' +
           '(Chrome or Edge 91, Firefox 89, Safari 16.4 or later).');
      return;
    }
    try {
      // In the order the show needs them: the engine and the opening
      // picture's file alone on the link, then the rest of the start-up's
      // files, the scenes' files, the rest of the soundtrack.
      QbLoader.begin();
      QbLoader.onProgress = showWaiting;
      const openingFiles = QbLoader.fetchPhase('opening', 'the opening picture');
      const startFiles = Promise.all([openingFiles, QbLoader.engineArrived()])
        .then(() => QbLoader.fetchPhase('start', 'the start-up'));
      let startFilesIn = false;
      startFiles.then(() => { startFilesIn = true; }, () => {});
      const sceneFiles = startFiles.then(() => QbLoader.fetchPhase('scenes', 'the scenes'));
      sceneFiles.then(() => QbLoader.streamSoundtrack(), () => {});
      await script('quellbrand.js');
      const module = await QbLoader.wasm();
      engine = await createQuellbrand({
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
                                                        (e) => fail('The engine did not start: ' + (e && e.message || e)));
          return {};
        },
        print: (text) => (printSink ? printSink.push(text) : QbLoader.logRow(text)),
        printErr: (text) => (printSink ? printSink.push(text) : QbLoader.logRow(text, 'stderr')),
        qbPage: display,
        qbAudio: QbSoundtrack.engineOutput,
        onAbort: (what) => fail('The engine stopped: ' + what),
      });
      // The opening picture as the engine presents it, while the rest of the
      // start-up's files come; where they are in already, the start-up
      // presents it at once. Without its file (the start-up then says why),
      // nothing.
      const opening = await openingFiles;
      await nextTask();  // the start-up's fetches go out before the engine's calls hold the thread
      QbLoader.writeFiles(engine, opening);
      if (!startFilesIn && withAddress(engine._qb_opening)) notePainted();
      QbLoader.writeFiles(engine, await startFiles);
      if (!open()) return;
      notePainted();
      QbLoader.writeFiles(engine, await sceneFiles);
      await prepare();
    } catch (e) {
      fail(String(e && e.message || e));
    }
  }

  main();
})();
