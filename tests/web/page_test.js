// The browser build in a real browser: Debian's chromium, headless, driven
// over the DevTools protocol, loading the site from the loopback server.
//   QB_SITE       the built site (with its data pack)
//   QB_ARTIFACTS  where the screenshot of the running page goes
'use strict';
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { after, before, describe, it } = require('node:test');
const { Browser, poll, serve } = require('./cdp.js');

const kSource = path.join(__dirname, '..', '..');
const kSite = process.env.QB_SITE;
const kArtifacts = process.env.QB_ARTIFACTS || path.join(os.tmpdir(), 'qb-web-artifacts');
const kGolden = path.join(kSource, 'tests', 'e2e', 'golden_frames.txt');
const kLoadTimeoutMs = 120000;
const kHashTimeoutMs = 900000;

// Rows of the loading log as the native player writes them to a pipe: the
// marker at column 71.
const row = (text, marker) => text.padEnd(70) + marker;

function readGolden() {
  const golden = new Map();
  for (const line of fs.readFileSync(kGolden, 'utf8').split('\n')) {
    const m = /^(\d+) ([0-9a-f]{16})$/.exec(line.trim());
    if (m) golden.set(Number(m[1]), m[2]);
  }
  return golden;
}

// A copy of the site whose pack differs from the built one by `change`,
// which gets the copied data folder.
function siteWithPack(name, change) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `qb-site-${name}-`));
  for (const entry of fs.readdirSync(kSite)) {
    if (entry !== 'data') fs.copyFileSync(path.join(kSite, entry), path.join(dir, entry));
  }
  const data = path.join(dir, 'pack-source');
  fs.cpSync(path.join(kSite, 'data'), data, { recursive: true });
  fs.rmSync(path.join(data, 'pack.json'));
  change(data);
  const r = spawnSync(process.execPath, [path.join(kSource, 'src', 'web', 'pack_data.js'), data, path.join(dir, 'data'),
                                         '--engine', path.join(dir, 'quellbrand.js')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  fs.rmSync(data, { recursive: true });
  return dir;
}

// Opens the site and waits until the show waits for its start gesture.
async function openReady(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  const state = await poll('the page to load the show',
                           () => page.evaluate(`window.quellbrand && ['ready', 'failed'].includes(quellbrand.state) && quellbrand.state`),
                           { timeoutMs: kLoadTimeoutMs });
  assert.equal(state, 'ready', await page.evaluate('quellbrand.error'));
  return page;
}

async function startShow(page) {
  await page.click(512, 320);
  await poll('the show to start', () => page.evaluate(`quellbrand.state === 'playing'`));
}

// The frames presented so far: [{ tick, ms }].
async function framesOf(page) {
  return page.evaluate(`Array.from(quellbrand.frameTicks.slice(0, Math.min(quellbrand.frames, quellbrand.frameTicks.length)))`);
}

async function lastFrameTick(page) {
  const ticks = await framesOf(page);
  return ticks.length ? ticks[ticks.length - 1] : -1;
}

// An element's box in CSS pixels: { left, top, width, height, x, y } (x, y:
// its middle).
async function boxOf(page, id) {
  return page.evaluate(`(() => {
    const r = document.getElementById('${id}').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
}

const attribute = (page, id, name) => page.evaluate(`document.getElementById('${id}').getAttribute('${name}')`);

// A click on one of the controls as a mouse makes it: the pointer comes to
// it (which shows the bar), then presses.
async function press(page, id) {
  const { x, y } = await boxOf(page, id);
  await page.mouse('mouseMoved', x, y);
  await page.click(x, y);
}

// The picture stands while frames go on being presented.
async function pictureStands(page) {
  const before = await page.evaluate('quellbrand.frames');
  const tick = await lastFrameTick(page);
  await poll('more frames', async () => (await page.evaluate('quellbrand.frames')) >= before + 10);
  return (await lastFrameTick(page)) === tick;
}

describe('the show in chromium', { skip: !kSite && 'QB_SITE is not set' }, () => {
  let server;
  let browser;
  before(async () => {
    server = await serve(kSite);
    browser = await Browser.launch();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) server.stop();
  });

  it('loads with its log, plays in time with the sound, and Escape ends it', async () => {
    const page = await openReady(browser, server.url);
    const log = (await page.evaluate('quellbrand.logRows')).join('\n');
    for (const expected of ['Zentrik Volkaroo Demo Engine v0.7', row('Finding Console Window Handle', '[ DONE ]'),
                            row('Bass Init', '[ DONE ]'), row('Loading Music', '[ DONE ]')]) {
      assert.ok(log.includes(expected), `the log has "${expected}":\n${log}`);
    }
    assert.ok(await page.evaluate('quellbrand.litPixels()') > 0, 'the opening picture is on the canvas');

    await startShow(page);
    const audioAtStart = await page.evaluate('quellbrand.audioTime()');
    const start = Date.now();
    await poll('five seconds and 100 frames of the show',
               async () => Date.now() - start >= 5000 && (await page.evaluate('quellbrand.frames')) >= 100,
               { timeoutMs: 60000, intervalMs: 250 });
    const [audioNow, audioPlaying, lit] =
        await page.evaluate('[quellbrand.audioTime(), quellbrand.audioPlaying(), quellbrand.litPixels()]');
    const ticks = await framesOf(page);
    assert.ok(audioPlaying, 'the soundtrack plays');
    assert.ok(audioNow > audioAtStart, `the audio clock moves: ${audioAtStart} -> ${audioNow}`);
    assert.ok(ticks.length >= 100, `${ticks.length} frames`);
    for (let i = 1; i < ticks.length; ++i) assert.ok(ticks[i] >= ticks[i - 1], `ticks never go back: ${ticks.slice(0, i + 1)}`);
    assert.ok(ticks[ticks.length - 1] > ticks[0] + 100, `ticks advance: ${ticks[0]} .. ${ticks[ticks.length - 1]}`);
    // The picture never runs ahead of what the listener can have heard (the
    // page tells it from the worklet's report and the context's own output
    // clock, not from the engine's).
    const [drawn, heard] = await page.evaluate(
        '[quellbrand.frameTicks[Math.min(quellbrand.frames, quellbrand.frameTicks.length) - 1], quellbrand.heardTick()]');
    assert.ok(heard !== null && drawn <= heard + 10, `tick ${drawn} drawn where tick ${heard} is heard`);
    assert.ok(lit > 1000, `the canvas shows the show (${lit} lit pixels)`);
    await page.screenshot(path.join(kArtifacts, 'page-playing.png'));

    // The controls, as a mouse uses them: each a labelled element.
    await page.mouse('mouseMoved', 400, 300);
    const labels = await page.evaluate(`[...document.querySelectorAll('#controls button, #controls input')]
        .map((e) => e.getAttribute('aria-label'))`);
    for (const label of ['Pause', 'Mute', 'Volume', 'Save this picture', 'Copy a link to this moment', 'Help', 'Fullscreen']) {
      assert.ok(labels.includes(label), `a control labelled "${label}": ${labels}`);
    }
    assert.ok(labels.some((l) => /^Glasses: red-blue$/.test(l)), `the glasses button names the mode: ${labels}`);
    assert.equal(await attribute(page, 'timeline', 'role'), 'slider');
    assert.match(await attribute(page, 'timeline', 'aria-valuetext'), /^\d:\d\d of 4:\d\d, \S.*$/);

    await press(page, 'play');
    await poll('the label to become Play', async () => (await attribute(page, 'play', 'aria-label')) === 'Play');
    await poll('the pause', () => pictureStands(page));
    assert.equal(await page.evaluate('quellbrand.audioPlaying()'), false, 'the sound pauses with the picture');

    // The sharp picture: the engine's canvas enlarged by a whole number,
    // every pixel a block of that many.
    const sharp = await page.evaluate(`(() => {
      const screen = document.getElementById('screen');
      const view = document.getElementById('view');
      const k = view.width / screen.width;
      const shown = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
      const drawn = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
      let wrong = 0;
      for (let y = 0; y < screen.height; ++y) {
        for (let x = 0; x < screen.width; ++x) {
          for (const [dx, dy] of [[0, 0], [k - 1, k - 1]]) {
            const at = ((y * k + dy) * view.width + x * k + dx) * 4;
            const from = (y * screen.width + x) * 4;
            if (shown[at] !== drawn[from] || shown[at + 1] !== drawn[from + 1] || shown[at + 2] !== drawn[from + 2]) ++wrong;
          }
        }
      }
      return { k, height: view.height / screen.height, shownWidth: Math.round(view.getBoundingClientRect().width), wrong };
    })()`);
    assert.deepEqual(sharp, { k: 2, height: 2, shownWidth: 853, wrong: 0 }, 'at 1024x640 the picture is 4/3 of 640x480');

    // A drag along the timeline: the pictures follow it exactly, and the
    // sound goes on from where it is let go.
    const track = await boxOf(page, 'timeline-track');
    const last = Math.round(Number(await attribute(page, 'timeline', 'aria-valuemax')) * 100);
    const tickAt = (x) => Math.round(((x - track.left) / track.width) * last);
    const [from, over, to] = [0.2, 0.5, 0.3].map((share) => Math.round(track.left + track.width * share));
    await page.mouse('mousePressed', from, track.y);
    await page.mouse('mouseMoved', over, track.y, true);
    await poll('the picture at the pointer', async () => Math.abs((await lastFrameTick(page)) - tickAt(over)) <= 1);
    await page.mouse('mouseReleased', to, track.y);
    // (A pointer's move may come a fraction of a pixel off its press or
    // release, a tick apart: the picture stands at the release's.)
    await poll('the picture standing where the drag ended',
               async () => Math.abs((await lastFrameTick(page)) - tickAt(to)) <= 1 && pictureStands(page));
    await press(page, 'play');
    await poll('the sound to go on', () => page.evaluate('quellbrand.audioPlaying() && quellbrand.heardTick() !== null'));
    const heardAt = await page.evaluate('quellbrand.heardTick()');
    assert.ok(heardAt >= tickAt(to) - 10 && heardAt < tickAt(to) + 300, `heard ${heardAt} after a drag to ${tickAt(to)}`);

    // Volume and mute reach the gain of what is played.
    await press(page, 'mute');
    await poll('the sound off', async () => (await page.evaluate('QbSoundtrack.level()')) === 0 &&
                                           (await attribute(page, 'mute', 'aria-label')) === 'Unmute');
    await press(page, 'mute');
    await poll('the sound on', () => page.evaluate('QbSoundtrack.level() === 1'));
    await page.evaluate(`document.getElementById('volume').focus()`);
    await page.key('ArrowDown', 'ArrowDown', 40);
    await poll('the volume a step down', () => page.evaluate('QbSoundtrack.level() > 0.5 && QbSoundtrack.level() < 1'));
    assert.equal(await page.evaluate(`document.getElementById('volume').value`), '95', 'the range took the arrow, not the show');
    await page.evaluate(`document.getElementById('timeline').focus()`);
    const beforeArrow = await lastFrameTick(page);
    await page.key('ArrowDown', 'ArrowDown', 40);
    await poll('the timeline to take Down as 5 s back', async () => (await lastFrameTick(page)) < beforeArrow - 300);
    assert.equal(await page.evaluate(`document.getElementById('volume').value`), '95', 'and the show does not take it too');

    await page.key('Escape', 'Escape', 27);
    await poll('Escape to end the show', () => page.evaluate(`quellbrand.state === 'ended'`));
    assert.equal(await page.evaluate('quellbrand.exitCode'), 0);
    assert.equal(await page.evaluate('quellbrand.audioPlaying()'), false, 'the sound stops with the show');
    assert.equal(await page.evaluate(`document.getElementById('controls').hidden`), true, 'the controls go with it');
    assert.deepEqual(page.consoleErrors, []);
  });

  it('renders the golden frames of the whole show bit for bit', { timeout: kHashTimeoutMs }, async () => {
    const golden = readGolden();
    assert.ok(golden.size >= 20, kGolden);
    const page = await openReady(browser, server.url);
    const ticks = [...golden.keys()];
    const hashes = await page.evaluate(`quellbrand.hash(${JSON.stringify(ticks)})`);
    const wrong = ticks.filter((t) => hashes[t] !== golden.get(t)).map((t) => `${t}: ${hashes[t]} != ${golden.get(t)}`);
    assert.deepEqual(wrong, []);
    assert.deepEqual(page.consoleErrors, []);
  });

  // The address's options and the viewer's keys, as the native player's.
  it('starts where the address says, with its glasses, and takes the viewer\'s keys', async () => {
    const page = await openReady(browser, server.url + '?start=credits&glasses=cross-eyed');
    await startShow(page);
    const lastTick = async () => {
      const ticks = await framesOf(page);
      return ticks.length ? ticks[ticks.length - 1] : -1;
    };
    const screenWidth = () => page.evaluate(`document.getElementById('screen').width`);
    await poll('the first frames', async () => (await lastTick()) >= 0);
    const first = (await framesOf(page))[0];
    assert.ok(first >= 14501 && first < 14501 + 200, `starts at the credits: tick ${first}`);
    assert.equal(await screenWidth(), 1280, 'side by side, the right eye first');
    await page.screenshot(path.join(kArtifacts, 'page-cross-eyed.png'));

    // Space: the picture stands while frames go on being presented.
    await page.key(' ', 'Space', 32);
    await poll('the pause', async () => {
      const before = await page.evaluate('quellbrand.frames');
      const tick = await lastTick();
      await poll('more frames', async () => (await page.evaluate('quellbrand.frames')) >= before + 10);
      return (await lastTick()) === tick;
    });
    const pausedAt = await lastTick();
    assert.equal(await page.evaluate('quellbrand.audioPlaying()'), false, 'the sound pauses with the picture');
    await page.key(' ', 'Space', 32);
    await poll('the show to go on', async () => (await lastTick()) > pausedAt);
    assert.equal(await page.evaluate('quellbrand.audioPlaying()'), true, 'and the sound with it');

    // Left: five seconds back; G: the next glasses (after cross-eyed, the
    // last, red-blue), and the glasses button the next (red-cyan).
    const beforeSeek = await lastTick();
    await page.key('ArrowLeft', 'ArrowLeft', 37);
    await page.key('g', 'KeyG', 71);
    await poll('the seek back', async () => (await lastTick()) < beforeSeek - 300);
    await poll('the glasses', async () => (await screenWidth()) === 640);
    await poll('the glasses named', async () => (await attribute(page, 'glasses', 'aria-label')) === 'Glasses: red-blue');
    await press(page, 'glasses');
    await poll('the glasses button', async () => (await attribute(page, 'glasses', 'aria-label')) === 'Glasses: red-cyan');
    assert.equal(await page.evaluate('document.scrollingElement.scrollTop'), 0, 'the keys do not scroll the page');

    // H: the page's help, with the page's keys; Escape closes it and the
    // show goes on.
    await page.key('h', 'KeyH', 72);
    const helpText = await poll('the help', () => page.evaluate(
        `!document.getElementById('help').hidden && document.getElementById('help').textContent`));
    assert.match(helpText, /Space/);
    assert.match(helpText, /double-tap/);
    assert.doesNotMatch(helpText, /F12/);
    await page.key('Escape', 'Escape', 27);
    await poll('the help to close', () => page.evaluate(`document.getElementById('help').hidden`));
    assert.equal(await page.evaluate('quellbrand.state'), 'playing');

    // Paused: save this picture is the picture as presented; the link to
    // this moment keeps the address's other options.
    await page.key(' ', 'Space', 32);
    await poll('the label to become Play', async () => (await attribute(page, 'play', 'aria-label')) === 'Play');
    await poll('the pause', () => pictureStands(page));
    await page.evaluate(`window.saved = new Promise((resolve) => {
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () {
        HTMLAnchorElement.prototype.click = click;
        resolve({ href: this.href, name: this.download });
      };
    }); 0`);
    await press(page, 'save-picture');
    const saved = await page.evaluate(`saved.then(async ({ href, name }) => {
      const blob = await (await fetch(href)).blob();
      const bitmap = await createImageBitmap(blob);
      const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      c.drawImage(bitmap, 0, 0);
      const png = c.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const screen = document.getElementById('screen');
      const shown = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
      let wrong = 0;
      for (let i = 0; i < shown.length; ++i) if (png[i] !== shown[i]) ++wrong;
      return { name, type: blob.type, width: bitmap.width, height: bitmap.height, wrong };
    })`);
    const tick = await lastTick();
    const stamp = `${Math.floor(tick / 6000)}-${String(Math.floor(tick / 100) % 60).padStart(2, '0')}-${String(tick % 100).padStart(2, '0')}`;
    assert.deepEqual(saved, { name: `quellbrand-${stamp}.png`, type: 'image/png', width: 640, height: 480, wrong: 0 });

    await browser.send('Browser.grantPermissions', {
      origin: new URL(server.url).origin, permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'],
    });
    await press(page, 'copy-link');
    await poll('the link to be copied', () => page.evaluate(
        `!document.getElementById('controls-notice').hidden && document.getElementById('controls-notice').textContent === 'link copied'`));
    const link = new URL(await page.evaluate('navigator.clipboard.readText()'));
    assert.equal(link.searchParams.get('glasses'), 'cross-eyed');
    assert.equal(Math.round(Number(link.searchParams.get('start')) * 100), tick, link.href);
    assert.deepEqual(page.consoleErrors, []);
  });

  // A phone held upright, then sideways: taps, the buttons' size, the
  // picture at a whole multiple of its pixels.
  it('fits a phone either way, with taps for the controls and ?scaling=integer', async () => {
    const page = await browser.newPage();
    const phone = async (width, height) => {
      await page.send('Emulation.setDeviceMetricsOverride', {
        width, height, deviceScaleFactor: 3, mobile: true,
        screenOrientation: width < height ? { type: 'portraitPrimary', angle: 0 } : { type: 'landscapePrimary', angle: 90 },
      });
    };
    await phone(375, 667);
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.goto(server.url + '?scaling=integer');
    await poll('the page to load the show', () => page.evaluate(`window.quellbrand && quellbrand.state === 'ready'`),
               { timeoutMs: kLoadTimeoutMs });
    assert.equal(await page.evaluate(`document.getElementById('prompt').textContent`), 'tap to start · ? for help');
    await page.tap(187, 300);
    await poll('the show to start', () => page.evaluate(`quellbrand.state === 'playing'`));

    for (const [width, height] of [[375, 667], [667, 375]]) {
      await phone(width, height);
      const where = `at ${width}x${height}`;
      await poll(`the picture at the ${where} layout`, async () => {
        // CSS layout rounds to 1/64 px: within half a device pixel.
        const box = await boxOf(page, 'screen');
        const k = Math.round((box.width * 3) / 640);
        return k >= 1 && Math.abs(box.width * 3 - 640 * k) < 0.5 && Math.abs(box.height * 3 - 480 * k) < 0.5 &&
               ((k + 1) * 640 > width * 3 || (k + 1) * 480 > height * 3);
      });

      // A tap on the picture shows or hides the controls, and does not pause.
      const shown = () => page.evaluate(`document.body.classList.contains('controls-shown')`);
      const before = await shown();
      await page.tap(Math.round(width / 2), Math.round(height / 3));
      await poll(`a tap to ${before ? 'hide' : 'show'} the controls`, async () => (await shown()) !== before);
      if (!(await shown())) {
        await page.tap(Math.round(width / 2), Math.round(height / 3));
        await poll('a tap to show the controls', shown);
      }
      assert.equal(await attribute(page, 'play', 'aria-label'), 'Pause', 'a tap does not pause');
      const buttons = await page.evaluate(`[...document.querySelectorAll('#controls button')]
          .filter((b) => b.offsetParent !== null)
          .map((b) => { const r = b.getBoundingClientRect(); return [b.getAttribute('aria-label'), r.width, r.height, r.right]; })`);
      assert.ok(buttons.length >= 7, JSON.stringify(buttons));
      for (const [label, w, h, right] of buttons) {
        assert.ok(w >= 44 && h >= 44, `${label} is ${w}x${h} ${where}`);
        assert.ok(right <= width, `${label} is on screen ${where}`);
      }
      await page.screenshot(path.join(kArtifacts, `page-phone-${width}x${height}.png`));
    }
    assert.equal(await page.evaluate('document.scrollingElement.scrollTop'), 0);
    assert.deepEqual(page.consoleErrors, []);
  });

  it('says what is wrong with an option in the address', async () => {
    const page = await browser.newPage();
    await page.goto(server.url + '?start=nowhere');
    await poll('the page to give up', () => page.evaluate(`window.quellbrand && quellbrand.state === 'failed'`),
               { timeoutMs: kLoadTimeoutMs });
    assert.equal(await page.evaluate('quellbrand.exitCode'), 64);
    const log = (await page.evaluate('quellbrand.logRows')).join('\n');
    assert.match(log, /quellbrand: --start.*nowhere/);
  });

  // On a slow link (chromium's own throttling): what arrives first, what a
  // gesture made early does, and a seek past the music that has arrived.
  const kSlowLinkMbits = 4;
  // Slow enough that the start prompt comes long before the soundtrack's
  // minute and a half has come (chromium's throttle is set before the page
  // loads: changed while a file streams, it lets that file go unthrottled).
  const kSeekLinkMbits = 2;

  async function openThrottled(url, mbits = kSlowLinkMbits) {
    const page = await browser.newPage();
    await page.throttle(mbits);
    await page.goto(url);
    return page;
  }

  it('shows the opening picture before the scenes have come, and starts before the soundtrack has', async () => {
    const page = await openThrottled(server.url);
    await poll('the start prompt', () => page.evaluate(`window.quellbrand && quellbrand.state === 'ready'`),
               { timeoutMs: kLoadTimeoutMs });
    assert.equal(await page.evaluate('quellbrand.soundtrackArrived()'), false, 'startable while the soundtrack streams');
    const [opening, lastScene] = await page.evaluate(`fetch('data/pack.json').then((r) => r.json()).then((pack) => {
      const scenes = pack.files.filter((f) => f.phase === 'scenes');
      const url = new URL('data/' + scenes[scenes.length - 1].path, location.href).href;
      return [quellbrand.openingPaintedMs, performance.getEntriesByName(url)[0].responseEnd];
    })`);
    assert.ok(opening < lastScene, `the opening picture (${opening} ms) before the scenes' last file (${lastScene} ms)`);
    // The log fades out rather than cover the picture.
    await poll('the log to go', () => page.evaluate(
        `!document.getElementById('log').checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })`));
    await page.screenshot(path.join(kArtifacts, 'page-opening.png'));
    assert.deepEqual(page.consoleErrors, []);
  });

  // The opening picture as soon as its file and the engine are in: while a
  // file the start-up reads is held back, the canvas shows the very picture
  // the start-up presents once it has run, in the address's glasses, and the
  // start-up's log has not begun.
  const canvasPicture = `(() => {
    const canvas = document.getElementById('screen');
    const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 0x811c9dc5;
    for (let i = 0; i < bytes.length; ++i) hash = Math.imul(hash ^ bytes[i], 16777619) >>> 0;
    return canvas.width + 'x' + canvas.height + ' ' + hash.toString(16);
  })()`;
  for (const { address, width } of [{ address: '', width: 640 }, { address: '?glasses=side-by-side', width: 1280 }]) {
    it(`shows the opening picture before the start-up's files have all come${address && ` (${address})`}`, async () => {
      const pack = JSON.parse(fs.readFileSync(path.join(kSite, 'data', 'pack.json'), 'utf8'));
      const startUp = pack.files.filter((f) => f.phase === 'start' && !/\.mp3$/i.test(f.path));
      const lastFile = startUp[startUp.length - 1].path;
      const page = await browser.newPage();
      await page.throttle(kSlowLinkMbits);
      const held = await page.hold('*/data/' + lastFile);
      await page.goto(server.url + address);
      await poll('the opening picture', () => page.evaluate(`window.quellbrand && quellbrand.openingPaintedMs !== null`),
                 { timeoutMs: kLoadTimeoutMs });
      await poll(`the page to ask for ${lastFile}`, () => held.asked());
      const [state, presented, rows, lit] = await page.evaluate(
          '[quellbrand.state, quellbrand.framesPresented, quellbrand.logRows.length, quellbrand.litPixels()]');
      assert.deepEqual([state, presented, rows], ['loading', 1, 0], 'the picture alone, before the start-up has run');
      assert.ok(lit > 0, 'the canvas shows a picture');
      const early = await page.evaluate(canvasPicture);
      assert.ok(early.startsWith(`${width}x480 `), early);

      await held.release();
      await poll('the start-up to present it again', () => page.evaluate(
          `quellbrand.framesPresented >= 2 && !['loading', 'failed'].includes(quellbrand.state)`), { timeoutMs: kLoadTimeoutMs });
      assert.equal(await page.evaluate(canvasPicture), early, 'the start-up presents the same picture');
      assert.ok((await page.evaluate('quellbrand.logRows.length')) > 0, 'the start-up writes its log after it');
      assert.deepEqual(page.consoleErrors, []);
      await page.close();
    });
  }

  it('keeps a gesture made before the show can start, says so, and starts the moment it can', async () => {
    const page = await openThrottled(server.url);
    await poll('the opening picture', () => page.evaluate(`window.quellbrand && quellbrand.openingMs !== null`),
               { timeoutMs: kLoadTimeoutMs });
    assert.notEqual(await page.evaluate('quellbrand.state'), 'ready');
    await page.click(512, 320);
    const answer = await poll('the gesture to be answered', () => page.evaluate(
        `!document.getElementById('prompt').hidden && document.getElementById('prompt').textContent`));
    assert.match(answer, /^starting as soon as (the scenes are loaded|the music is ready): \d+%$/);
    await poll('the show to start by itself', () => page.evaluate(`quellbrand.state === 'playing'`),
               { timeoutMs: kLoadTimeoutMs });
    await poll('the music to play', () => page.evaluate('quellbrand.audioPlaying()'));
    assert.deepEqual(page.consoleErrors, []);
  });

  it('waits for the music a seek goes past, says so, and goes on once it has come', async () => {
    const page = await openThrottled(server.url, kSeekLinkMbits);
    await poll('the start prompt', () => page.evaluate(`window.quellbrand && quellbrand.state === 'ready'`),
               { timeoutMs: kLoadTimeoutMs, intervalMs: 20 });
    await startShow(page);
    const lastTick = async () => {
      const ticks = await framesOf(page);
      return ticks.length ? ticks[ticks.length - 1] : -1;
    };
    await poll('the first frames', async () => (await lastTick()) >= 0);
    for (let i = 0; i < 8; ++i) await page.key('PageDown', 'PageDown', 34);
    const notice = await poll('the wait to be told', () => page.evaluate(
        `!document.getElementById('notice').hidden && document.getElementById('notice').textContent`));
    assert.match(notice, /^waiting for the soundtrack to arrive \(\d+:\d\d of \d+:\d\d\)$/);
    const waitingAt = await lastTick();
    const framesThen = await page.evaluate('quellbrand.frames');
    await poll('more frames', async () => (await page.evaluate('quellbrand.frames')) >= framesThen + 30);
    assert.ok(await lastTick() < waitingAt + 100, 'the picture waits with the music');
    await poll('the music to come and the show to go on',
               async () => (await page.evaluate(`document.getElementById('notice').hidden`)) && (await lastTick()) > waitingAt + 100,
               { timeoutMs: 60000 });
    assert.equal(await page.evaluate('quellbrand.audioPlaying()'), true);
    assert.deepEqual(page.consoleErrors, []);
  });

  // A plain static host: the site in a subfolder, every file but the page's
  // scripts as application/octet-stream, no ranges, no gzip; and no host.
  it('plays from a plain host in a subfolder, and says from disk how to serve it', async () => {
    let wasmFetches = 0;
    const plain = http.createServer((req, res) => {
      const rel = decodeURIComponent(new URL(req.url, 'http://host').pathname).replace(/^\/show\//, '/');
      const file = path.join(kSite, rel.endsWith('/') ? rel + 'index.html' : rel);
      if (rel.endsWith('.wasm')) ++wasmFetches;
      if (!file.startsWith(kSite) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        res.writeHead(404);
        return res.end();
      }
      const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.js') ? 'text/javascript' : 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type });
      fs.createReadStream(file).pipe(res);
    });
    await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
    try {
      const page = await openReady(browser, `http://127.0.0.1:${plain.address().port}/show/?loop=0`);
      await startShow(page);
      await poll('the music to play', () => page.evaluate('quellbrand.audioPlaying()'));
      assert.equal(wasmFetches, 1, 'the engine is fetched once');
      assert.deepEqual(page.consoleErrors, []);
      assert.deepEqual(page.console, [], 'nothing in the console');
    } finally {
      plain.close();
    }
    const page = await browser.newPage();
    await page.goto('file://' + path.join(kSite, 'index.html'));
    await poll('the page to give up', () => page.evaluate(`window.quellbrand && quellbrand.state === 'failed'`));
    assert.match(await page.evaluate('quellbrand.error'), /^This page must come from a web server.*\.\/run --web.*static web server\.$/);
  });

  // The same rows as natively, then the show on the silent real-time clock.
  const kSilentPacks = [
    { name: 'missing', error: 'bass error: 2', change: (data) => fs.rmSync(path.join(data, 'Sound', 'QLB2-1.mp3')) },
    { name: 'undecodable', error: 'bass error: 41',
      change: (data) => fs.writeFileSync(path.join(data, 'Sound', 'QLB2-1.mp3'), 'this is not an mp3 file at all\n'.repeat(64)) },
  ];
  for (const pack of kSilentPacks) {
    it(`plays silently on the real-time clock when the soundtrack is ${pack.name}`, async () => {
      const site = siteWithPack(pack.name, pack.change);
      const silentServer = await serve(site);
      try {
        const page = await openReady(browser, silentServer.url);
        const log = (await page.evaluate('quellbrand.logRows')).join('\n');
        assert.ok(log.includes(row('Loading Music', '[ ERROR ]') + '\n' + row(pack.error, '[ DONE ]')), log);
        await startShow(page);
        await poll('the silent clock to reach tick 100', async () => {
          const ticks = await framesOf(page);
          return ticks.length > 0 && ticks[ticks.length - 1] >= 100;
        }, { timeoutMs: 60000, intervalMs: 250 });
        assert.equal(await page.evaluate('quellbrand.audioPlaying()'), false);
        assert.deepEqual(page.consoleErrors, []);
      } finally {
        silentServer.stop();
        fs.rmSync(site, { recursive: true, force: true });
      }
    });
  }
});
