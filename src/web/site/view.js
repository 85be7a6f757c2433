// How the presented picture fills the window (?scaling=, as --scaling
// natively). The engine's canvas (#screen) always holds the picture as
// presented, 640x480 (1280x480 side by side), one canvas pixel per picture
// pixel: tests read it and "save this picture" saves it. What is on screen
// depends on the mode:
//   sharp    every picture pixel enlarged by the same whole number, nearest
//            neighbour, into a second canvas (#view), which the browser then
//            brings smoothly to the fitted size: no pixel wider than its
//            neighbours, and no more blur than one blended screen pixel
//            at each edge. A fit at a whole number needs no second step.
//   integer  the largest whole multiple that fits, in device pixels,
//            centred in black.
//   nearest  the fitted size, every pixel a hard-edged block (as before).
'use strict';

const QbView = (() => {
  const kHeight = 480;
  const kModes = ['sharp', 'nearest', 'integer'];

  const screen = document.getElementById('screen');
  const view = document.getElementById('view');
  const given = new URLSearchParams(location.search).get('scaling');
  // A mode the engine refuses stops the start with its reason; until then
  // (and for the opening picture) the default stands.
  const mode = kModes.includes(String(given).toLowerCase()) ? String(given).toLowerCase() : 'sharp';
  let viewContext = null;
  let factor = 0;  // the whole-number enlargement drawn into #view; 0: #view unused

  // The stage's size in device pixels, and what fits of a picture `width`
  // wide: its scale (device pixels per picture pixel).
  function fitScale(width) {
    const dpr = window.devicePixelRatio || 1;
    const stage = document.getElementById('stage').getBoundingClientRect();
    return Math.min((stage.width * dpr) / width, (stage.height * dpr) / kHeight);
  }

  function size(element, width, scale) {
    const dpr = window.devicePixelRatio || 1;
    element.style.width = `${(width * scale) / dpr}px`;
    element.style.height = `${(kHeight * scale) / dpr}px`;
  }

  function layout() {
    const width = screen.width;
    const scale = fitScale(width);
    let wanted = 0;
    if (mode === 'integer') {
      // Smaller than one picture pixel per device pixel: fitted, as the
      // largest whole multiple would be nothing.
      size(screen, width, scale >= 1 ? Math.floor(scale) : scale);
    } else if (mode === 'sharp') {
      size(screen, width, scale);
      if (scale > 1 && !Number.isInteger(scale)) wanted = Math.ceil(scale);
      screen.classList.toggle('smooth', scale < 1);
    }
    if (wanted !== factor) {
      factor = wanted;
      if (factor) {
        view.width = width * factor;
        view.height = kHeight * factor;
        viewContext = view.getContext('2d', { alpha: false });
        viewContext.imageSmoothingEnabled = false;
      }
    } else if (factor && view.width !== width * factor) {
      view.width = width * factor;
      viewContext.imageSmoothingEnabled = false;  // a resized canvas forgets it
    }
    if (factor) size(view, width, scale);
    view.hidden = !factor;
    screen.classList.toggle('behind', factor > 0);
    if (factor) draw();
  }

  function draw() {
    viewContext.drawImage(screen, 0, 0, view.width, view.height);
  }

  document.body.classList.add('scaling-' + mode);
  window.addEventListener('resize', layout);
  // A move to a screen of another pixel ratio (the page zoomed, or dragged
  // to another monitor) changes the device pixels without a resize.
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  if (mode !== 'nearest') layout();

  return {
    mode,
    // The page put a picture on #screen; `resized`: of another width.
    presented(resized) {
      if (mode === 'nearest') return;
      if (resized) layout();
      else if (factor) draw();
    },
    // The whole-number enlargement behind the sharp picture (0: none).
    factor: () => factor,
  };
})();
