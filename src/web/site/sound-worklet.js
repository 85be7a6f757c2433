// The soundtrack's player, run in the page's AudioWorklet: it keeps the
// MP3's bytes as they arrive (never the whole soundtrack decoded), decodes a
// little ahead of what it plays with libmpg123 (mpg123-decoder.min.js, added
// to the worklet after this file), and tells the page how many samples it
// has played, which is what the music clock counts.
//
// Also loaded by the page as a plain script, for Mp3Frames alone: the page
// checks the soundtrack's first bytes with it and knows from it how much of
// the music has arrived.
'use strict';

// ---------------------------------------------------------------------------
// The MP3's frames: where each starts, found from the headers as the bytes
// arrive, so that a seek can start decoding at the frame it needs
// ---------------------------------------------------------------------------

// kbit/s by [MPEG-1 layer I, II, III, MPEG-2/2.5 layer I, II and III][index].
const kMp3Bitrates = [
  [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
  [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
  [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
  [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
];
const kMp3Rates = [44100, 48000, 32000];

// The frame header at `at`: { bytes, samples, rate, channels, sideInfo }, or
// null where none starts.
function mp3Header(b, at) {
  if (at + 4 > b.length || b[at] !== 0xff || (b[at + 1] & 0xe0) !== 0xe0) return null;
  const version = (b[at + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const layer = (b[at + 1] >> 1) & 3;    // 3: I, 2: II, 1: III
  const bitrate = b[at + 2] >> 4;
  const rateIndex = (b[at + 2] >> 2) & 3;
  const padding = (b[at + 2] >> 1) & 1;
  if (version === 1 || layer === 0 || bitrate === 0 || bitrate === 15 || rateIndex === 3) return null;
  const mpeg1 = version === 3;
  const rate = kMp3Rates[rateIndex] >> (mpeg1 ? 0 : version === 2 ? 1 : 2);
  const kbps = kMp3Bitrates[mpeg1 ? 3 - layer : layer === 3 ? 3 : 4][bitrate];
  const channels = (b[at + 3] >> 6) === 3 ? 1 : 2;
  if (layer === 3) return { bytes: (Math.floor((12000 * kbps) / rate) + padding) * 4, samples: 384, rate, channels, sideInfo: 0 };
  if (layer === 2 || mpeg1) {
    const sideInfo = layer === 1 ? (channels === 1 ? 17 : 32) : 0;
    return { bytes: Math.floor((144000 * kbps) / rate) + padding, samples: 1152, rate, channels, sideInfo };
  }
  return { bytes: Math.floor((72000 * kbps) / rate) + padding, samples: 576, rate, channels, sideInfo: channels === 1 ? 9 : 17 };
}

// The frames found so far in the first `arrived` bytes. Frame 0 may be the
// encoder's information frame (Xing, Info or VBRI), which the decoder reads
// and plays nothing of: music sample 0 is the first sample of frame
// `firstAudio`.
class Mp3Frames {
  constructor() {
    this.starts = new Int32Array(4096);
    this.count = 0;      // frames wholly arrived
    this.scanAt = -1;    // where the next header is looked for (-1: before the ID3 tag is known)
    this.rate = 0;
    this.samplesPerFrame = 0;
    this.firstAudio = 0;
  }

  // Takes in the bytes up to `arrived`: every whole frame found is listed.
  scan(bytes, arrived) {
    if (this.scanAt < 0) {
      if (arrived < 10) return;
      const id3 = bytes[0] === 0x49 && bytes[1] === 0x44 && bytes[2] === 0x33;
      this.scanAt = id3 ? 10 + (bytes[5] & 0x10 ? 10 : 0) +
                          ((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 | (bytes[9] & 0x7f))
                        : 0;
    }
    const view = bytes.subarray(0, arrived);
    while (this.scanAt + 4 <= arrived) {
      const h = mp3Header(view, this.scanAt);
      // The first frame counts only where the next one follows it, so that
      // stray bytes that look like a header are passed over.
      const next = h && this.count === 0 ? this.scanAt + h.bytes : -1;
      if (next >= 0 && next + 4 > arrived) return;
      if (!h || (this.rate && h.rate !== this.rate) || (next >= 0 && !mp3Header(view, next))) {
        ++this.scanAt;  // not a frame: the decoder skips such bytes too
        continue;
      }
      if (this.scanAt + h.bytes > arrived) return;
      if (this.count === this.starts.length) {
        const more = new Int32Array(this.starts.length * 2);
        more.set(this.starts);
        this.starts = more;
      }
      if (this.count === 0) {
        this.rate = h.rate;
        this.samplesPerFrame = h.samples;
        const crc = view[this.scanAt + 1] & 1 ? 0 : 2;
        const tag = this.scanAt + 4 + crc + h.sideInfo;
        const name = String.fromCharCode(...view.subarray(tag, tag + 4));
        const vbri = String.fromCharCode(...view.subarray(this.scanAt + 36, this.scanAt + 40));
        this.firstAudio = name === 'Xing' || name === 'Info' || vbri === 'VBRI' ? 1 : 0;
      }
      this.starts[this.count++] = this.scanAt;
      this.scanAt += h.bytes;
    }
  }

  // Whole frames of music that have arrived.
  get audioFrames() { return Math.max(0, this.count - this.firstAudio); }
  // Seconds of music that have arrived.
  get seconds() { return this.rate ? (this.audioFrames * this.samplesPerFrame) / this.rate : 0; }
  // The byte after frame i (whole frames only).
  end(i) { return i + 1 < this.count ? this.starts[i + 1] : this.scanAt; }
}

// ---------------------------------------------------------------------------
// The player
// ---------------------------------------------------------------------------

if (typeof registerProcessor === 'function') {
  // What the decoder's bundle expects of a page that a worklet lacks: it
  // names a Worker class (for a variant we do not use) and decodes its
  // messages' text. Only ASCII is ever decoded here.
  if (typeof globalThis.Worker === 'undefined') globalThis.Worker = class {};
  if (typeof globalThis.TextDecoder === 'undefined') {
    globalThis.TextDecoder = class {
      decode(bytes) {
        let text = '';
        for (const c of bytes ? new Uint8Array(bytes.buffer || bytes, bytes.byteOffset || 0, bytes.length) : []) text += String.fromCharCode(c);
        return text;
      }
    };
  }

  // Decoding from a frame in the middle needs the frames before it: the bit
  // reservoir reaches back at most 511 bytes of earlier frames, and the
  // synthesis filter and the overlap of the transform need two frames more
  // to come out as a decode from the start gives them. The synthesis also
  // turns through 16 places in its window, one for every 32 samples, and
  // rounds differently in each: the decode starts on a frame where a decode
  // from the start stands at the same place, or its samples differ in the
  // last bits for good.
  const kReservoirBytes = 511;
  const kSettleFrames = 2;
  const kSynthesisPlaces = 16;
  const kSamplesPerPlace = 32;
  const gcd = (a, b) => (b ? gcd(b, a % b) : a);
  // Frames after which the synthesis is back at the same place.
  const synthesisPeriod = (samplesPerFrame) =>
    kSynthesisPlaces / gcd((samplesPerFrame / kSamplesPerPlace) % kSynthesisPlaces || kSynthesisPlaces, kSynthesisPlaces);
  const kAheadSamples = 8192;     // decoded ahead of what plays (186 ms at 44.1 kHz)
  const kFramesPerQuantum = 6;    // decoding in one render quantum at most
  const kReportQuanta = 8;        // a report every 1024 samples, as a device's callback

  class SoundtrackPlayer extends AudioWorkletProcessor {
    constructor() {
      super();
      this.bytes = new Uint8Array(0);  // the page's buffer, handed over whole
      this.arrived = 0;
      this.complete = false;
      this.frames = new Mp3Frames();
      this.decoder = null;
      this.decoderReady = false;
      this.generation = 0;
      this.playing = false;
      this.startSample = -1;  // a play waiting to set up its decoder
      this.played = 0;
      this.queue = [];        // [left, right] pairs of decoded samples, the first read from queueAt
      this.queueAt = 0;
      this.queued = 0;
      this.skip = 0;          // decoded samples before the one asked for
      this.nextFrame = 0;
      this.feedFrom = 0;
      this.waiting = false;
      this.quanta = 0;
      this.port.onmessage = (e) => this.take(e.data);
    }

    take(m) {
      if (m.bytes) {
        this.bytes = m.bytes;
        this.arrived = m.arrived;
      }
      if (m.chunk) {
        this.bytes.set(m.chunk, this.arrived);
        this.arrived += m.chunk.length;
      }
      if (m.bytes || m.chunk) {
        this.frames.scan(this.bytes, this.arrived);
        this.port.postMessage({ seconds: this.frames.seconds });
      }
      if (m.complete) this.complete = true;
      if (m.play) {
        this.generation = m.play.generation;
        this.playing = true;
        this.played = 0;
        this.startSample = m.play.sample;
        this.dropDecoder();
        this.report();
      }
      if (m.stop !== undefined) {
        this.generation = m.stop;
        this.playing = false;
        this.dropDecoder();
      }
    }

    dropDecoder() {
      // A decoder still starting has nothing to free yet (freeing it then
      // throws inside the bundle): it is freed once it is up.
      const decoder = this.decoder;
      if (decoder && this.decoderReady) decoder.free();
      else if (decoder) decoder.ready.then(() => decoder.free(), () => {});
      this.decoder = null;
      this.decoderReady = false;
      this.queue = [];
      this.queueAt = 0;
      this.queued = 0;
    }

    // Whether the music from startSample can be decoded yet; if so, a new
    // decoder starts at the frame it needs.
    setUp() {
      const f = this.frames;
      if (!f.rate) return false;
      const target = f.firstAudio + Math.floor(this.startSample / f.samplesPerFrame);
      if (target >= f.count && !this.complete) return false;  // not here yet: wait for it
      const settle = Math.max(f.firstAudio, target - kSettleFrames);
      let start = settle;
      while (start > f.firstAudio && f.starts[settle] - f.starts[start] < kReservoirBytes) --start;
      while (start > f.firstAudio && (start - f.firstAudio) % synthesisPeriod(f.samplesPerFrame)) --start;
      if (start <= f.firstAudio) {
        // From the file's start: the decoder reads the tags itself.
        this.nextFrame = 0;
        this.feedFrom = 0;
        this.skip = this.startSample;
      } else {
        this.nextFrame = start;
        this.feedFrom = f.starts[start];
        this.skip = this.startSample - (start - f.firstAudio) * f.samplesPerFrame;
      }
      this.startSample = -1;
      const generation = this.generation;
      const decoder = new globalThis['mpg123-decoder'].MPEGDecoder({ enableGapless: false });
      this.decoder = decoder;
      decoder.ready.then(() => {
        if (this.decoder === decoder && this.generation === generation) this.decoderReady = true;
      }, (e) => this.port.postMessage({ error: 'the MP3 decoder did not start: ' + (e && e.message || e) }));
      return true;
    }

    // Decodes frames until kAheadSamples wait, or what has arrived is used up.
    fill() {
      if (this.startSample >= 0 && !this.setUp()) return;
      if (!this.decoderReady) return;
      for (let n = 0; n < kFramesPerQuantum && this.queued < kAheadSamples; ++n) {
        if (this.nextFrame >= this.frames.count) return;
        const end = this.frames.end(this.nextFrame);
        const out = this.decoder.decode(this.bytes.subarray(this.feedFrom, end));
        this.feedFrom = end;
        ++this.nextFrame;
        let [left, right] = out.channelData;
        if (!right || right.length < left.length) right = left;
        let from = Math.min(this.skip, out.samplesDecoded);
        this.skip -= from;
        if (from < out.samplesDecoded) {
          this.queue.push([left.subarray(from, out.samplesDecoded), right.subarray(from, out.samplesDecoded)]);
          this.queued += out.samplesDecoded - from;
        }
      }
    }

    // Whether the music has ended: every frame arrived and played.
    get ended() {
      return this.complete && this.decoderReady && this.nextFrame >= this.frames.count && this.queued === 0;
    }

    process(inputs, outputs) {
      const out = outputs[0];
      if (!this.playing || !out.length) return true;
      this.fill();
      const left = out[0];
      const right = out[1] || out[0];
      const want = left.length;
      let done = 0;
      while (done < want && this.queued > 0) {
        const [l, r] = this.queue[0];
        const n = Math.min(want - done, l.length - this.queueAt);
        left.set(l.subarray(this.queueAt, this.queueAt + n), done);
        if (right !== left) right.set(r.subarray(this.queueAt, this.queueAt + n), done);
        done += n;
        this.queueAt += n;
        this.queued -= n;
        if (this.queueAt === l.length) {
          this.queue.shift();
          this.queueAt = 0;
        }
      }
      // Past the end of the music the position counts on in silence; short
      // of music that has not arrived, it waits.
      if (done < want && this.ended) done = want;
      const waiting = done < want;
      this.played += done;
      if (waiting !== this.waiting || ++this.quanta % kReportQuanta === 0) {
        this.waiting = waiting;
        this.report();
      }
      return true;
    }

    report() {
      // currentFrame: the context's sample at which this quantum's first
      // sample goes out, so the page can tell when a played sample is heard.
      this.port.postMessage({ generation: this.generation, played: this.played, waiting: this.waiting,
                              frame: currentFrame + 128 });
    }
  }

  registerProcessor('quellbrand-soundtrack', SoundtrackPlayer);
}
