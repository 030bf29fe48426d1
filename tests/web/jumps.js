// Times the page's jumps as a viewer sees them: clicks on the bar's scene
// stretches in headless Chromium (DevTools protocol over a pipe), each from
// the press to the first present of its target in the timing log, and the
// longest hold of the page's thread meanwhile.
//   node jumps.js URL OUT_DIR   (URL with ?args=--timing-log%20/dev/page-console)
// A jump's time: from the mouse press dispatched on the target's stretch to
// the console time stamp of the first present after the timing log's
// "scene TARGET" line, a "frame" or a "colours" one (each is written right
// after the canvas was drawn): the intro's first is its black screen, its
// first frame waits for the music's first marker, so the time to the first
// "frame" is printed as well where it comes later. A hold: the longest
// 'longtask' entry (PerformanceObserver) that overlaps a jump, from its
// press to 250 ms after its landing; the longest gap between
// requestAnimationFrame callbacks there is printed beside it.
// Prints the table; exits 0 when every jump took at most 250 ms and no hold
// passed 50 ms, 1 otherwise, 2 when the run failed. OUT_DIR gets
// console.jsonl, result.json and chromium.log.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [url, outDir] = process.argv.slice(2);
const JUMP_MS = 250;
const HOLD_MS = 50;
const AFTER_MS = 250;      // a landing's aftermath counted in its hold
const SETTLE_MS = 1500;    // the scene runs this long before the next click
const LAND_MS = 10000;     // a jump not landed by then never lands
const TRIES = 3;
// One round: the pairs timed, in an order where each lands where the next
// starts but for two jumps that only bring the show to the next one's start.
const ROUND = [['intro', 'credits'], ['credits', 'rain'], ['rain', 'bump'], ['intro', 'rain'], ['credits', 'intro']];
const PAIRS = ['intro→credits', 'credits→rain', 'credits→intro', 'intro→rain', 'rain→bump'];
const width = 960;
const height = 720;
fs.mkdirSync(outDir, { recursive: true });

const browser = spawn(process.env.CHROMIUM || 'chromium', [
  '--headless', '--no-sandbox', '--no-first-run', '--no-default-browser-check',
  '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  '--remote-debugging-pipe', `--user-data-dir=${path.join(outDir, 'profile')}`,
  `--window-size=${width},${height}`, 'about:blank',
], { stdio: ['ignore', 'ignore', fs.openSync(path.join(outDir, 'chromium.log'), 'w'), 'pipe', 'pipe'] });

// The protocol: JSON messages ended by a NUL byte, commands on fd 3, answers
// and events on fd 4.
let nextId = 1;
const waiting = new Map();
let onEvent = () => {};
let pending = Buffer.alloc(0);
browser.stdio[4].on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  let end;
  while ((end = pending.indexOf(0)) >= 0) {
    const message = JSON.parse(pending.subarray(0, end).toString());
    pending = pending.subarray(end + 1);
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else if (message.method) {
      onEvent(message);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's console, each line with its time stamp (ms since the epoch).
const lines = [];
const errors = [];
let ended = null;
const consoleOut = fs.createWriteStream(path.join(outDir, 'console.jsonl'));

// Waits until a console line after index `from` matches; its index, or -1.
async function lineAfter(from, test, ms) {
  const until = Date.now() + ms;
  for (;;) {
    for (let i = from + 1; i < lines.length; i++) if (test(lines[i].text)) return i;
    if (Date.now() > until || ended !== null) return -1;
    await sleep(2);
  }
}
// The first present and the first frame of scene `name` begun after
// console line `from`.
async function landing(from, name, ms) {
  const until = Date.now() + ms;
  const began = await lineAfter(from, (text) => new RegExp(`^scene \\S+ ${name}$`).test(text), ms);
  if (began < 0) return null;
  const shown = await lineAfter(began, (text) => /^(frame|colours) /.test(text), until - Date.now());
  const frame = shown < 0 ? -1 : await lineAfter(shown - 1, (text) => /^frame /.test(text), until - Date.now());
  return frame < 0 ? null : { at: lines[shown].t, frameAt: lines[frame].t };
}

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const cmd = (method, params) => send(method, params, sessionId);
  onEvent = (m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === 'Runtime.consoleAPICalled') {
      const text = m.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
      lines.push({ t: m.params.timestamp, type: m.params.type, text });
      consoleOut.write(JSON.stringify(lines[lines.length - 1]) + '\n');
      if (m.params.type === 'error' || m.params.type === 'assert') errors.push(text);
      const status = /^vorn: ended with status (\d+)/.exec(text);
      if (status) ended = Number(status[1]);
    } else if (m.method === 'Runtime.exceptionThrown') {
      errors.push('exception: ' + (m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text));
    } else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') {
      errors.push('log: ' + m.params.entry.text + ' ' + (m.params.entry.url || ''));
    }
  };
  await cmd('Runtime.enable');
  await cmd('Log.enable');
  await cmd('Page.enable');
  await cmd('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  const evaluate = async (expression) =>
    (await cmd('Runtime.evaluate', { expression, returnByValue: true })).result.value;
  const mouse = async (type, at) => cmd('Input.dispatchMouseEvent', { type, ...at, button: 'left', clickCount: 1 });

  await cmd('Page.navigate', { url });
  if ((await lineAfter(-1, (text) => text === 'vorn: ready', 30000)) < 0) throw new Error('the page did not load within 30 s');
  // The holds: long tasks as the browser reports them, and the moments the
  // page's animation frames ran (wall-clock ms).
  const kinds = await evaluate(`(() => { window.vornHolds = { tasks: [], frames: [] };
    new PerformanceObserver((list) => list.getEntries().forEach((e) =>
      vornHolds.tasks.push([performance.timeOrigin + e.startTime, e.duration]))).observe({ type: 'longtask' });
    (function frame() { vornHolds.frames.push(performance.timeOrigin + performance.now()); requestAnimationFrame(frame); })();
    return PerformanceObserver.supportedEntryTypes; })()`);
  if (!kinds.includes('longtask')) throw new Error('this browser reports no long tasks');
  const cover = { x: width / 2, y: height / 2 };
  await mouse('mousePressed', cover);
  await mouse('mouseReleased', cover);
  const first = await landing(-1, 'intro', 20000);
  if (!first) throw new Error('the show did not start within 20 s');
  const stretches = await evaluate(`Object.fromEntries([...document.querySelectorAll('.mark')].map((m) => {
    const r = m.getBoundingClientRect(); return [m.dataset.scene, { x: r.x + r.width / 2, y: r.y + r.height / 2 }]; }))`);
  await sleep(SETTLE_MS);

  let scene = 'intro';
  const jumps = [];
  // A click on the stretch of `to`, the pointer moved there first (which
  // shows the bar); when it was made and, if it landed, when and how soon.
  const jump = async (to) => {
    await mouse('mouseMoved', stretches[to]);
    await sleep(100);
    const from = lines.length - 1;
    const at = Date.now();
    await mouse('mousePressed', stretches[to]);
    await mouse('mouseReleased', stretches[to]);
    const landed = await landing(from, to, LAND_MS);
    if (landed) scene = to;
    return { at, landedAt: landed ? landed.at : null, ms: landed ? landed.at - at : null,
      frameMs: landed ? landed.frameAt - at : null };
  };
  for (let round = 0; round < TRIES; round++) {
    for (const [from, to] of ROUND) {
      if (scene !== from) {
        if (!(await jump(from)).landedAt) throw new Error(`a jump from ${scene} to ${from} did not land within ${LAND_MS / 1000} s`);
        await sleep(SETTLE_MS);
      }
      const done = await jump(to);
      jumps.push({ pair: `${from}→${to}`, ...done });
      // A jump that did not land leaves the show where the log last saw it.
      if (!done.landedAt) {
        const last = [...lines].reverse().find((l) => /^scene \S+ \S+$/.test(l.text));
        if (last) scene = last.text.split(' ')[2];
      }
      await sleep(SETTLE_MS);
    }
  }

  const endedEarly = ended;
  const holds = await evaluate('vornHolds');
  const escape = { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27, nativeVirtualKeyCode: 27 };
  await cmd('Input.dispatchKeyEvent', { type: 'keyDown', ...escape });
  await cmd('Input.dispatchKeyEvent', { type: 'keyUp', ...escape });
  await lineAfter(-1, (text) => text.startsWith('vorn: ended'), 5000);

  // Each jump's hold: the longest long task, and the longest gap between
  // animation frames, within its press to its landing's aftermath.
  for (const j of jumps) {
    const end = (j.landedAt || j.at + LAND_MS) + AFTER_MS;
    j.taskMs = Math.max(0, ...holds.tasks.filter(([s, d]) => s < end && s + d > j.at).map(([, d]) => d));
    const frames = holds.frames.filter((f) => f > j.at && f <= end);
    const before = holds.frames.filter((f) => f <= j.at).pop();
    j.frameGapMs = Math.max(0, ...frames.map((f, i) => f - (i ? frames[i - 1] : before ?? f)));
  }
  fs.writeFileSync(path.join(outDir, 'result.json'), JSON.stringify({ jumps, errors, ended, longTasks: holds.tasks }, null, 1));

  const ms = (v) => (v === null || v === Infinity ? 'never' : Math.round(v).toString());
  // pair, its tries, their median and the worst of them
  const row = (pair, key) => {
    const times = jumps.filter((j) => j.pair === pair).map((j) => (j[key] === null ? Infinity : j[key]));
    const sorted = [...times].sort((x, y) => x - y);
    return `${pair.padEnd(15)}${times.map((t) => ms(t).padStart(6)).join('').padEnd(20)}` +
      `${ms(sorted[Math.floor(sorted.length / 2)]).padStart(7)}${ms(sorted[sorted.length - 1]).padStart(7)}`;
  };
  const head = `${'pair'.padEnd(15)}${'tries (ms)'.padEnd(20)}${'median'.padStart(7)}${'worst'.padStart(7)}`;
  console.log(`from the click to the target's first present:\n${head}`);
  for (const pair of PAIRS) console.log(row(pair, 'ms'));
  const later = PAIRS.filter((pair) => jumps.some((j) => j.pair === pair && j.frameMs - j.ms > 20));
  if (later.length) console.log(`to its first frame, where that comes later:\n${later.map((pair) => row(pair, 'frameMs')).join('\n')}`);
  const longest = jumps.reduce((a, b) => (b.taskMs > a.taskMs ? b : a));
  const gap = jumps.reduce((a, b) => (b.frameGapMs > a.frameGapMs ? b : a));
  console.log(`longest hold of the page's thread (long tasks): ${longest.taskMs ? `${ms(longest.taskMs)} ms, in ${longest.pair}` : 'none (all under 50 ms)'}`);
  console.log(`longest gap between animation frames: ${ms(gap.frameGapMs)} ms, in ${gap.pair}`);
  if (errors.length) console.log(`console errors: ${errors.length}\n  ${errors.slice(0, 10).join('\n  ')}`);
  const never = jumps.filter((j) => j.ms === null).length;
  if (never) console.log(`${never} jumps never landed (within ${LAND_MS / 1000} s)`);
  if (endedEarly !== null) {
    console.log(`the show ended during the jumps (status ${endedEarly})`);
    return 2;
  }
  const ok = never === 0 && jumps.every((j) => j.ms <= JUMP_MS) && longest.taskMs <= HOLD_MS;
  return ok ? 0 : 1;
}

main().then((status) => {
  browser.kill();
  consoleOut.end(() => process.exit(status));
}, (error) => {
  console.error(`jumps: ${error.message}`);
  if (errors.length) console.error(`console errors:\n  ${errors.slice(0, 10).join('\n  ')}`);
  browser.kill();
  consoleOut.end(() => process.exit(2));
});
