// The A/V offset of the browser version, from a run of the short show with
// its sound recorded (tests/web/chromium.js --record): each beep's onset in
// the recording against the console time stamp of the present that showed
// its phase change. Positive: the picture is late.
//   node avsync.js OUT_DIR [LIMIT_MS]   (exits 1 beyond LIMIT_MS, default 50)
// check.js measures the same with measure(), and the runs with jumps and a
// pause with the parts it is made of.
'use strict';
const fs = require('fs');
const path = require('path');

// A run's record: result.json, the console lines and the recorded samples
// (left channel) with the loudest one.
function readRun(dir) {
  const result = JSON.parse(fs.readFileSync(path.join(dir, 'result.json'), 'utf8'));
  const lines = fs.readFileSync(path.join(dir, 'console.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  const raw = fs.readFileSync(path.join(dir, 'sound.raw'));
  const stereo = new Int16Array(raw.buffer, raw.byteOffset, Math.floor(raw.length / 2));
  const left = new Int16Array(stereo.length >> 1);
  let peak = 0;
  for (let i = 0; i < left.length; i++) {
    left[i] = stereo[2 * i];
    peak = Math.max(peak, Math.abs(left[i]));
  }
  // The wall-clock time (ms) of sample i; a sample is loud above 40% of the loudest.
  const timeOf = (i) => result.recordStart + (i / 44100) * 1000;
  const loud = (i) => Math.abs(left[i]) > 0.4 * peak;
  return { result, lines, left, timeOf, loud };
}

// Onsets: the first loud sample after at least 0.3 s of quiet (wall-clock ms).
function onsetsOf(run) {
  const onsets = [];
  let quietSince = -44100;
  for (let i = 0; i < run.left.length; i++) {
    if (run.loud(i)) {
      if (i - quietSince > 0.3 * 44100) onsets.push(run.timeOf(i));
      quietSince = i;
    }
  }
  return onsets;
}

// Pairs each time shown (wall-clock ms) with the onset nearest to it, within
// 400 ms; returns the offsets (picture minus sound, ms), sorted.
function pair(onsets, shown) {
  const offsets = [];
  for (const t of shown) {
    const near = onsets.reduce((best, o) => (Math.abs(o - t) < Math.abs(best - t) ? o : best), Infinity);
    if (Math.abs(near - t) < 400) offsets.push(t - near);
  }
  return offsets.sort((a, b) => a - b);
}

// Pairs each phase change's present with the beep nearest to it; returns
// the beeps, the phase changes and the offsets (picture minus sound, ms).
function measure(dir) {
  const run = readRun(dir);
  const onsets = onsetsOf(run);
  const shown = [];
  for (let k = 1; k <= 15; k++) {
    const l = run.lines.find((x) => /^(frame|colours) /.test(x.text) && Number(x.text.split(' ')[2]) >= k);
    if (l) shown.push(l.t);
  }
  return { onsets, shown, offsets: pair(onsets, shown) };
}

module.exports = { measure, readRun, onsetsOf, pair };

if (require.main === module) {
  const limit = Number(process.argv[3] || 50);
  const { onsets, shown, offsets } = measure(process.argv[2]);
  const f = (x) => x.toFixed(0);
  console.log(`avsync: ${onsets.length} beeps, ${shown.length} phase changes, ${offsets.length} paired; ` +
    `picture minus sound: median ${f(offsets[offsets.length >> 1])} ms, ` +
    `range ${f(offsets[0])} to ${f(offsets[offsets.length - 1])} ms`);
  const worst = offsets.reduce((m, x) => Math.max(m, Math.abs(x)), 0);
  process.exit(offsets.length === 15 && worst <= limit ? 0 : 1);
}
