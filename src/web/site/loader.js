// The page's loader: the engine's download and the data pack's files in the
// order the show needs them (pack.json lists them so, with the phase that
// reads each: the opening picture's files first, then the rest of the
// start-up's, then the scenes'), the soundtrack's first bytes with the
// start-up and the rest of it streamed after the scenes' files
// (soundtrack.js), the progress over every byte of all of it from the first,
// and the loading log.
'use strict';

const QbLoader = (() => {
  const kParallelFetches = 6;  // as many connections as a browser opens to one host
  const kDataDir = '/data';

  const $ = (id) => document.getElementById(id);
  const logView = $('log');
  const statusView = $('status');
  const progress = $('progress');
  const fill = $('fill');

  const megabytes = (bytes) => (bytes / (1024 * 1024)).toFixed(1);

  // ---------------------------------------------------------------------------
  // The log: the engine's rows as the terminal shows them
  // ---------------------------------------------------------------------------

  const rows = [];

  function logRow(text, kind) {
    rows.push(text);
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

  function clearLog() {
    logView.textContent = '';
  }

  function setStatus(text, isError) {
    statusView.textContent = text;
    statusView.classList.toggle('error', !!isError);
  }

  // ---------------------------------------------------------------------------
  // Progress: bytes received of everything the page loads
  // ---------------------------------------------------------------------------

  const hooks = { onProgress: null };

  const load = {
    total: 0,         // known once pack.json is in
    received: 0,
    waitingFor: 'the show',
    done: false,
  };

  function showProgress() {
    if (load.done) return;
    const share = load.total ? Math.min(100, (100 * load.received) / load.total) : 0;
    fill.style.width = share.toFixed(1) + '%';
    progress.setAttribute('aria-valuenow', share.toFixed(0));
    setStatus(`Loading ${load.waitingFor}: ` +
              (load.total ? `${megabytes(load.received)} of ${megabytes(load.total)} MB` : `${megabytes(load.received)} MB`));
  }

  function counted(n) {
    load.received += n;
    showProgress();
    if (hooks.onProgress) hooks.onProgress();
  }

  // The share of what the show needs before it can start (the engine, the
  // start-up's and the scenes' files) that has arrived.
  function startupShare() {
    if (!pack) return 0;
    const needed = (pack.engine ? pack.engine.size : 0) +
                   pack.files.reduce((sum, f) => sum + (f.phase === 'rest' || isSoundtrack(f.path) ? 0 : f.size), 0);
    return Math.min(1, load.received / Math.max(1, needed));
  }

  // ---------------------------------------------------------------------------
  // Fetching
  // ---------------------------------------------------------------------------

  async function fetchBytes(url, size, onBytes = counted) {
    const response = await fetch(url);
    if (response.status === 404) return null;  // left out of the pack: the engine says what is missing
    if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
    return bodyOf(response, size, onBytes);
  }

  async function bodyOf(response, size, onBytes) {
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

  const dataUrl = (rel) => 'data/' + rel.split('/').map(encodeURIComponent).join('/');
  const isSoundtrack = (rel) => /\.mp3$/i.test(rel);

  let pack = null;
  let packPromise = null;
  let wasmBytes = null;
  let wasmPromise = null;

  // Starts the downloads that need nothing else: the pack's list and the
  // engine, side by side.
  function begin() {
    if (location.protocol === 'file:') {
      throw new Error('This page must come from a web server, not from a file: run ./run --web in the ' +
                      'source folder, or serve this folder with any static web server.');
    }
    load.waitingFor = 'the engine';
    showProgress();
    packPromise = fetch('data/pack.json').then(async (response) => {
      if (!response.ok) throw new Error('data/pack.json: HTTP ' + response.status + '; this site has no data pack');
      pack = await response.json();
      load.total = (pack.engine ? pack.engine.size : 0) + pack.files.reduce((sum, f) => sum + f.size, 0);
      showProgress();
      return pack;
    });
    // The engine's module, compiled as it arrives where the host says it is
    // WebAssembly (the browser then keeps the compiled code for the next
    // visit), else from its bytes: a host that serves it with a generic type
    // gets no warning, and the file comes once either way.
    let streamed = null;
    wasmBytes = fetch('quellbrand.wasm').then((response) => {
      if (!response.ok) throw new Error('quellbrand.wasm: HTTP ' + response.status + '; the site is incomplete');
      const typed = /^application\/wasm\b/i.test(response.headers.get('Content-Type') || '');
      streamed = typed && WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(response.clone()).catch(() => null) : null;
      return bodyOf(response, 0, counted);
    });
    wasmPromise = wasmBytes.then(async (bytes) => (await streamed) || WebAssembly.compile(bytes));
    packPromise.catch(() => {});
    wasmPromise.catch(() => {});
  }

  // The files of one phase ("opening", "start" or "scenes"), in order, a few
  // at a time: a Map of their paths in the engine's file system to their
  // bytes. A pack listed without phases is all "start". The soundtrack's
  // first bytes come with the start-up; the rest is streamed later.
  async function fetchPhase(phase, what) {
    // With the list in, the fetches go out before this returns: ahead of
    // the engine's long calls the caller makes next.
    if (!pack) await packPromise;
    load.waitingFor = what;
    showProgress();
    const files = pack.files.filter((f) => (f.phase || 'start') === phase);
    const out = new Map();
    let next = 0;
    const worker = async () => {
      while (next < files.length) {
        const f = files[next++];
        const path = kDataDir + '/' + f.path;
        const bytes = isSoundtrack(f.path) ? await QbSoundtrack.probe(path, dataUrl(f.path), f.size, counted)
                                           : await fetchBytes(dataUrl(f.path), f.size);
        if (bytes) out.set(path, bytes);
      }
    };
    await Promise.all(Array.from({ length: kParallelFetches }, worker));
    return out;
  }

  async function streamSoundtrack() {
    await packPromise;
    QbSoundtrack.fetchPlayer();  // beside the music; a failure shows when it starts
    load.waitingFor = 'the soundtrack';
    showProgress();
    await QbSoundtrack.stream(counted);
    load.done = true;
    progress.hidden = true;
  }

  function writeFiles(engine, files) {
    for (const [path, bytes] of files) {
      const dir = path.slice(0, path.lastIndexOf('/'));
      if (!engine.FS.analyzePath(dir).exists) engine.FS.mkdirTree(dir);
      engine.FS.writeFile(path, bytes);
    }
  }

  // Once the scenes are prepared the show reads no file: the pack leaves
  // the engine's file system, which would otherwise hold its 7 MB while the
  // show plays. Playing it again, or the headless schedule, brings it back
  // (from the browser's cache, where the host lets it be kept).
  let dropped = false;

  function dropFiles(engine) {
    for (const f of pack.files) {
      const path = kDataDir + '/' + f.path;
      if (engine.FS.analyzePath(path).exists) engine.FS.unlink(path);
    }
    dropped = true;
  }

  async function restoreFiles(engine) {
    if (!dropped) return;
    const files = new Map();
    let next = 0;
    const worker = async () => {
      while (next < pack.files.length) {
        const f = pack.files[next++];
        const bytes = isSoundtrack(f.path) ? QbSoundtrack.head() : await fetchBytes(dataUrl(f.path), f.size, () => {});
        if (bytes) files.set(kDataDir + '/' + f.path, bytes);
      }
    };
    await Promise.all(Array.from({ length: kParallelFetches }, worker));
    writeFiles(engine, files);
    dropped = false;
  }

  return {
    set onProgress(f) { hooks.onProgress = f; },
    startupShare,
    logRow,
    clearLog,
    setStatus,
    rows,
    begin,
    // The engine's compiled module, and its bytes all in (the link is free).
    wasm: () => wasmPromise,
    engineArrived: () => wasmBytes,
    fetchPhase,
    writeFiles,
    dropFiles,
    restoreFiles,
    streamSoundtrack,
    received: () => load.received,
    loaded: () => load.done,
  };
})();
