// Drives the browser version in headless Chromium through its DevTools
// protocol (over a pipe: no other package needed) and checks the show:
//   node chromium.js URL OUT_DIR [--screenshot-at SECONDS] [--escape-at SECONDS] [--width PIXELS]
//                    [--click-mark WHEN:SCENE[@FRACTION]]... [--key WHEN:KEY]... [--click WHEN:SELECTOR]...
//                    [--tap WHEN]... [--dblclick WHEN]... [--media WHEN:ACTION]... [--unlink WHEN:PATH]...
//                    [--give-up SECONDS] [--phone] [--playhead]
// It waits for the page to load, clicks its cover, waits at most 20 s for
// the first title on the canvas, records every console line with its time
// stamp, and ends when the program has ended (at most 120 s). It writes
// OUT_DIR/console.jsonl (the lines), OUT_DIR/result.json (what it saw) and,
// with --screenshot-at, OUT_DIR/shot.png that many seconds after the click
// (the pointer over the bar's middle);
// --escape-at presses Escape that many seconds after the click; --width sets
// the window's width (960 by default; its height is three quarters of it);
// --click-mark clicks the bar's stretch of SCENE (at FRACTION of its width
// from its left, 0.5 by default; the pointer moves there first), --key
// presses KEY (Space, ArrowRight, ArrowLeft, PageDown, PageUp, Home, F, F11),
// --click clicks the element SELECTOR (e.g. #play), --tap taps the picture
// (a touch), --dblclick double-clicks the picture (the pointer moved there
// first), --media calls the page's media control handler ACTION (play,
// pause, nexttrack, previoustrack) and --unlink removes PATH from the
// program's file system, one after the
// other in the order given, each when its WHEN comes: SECONDS after the
// click on the cover, +SECONDS after the action before, or "phase" 10 ms
// after the next present (after the action before) that shows a phase
// change; each writes its wall-clock time into result.json's actions, and
// what the page showed 300 ms later (800 ms after a tap, whose pause waits
// for a second tap that may follow: the fullscreen element, the pause the
// page was told, the play button, the bar hidden) as its `after` (a tap and a
// media control also its `before`);
// --give-up SECONDS: waits that long at most for the program to end (not
// 120 s), and writes result.json with `frozen` set should the page not
// answer then;
// --click-leave WHEN clicks the page's Leave button;
// --storm SECONDS:SEED (after the first title) sends bursts of seeded random
// keys, timeline clicks and double clicks on the picture (the first action
// one) for SECONDS,
// timing how long the page takes to answer between bursts and noting
// whether the canvas alone was the fullscreen element then; then, after
// 1.5 s (leaving fullscreen, and Space should the show be paused), lets it
// run 3 s and presses Escape; result.json's storm says when, and what it
// measured;
// --again: once the show has ended, clicks Play again and waits at most
// 15 s for a scene to begin (result.json's againSeconds, null if none);
// --phone: a phone held upright (390 x 844, touch); --playhead samples the
// bar's playhead (its time and when it was drawn, at each frame, as the page
// keeps them) into result.json's playhead; result.json's layout has the picture's and the
// bar's places, and errorLine the page's failure line, if shown;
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
const giveUp = option('--give-up');
const escapeAt = option('--escape-at');
const phone = rest.indexOf('--phone') >= 0;
const width = phone ? 390 : option('--width') || 960;
const height = phone ? 844 : width * 3 / 4;
const samplePlayhead = rest.indexOf('--playhead') >= 0;
const again = rest.indexOf('--again') >= 0;
const record = rest.indexOf('--record') >= 0;
// The viewer's actions in order: {when, what, arg}.
const actions = rest.flatMap((name, i) => (['--click-mark', '--key', '--click', '--media', '--unlink'].includes(name)
  ? [{ when: rest[i + 1].split(':')[0], what: name.slice(2), arg: rest[i + 1].split(':').slice(1).join(':') }]
  : ['--click-leave', '--tap', '--dblclick'].includes(name) ? [{ when: rest[i + 1], what: name.slice(2) }] : []));
const storm = rest.indexOf('--storm') >= 0 ? rest[rest.indexOf('--storm') + 1].split(':').map(Number) : null;
const KEYS = { Space: [' ', 32], ArrowRight: ['ArrowRight', 39], ArrowLeft: ['ArrowLeft', 37],
  PageDown: ['PageDown', 34], PageUp: ['PageUp', 33], Home: ['Home', 36], Escape: ['Escape', 27],
  F: ['f', 70, 'KeyF'], F11: ['F11', 122, 'F11'] };
const SCENES = ['intro', 'psychadelic', 'jupiter', 'bump', 'rotozoom', 'fuse', 'rain', 'credits'];
const chromium = process.env.CHROMIUM || 'chromium';
fs.mkdirSync(outDir, { recursive: true });

const browser = spawn(chromium, [
  '--headless', '--no-sandbox', '--no-first-run', '--no-default-browser-check',
  '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  '--remote-debugging-pipe', `--user-data-dir=${path.join(outDir, 'profile')}`,
  `--window-size=${width},${height}`, 'about:blank',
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
  let sceneBegan = 0;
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
      if (text.startsWith('vorn: scene ')) sceneBegan = Date.now();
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
  // The page's viewport exactly width x height, whatever the window's frame takes.
  await cmd('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: phone });
  if (phone) await cmd('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const evaluate = async (expression) =>
    (await cmd('Runtime.evaluate', { expression, returnByValue: true })).result.value;

  const navigated = Date.now();
  await cmd('Page.navigate', { url });
  for (let i = 0; i < 600 && ready === null; i++) await sleep(50);
  if (ready === null) throw new Error('the page did not load within 30 s');
  result.loadSeconds = (ready - navigated) / 1000;

  // The click on the cover: a real one, so that the page may play sound.
  const clickAt = { x: width / 2, y: height / 2, button: 'left', clickCount: 1 };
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
  result.layout = await evaluate(`(() => { const box = (id) => { const r = document.getElementById(id)
    .getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
    return { width: innerWidth, height: innerHeight, canvas: box('canvas'), bar: box('bar') }; })()`);
  result.audio = await evaluate(`(() => { const c = Module.audioContext; if (!c) return null;
    const s = c.getOutputTimestamp ? c.getOutputTimestamp() : {};
    return { state: c.state, sampleRate: c.sampleRate, baseLatency: c.baseLatency,
             outputLatency: c.outputLatency, contextTime: s.contextTime,
             performanceTime: s.performanceTime, currentTime: c.currentTime,
             now: performance.now() }; })()`);

  // A click's place, with the pointer moved there (which shows the bar).
  const pointAt = async (action) => {
    const [scene, fraction] = action.arg ? action.arg.split('@') : [];
    const selector = action.what === 'click-leave' ? '#leave'
      : action.what === 'click' ? action.arg : `.mark[data-scene="${scene}"]`;
    const box = await evaluate(`(() => { const r = document.querySelector('${selector}')
      .getBoundingClientRect(); return { x: r.x + r.width * ${fraction || 0.5}, y: r.y + r.height / 2 }; })()`);
    await cmd('Input.dispatchMouseEvent', { type: 'mouseMoved', ...box });
    return box;
  };
  // What the page shows: the fullscreen element, the pause, the play
  // button's state, the bar hidden.
  const probe = () => evaluate(`({ fullscreen: document.fullscreenElement && document.fullscreenElement.id,
    paused: vornPage.paused(), button: document.getElementById('play').classList.contains('paused') ? 'paused' : 'playing',
    idle: document.getElementById('player').classList.contains('idle') })`);
  // A key pressed, a real click on a scene's stretch or a button, a tap or
  // a double click on the picture, a media control's handler called, or a
  // file removed; returns the wall-clock time of the action.
  const act = async (action) => {
    if (action.what === 'key') {
      const [key, code, name] = KEYS[action.arg];
      const event = { key, code: name || action.arg, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code };
      const at = Date.now();
      await cmd('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
      await cmd('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
      return at;
    }
    if (action.what === 'media') {
      action.before = await probe();
      const at = Date.now();
      await evaluate(`vornPage.mediaActions.${action.arg}()`);
      return at;
    }
    if (action.what === 'tap') {
      action.before = await probe();
      const at = Date.now();
      await cmd('Input.synthesizeTapGesture', { x: width / 2, y: height / 2, gestureSourceType: 'touch' });
      return at;
    }
    if (action.what === 'dblclick') {
      // The picture's middle, the pointer moved there first (which shows the
      // bar); the second click 80 ms after the first.
      const box = await evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
      await cmd('Input.dispatchMouseEvent', { type: 'mouseMoved', ...box });
      const at = Date.now();
      for (const clickCount of [1, 2]) {
        if (clickCount === 2) await sleep(80);
        await cmd('Input.dispatchMouseEvent', { type: 'mousePressed', ...box, button: 'left', clickCount });
        await cmd('Input.dispatchMouseEvent', { type: 'mouseReleased', ...box, button: 'left', clickCount });
      }
      return at;
    }
    if (action.what === 'unlink') {
      const at = Date.now();
      await evaluate(`Module.FS_unlink(${JSON.stringify(action.arg)})`);
      return at;
    }
    const box = action.box || await pointAt(action);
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
    result.storm = { seed, seconds, sent: 0, doubleClicks: 0, canvasFullscreen: 0, slowestAnswerMs: 0 };
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end && ended === null) {
      for (let n = 1 + random(4); n > 0; n--) {
        // (The storm opens with a double click, and has a few more.)
        const pick = result.storm.sent === 0 ? 19 : random(20);
        const action = pick < 14 ? { what: 'key', arg: keys[random(keys.length)] }
          : pick < 19 ? { what: 'click-mark', arg: SCENES[random(SCENES.length)] } : { what: 'dblclick' };
        result.actions.push({ ...action, at: await act(action) });
        result.storm.sent++;
        if (action.what === 'dblclick') result.storm.doubleClicks++;
        await sleep([0, 3, 40, 150][random(4)]);
      }
      // The page answers when its thread is handed back.
      const asked = Date.now();
      const fullscreen = await evaluate('document.fullscreenElement && document.fullscreenElement.id');
      result.storm.slowestAnswerMs = Math.max(result.storm.slowestAnswerMs, Date.now() - asked);
      if (fullscreen === 'canvas') result.storm.canvasFullscreen++;
      await sleep([20, 100, 400, 1200][random(4)]);
    }
    result.storm.end = Date.now();
    await sleep(1500);
    // Escape in fullscreen would only leave fullscreen.
    await evaluate('document.fullscreenElement && document.exitFullscreen().catch(() => {})');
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
  // A page that does not answer (its thread never handed back) holds every
  // command sent to it: what was seen is written without it.
  if (giveUp !== null) {
    setTimeout(() => {
      result.frozen = true;
      result.status = ended;
      consoleOut.end();
      fs.writeFileSync(path.join(outDir, 'result.json'), JSON.stringify(result, null, 1));
      browser.kill();
      process.exit(0);
    }, (giveUp + 5) * 1000 - (Date.now() - clicked));
  }
  while (Date.now() - clicked < (giveUp !== null ? giveUp * 1000 : 120000) && ended === null) {
    // A click that waits for a phase change is aimed beforehand, so that it
    // follows the change as closely as a key does.
    const next = actions[0];
    if (next && next.when === 'phase' && /^click/.test(next.what) && !next.box) next.box = await pointAt(next);
    while (actions.length && due(actions[0])) {
      const action = actions.shift();
      lastAction = await act(action);
      const done = { what: action.what, arg: action.arg, at: lastAction, before: action.before };
      result.actions.push(done);
      setTimeout(() => probe().then((state) => { done.after = state; }, () => {}), action.what === 'tap' ? 800 : 300);
    }
    if (escape && Date.now() - clicked >= escapeAt * 1000) {
      const key = { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27, nativeVirtualKeyCode: 27 };
      await cmd('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
      await cmd('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
      escape = false;
    }
    if (shot && Date.now() - clicked >= shotAt * 1000) {
      // The pointer over the bar's middle: the bar shows, naming the scene there.
      const box = await evaluate(`(() => { const r = document.getElementById('track').getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
      await cmd('Input.dispatchMouseEvent', { type: 'mouseMoved', ...box });
      await sleep(350);
      await cmd('Input.dispatchMouseEvent', { type: 'mouseMoved', x: box.x + 1, y: box.y });
      await sleep(100);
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
  // How soon the page answers once the program has ended (or when the wait
  // for it ran out).
  const asked = Date.now();
  await evaluate('1');
  result.answerMs = Date.now() - asked;
  // The playhead as drawn, asked for once the show has ended, so that the
  // asking costs the show nothing.
  if (samplePlayhead) result.playhead = await evaluate('vornPage.playheadSince(0)');
  result.banner = await evaluate(`(() => { const b = document.getElementById('ending');
    return b.parentNode.hidden ? null : b.textContent; })()`);
  result.metadata = await evaluate(`(() => { const m = navigator.mediaSession && navigator.mediaSession.metadata;
    return m ? { title: m.title, artist: m.artist, album: m.album } : null; })()`);
  result.errorLine = await evaluate(`(() => { const e = document.getElementById('error');
    return e.hidden ? null : e.textContent; })()`);
  if (again && ended !== null) {
    const box = await evaluate(`(() => { const r = document.getElementById('again').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
    const at = Date.now();
    await cmd('Input.dispatchMouseEvent', { type: 'mousePressed', ...box, button: 'left', clickCount: 1 });
    await cmd('Input.dispatchMouseEvent', { type: 'mouseReleased', ...box, button: 'left', clickCount: 1 });
    while (sceneBegan < at && Date.now() - at < 15000) await sleep(50);
    result.againSeconds = sceneBegan >= at ? (sceneBegan - at) / 1000 : null;
  }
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
