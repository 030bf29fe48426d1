// Runs the page of the show as a video player: keeps the 4:3 canvas as large
// as the window with sharp pixels and the bar under it or over its lower
// edge, starts the program on the click that lets the page play sound,
// passes the program's lines on to the console, and shows the closing banner
// when the program ends. The bar's buttons, the keys, taps and the media
// controls only make the show's requests (web_pause, web_key, web_jump,
// web_leave); the pause shown is the one the show reports (onPause).
// Options for the program come from the address
// (index.html?args=--audio-delay=40), and #scene=NAME starts at a scene.
'use strict';

var statusLine = document.getElementById('status');
var player = document.getElementById('player');
var cover = document.getElementById('cover');
var leaveButton = document.getElementById('leave');
var banner = document.getElementById('banner');
var ending = document.getElementById('ending');
var againButton = document.getElementById('again');
var errorLine = document.getElementById('error');
var frame = document.getElementById('frame');
var bar = document.getElementById('bar');
var playButton = document.getElementById('play');
var fullscreenButton = document.getElementById('fullscreen');
var track = document.getElementById('track');
var playhead = document.getElementById('playhead');
var playedPart = document.getElementById('played');
var tip = document.getElementById('tip');
var timeText = document.getElementById('time');
var jumpingLine = document.getElementById('jumping');
var canvas = document.getElementById('canvas');

var BAR_HEIGHT = 36;
var IDLE_MS = 3000;
// A second tap on the picture within this time of the first makes a double
// tap (a double click), which toggles fullscreen; a tap alone pauses or goes
// on once this time has passed without a second.
var DOUBLE_TAP_MS = 300;
// The scenes in the show's order; their start times in the music and the
// music's length come with the site (scene-starts.json, made when it is
// built from the module itself).
var SCENE_NAMES = ['intro', 'psychadelic', 'jupiter', 'bump', 'rotozoom', 'fuse', 'rain', 'credits'];
var scenes = [];     // {name, seconds, mark}
var length = 0;      // the music's length in seconds
var marks = [];

// A failure, told on the page in one line (the first one: it names the
// cause; the rest follow from it) as well as in the console.
function showError(text) {
  if (!errorLine.hidden) return;
  errorLine.textContent = text;
  errorLine.title = text;
  errorLine.hidden = false;
}

function fitCanvas() {
  var scale = Math.min(window.innerWidth / 320, window.innerHeight / 240);
  // Whole multiples of the picture keep every pixel the same size.
  if (scale >= 1) scale = Math.floor(scale * 4) / 4 >= 2 ? Math.floor(scale) : scale;
  frame.style.width = Math.round(320 * scale) + 'px';
  frame.style.height = Math.round(240 * scale) + 'px';
  // The bar goes under the picture where the window has room for it, else
  // over the picture's lower edge: it never makes the picture smaller.
  bar.classList.toggle('on-picture', (window.innerHeight - Math.round(240 * scale)) / 2 < BAR_HEIGHT);
  // A mark carries its scene's name where the name fits.
  marks.forEach(function(mark) {
    mark.classList.toggle('narrow', mark.firstChild.offsetWidth > mark.clientWidth - 6);
  });
  drawnX = -1;
  placePlayhead();
}
window.addEventListener('resize', fitCanvas);
document.addEventListener('fullscreenchange', fitCanvas);
fitCanvas();

function clock(seconds) {
  var s = Math.max(0, Math.floor(seconds));
  return Math.floor(s / 60) + ':' + ('0' + (s % 60)).slice(-2);
}

// The index of the scene playing at the music's time `seconds`.
function sceneAt(seconds) {
  var index = 0;
  while (index + 1 < scenes.length && scenes[index + 1].seconds <= seconds) index++;
  return index;
}

// The bar's stretches: each scene from its start to the next one's (the
// last to the music's end); a click anywhere in one jumps to its scene.
function makeMarks() {
  scenes.forEach(function(scene, index) {
    var end = index + 1 < scenes.length ? scenes[index + 1].seconds : length;
    var mark = document.createElement('button');
    mark.className = 'mark';
    mark.tabIndex = -1;
    mark.dataset.scene = scene.name;
    mark.setAttribute('aria-label', scene.name + ' at ' + clock(scene.seconds));
    mark.style.left = (100 * scene.seconds / length) + '%';
    mark.style.width = (100 * (end - scene.seconds) / length) + '%';
    var label = document.createElement('span');
    label.textContent = scene.name;
    mark.appendChild(label);
    mark.addEventListener('click', function() { Module._web_jump(index); });
    track.insertBefore(mark, playedPart);
    scene.mark = mark;
    marks.push(mark);
  });
  timeText.textContent = clock(0) + ' / ' + clock(length);
  fitCanvas();
}

var scenesLoaded = fetch('scene-starts.json').then(function(response) {
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return response.json();
}).then(function(starts) {
  scenes = starts.scenes.map(function(s) { return {name: s.name, seconds: s.seconds}; });
  length = starts.length;
}).catch(function(e) {
  // Without the times the stretches are of equal widths.
  console.warn('vorn: no scene times (scene-starts.json: ' + e.message + '), the bar shows the scenes evenly');
  scenes = SCENE_NAMES.map(function(name, index) { return {name: name, seconds: index}; });
  length = SCENE_NAMES.length;
}).then(makeMarks);

// The scene under the pointer, named over the bar.
track.addEventListener('pointermove', function(event) {
  if (!scenes.length) return;
  var box = track.getBoundingClientRect();
  var x = Math.min(Math.max(event.clientX - box.left, 0), box.width);
  var seconds = x / box.width * length;
  tip.textContent = scenes[sceneAt(seconds)].name + ' ' + clock(seconds);
  tip.style.left = x + 'px';
  tip.hidden = false;
});
track.addEventListener('pointerleave', function() { tip.hidden = true; });

// The program's standard output, a character at a time, as a terminal
// shows it: a line goes to the console when it ends; a carriage return
// starts the line again, and the line it rewrites (the spinner, the frame
// rate) goes to the console at most once a second.
var lines = [];
var current = '';
var lastRewritten = 0;
function logLine(text) {
  lines.push(text);
  if (lines.length > 50) lines.shift();
  console.log(text);
}
function stdoutChar(code) {
  if (code === null || code === undefined) return;
  if (code === 10) {
    logLine(current);
    current = '';
  } else if (code === 13) {
    var now = performance.now();
    if (current && now - lastRewritten >= 1000) {
      lastRewritten = now;
      logLine(current);
    }
    current = '';
  } else {
    current += String.fromCharCode(code);
  }
}

// /dev/page-console: every line the program writes to it goes to the console
// (for the timing log: index.html?args=--timing-log%20/dev/page-console).
function pageConsole() {
  var line = '';
  Module.FS_createDevice('/dev', 'page-console', null, function(code) {
    if (code === 10) {
      console.log(line);
      line = '';
    } else if (code !== null && code !== undefined) {
      line += String.fromCharCode(code);
    }
  });
}

// An exit of the program is thrown through the page's event loop; anything
// else thrown is a failure.
window.addEventListener('error', function(event) {
  if (event.error && event.error.name === 'ExitStatus') {
    event.preventDefault();
    return;
  }
  showError('vorn: ' + (event.message || 'the page failed'));
});
window.addEventListener('unhandledrejection', function(event) {
  showError('vorn: ' + (event.reason && event.reason.message ? event.reason.message : event.reason));
});

// The show's state as the page sees it.
var started = false;
var ended = false;
var paused = false;    // as the show last reported it
var shown = 0;         // the playhead's time
var shownAt = 0;       // the wall-clock time (ms) it was drawn at
var drawn = [];        // the last half a minute or so of those, for the tests

function showBanner(status) {
  var start = -1;
  for (var i = lines.length - 1; i >= 0; i--) {
    if (lines[i].indexOf('-*- ') === 0) { start = i; break; }
  }
  ending.textContent = start >= 0 ? lines.slice(start).join('\n') : 'The show has ended.';
  banner.hidden = false;
  leaveButton.hidden = true;
  bar.hidden = true;
  jumpingLine.hidden = true;
  player.classList.remove('idle');
  console.log('vorn: ended with status ' + status);
}

// The bar hides while the show plays untouched, and comes back when the
// pointer moves or the picture is tapped.
var idleTimer = null;
function wake() {
  player.classList.remove('idle');
  clearTimeout(idleTimer);
  if (started && !ended && !paused) {
    idleTimer = setTimeout(function() { player.classList.add('idle'); }, IDLE_MS);
  }
}
player.addEventListener('pointermove', function(event) {
  if (event.pointerType === 'mouse') wake();
});
// A tap or click on the picture while the bar shows pauses or goes on;
// while it is hidden, it only brings the bar back. Two in quick succession
// (a double click) toggle fullscreen instead, as F does: the first one's
// pause waits until no second can come. (Taken from the pointer's own
// events: the program's touch handlers keep taps from making clicks.)
var press = null;
var lastTap = null;      // {x, y, at} of a tap that a second may follow
var tapTimer = null;     // the pause of a tap, asked once no second came
player.addEventListener('pointerdown', function(event) {
  press = {id: event.pointerId, x: event.clientX, y: event.clientY, wasIdle: player.classList.contains('idle')};
  wake();
}, true);
canvas.addEventListener('pointerup', function(event) {
  var tap = press && press.id === event.pointerId && event.button === 0 &&
            Math.abs(event.clientX - press.x) < 20 && Math.abs(event.clientY - press.y) < 20;
  var wasIdle = press && press.wasIdle;
  press = null;
  if (!tap) return;
  var now = performance.now();
  clearTimeout(tapTimer);
  tapTimer = null;
  if (lastTap && now - lastTap.at <= DOUBLE_TAP_MS &&
      Math.abs(event.clientX - lastTap.x) < 40 && Math.abs(event.clientY - lastTap.y) < 40) {
    lastTap = null;
    toggleFullscreen();
    return;
  }
  lastTap = {x: event.clientX, y: event.clientY, at: now};
  if (!wasIdle && started && !ended) {
    tapTimer = setTimeout(function() {
      tapTimer = null;
      togglePause();
    }, DOUBLE_TAP_MS);
  }
});

// The pause as the show reports it, at every change (Module.onPause): the
// play button and the media session show it.
function setPaused(on) {
  paused = on;
  showPaused();
}
function showPaused() {
  playButton.classList.toggle('paused', paused);
  playButton.title = paused ? 'Play (Space)' : 'Pause (Space)';
  playButton.setAttribute('aria-label', paused ? 'Play' : 'Pause');
  if ('mediaSession' in navigator) navigator.mediaSession.playbackState = paused ? 'paused' : 'playing';
  wake();
}
// The play button's request: the show goes on if it was paused when it last
// said, else pauses; what the button shows changes when the show says so.
function togglePause() {
  if (!started || ended) return;
  Module._web_pause(paused ? 0 : 1);
}
playButton.addEventListener('click', togglePause);

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function() {});
  } else if (player.requestFullscreen) {
    player.requestFullscreen().catch(function(e) {
      console.warn('vorn: no fullscreen here: ' + e.message);
    });
  }
}
fullscreenButton.addEventListener('click', toggleFullscreen);
// F and F11 toggle the player's fullscreen (not the browser's, nor the
// canvas alone); Escape in fullscreen only leaves fullscreen (it would
// otherwise leave the show too). The page's listener runs before the
// program's, which reads the other keys.
window.addEventListener('keydown', function(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.key === 'f' || event.key === 'F' || event.key === 'F11') {
    toggleFullscreen();
    event.stopImmediatePropagation();
    if (event.key === 'F11') event.preventDefault();
  } else if (event.key === 'Escape' && document.fullscreenElement) {
    document.exitFullscreen().catch(function() {});
    event.stopImmediatePropagation();
    event.preventDefault();
  } else if (started) {
    wake();
  }
}, true);

// Buttons take no focus, so that Space stays the show's key.
Array.prototype.forEach.call(document.querySelectorAll('button'), function(button) {
  button.addEventListener('mousedown', function(event) { event.preventDefault(); });
});
track.addEventListener('mousedown', function(event) { event.preventDefault(); });

// The media controls (keyboard media keys, the system's media panel):
// the show's own requests, as Space, Right and Left make them; play and
// pause ask for what they name, whatever the page last heard.
var mediaActions = {
  play: function() { if (started && !ended) Module._web_pause(0); },
  pause: function() { if (started && !ended) Module._web_pause(1); },
  nexttrack: function() { if (started && !ended) Module._web_key(1); },
  previoustrack: function() { if (started && !ended) Module._web_key(2); },
};
if ('mediaSession' in navigator) {
  Object.keys(mediaActions).forEach(function(action) {
    try {
      navigator.mediaSession.setActionHandler(action, mediaActions[action]);
    } catch (e) { /* an action this browser does not know */ }
  });
}

// The playhead follows the music as it is heard; while that is not known
// (paused, or a jump under way) it stays where it is. It moves by a
// transform, and only when it moves by a pixel, so that it costs the show's
// frames next to nothing.
var drawnX = -1;
var drawnText = '';
function placePlayhead() {
  if (!(length > 0)) return;
  var x = Math.round(track.clientWidth * shown / length);
  if (x === drawnX) return;
  drawnX = x;
  playhead.style.transform = 'translateX(' + x + 'px)';
  playedPart.style.transform = 'scaleX(' + (shown / length) + ')';
}
function drawPlayhead() {
  if (ended) return;
  var heard = Module.heardSeconds ? Module.heardSeconds() : null;
  if (heard !== null && length > 0) {
    shown = Math.min(heard, length);
    shownAt = performance.timeOrigin + performance.now();
    drawn.push({seconds: shown, at: shownAt});
    if (drawn.length > 2400) drawn.splice(0, 600);
    placePlayhead();
    var text = clock(shown) + ' / ' + clock(length);
    if (text !== drawnText) timeText.textContent = drawnText = text;
  }
  requestAnimationFrame(drawPlayhead);
}

// The scene asked for by the address (#scene=NAME): the show starts there,
// on its first beat. A name that is not a scene's starts at the beginning.
function linkedScene() {
  var match = /(?:^#|&)scene=([^&]*)/.exec(location.hash);
  if (!match) return null;
  var name = decodeURIComponent(match[1]);
  if (SCENE_NAMES.indexOf(name) >= 0) return name;
  console.warn('vorn: there is no scene "' + name + '" (the scenes: ' + SCENE_NAMES.join(', ') +
               '); the show starts at its beginning');
  return null;
}

var audioContext = null;
function start(context) {
  if (cover.classList.contains('loading') || cover.hidden) return;
  cover.hidden = true;
  leaveButton.hidden = false;
  bar.hidden = false;
  started = true;
  fitCanvas();
  audioContext = context || null;
  if (!audioContext) {
    try {
      audioContext = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
    } catch (e) {
      console.warn('vorn: no Web Audio here, the show plays silently: ' + e);
    }
  }
  Module.audioContext = audioContext;
  var args = new URLSearchParams(location.search).get('args');
  args = args ? args.split(' ').filter(Boolean) : [];
  var scene = linkedScene();
  if (scene) args.push('--scene', scene);
  showPaused();
  requestAnimationFrame(drawPlayhead);
  Module.callMain(args);
}
cover.addEventListener('click', function() { start(null); });

// Play again: the program has ended for good, so the page loads again and
// starts at once where the browser lets it play sound without a new click.
var AGAIN = 'vorn-play-again';
againButton.addEventListener('click', function() {
  try { sessionStorage.setItem(AGAIN, '1'); } catch (e) { /* no storage: the cover is clicked */ }
  location.reload();
});
function startAgain() {
  var again = false;
  try {
    again = sessionStorage.getItem(AGAIN) === '1';
    sessionStorage.removeItem(AGAIN);
  } catch (e) { /* no storage */ }
  if (!again) return;
  var context;
  try {
    context = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
  } catch (e) {
    return;
  }
  if (context.state === 'running') {
    start(context);
  } else {
    context.close();
    statusLine.textContent = 'Click to play again';
  }
}

// The timeline: the scene playing is lit.
function sceneBegins(name) {
  marks.forEach(function(mark) {
    mark.classList.toggle('playing', mark.dataset.scene === name);
    mark.classList.remove('jumping');
  });
  jumpingLine.hidden = true;
  if ('mediaSession' in navigator && window.MediaMetadata) {
    navigator.mediaSession.metadata = new MediaMetadata({title: name, artist: 'vorn', album: 'vorn'});
  }
  console.log('vorn: scene ' + name);
}
// A jump under way (the scenes before its target run unseen): its mark
// pulses and a line says where it goes, until the scene begins.
function jumpStarts(name) {
  marks.forEach(function(mark) { mark.classList.toggle('jumping', mark.dataset.scene === name); });
  jumpingLine.textContent = 'Jumping to ' + name + '\u2026';
  jumpingLine.hidden = false;
  console.log('vorn: jumping to ' + name);
}
leaveButton.addEventListener('click', function() { Module._web_leave(); });

// What the page shows, for its tests: the playhead as drawn after the
// wall-clock time `at` (ms; in the last half a minute), the pause as the show
// last reported it, and the media controls' handlers.
var vornPage = {
  playheadSince: function(at) { return drawn.filter(function(d) { return d.at > at; }); },
  paused: function() { return paused; },
  mediaActions: mediaActions,
};

var Module = {
  canvas: canvas,
  stdout: stdoutChar,
  preRun: [pageConsole],
  printErr: function(text) {
    console.error(text);
    showError(text);
  },
  noInitialRun: true,
  onScene: sceneBegins,
  onJump: jumpStarts,
  onPause: setPaused,
  setStatus: function(text) { if (text) statusLine.textContent = text; },
  onAbort: function(what) { showError('vorn: the program failed: ' + what); },
  onRuntimeInitialized: function() {
    scenesLoaded.then(function() {
      cover.classList.remove('loading');
      statusLine.textContent = 'Click to start';
      console.log('vorn: ready');
      startAgain();
    });
  },
  onExit: function(status) {
    ended = true;
    if (audioContext) audioContext.close();
    if (status !== 0 && status !== 1 && errorLine.hidden) showError('vorn: the show ended with status ' + status);
    showBanner(status);
  },
};
