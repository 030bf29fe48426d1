// The A/V offset of the browser version, from a run of the short show with
// its sound recorded (tests/web/chromium.js --record): each beep's onset in
// the recording against the console time stamp of the present that showed
// its phase change. Positive: the picture is late.
//   node avsync.js OUT_DIR [LIMIT_MS]   (exits 1 beyond LIMIT_MS, default 50)
// check.js measures the same with measure().
'use strict';
const fs = require('fs');
const path = require('path');

// Pairs each phase change's present with the beep nearest to it; returns
// the beeps, the phase changes and the offsets (picture minus sound, ms).
function measure(dir) {
  const result = JSON.parse(fs.readFileSync(path.join(dir, 'result.json'), 'utf8'));
  const lines = fs.readFileSync(path.join(dir, 'console.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  const raw = fs.readFileSync(path.join(dir, 'sound.raw'));
  const samples = new Int16Array(raw.buffer, raw.byteOffset, Math.floor(raw.length / 2));

  // Onsets: the first sample above 40% of the loudest after at least 0.3 s
  // of quiet (left channel).
  let peak = 0;
  for (let i = 0; i < samples.length; i += 2) peak = Math.max(peak, Math.abs(samples[i]));
  const onsets = [];
  let quietSince = -44100;
  for (let i = 0; i < samples.length / 2; i++) {
    if (Math.abs(samples[2 * i]) > 0.4 * peak) {
      if (i - quietSince > 0.3 * 44100) onsets.push(result.recordStart + (i / 44100) * 1000);
      quietSince = i;
    }
  }
  const shown = [];
  for (let k = 1; k <= 15; k++) {
    const l = lines.find((x) => /^(frame|colours) /.test(x.text) && Number(x.text.split(' ')[2]) >= k);
    if (l) shown.push(l.t);
  }
  const offsets = [];
  for (const t of shown) {
    const near = onsets.reduce((best, o) => (Math.abs(o - t) < Math.abs(best - t) ? o : best), Infinity);
    if (Math.abs(near - t) < 400) offsets.push(t - near);
  }
  offsets.sort((a, b) => a - b);
  return { onsets, shown, offsets };
}

module.exports = { measure };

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
