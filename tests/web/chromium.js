// Drives the browser version in headless Chromium through its DevTools
// protocol (over a pipe: no other package needed) and checks the show:
//   node chromium.js URL OUT_DIR [--screenshot-at SECONDS] [--escape-at SECONDS] [--width PIXELS]
//                    [--click-mark WHEN:SCENE]... [--key WHEN:KEY]...
// It waits for the page to load, clicks its cover, waits at most 20 s for
// the first title on the canvas, records every console line with its time
// stamp, and ends when the program has ended (at most 120 s). It writes
// OUT_DIR/console.jsonl (the lines), OUT_DIR/result.json (what it saw) and,
// with --screenshot-at, OUT_DIR/shot.png that many seconds after the click;
// --escape-at presses Escape that many seconds after the click; --width sets
// the window's width (960 by default; its height is three quarters of it);
// --click-mark clicks the timeline's mark of SCENE and --key presses KEY
// (Space, ArrowRight, ArrowLeft, PageDown, PageUp, Home), one after the
// other in the order given, each when its WHEN comes: SECONDS after the
// click on the cover, +SECONDS after the action before, or "phase" 10 ms
// after the next present (after the action before) that shows a phase
// change; each writes its wall-clock time into result.json's actions;
// --click-leave WHEN clicks the page's Leave button;
// --storm SECONDS:SEED (after the first title) sends bursts of seeded random
// keys and timeline clicks for SECONDS, timing how long the page takes to
// answer between bursts; then, after 1.5 s (and Space should the show be
// paused), lets it run 3 s and presses Escape; result.json's storm says
// when, and what it measured;
// --record (with PULSE_SERVER set) records the sound server's sink "vorn"
// into OUT_DIR/sound.raw (44100 Hz, 16-bit stereo) and writes the wall-clock
// time of its first sample into result.json.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [url, outDir, ...rest] = process.argv.slice(2);
const option = (name) => (rest.indexOf(name) >= 0 ? Number(rest[rest.indexOf(name) + 1]) : null);
const shotAt = option('--screenshot-at');
const escapeAt = option('--escape-at');
const width = option('--width') || 960;
const record = rest.indexOf('--record') >= 0;
// The viewer's actions in order: {when, what, arg}.
const actions = rest.flatMap((name, i) => (name === '--click-mark' || name === '--key'
  ? [{ when: rest[i + 1].split(':')[0], what: name.slice(2), arg: rest[i + 1].split(':')[1] }]
  : name === '--click-leave' ? [{ when: rest[i + 1], what: 'click-leave' }] : []));
const storm = rest.indexOf('--storm') >= 0 ? rest[rest.indexOf('--storm') + 1].split(':').map(Number) : null;
const KEYS = { Space: [' ', 32], ArrowRight: ['ArrowRight', 39], ArrowLeft: ['ArrowLeft', 37],
  PageDown: ['PageDown', 34], PageUp: ['PageUp', 33], Home: ['Home', 36], Escape: ['Escape', 27] };
const SCENES = ['intro', 'psychadelic', 'jupiter', 'bump', 'rotozoom', 'fuse', 'rain', 'credits'];
const chromium = process.env.CHROMIUM || 'chromium';
fs.mkdirSync(outDir, { recursive: true });

const browser = spawn(chromium, [
  '--headless', '--no-sandbox', '--no-first-run', '--no-default-browser-check',
  '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  '--remote-debugging-pipe', `--user-data-dir=${path.join(outDir, 'profile')}`,
  `--window-size=${width},${width * 3 / 4}`, 'about:blank',
], { stdio: ['ignore', 'ignore', fs.openSync(path.join(outDir, 'chromium.log'), 'w'), 'pipe', 'pipe'] });

// The protocol: JSON messages ended by a NUL byte, commands on fd 3, answers
// and events on fd 4.
let nextId = 1;
const waiting = new Map();
const listeners = [];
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
      for (const listener of listeners) listener(message);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Process CPU time of Chromium and its children, in seconds (from /proc).
function cpuSeconds() {
  const tick = 100;
  const pids = [browser.pid];
  let total = 0;
  for (let i = 0; i < pids.length; i++) {
    try {
      const stat = fs.readFileSync(`/proc/${pids[i]}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(fields[11]) + Number(fields[12])) / tick;
      const children = fs.readFileSync(`/proc/${pids[i]}/task/${pids[i]}/children`, 'utf8');
      for (const child of children.trim().split(/\s+/).filter(Boolean)) pids.push(Number(child));
    } catch (e) { /* a process that has ended */ }
  }
  return total;
}

// Records the sink; the wall-clock time of the first sample is the earliest
// of (arrival time - duration of what arrived so far) over all blocks.
function startRecording(result) {
  const parec = spawn('parec', ['-d', 'vorn.monitor', '--raw', '--format=s16le', '--rate=44100',
    '--channels=2', '--latency-msec=5'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const file = fs.createWriteStream(path.join(outDir, 'sound.raw'));
  let bytes = 0;
  result.recordStart = Infinity;
  // parec may still deliver a block after the recording has been stopped.
  let stopped = false;
  parec.stdout.on('data', (chunk) => {
    if (stopped) return;
    const now = performance.timeOrigin + performance.now();
    bytes += chunk.length;
    file.write(chunk);
    result.recordStart = Math.min(result.recordStart, now - (bytes / 4 / 44100) * 1000);
  });
  return () => { stopped = true; parec.kill(); file.end(); };
}

async function main() {
  const result = { errors: [], lines: 0 };
  const stopRecording = record ? startRecording(result) : () => {};
  const consoleOut = fs.createWriteStream(path.join(outDir, 'console.jsonl'));
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const cmd = (method, params) => send(method, params, sessionId);
  let ended = null;
  let ready = null;
  // The wall-clock time a present showing a phase change arrived.
  let phases = 0;
  let phaseChanged = 0;
  let pausedNow = false;
  listeners.push((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === 'Runtime.consoleAPICalled') {
      const text = m.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
      consoleOut.write(JSON.stringify({ t: m.params.timestamp, type: m.params.type, text }) + '\n');
      result.lines++;
      if (m.params.type === 'error' || m.params.type === 'assert') result.errors.push(text);
      if (text === 'vorn: ready') ready = m.params.timestamp;
      const present = /^(frame|colours) \S+ (\d+) /.exec(text);
      if (present) {
        if (Number(present[2]) > phases) phaseChanged = Date.now();
        phases = Number(present[2]);
      }
      const status = /^vorn: ended with status (\d+)/.exec(text);
      if (status) {
        ended = Number(status[1]);
        result.endedAt = Date.now();
      }
      const pause = /^pause \S+ (on|off)$/.exec(text);
      if (pause) pausedNow = pause[1] === 'on';
    } else if (m.method === 'Runtime.exceptionThrown') {
      result.errors.push('exception: ' + (m.params.exceptionDetails.exception?.description || JSON.stringify(m.params.exceptionDetails)));
      if (process.env.VORN_WEB_DEBUG) console.error(result.errors[result.errors.length - 1]);
    } else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') {
      result.errors.push('log: ' + m.params.entry.text + ' ' + (m.params.entry.url || ''));
    }
  });
  await cmd('Runtime.enable');
  await cmd('Log.enable');
  await cmd('Page.enable');
  // The page's viewport exactly width x 3/4 width, whatever the window's frame takes.
  await cmd('Emulation.setDeviceMetricsOverride', { width, height: width * 3 / 4, deviceScaleFactor: 1, mobile: false });
  const evaluate = async (expression) =>
    (await cmd('Runtime.evaluate', { expression, returnByValue: true })).result.value;

  const navigated = Date.now();
  await cmd('Page.navigate', { url });
  for (let i = 0; i < 600 && ready === null; i++) await sleep(50);
  if (ready === null) throw new Error('the page did not load within 30 s');
  result.loadSeconds = (ready - navigated) / 1000;

  // The click on the cover: a real one, so that the page may play sound.
  const clickAt = { x: width / 2, y: width * 3 / 8, button: 'left', clickCount: 1 };
  await cmd('Input.dispatchMouseEvent', { type: 'mousePressed', ...clickAt });
  await cmd('Input.dispatchMouseEvent', { type: 'mouseReleased', ...clickAt });
  const clicked = Date.now();
  result.clicked = clicked;
  const cpuStart = cpuSeconds();

  // The first title: any lit pixel on the canvas.
  const lit = `(() => { const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) n++;
    return n; })()`;
  result.firstPictureSeconds = null;
  while (Date.now() - clicked < 20000 && ended === null) {
    if ((await evaluate(lit)) > 0) {
      result.firstPictureSeconds = (Date.now() - clicked) / 1000;
      break;
    }
    await sleep(50);
  }
  result.audio = await evaluate(`(() => { const c = Module.audioContext; if (!c) return null;
    const s = c.getOutputTimestamp ? c.getOutputTimestamp() : {};
    return { state: c.state, sampleRate: c.sampleRate, baseLatency: c.baseLatency,
             outputLatency: c.outputLatency, contextTime: s.contextTime,
             performanceTime: s.performanceTime, currentTime: c.currentTime,
             now: performance.now() }; })()`);

  // A real click at the middle of a scene's mark, or a key pressed; returns
  // the wall-clock time of the click or the key.
  const act = async (action) => {
    if (action.what === 'key') {
      const [key, code] = KEYS[action.arg];
      const event = { key, code: action.arg, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code };
      const at = Date.now();
      await cmd('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
      await cmd('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
      return at;
    }
    const selector = action.what === 'click-leave' ? '#leave' : `.mark[title="${action.arg}"]`;
    const box = await evaluate(`(() => { const r = document.querySelector('${selector}')
      .getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
    const at = Date.now();
    await cmd('Input.dispatchMouseEvent', { type: 'mousePressed', ...box, button: 'left', clickCount: 1 });
    await cmd('Input.dispatchMouseEvent', { type: 'mouseReleased', ...box, button: 'left', clickCount: 1 });
    return at;
  };
  // The storm: bursts of 1 to 4 keys and clicks, 0 to 150 ms apart, with
  // 20 ms to 1.2 s between bursts, from a seeded generator (mulberry32).
  async function runStorm(seconds, seed) {
    let state = seed >>> 0;
    const random = (n) => {
      state = (state + 0x6D2B79F5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) % n;
    };
    const keys = ['Space', 'ArrowRight', 'ArrowLeft', 'PageDown', 'PageUp', 'Home'];
    result.storm = { seed, seconds, sent: 0, slowestAnswerMs: 0 };
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end && ended === null) {
      for (let n = 1 + random(4); n > 0; n--) {
        const action = random(10) < 7 ? { what: 'key', arg: keys[random(keys.length)] }
          : { what: 'click-mark', arg: SCENES[random(SCENES.length)] };
        result.actions.push({ ...action, at: await act(action) });
        result.storm.sent++;
        await sleep([0, 3, 40, 150][random(4)]);
      }
      // The page answers when its thread is handed back.
      const asked = Date.now();
      await evaluate('1');
      result.storm.slowestAnswerMs = Math.max(result.storm.slowestAnswerMs, Date.now() - asked);
      await sleep([20, 100, 400, 1200][random(4)]);
    }
    result.storm.end = Date.now();
    await sleep(1500);
    if (pausedNow && ended === null) result.actions.push({ what: 'key', arg: 'Space', at: await act({ what: 'key', arg: 'Space' }) });
    result.storm.settled = Date.now();
    await sleep(3000);
    if (ended === null) result.storm.escape = await act({ what: 'key', arg: 'Escape' });
  }
  // Whether the next action's time has come.
  result.actions = [];
  let lastAction = clicked;
  const due = ({ when }) => {
    const now = Date.now();
    if (when === 'phase') return phaseChanged > lastAction && now - phaseChanged >= 10;
    return now >= (when.startsWith('+') ? lastAction : clicked) + Number(when) * 1000;
  };
  if (storm) await runStorm(storm[0], storm[1]);
  let shot = shotAt !== null;
  let escape = escapeAt !== null;
  while (Date.now() - clicked < 120000 && ended === null) {
    while (actions.length && due(actions[0])) {
      const action = actions.shift();
      lastAction = await act(action);
      result.actions.push({ what: action.what, arg: action.arg, at: lastAction });
    }
    if (escape && Date.now() - clicked >= escapeAt * 1000) {
      const key = { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27, nativeVirtualKeyCode: 27 };
      await cmd('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
      await cmd('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
      escape = false;
    }
    if (shot && Date.now() - clicked >= shotAt * 1000) {
      const { data } = await cmd('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(path.join(outDir, 'shot.png'), Buffer.from(data, 'base64'));
      shot = false;
    }
    await sleep(actions.length ? 2 : 100);
  }
  result.showSeconds = (Date.now() - clicked) / 1000;
  stopRecording();
  result.cpuSeconds = cpuSeconds() - cpuStart;
  result.status = ended;
  await sleep(300);
  result.banner = await evaluate(`(() => { const b = document.getElementById('banner');
    return b.hidden ? null : b.textContent; })()`);
  consoleOut.end();
  fs.writeFileSync(path.join(outDir, 'result.json'), JSON.stringify(result, null, 1));
}

main().then(() => {
  browser.kill();
  process.exit(0);
}, (err) => {
  console.error('chromium.js: ' + err.message);
  browser.kill();
  process.exit(1);
});
