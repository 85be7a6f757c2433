// The soundtrack in the page: its first bytes checked while the start-up
// loads (the engine's "Loading Music" row needs to know whether it is an MP3
// at all), the rest streamed after the scenes' files, and the engine's sound
// output (Module.qbAudio, audio_web.cpp) played by the AudioWorklet of
// sound-worklet.js, which keeps the MP3's bytes and decodes a little ahead.
//
// The music clock counts what the worklet reports as played (the engine
// runs it through the same PlaybackClock as natively, less the context's
// output latency). A play from a place whose music has not arrived waits for
// it, says so on the page, and the clock stands meanwhile.
'use strict';

const QbSoundtrack = (() => {
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const kProbeBytes = 4 * 1024;          // a few frames after a small tag
  const kMaxProbeBytes = 1024 * 1024;    // past a tag with a picture in it
  const kStartAheadSeconds = 3;          // music arrived beyond the start before the show starts
  const kAudioStartWaitMs = 2000;        // how long a start waits for the output to run
  const kFallbackRate = 44100;

  const notice = document.getElementById('notice');

  const track = {
    path: null,       // in the engine's file system
    url: null,
    size: 0,
    state: 'none',    // none, missing, undecodable, streaming, complete
    bytes: null,      // the MP3 as it arrives, until the worklet takes it over
    head: null,       // its first bytes, for the engine's file system
    arrived: 0,
    frames: new Mp3Frames(),
  };

  const out = {
    context: null,
    node: null,
    nodeReady: null,  // the worklet's set-up, once begun
    generation: 0,
    playFrom: 0,      // the sample the last play started at
    report: null,     // the worklet's last report of this generation
    reason: AudioContextClass ? '' : 'this browser has no Web Audio',
    arrivedSeconds: 0,  // of music, as the worklet counts it once it has the bytes
    onReport: null,
    level: 1,         // the engine's volume as a gain (0 muted, 1 full)
    gainNode: null,
  };

  let player = null;  // the worklet's scripts, once asked for

  const reasonOf = (e) => String(e && e.message || e || 'unknown');
  const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;

  // A chunk of the MP3 (its own buffer): kept here until the worklet exists,
  // then handed over, so that one copy of the bytes is held.
  function take(chunk) {
    track.arrived += chunk.length;
    if (out.node) {
      out.node.port.postMessage({ chunk }, [chunk.buffer]);
      return;
    }
    track.bytes.set(chunk, track.arrived - chunk.length);
    track.frames.scan(track.bytes, track.arrived);
  }

  const arrivedSeconds = () => (out.node ? out.arrivedSeconds : track.frames.seconds);

  function finish() {
    track.state = track.state === 'streaming' ? 'complete' : track.state;
    if (out.node) out.node.port.postMessage({ complete: true });
  }

  // Reads a response's body into the track; stops after `limit` bytes.
  async function read(response, skip, limit, onBytes) {
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      let chunk = value;
      if (skip > 0) {
        const n = Math.min(skip, chunk.length);
        skip -= n;
        chunk = chunk.subarray(n);
      }
      chunk = chunk.subarray(0, Math.min(chunk.length, track.size - track.arrived));
      if (chunk.length) {
        onBytes(chunk.length);
        take(chunk.byteOffset === 0 && chunk.length === chunk.buffer.byteLength ? chunk : chunk.slice());
      }
      if (track.arrived >= limit) {
        reader.cancel().catch(() => {});
        return;
      }
    }
  }

  // Bytes from `track.arrived` on, up to `limit`: a range where the host
  // serves ranges, else the whole file with the bytes already here passed
  // over. False for a missing file.
  async function fetchFrom(limit, onBytes) {
    const from = track.arrived;
    const headers = { Range: `bytes=${from}-${limit < track.size ? limit - 1 : ''}` };
    const response = await fetch(track.url, { headers });
    if (response.status === 404) return false;
    if (!response.ok) throw new Error(`${track.url}: HTTP ${response.status}`);
    await read(response, response.status === 206 ? 0 : from, limit, onBytes);
    return true;
  }

  return {
    // The soundtrack's first bytes, before the start-up runs: whether it
    // is there, and whether it is an MP3. The bytes go into the engine's
    // file system as the file (the engine opens it, the worklet plays it).
    async probe(fsPath, url, size, onBytes) {
      Object.assign(track, { path: fsPath, url, size, bytes: new Uint8Array(size), arrived: 0 });
      let limit = Math.min(size, kProbeBytes);
      for (;;) {
        if (!await fetchFrom(limit, onBytes)) {
          track.state = 'missing';
          return null;
        }
        const f = track.frames;
        if (f.count > 0 || track.arrived >= size || limit >= kMaxProbeBytes) break;
        limit = Math.min(size, Math.max(limit * 2, f.scanAt + kProbeBytes), kMaxProbeBytes);
      }
      track.state = track.frames.count > 0 ? 'streaming' : 'undecodable';
      if (track.arrived >= size) finish();
      track.head = track.bytes.slice(0, track.arrived);
      return track.head;
    },

    // The rest of the soundtrack, after the scenes' files.
    async stream(onBytes) {
      if (track.state !== 'streaming') return;
      try {
        if (track.arrived < track.size) await fetchFrom(track.size, onBytes);
      } catch (e) {
        QbLoader.logRow(`quellbrand: the soundtrack stopped arriving (${reasonOf(e)}); the music ends there`, 'stderr');
      }
      finish();
    },

    // Whether the music can start at `seconds` without waiting: its next
    // seconds have arrived (or all of it, or there is none to wait for); and
    // how far it has got towards that, 0 to 1.
    readiness(seconds) {
      if (track.state !== 'streaming') return 1;
      const want = seconds + kStartAheadSeconds;
      return Math.min(1, arrivedSeconds() / want);
    },
    arrivedText() {
      const have = arrivedSeconds();
      return `${clock(have)} of ${clock((have * track.size) / Math.max(1, track.arrived))}`;
    },
    // The soundtrack's first bytes: what the engine's file system holds of it.
    head: () => track.head,

    // On a gesture, before anything waits: browsers let a context made or
    // resumed here play. Resolves once the output runs and the worklet is
    // set up (or either has not come in time: the show then plays silently).
    beginOnGesture() {
      if (!AudioContextClass) return Promise.resolve();
      const rate = track.frames.rate || kFallbackRate;
      if (out.context && out.context.sampleRate !== rate && !out.node) {
        out.context.close().catch(() => {});
        out.context = null;
      }
      if (!out.context) {
        try {
          out.context = new AudioContextClass({ sampleRate: rate });
        } catch (e) {
          out.reason = `the browser refused an audio output at ${rate} Hz: ${reasonOf(e)}`;
          return Promise.resolve();
        }
      }
      // A context may wait for a gesture the browser did not count; the
      // worklet's set-up only for what is already in memory.
      const running = out.context.resume().catch(() => {});
      const bound = new Promise((resolve) => setTimeout(resolve, kAudioStartWaitMs));
      if (!out.nodeReady && (track.state === 'streaming' || track.state === 'complete')) out.nodeReady = this.setUpWorklet();
      return Promise.all([Promise.race([running, bound]), out.nodeReady]);
    },

    // The worklet's two scripts, fetched with the pack (before the
    // soundtrack streams), so that a start never waits on the network for
    // them: the worklet takes them from memory.
    fetchPlayer() {
      if (!player) {
        const text = (url) => fetch(url).then((r) => {
          if (!r.ok) throw new Error(`${url}: HTTP ${r.status}`);
          return r.text();
        });
        player = Promise.all([text('sound-worklet.js'), text('mpg123-decoder.min.js')]);
        player.catch(() => {});
      }
      return player;
    },

    async setUpWorklet() {
      const context = out.context;
      try {
        for (const source of await this.fetchPlayer()) {
          const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
          try {
            await context.audioWorklet.addModule(url);
          } finally {
            URL.revokeObjectURL(url);
          }
        }
        const node = new AudioWorkletNode(context, 'quellbrand-soundtrack', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        });
        node.port.onmessage = (e) => {
          const m = e.data;
          if (m.error) out.reason = m.error;
          if (m.seconds !== undefined) out.arrivedSeconds = m.seconds;
          if (m.generation !== out.generation) return;
          m.at = performance.now();
          out.report = m;
          notice.hidden = !m.waiting;
          if (m.waiting) notice.textContent = `waiting for the soundtrack to arrive (${this.arrivedText()})`;
          if (out.onReport) out.onReport(m);
        };
        // The volume scales what is played after the worklet, so the
        // music's clock (its reports) never depends on it.
        out.gainNode = context.createGain();
        out.gainNode.gain.value = out.level;
        node.connect(out.gainNode).connect(context.destination);
        out.arrivedSeconds = track.frames.seconds;
        const bytes = track.bytes;
        node.port.postMessage({ bytes, arrived: track.arrived, complete: track.state === 'complete' }, [bytes.buffer]);
        track.bytes = null;
        out.node = node;
      } catch (e) {
        out.reason = `the sound worklet did not start: ${reasonOf(e)}`;
      }
    },

    // The seconds of music the listener hears now, from the worklet's last
    // report and the context's own output clock; null when nothing plays.
    heardSeconds() {
      const r = out.report;
      if (!r || !out.context || !out.context.getOutputTimestamp || r.waiting) return null;
      const t = out.context.getOutputTimestamp();
      if (!t.contextTime) return null;
      const rate = out.context.sampleRate;
      const heardFrame = (t.contextTime + (performance.now() - t.performanceTime) / 1000) * rate;
      return (out.playFrom + r.played - (r.frame - heardFrame)) / rate;
    },
    context: () => out.context,
    level: () => out.level,
    playing: () => !!out.report && out.report.generation === out.generation && out.generation % 2 === 1,
    set onReport(f) { out.onReport = f; },

    // The engine's calls (audio_web.cpp).
    engineOutput: {
      get reason() { return out.reason; },
      open() { return AudioContextClass ? 1 : 0; },
      decoded(path) {
        if (path !== track.path || track.state === 'missing' || track.state === 'none') return -1;
        return track.state === 'undecodable' ? 0 : 1;
      },
      play(path, offset) {
        const running = out.context && out.context.state === 'running';
        if (running && out.context.sampleRate !== track.frames.rate) {
          out.reason = `the output runs at ${out.context.sampleRate} Hz, the soundtrack at ${track.frames.rate} Hz`;
        }
        if (path !== track.path || !running || !out.node || out.context.sampleRate !== track.frames.rate) {
          out.reason = out.reason || 'the browser did not start the sound output';
          QbLoader.logRow('quellbrand: ' + out.reason + '; the show plays silently', 'stderr');
          return 0;
        }
        // Odd generations play, even ones are stopped.
        out.generation += out.generation % 2 === 0 ? 1 : 2;
        out.playFrom = Math.round(Math.max(0, offset || 0) * out.context.sampleRate);
        out.report = null;
        out.node.port.postMessage({ play: { generation: out.generation, sample: out.playFrom } });
        return 1;
      },
      rendered() { return out.report ? out.report.played / out.context.sampleRate : 0; },
      renderedAge() { return out.report ? performance.now() - out.report.at : 0; },
      latency() {
        const c = out.context;
        return c ? (c.outputLatency > 0 ? c.outputLatency : 0) + (c.baseLatency > 0 ? c.baseLatency : 0) : 0;
      },
      gain(level) {
        out.level = level;
        if (out.gainNode) out.gainNode.gain.setTargetAtTime(level, out.context.currentTime, 0.01);  // no click
      },
      stop() {
        if (!out.node || out.generation % 2 === 0) return;
        ++out.generation;
        out.report = null;
        notice.hidden = true;
        out.node.port.postMessage({ stop: out.generation });
      },
    },
  };
})();
