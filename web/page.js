// Runs the page of the show: keeps the 4:3 canvas as large as the window
// with sharp pixels, starts the program on the click that lets the page play
// sound, passes the program's lines on to the console, and shows the closing
// banner when the program ends. Options for the program come from the
// address: index.html?args=--audio-delay=40
'use strict';

var statusLine = document.getElementById('status');
var cover = document.getElementById('cover');
var leaveButton = document.getElementById('leave');
var banner = document.getElementById('banner');
var frame = document.getElementById('frame');
var timeline = document.getElementById('timeline');
var marks = Array.prototype.slice.call(timeline.querySelectorAll('.mark'));

function fitCanvas() {
  var scale = Math.min(window.innerWidth / 320, window.innerHeight / 240);
  // Whole multiples of the picture keep every pixel the same size.
  if (scale >= 1) scale = Math.floor(scale * 4) / 4 >= 2 ? Math.floor(scale) : scale;
  frame.style.width = Math.round(320 * scale) + 'px';
  frame.style.height = Math.round(240 * scale) + 'px';
  // The timeline goes under the picture where the window has room for it,
  // else over the picture's lower edge: it never makes the picture smaller.
  timeline.classList.toggle('on-picture', (window.innerHeight - Math.round(240 * scale)) / 2 < 18);
}
window.addEventListener('resize', fitCanvas);
fitCanvas();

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

// An exit of the program is thrown through the page's event loop.
window.addEventListener('error', function(event) {
  if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
});

function showBanner(status) {
  var start = -1;
  for (var i = lines.length - 1; i >= 0; i--) {
    if (lines[i].indexOf('-*- ') === 0) { start = i; break; }
  }
  banner.textContent = start >= 0 ? lines.slice(start).join('\n') : 'The show has ended.';
  banner.hidden = false;
  leaveButton.hidden = true;
  timeline.hidden = true;
  jumpingLine.hidden = true;
  console.log('vorn: ended with status ' + status);
}

var audioContext = null;
function start() {
  if (cover.classList.contains('loading') || cover.hidden) return;
  cover.hidden = true;
  leaveButton.hidden = false;
  timeline.hidden = false;
  try {
    audioContext = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
  } catch (e) {
    console.warn('vorn: no Web Audio here, the show plays silently: ' + e);
  }
  Module.audioContext = audioContext;
  var args = new URLSearchParams(location.search).get('args');
  Module.callMain(args ? args.split(' ').filter(Boolean) : []);
}
cover.addEventListener('click', start);

// The timeline: a mark for each scene in the show's order, of equal widths
// (the scenes' lengths follow the music and are not known beforehand). A
// click jumps to the scene; the scene playing is lit.
marks.forEach(function(mark, index) {
  // A mark takes no focus, so that Space stays the show's key.
  mark.addEventListener('mousedown', function(event) { event.preventDefault(); });
  mark.addEventListener('click', function() { Module._web_jump(index); });
});
function sceneBegins(name) {
  marks.forEach(function(mark) {
    mark.classList.toggle('playing', mark.title === name);
    mark.classList.remove('jumping');
  });
  jumpingLine.hidden = true;
  console.log('vorn: scene ' + name);
}
// A jump under way (the scenes before its target run unseen): its mark
// pulses and a line says where it goes, until the scene begins.
var jumpingLine = document.getElementById('jumping');
function jumpStarts(name) {
  marks.forEach(function(mark) { mark.classList.toggle('jumping', mark.title === name); });
  jumpingLine.textContent = 'Jumping to ' + name + '\u2026';
  jumpingLine.hidden = false;
  console.log('vorn: jumping to ' + name);
}
leaveButton.addEventListener('click', function() { Module._web_leave(); });

var Module = {
  canvas: document.getElementById('canvas'),
  stdout: stdoutChar,
  preRun: [pageConsole],
  printErr: function(text) { console.error(text); },
  noInitialRun: true,
  onScene: sceneBegins,
  onJump: jumpStarts,
  setStatus: function(text) { if (text) statusLine.textContent = text; },
  onRuntimeInitialized: function() {
    cover.classList.remove('loading');
    statusLine.textContent = 'Click to start';
    console.log('vorn: ready');
  },
  onExit: function(status) {
    if (audioContext) audioContext.close();
    showBanner(status);
  },
};
