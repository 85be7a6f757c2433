// The soundtrack's worklet under node, with the decoder the site ships: a
// play from any sample gives the very samples a decode of the whole file
// from its start gives (the seek decodes from the frames before the one it
// lands in), past the end the position counts on in silence, and a play
// from music that has not arrived waits without counting until it comes.
//   QB_SITE  the built site (its decoder and its pack's soundtrack)
'use strict';
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { describe, it, before } = require('node:test');

const kSite = process.env.QB_SITE;
const kQuantum = 128;

// The worklet's scope: the processor's base class with a port whose
// messages the test reads, registerProcessor, and the render clock.
function workletScope() {
  const scope = { console, currentFrame: 0 };
  scope.AudioWorkletProcessor = class {
    constructor() {
      this.port = { sent: [], postMessage(m) { this.sent.push(m); }, onmessage: null };
    }
  };
  scope.registerProcessor = (name, processor) => { scope.processor = processor; };
  vm.createContext(scope);
  scope.globalThis = scope;
  // The decoder checks its input's class: bytes are made in the scope's own.
  scope.bytesOf = (from) => vm.runInContext('(from) => Uint8Array.from(from)', scope)(from);
  vm.runInContext(fs.readFileSync(path.join(__dirname, '..', '..', 'src', 'web', 'site', 'sound-worklet.js'), 'utf8'), scope);
  vm.runInContext(fs.readFileSync(path.join(kSite, 'mpg123-decoder.min.js'), 'utf8'), scope);
  return scope;
}

// Runs the processor until it has played `samples` or `quanta` render
// quanta have passed, letting the decoder's set-up finish between quanta.
async function render(scope, player, samples, quanta = 20000) {
  const left = [];
  const right = [];
  let got = 0;
  for (let q = 0; q < quanta && got < samples; ++q) {
    const out = [[new Float32Array(kQuantum), new Float32Array(kQuantum)]];
    const before = player.played;
    player.process([], out);
    scope.currentFrame += kQuantum;
    const n = player.played - before;
    left.push(out[0][0].subarray(0, n));
    right.push(out[0][1].subarray(0, n));
    got += n;
    if (n === 0) await new Promise((resolve) => setImmediate(resolve));
  }
  const join = (parts) => {
    const all = new Float32Array(parts.reduce((sum, p) => sum + p.length, 0));
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.length;
    }
    return all;
  };
  return [join(left), join(right)];
}

describe('the soundtrack worklet', { skip: !kSite && 'QB_SITE is not set' }, () => {
  let mp3;
  let reference;  // [left, right] of the whole file decoded from its start
  before(async () => {
    mp3 = new Uint8Array(fs.readFileSync(path.join(kSite, 'data', 'Sound', 'QLB2-1.mp3')));
    const scope = workletScope();
    const decoder = new scope['mpg123-decoder'].MPEGDecoder({ enableGapless: false });
    await decoder.ready;
    reference = decoder.decode(scope.bytesOf(mp3)).channelData;
    decoder.free();
  });

  function newPlayer(scope, bytes, complete) {
    const player = new scope.processor();
    const copy = scope.bytesOf(mp3);
    copy.fill(0, bytes.length);
    player.take({ bytes: copy, arrived: bytes.length, complete });
    return player;
  }

  const kLength = 4096;  // samples compared after each start
  const cases = [
    ['the start', 0],
    ['one sample in', 1],
    ['the last sample of the first frame', 1151],
    ['a frame boundary in the middle', 1152 * 4000],
    ['inside a frame in the middle', 1152 * 6100 + 617],
    ['close to the end', () => reference[0].length - 1000],
  ];
  for (const [where, at] of cases) {
    it(`plays from ${where} what a decode from the start gives`, async () => {
      const sample = typeof at === 'function' ? at() : at;
      const scope = workletScope();
      const player = newPlayer(scope, mp3, true);
      player.take({ play: { generation: 1, sample } });
      const [left, right] = await render(scope, player, kLength);
      assert.equal(left.length, kLength, 'the whole span plays');
      const end = Math.min(sample + kLength, reference[0].length);
      assert.deepEqual(Array.from(left.subarray(0, end - sample)), Array.from(reference[0].subarray(sample, end)));
      assert.deepEqual(Array.from(right.subarray(0, end - sample)), Array.from(reference[1].subarray(sample, end)));
      assert.ok(left.subarray(end - sample).every((v) => v === 0), 'silence after the end of the music');
    });
  }

  it('takes a new play while the decoder of the one before is still starting', async () => {
    const scope = workletScope();
    const player = newPlayer(scope, mp3, true);
    const sample = 1152 * 4000;
    player.take({ play: { generation: 1, sample: 0 } });
    player.process([], [[new Float32Array(kQuantum), new Float32Array(kQuantum)]]);  // its decoder starts
    player.take({ play: { generation: 2, sample } });
    const [left] = await render(scope, player, kLength);
    assert.deepEqual(Array.from(left), Array.from(reference[0].subarray(sample, sample + kLength)));
  });

  it('waits, counting nothing, for music that has not arrived, and plays it once it has', async () => {
    const scope = workletScope();
    const arrived = 200000;
    const player = newPlayer(scope, mp3.subarray(0, arrived), false);
    const sample = 44100 * 60;  // a minute in, far past the first 200 kB
    player.take({ play: { generation: 1, sample } });
    const [early] = await render(scope, player, 1, 50);
    assert.equal(early.length, 0, 'nothing played while the music is not there');
    assert.equal(player.port.sent[player.port.sent.length - 1].waiting, true, 'the page is told it waits');
    player.take({ chunk: scope.bytesOf(mp3.subarray(arrived)), complete: true });
    const [left] = await render(scope, player, kLength);
    assert.deepEqual(Array.from(left), Array.from(reference[0].subarray(sample, sample + kLength)));
    assert.equal(player.port.sent[player.port.sent.length - 1].waiting, false);
  });
});
