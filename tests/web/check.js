// Checks a run of the short show in headless Chromium (tests/web/chromium.js
// wrote OUT_DIR, with the sound recorded at the sink): the start, the first
// title, the 15 phase changes shown within 50 ms of their beeps as heard at
// the sink, no console errors, the closing banner.
//   node check.js OUT_DIR [ESCAPE_DIR]
// ESCAPE_DIR: a run where Escape was pressed, which must end early with the
// banner. Prints a line per check and "N passed, N failed"; exits 1 on a failure.
'use strict';
const fs = require('fs');
const path = require('path');
const { measure } = require('./avsync.js');

const RATE = 44100;
const PHASE_SECONDS = 0.96;   // the short module: a phase marker every 8 rows of 0.12 s
const PHASES = 15;
const TOLERANCE = 0.1;
const SINK_LIMIT_MS = 50;

const results = [];
function check(name, ok, detail) {
  results.push(ok);
  console.log(`${ok ? 'PASS' : 'FAIL'}  ${name}: ${detail}`);
}
function read(dir) {
  const result = JSON.parse(fs.readFileSync(path.join(dir, 'result.json'), 'utf8'));
  const lines = fs.readFileSync(path.join(dir, 'console.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  return { result, lines };
}
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const ms = (s) => `${(s * 1000).toFixed(0)} ms`;

const [dir, escapeDir] = process.argv.slice(2);
const { result, lines } = read(dir);
const texts = lines.map((l) => l.text);

check('start', texts.some((t) => t.startsWith('And now, my friends, the action begins.')),
  `page ready ${result.loadSeconds.toFixed(2)} s after the address was opened; the show began on the click`);
check('first title', result.firstPictureSeconds !== null && result.firstPictureSeconds <= 20,
  result.firstPictureSeconds === null ? 'the canvas stayed black for 20 s'
    : `lit pixels ${result.firstPictureSeconds.toFixed(2)} s after the click`);

// The timing log: "played <at> <position>" from the page's sound reports,
// "frame|colours <at> <phases> <accents>" for every present.
const played = [];
const presents = [];
for (const l of lines) {
  const f = l.text.split(' ');
  if (f[0] === 'played' && f.length === 3) played.push({ at: Number(f[1]), position: Number(f[2]) });
  if ((f[0] === 'frame' || f[0] === 'colours') && f.length === 4)
    presents.push({ at: Number(f[1]), phases: Number(f[2]), t: l.t / 1000 });
}
const spacing = [];
let first = null;
for (let k = 1; k <= PHASES; k++) {
  const shown = presents.find((p) => p.phases >= k);
  if (!shown) break;
  if (!first) first = shown;
  spacing.push(shown.t - first.t - (k - 1) * PHASE_SECONDS);
}
const worst = (v) => v.reduce((m, x) => (Math.abs(x) > Math.abs(m) ? x : m), 0);
// At the sink: each phase change's present against its beep in the recording.
const sink = measure(dir);
check('phases on the beat at the sink', sink.offsets.length === PHASES && Math.abs(worst(sink.offsets)) <= SINK_LIMIT_MS,
  `${sink.offsets.length} of ${PHASES} phase changes paired with ${sink.onsets.length} beeps; picture minus sound: ` +
  `median ${(median(sink.offsets) || 0).toFixed(0)} ms, worst ${worst(sink.offsets).toFixed(0)} ms ` +
  `(limit ${SINK_LIMIT_MS}; ${played.length} sound reports)`);
check('phase times in console time stamps', spacing.length === PHASES && Math.abs(worst(spacing)) <= TOLERANCE,
  `phase k at (k - 1) x ${PHASE_SECONDS} s after the first: worst ${ms(worst(spacing))}`);
check('no console errors', result.errors.length === 0,
  result.errors.length ? result.errors.slice(0, 3).join(' | ') : `${result.lines} console lines, none an error`);
const endLine = texts.findIndex((t) => t.startsWith('vorn: ended'));
const lastPhase = lines.findIndex((l) => l.text.split(' ')[2] === String(PHASES));
check('closing banner after the last marker',
  result.status === 1 && !!result.banner && result.banner.includes('Thanks for watching') &&
    lastPhase >= 0 && endLine > lastPhase,
  `status ${result.status}, banner ${result.banner ? JSON.stringify(result.banner.split('\n')[0]) : 'not shown'}`);

// The pace of drawn frames: the median time between two presented frames.
const frames = lines.filter((l) => l.text.startsWith('frame ')).map((l) => Number(l.text.split(' ')[1]));
const gaps = frames.slice(1).map((t, i) => t - frames[i]);
console.log(`info  ${gaps.length ? (1 / median(gaps)).toFixed(1) : '?'} frames per second while drawing ` +
  `(median time between presents), Chromium CPU ${(100 * result.cpuSeconds / result.showSeconds).toFixed(0)}% ` +
  `of one core over ${result.showSeconds.toFixed(1)} s`);

if (escapeDir) {
  const left = read(escapeDir);
  check('Escape leaves with the banner',
    left.result.status === 0 && !!left.result.banner && left.result.banner.includes('Thanks for watching') &&
      left.result.errors.length === 0 && left.lines.some((l) => l.text.includes('Leaving the vorn...')),
    `status ${left.result.status}, ${left.result.errors.length} errors, banner ${left.result.banner ? 'shown' : 'not shown'}`);
}

const failed = results.filter((ok) => !ok).length;
console.log(`web-test: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
