// The player's controls while the show plays: the bar over the bottom of the
// picture (play and pause, the timeline with the scenes, the time, volume and
// mute, the glasses, save this picture, a link to this moment, help,
// fullscreen), the page's help, taps on a touch screen, and the system's
// media controls (Media Session). Everything acts through the engine's calls
// (web_main.cpp), which take effect after the next frame, as the keys do; the
// bar shows what the last frame left.
//
// page.js calls QbControls.playing(engine) when the show starts,
// QbControls.stopped() when it ends, and QbControls.prompt(text) for the
// words of its prompts.
'use strict';

const QbControls = (() => {
  const kHideMs = 3000;           // without input while playing, the bar goes
  const kSeekStepTicks = 500;     // the timeline's arrows, as Left and Right
  const kMediaSeekSeconds = 5;    // the system's seek buttons, when they say no other
  const kPositionEveryTicks = 500;  // the system's position is told again after this much play
  const kSeekSettleFrames = 3;    // a seek asked for is what the bar shows until the engine has it
  const kNoticeMs = 2500;

  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const stage = $('stage');
  const bar = $('controls');
  const timeline = $('timeline');
  const track = $('timeline-track');
  const fill = $('timeline-fill');
  const thumb = $('timeline-thumb');
  const marksBox = $('timeline-marks');
  const tip = $('timeline-tip');
  const time = $('time');
  const playButton = $('play');
  const muteButton = $('mute');
  const volume = $('volume');
  const glassesButton = $('glasses');
  const help = $('help');
  const notice = $('controls-notice');
  const linkBox = $('link-box');
  const linkText = $('link-text');
  const fullscreen = $('fullscreen');
  const fullscreenHome = fullscreen.parentNode;

  let engine = null;
  let shown = {};  // what the bar shows now, to touch the page only on change
  let scenes = [];  // [{ tick, title }]
  let glassesNames = [];
  let lastTick = 0;
  let frameTick = 0;
  let paused = false;
  let seek = null;  // { tick, frames }: a seek asked for, not yet on screen
  let dragging = false;
  let hovering = false;
  let barShown = false;
  let hideTimer = 0;
  let touchDevice = matchMedia('(pointer: coarse)').matches;
  let helpWanted = false;  // H before the show started: the help comes with it
  let lastPointer = 'mouse';
  let rawPrompt = '';  // the prompt as page.js said it
  let positionTold = null;  // { tick, paused } last given to the media session

  const text = (pointer) => engine.UTF8ToString(pointer);

  // m:ss of a tick (hundredths of a second).
  function clock(tick) {
    const seconds = Math.floor(Math.max(0, tick) / 100);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  }

  function sceneAt(tick) {
    let title = '';
    for (const s of scenes) if (s.tick <= tick) title = s.title;
    return title;
  }

  // ---------------------------------------------------------------------------
  // Showing and hiding
  // ---------------------------------------------------------------------------

  function setShown(on) {
    barShown = on;
    body.classList.toggle('controls-shown', on);
    body.classList.toggle('controls-idle', !on);
  }

  function mayHide() {
    return paused || dragging || hovering || bar.contains(document.activeElement) || !help.hidden || !linkBox.hidden;
  }

  // Input: the bar shows, and goes again after a while without any.
  function wake() {
    if (!engine) return;
    setShown(true);
    clearTimeout(hideTimer);
    hideTimer = setTimeout(function idle() {
      if (!engine) return;
      if (mayHide()) hideTimer = setTimeout(idle, kHideMs);
      else setShown(false);
    }, kHideMs);
  }

  // ---------------------------------------------------------------------------
  // The engine's state, each animation frame while the show plays
  // ---------------------------------------------------------------------------

  function set(key, value, apply) {
    if (shown[key] === value) return;
    shown[key] = value;
    apply(value);
  }

  function update() {
    if (!engine) return;
    requestAnimationFrame(update);
    frameTick = engine._qb_tick();
    if (!scenes.length && engine._qb_scene_count() > 0) readScenes();
    if (seek && (seek.tick === frameTick || ++seek.frames > kSeekSettleFrames) && !dragging) seek = null;
    const tick = seek ? seek.tick : frameTick;
    const wasPaused = paused;
    paused = engine._qb_paused() !== 0;
    if (wasPaused && !paused) wake();

    set('paused', paused, (p) => {
      playButton.setAttribute('aria-label', p ? 'Play' : 'Pause');
      playButton.title = p ? 'Play (Space)' : 'Pause (Space)';
      playButton.classList.toggle('paused', p);
    });
    set('lastTick', lastTick, (last) => timeline.setAttribute('aria-valuemax', String(last / 100)));
    // The timeline and the time move with every frame but are seen only
    // while the bar shows: behind an idle bar, touching them each frame made
    // style work and garbage (several MB of the page's memory) for nothing.
    // Their words change once a second.
    if (barShown || dragging) {
      set('tick', tick, (t) => {
        const share = lastTick > 0 ? Math.min(1, t / lastTick) : 0;
        fill.style.width = `${share * 100}%`;
        thumb.style.left = `${share * 100}%`;
        timeline.setAttribute('aria-valuenow', String(t / 100));
      });
      set('second', Math.floor(Math.max(0, tick) / 100), () => {
        time.textContent = `${clock(tick)} / ${clock(lastTick)}`;
        timeline.setAttribute('aria-valuetext', spoken(tick));
      });
    }
    const muted = engine._qb_muted() !== 0;
    set('muted', muted, (m) => {
      muteButton.setAttribute('aria-label', m ? 'Unmute' : 'Mute');
      muteButton.title = m ? 'Unmute (M)' : 'Mute (M)';
      muteButton.classList.toggle('muted', m);
    });
    set('volume', engine._qb_volume(), (v) => { if (document.activeElement !== volume || !volume.matches(':active')) volume.value = v; });
    set('glasses', engine._qb_glasses(), (g) => {
      const name = glassesNames[g] || '';
      glassesButton.textContent = name;
      glassesButton.setAttribute('aria-label', `Glasses: ${name}`);
    });
    tellPosition(tick);
  }

  function spoken(tick) {
    const scene = sceneAt(tick);
    return `${clock(tick)} of ${clock(lastTick)}${scene ? ', ' + scene : ''}`;
  }

  function readScenes() {
    scenes = [];
    delete shown.second;
    marksBox.textContent = '';
    for (let i = 0; i < engine._qb_scene_count(); ++i) {
      const scene = { tick: engine._qb_scene_tick(i), title: text(engine._qb_scene_title(i)) };
      scenes.push(scene);
      if (scene.tick <= 0 || lastTick <= 0) continue;
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.style.left = `${(scene.tick / lastTick) * 100}%`;
      marksBox.append(mark);
    }
  }

  // ---------------------------------------------------------------------------
  // The commands
  // ---------------------------------------------------------------------------

  function seekTo(tick) {
    const target = Math.round(Math.min(Math.max(0, tick), lastTick));
    engine._qb_seek(target);
    seek = { tick: target, frames: 0 };
    wake();
  }

  const currentTick = () => (seek ? seek.tick : frameTick);

  function setPaused(on) {
    engine._qb_set_paused(on ? 1 : 0);
  }

  // The timeline: a point along it is a tick.
  function tickAt(clientX) {
    const r = track.getBoundingClientRect();
    return ((clientX - r.left) / r.width) * lastTick;
  }

  function showTip(tick, clientX) {
    const r = timeline.getBoundingClientRect();
    const scene = sceneAt(tick);
    tip.textContent = scene ? `${clock(tick)} ${scene}` : clock(tick);
    tip.hidden = false;
    const half = tip.offsetWidth / 2;
    tip.style.left = `${Math.min(Math.max(clientX - r.left, half), r.width - half)}px`;
  }

  // A drag does not leave the timeline focused (its arrows would then seek
  // where Up and Down set the volume); a timeline reached by Tab stays so.
  let focusedBeforeDrag = false;
  timeline.addEventListener('pointerdown', (e) => {
    if (!engine || e.button !== 0) return;
    focusedBeforeDrag = document.activeElement === timeline;
    e.preventDefault();
    timeline.setPointerCapture(e.pointerId);
    dragging = true;
    engine._qb_scrub(1);  // the pictures follow; the sound waits for the end
    const tick = tickAt(e.clientX);
    seekTo(tick);
    showTip(tick, e.clientX);
  });
  timeline.addEventListener('pointermove', (e) => {
    if (!engine) return;
    const tick = Math.min(Math.max(0, tickAt(e.clientX)), lastTick);
    if (dragging) seekTo(tick);
    if (dragging || e.pointerType === 'mouse') showTip(tick, e.clientX);
  });
  const endDrag = (e) => {
    if (!dragging) return;
    dragging = false;
    if (e.type === 'pointerup') seekTo(tickAt(e.clientX));
    engine._qb_scrub(0);  // the sound goes on from here
    tip.hidden = true;
    if (!focusedBeforeDrag) timeline.blur();
  };
  timeline.addEventListener('pointerup', endDrag);
  timeline.addEventListener('pointercancel', endDrag);
  timeline.addEventListener('pointerleave', () => { if (!dragging) tip.hidden = true; });

  // The slider's own keys; the show's keys do not act on them as well.
  timeline.addEventListener('keydown', (e) => {
    if (!engine || e.ctrlKey || e.metaKey || e.altKey) return;
    const steps = {
      ArrowLeft: -kSeekStepTicks, ArrowDown: -kSeekStepTicks, ArrowRight: kSeekStepTicks, ArrowUp: kSeekStepTicks,
    };
    if (e.key in steps) seekTo(currentTick() + steps[e.key]);
    else if (e.key === 'Home') seekTo(0);
    else if (e.key === 'End') seekTo(lastTick);
    else if (e.key === 'PageUp' || e.key === 'PageDown') engine._qb_scene_step(e.key === 'PageUp' ? -1 : 1);
    else return;
    e.preventDefault();
    e.stopPropagation();
  });

  playButton.addEventListener('click', () => setPaused(!paused));
  muteButton.addEventListener('click', () => engine._qb_set_muted(engine._qb_muted() ? 0 : 1));
  volume.addEventListener('input', () => engine._qb_set_volume(Number(volume.value)));
  volume.addEventListener('pointerup', () => volume.blur());  // as the buttons, below
  glassesButton.addEventListener('click', () => {
    if (glassesNames.length) engine._qb_set_glasses((engine._qb_glasses() + 1) % glassesNames.length);
  });
  $('help-button').addEventListener('click', () => openHelp());
  $('save-picture').addEventListener('click', savePicture);
  $('copy-link').addEventListener('click', copyLink);

  // Keys that a focused control takes itself (Space and Enter press a
  // button, arrows move a range) stay with it; the rest are the show's.
  bar.addEventListener('keydown', (e) => {
    const own = e.target === volume ? /^(Arrow|Home$|End$|Page)/ : /^( |Enter)$/;
    if (e.target !== timeline && e.target.matches('button, input') && own.test(e.key)) e.stopPropagation();
  });
  // Clicks and taps on the bar are not clicks on the picture. A button
  // pressed by a pointer does not keep the focus, so that Space goes on
  // pausing rather than pressing it again; by Tab it does.
  for (const type of ['click', 'dblclick']) {
    bar.addEventListener(type, (e) => {
      e.stopPropagation();
      const button = e.target.closest('button');
      if (type === 'click' && e.detail > 0 && button) button.blur();
    });
  }
  bar.addEventListener('pointerenter', () => { hovering = true; });
  bar.addEventListener('pointerleave', () => { hovering = false; wake(); });
  bar.addEventListener('focusin', wake);

  // ---------------------------------------------------------------------------
  // The picture: the pointer, taps and the keys show the bar
  // ---------------------------------------------------------------------------

  function noteTouch() {
    if (touchDevice) return;
    touchDevice = true;
    body.classList.add('touch');
    const prompt = $('prompt');
    if (!prompt.hidden) prompt.textContent = words(rawPrompt);
  }
  if (touchDevice) body.classList.add('touch');

  stage.addEventListener('pointerdown', (e) => {
    lastPointer = e.pointerType;
    if (e.pointerType === 'touch') noteTouch();
  });
  stage.addEventListener('pointermove', (e) => { if (e.pointerType === 'mouse') wake(); });
  // A tap shows or hides the bar; a click shows it (the pointer is there
  // already). Neither pauses: a double one is fullscreen (page.js).
  stage.addEventListener('click', () => {
    if (!engine) return;
    if (lastPointer !== 'mouse' && body.classList.contains('controls-shown')) {
      clearTimeout(hideTimer);
      setShown(false);
    } else {
      wake();
    }
  });
  // No swipe, pinch or pull over the stage moves, zooms or leaves the page
  // (touch-action in controls.css; this for browsers that ignore it).
  // The help scrolls, where a phone held sideways is too low for it.
  stage.addEventListener('touchmove', (e) => {
    if (e.cancelable && !e.target.closest('#help-box')) e.preventDefault();
  }, { passive: false });

  // ---------------------------------------------------------------------------
  // The page's help
  // ---------------------------------------------------------------------------

  const kPageHelp = [
    ['Double-click, double-tap', 'fullscreen or window'],
    ['Mouse, tap', 'the controls at the bottom'],
    ['?', 'this help (also the button in the controls)'],
  ];

  function fillHelp() {
    const rows = $('help-rows');
    if (rows.childElementCount) return;
    const add = (keys, what) => {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      const td = document.createElement('td');
      th.scope = 'row';
      th.textContent = keys;
      td.textContent = what;
      tr.append(th, td);
      rows.append(tr);
    };
    for (let i = 0; i < engine._qb_help_count(); ++i) {
      const keys = text(engine._qb_help_keys(i));
      if (keys) add(keys, text(engine._qb_help_what(i)));
    }
    for (const [keys, what] of kPageHelp) add(keys, what);
  }

  let helpOpener = null;
  function openHelp() {
    if (!engine) return;
    fillHelp();
    helpOpener = document.activeElement;
    help.hidden = false;
    $('help-box').focus();
    wake();
  }

  function closeHelp() {
    help.hidden = true;
    if (helpOpener && helpOpener.focus) helpOpener.focus();
    helpOpener = null;
  }

  help.addEventListener('click', (e) => {
    e.stopPropagation();
    closeHelp();
  });
  help.addEventListener('dblclick', (e) => e.stopPropagation());

  // Before page.js sees them: H, F1 and ? open the page's help (not the
  // engine's, which lists the window's keys); Escape closes what is open
  // rather than end the show; any key shows the bar.
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const helpKey = /^(h|H|F1|\?)$/.test(e.key);
    const state = window.quellbrand && quellbrand.state;
    if (!engine) {
      // H at the prompt starts the show (page.js) with the help open.
      if (helpKey && state === 'ready') helpWanted = true;
      return;
    }
    wake();
    if (e.key === 'Escape' && (!help.hidden || !linkBox.hidden)) {
      if (!help.hidden) closeHelp();
      else closeLinkBox();
      e.stopPropagation();
      e.preventDefault();
    } else if (helpKey && !e.repeat && !(e.target === linkText)) {
      if (help.hidden) openHelp();
      else closeHelp();
      e.stopPropagation();
      e.preventDefault();
    }
  }, true);

  // ---------------------------------------------------------------------------
  // Save this picture, and a link to this moment
  // ---------------------------------------------------------------------------

  function tell(words) {
    notice.textContent = words;
    notice.hidden = false;
    clearTimeout(tell.timer);
    tell.timer = setTimeout(() => { notice.hidden = true; }, kNoticeMs);
  }

  // The presented picture as it is on the engine's canvas (the glasses'
  // mapping and any overlay in it, one pixel per picture pixel, as F12
  // saves it natively), named by its moment.
  function savePicture() {
    const tick = frameTick;
    const [m, s] = clock(tick).split(':');
    const name = `quellbrand-${m}-${s}-${String(tick % 100).padStart(2, '0')}.png`;
    $('screen').toBlob((blob) => {
      if (!blob) return tell('the picture could not be saved');
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
      tell(`saved ${name}`);
    }, 'image/png');
  }

  // This page's address, starting at the moment shown; its other options kept.
  function linkHere() {
    const url = new URL(location.href);
    url.searchParams.set('start', (frameTick / 100).toFixed(2).replace(/\.?0+$/, ''));
    return url.href;
  }

  async function copyLink() {
    const link = linkHere();
    try {
      await navigator.clipboard.writeText(link);
      tell('link copied');
    } catch (e) {
      // No clipboard for this page: the link, selected, to copy by hand.
      linkText.value = link;
      linkBox.hidden = false;
      linkText.focus();
      linkText.select();
    }
  }

  function closeLinkBox() {
    linkBox.hidden = true;
  }
  $('link-close').addEventListener('click', closeLinkBox);
  for (const type of ['click', 'dblclick']) linkBox.addEventListener(type, (e) => e.stopPropagation());

  // ---------------------------------------------------------------------------
  // The system's media controls
  // ---------------------------------------------------------------------------

  const media = navigator.mediaSession;

  function setUpMedia() {
    if (!media) return;
    const [artist, ...title] = document.title.split(' - ');
    if (window.MediaMetadata) media.metadata = new MediaMetadata({ title: title.join(' - ') || artist, artist });
    const actions = {
      play: () => setPaused(false),
      pause: () => setPaused(true),
      stop: () => setPaused(true),
      seekbackward: (d) => seekTo(currentTick() - (d.seekOffset || kMediaSeekSeconds) * 100),
      seekforward: (d) => seekTo(currentTick() + (d.seekOffset || kMediaSeekSeconds) * 100),
      seekto: (d) => seekTo(d.seekTime * 100),
      previoustrack: () => engine._qb_scene_step(-1),
      nexttrack: () => engine._qb_scene_step(1),
    };
    for (const [action, handler] of Object.entries(actions)) {
      try {
        media.setActionHandler(action, (d) => { if (engine) handler(d || {}); });
      } catch (e) {
        // An action this browser does not know.
      }
    }
  }

  // The position as the system shows it, told when it does not follow by
  // itself: at a pause or a seek, and now and then while playing.
  function tellPosition(tick) {
    if (!media || !engine || lastTick <= 0) return;
    const told = positionTold;
    const expected = told && !told.paused ? told.tick + ((performance.now() - told.at) / 10) : told && told.tick;
    if (told && told.paused === paused && Math.abs(tick - expected) < kPositionEveryTicks) return;
    positionTold = { tick, paused, at: performance.now() };
    media.playbackState = paused ? 'paused' : 'playing';
    if (media.setPositionState) {
      try {
        media.setPositionState({ duration: lastTick / 100, position: Math.min(tick, lastTick) / 100, playbackRate: 1 });
      } catch (e) {
        // A position the browser refuses (a show of no length): not shown.
      }
    }
  }

  // ---------------------------------------------------------------------------
  // What page.js calls
  // ---------------------------------------------------------------------------

  // "click or press a key" on a touch screen is a tap; the start prompt says
  // where the help is.
  function words(prompt) {
    rawPrompt = prompt;
    let said = touchDevice ? prompt.replace(/^click or press a key/, 'tap') : prompt;
    if (/ to start$/.test(said)) said += touchDevice ? ' · ? for help' : ' · H for keys';
    return said;
  }

  return {
    prompt: words,

    playing(module) {
      engine = module;
      shown = {};
      seek = null;
      positionTold = null;
      lastTick = engine._qb_last_tick();
      glassesNames = [];
      for (let i = 0; ; ++i) {
        const name = text(engine._qb_glasses_name(i));
        if (!name) break;
        glassesNames.push(name);
      }
      readScenes();
      bar.append(fullscreen);  // the button moves into the bar while the show plays
      bar.hidden = false;
      setUpMedia();
      wake();
      requestAnimationFrame(update);
      if (helpWanted) openHelp();
      helpWanted = false;
    },

    stopped() {
      if (!engine) return;
      engine = null;
      dragging = false;
      clearTimeout(hideTimer);
      bar.hidden = true;
      help.hidden = true;
      linkBox.hidden = true;
      fullscreenHome.append(fullscreen);
      body.classList.remove('controls-shown', 'controls-idle');
      if (media) media.playbackState = 'none';
    },
  };
})();
