// Checks a run of the short show in headless Chromium (tests/web/chromium.js
// wrote OUT_DIR, with the sound recorded at the sink): the start, the first
// title, the 15 phase changes shown within 50 ms of their beeps as heard at
// the sink, no console errors, the closing banner.
//   node check.js OUT_DIR [ESCAPE_DIR] [--keys KEYS_DIR] [--ends DIR]... [--storm DIR]
//                 [--player DIR] [--phone DIR] [--bad-option DIR] [--restart-pause DIR]
//                 [--no-music DIR]
// OUT_DIR with playhead samples (chromium.js --playhead): the bar's playhead
// at each beep heard at the sink within 100 ms of the beep's time in the
// music. ESCAPE_DIR: a run opened at #scene=rain where Escape was pressed,
// which must start at rain with its phase changes on their beeps, and end
// early with the banner. KEYS_DIR: a run where the timeline's marks were clicked, Space
// pressed twice (the first time just after a phase change, while its beep
// sounds) and keys pressed that jump: each scene jumped to shows within 1 s, the phase changes after the
// first jump land on their beeps at the sink, the pause stops the sound
// within 50 ms and holds the picture. --ends DIR: a run ended by its last
// action (Escape or Leave, after keys pressed as people press them) within a
// second, every jump landing where it said. --storm DIR: a storm of keys, clicks and
// double clicks (chromium.js --storm), after which the show still runs, the
// page answered within a second throughout, the canvas alone was never the
// fullscreen element, and Escape ends it within a second.
// --player DIR: the bar's play button pressed twice (the sound stops within
// 50 ms at the sink and goes on), F, F11, the fullscreen button and a double
// click on the picture each twice (the player's fullscreen on and off, the
// double click changing nothing else), and the media controls' handlers
// (pause, play, next and previous track). --phone DIR: a phone-sized page opened at a
// scene that is not there (the show starts at its beginning and the console
// says why), tapped twice (the first shows the bar, the second pauses), left
// with Escape and played again with the banner's button.
// --bad-option DIR: a page opened with a bad option, which it tells in its
// failure line. --restart-pause DIR: Right, Space and Left at once (a jump
// that becomes a restart, paused on the way), the media control's play, then
// Escape: the show lands paused and the page shows it, play goes on.
// --no-music DIR: the module removed from the program's file system, then a
// jump back: the program ends once, with status 3, within 2 s.
// Prints a line per check and
// "N passed, N failed"; exits 1 on a failure.
'use strict';
const fs = require('fs');
const path = require('path');
const { measure, readRun, onsetsOf, pair } = require('./avsync.js');

const RATE = 44100;
const PHASE_SECONDS = 0.96;   // the short module: a phase marker every 8 rows of 0.12 s
const PHASES = 15;
const TOLERANCE = 0.1;
const SINK_LIMIT_MS = 50;

// A check of the time at the sink (checkOnTime) holds when everything else
// held (`held`) and the times are within their limit (`onTime`); where only
// the times failed, its failure is a lateness alone, which the exit status
// tells apart (3), so that the runs that time it can be made once more.
const results = [];
function check(name, ok, detail, late = false) {
  results.push({ ok, late });
  console.log(`${ok ? 'PASS' : 'FAIL'}  ${name}: ${detail}`);
}
function checkOnTime(name, held, onTime, detail) {
  check(name, held && onTime, detail, held && !onTime);
}
function read(dir) {
  const result = JSON.parse(fs.readFileSync(path.join(dir, 'result.json'), 'utf8'));
  const lines = fs.readFileSync(path.join(dir, 'console.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  return { result, lines };
}
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const ms = (s) => `${(s * 1000).toFixed(0)} ms`;

const args = process.argv.slice(2);
const keysDir = args.indexOf('--keys') >= 0 ? args.splice(args.indexOf('--keys'), 2)[1] : null;
const stormDir = args.indexOf('--storm') >= 0 ? args.splice(args.indexOf('--storm'), 2)[1] : null;
const takeDir = (name) => (args.indexOf(name) >= 0 ? args.splice(args.indexOf(name), 2)[1] : null);
const playerDir = takeDir('--player');
const phoneDir = takeDir('--phone');
const badOptionDir = takeDir('--bad-option');
const restartPauseDir = takeDir('--restart-pause');
const noMusicDir = takeDir('--no-music');
const endsDirs = [];
while (args.indexOf('--ends') >= 0) endsDirs.push(args.splice(args.indexOf('--ends'), 2)[1]);
const [dir, escapeDir] = args;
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
checkOnTime('phases on the beat at the sink', sink.offsets.length === PHASES, Math.abs(worst(sink.offsets)) <= SINK_LIMIT_MS,
  `${sink.offsets.length} of ${PHASES} phase changes paired with ${sink.onsets.length} beeps; picture minus sound: ` +
  `median ${(median(sink.offsets) || 0).toFixed(0)} ms, worst ${worst(sink.offsets).toFixed(0)} ms ` +
  `(limit ${SINK_LIMIT_MS}; ${played.length} sound reports)`);
// The playhead as drawn, at each beep heard: beep k is the phase marker k,
// at k x PHASE_SECONDS in the music. Between two samples the playhead moves
// at the music's pace.
if (result.playhead) {
  const samples = result.playhead;
  const playheadAt = (t) => {
    let s = null;
    for (const x of samples) if (x.at <= t) s = x;
    return s && t - s.at <= 200 ? s.seconds + (t - s.at) / 1000 : null;
  };
  const errors = [];
  sink.shown.forEach((shownAt, i) => {
    const beep = sink.onsets.reduce((best, o) => (Math.abs(o - shownAt) < Math.abs(best - shownAt) ? o : best), Infinity);
    const at = Math.abs(beep - shownAt) < 400 ? playheadAt(beep) : null;
    errors.push(at === null ? NaN : 1000 * (at - (i + 1) * PHASE_SECONDS));
  });
  const known = errors.filter((e) => !Number.isNaN(e));
  checkOnTime('the playhead follows the music heard', known.length === PHASES, Math.abs(worst(known)) <= 100,
    `${known.length} of ${PHASES} beeps with the playhead known (${samples.length} samples); playhead minus ` +
    `the beep's time in the music: median ${(median(known) || 0).toFixed(0)} ms, worst ${worst(known).toFixed(0)} ms (limit 100)`);
}
checkOnTime('phase times in console time stamps', spacing.length === PHASES, Math.abs(worst(spacing)) <= TOLERANCE,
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
  checkLinkedScene(escapeDir, 'rain');
}

// A run opened at #scene=NAME: the first scene shown is NAME, and every
// phase change after its first picture is shown on its beep at the sink.
function checkLinkedScene(runDir, name) {
  const run = readRun(runDir);
  const firstScene = run.lines.find((l) => l.text.startsWith('vorn: scene '));
  const changes = [];
  let last = null;
  for (const l of run.lines) {
    const f = /^(frame|colours) \S+ (\d+) \d+$/.exec(l.text);
    if (!f) continue;
    if (last !== null && Number(f[2]) > last) changes.push(l.t);
    last = Number(f[2]);
  }
  const offsets = pair(onsetsOf(run), changes);
  checkOnTime(`#scene=${name} starts at ${name} on the beat`, !!firstScene && firstScene.text === `vorn: scene ${name}` &&
    changes.length > 0 && offsets.length === changes.length, Math.abs(worst(offsets)) <= SINK_LIMIT_MS,
    `first scene ${firstScene ? firstScene.text.slice(12) : 'none'}; ${offsets.length} of ${changes.length} phase ` +
    `changes after it paired with beeps, worst ${worst(offsets).toFixed(0)} ms (limit ${SINK_LIMIT_MS})`);
}

if (keysDir) checkKeys(keysDir);

// The run with the viewer's clicks and keys.
function checkKeys(keys) {
  const run = readRun(keys);
  const { result: res, lines: log } = run;
  const isPresent = (l) => /^(frame|colours) \S+ \d+ \d+$/.test(l.text);
  const phasesOf = (l) => Number(l.text.split(' ')[2]);
  const after = (from, test) => log.findIndex((l, i) => i > from && test(l));

  // Each jump (a click on a mark, or a key that jumps): the target scene's
  // line, then its first picture (the first present after the jump: the
  // scenes on the way run unseen).
  const SCENES = ['intro', 'psychadelic', 'jupiter', 'bump', 'rotozoom', 'fuse', 'rain', 'credits'];
  const sceneLine = (l) => l.text.startsWith('vorn: scene ');
  const jumps = res.actions.filter((a) => a.what === 'click-mark' || a.arg !== 'Space');
  const landed = jumps.map((jump) => {
    const before = log.findIndex((l) => l.t >= jump.at) - 1;
    let target = jump.arg.split('@')[0];
    if (jump.what === 'key') {
      const playing = log.slice(0, before + 1).reverse().find(sceneLine);
      const now = playing ? SCENES.indexOf(playing.text.slice(12)) : -1;
      target = jump.arg === 'ArrowRight' || jump.arg === 'PageDown' ? SCENES[now + 1]
        : jump.arg === 'Home' ? SCENES[0] : SCENES[Math.max(now - 1, 0)];
    }
    const scene = after(before, sceneLine);
    const shown = scene < 0 ? -1 : after(scene, isPresent);
    return { name: `${jump.what === 'key' ? jump.arg + ' to ' : ''}${target}`,
      ok: shown >= 0 && log[scene].text === `vorn: scene ${target}`, ms: shown >= 0 ? log[shown].t - jump.at : NaN };
  });
  check('a jump shows its scene within 1 s',
    jumps.some((j) => j.what === 'click-mark') && landed.every((j) => j.ok && j.ms <= 1000),
    landed.map((j) => `${j.name} ${j.ok ? j.ms.toFixed(0) + ' ms' : 'not shown'}`).join(', ') +
      ' from the click or key to the first picture');

  // Every phase change after the first jump, but the jumps' landings (their
  // markers passed while the show ran unseen), against the beeps heard.
  const jumped = new Set();
  for (let i = after(-1, (l) => l.text.startsWith('Jumping to ')); i >= 0;
    i = after(i, (l) => l.text.startsWith('Jumping to '))) jumped.add(after(i, isPresent));
  const changes = [];
  let last = null;
  log.forEach((l, i) => {
    if (!isPresent(l)) return;
    if (last !== null && phasesOf(l) > last && jumped.size && i > Math.min(...jumped) && !jumped.has(i)) changes.push(l.t);
    last = phasesOf(l);
  });
  const onsets = onsetsOf(run);
  const offsets = pair(onsets, changes);
  checkOnTime('phases after the jumps and the pause on the beat at the sink',
    changes.length > 0 && offsets.length === changes.length, Math.abs(worst(offsets)) <= SINK_LIMIT_MS,
    `${offsets.length} of ${changes.length} phase changes paired with beeps; picture minus sound: ` +
    `median ${(median(offsets) || 0).toFixed(0)} ms, worst ${worst(offsets).toFixed(0)} ms (limit ${SINK_LIMIT_MS})`);
  // Where a landing's scene starts on its marker, its beep sounds from its
  // first picture: the first loud sample near it after a quiet moment (the
  // sound before the jump is dropped).
  const index = (ms) => Math.max(0, Math.round(((ms - res.recordStart) / 1000) * RATE));
  const starts = [...jumped].map((i) => {
    let quiet = 0;
    for (let k = index(log[i].t - 150); k < index(log[i].t + 250) && k < run.left.length; k++) {
      if (run.loud(k) && quiet >= 0.05 * RATE) return `${(log[i].t - run.timeOf(k)).toFixed(0)} ms`;
      quiet = run.loud(k) ? 0 : quiet + 1;
    }
    return 'between beats';
  });
  console.log(`info  at each landing, picture minus the sound's start: ${starts.join(', ')}`);

  checkPause(run, res.actions.filter((a) => a.what === 'key' && a.arg === 'Space'), 'Space');
  check('the show with jumps and a pause ends with the banner, without errors',
    res.status === 1 && !!res.banner && res.errors.length === 0,
    `status ${res.status}, ${res.errors.length} errors${res.errors.length ? ': ' + res.errors[0] : ''}`);
}

// A pause and its end (the key or the button `how`): the sound that plays at
// the first stops within the limit and stays stopped until the second; no
// present while the show is paused.
function checkPause(run, [pause, resume], how) {
  const { result: res, lines: log } = run;
  const isPresent = (l) => /^(frame|colours) \S+ \d+ \d+$/.test(l.text);
  const after = (from, test) => log.findIndex((l, i) => i > from && test(l));
  const index = (ms) => Math.max(0, Math.round(((ms - res.recordStart) / 1000) * RATE));
  let sounding = false;
  for (let i = index(pause.at - 50); i <= index(pause.at); i++) sounding = sounding || run.loud(i);
  let stop = index(pause.at - 50);
  for (let i = stop; i < index(resume.at); i++) if (run.loud(i)) stop = i;
  const stopMs = run.timeOf(stop) - pause.at;
  let back = index(resume.at);
  while (back < run.left.length && !run.loud(back)) back++;
  const pausing = after(-1, (l) => /^pause \S+ on$/.test(l.text));
  const goesOn = after(pausing, (l) => /^pause \S+ off$/.test(l.text));
  const held = pausing < 0 ? [] : log.slice(pausing, goesOn);
  const again = after(goesOn, isPresent);
  checkOnTime(`${how} stops the sound within 50 ms at the sink`, sounding, stopMs <= SINK_LIMIT_MS,
    sounding ? `the sound stops ${stopMs.toFixed(0)} ms after the press and stays stopped ` +
      `${((resume.at - pause.at) / 1000).toFixed(1)} s; after the second press the sound goes on in ` +
      `${(run.timeOf(back) - resume.at).toFixed(0)} ms, the picture in ${again >= 0 ? (log[again].t - resume.at).toFixed(0) : '?'} ms`
      : 'no sound was playing at the press');
  check(`${how} holds the picture`, held.length > 0 && !held.some(isPresent),
    `${held.filter(isPresent).length} presents while paused`);
}

// A run whose last action (Escape or Leave) ended it: within a second, with
// status 0 and the banner, without errors; every jump it took landed on its
// scene (unless a later jump replaced it), and the console said each once.
function checkEnds(runDir, label) {
  const { result: res, lines: log } = read(runDir);
  const last = res.storm ? res.storm.escape : res.actions[res.actions.length - 1].at;
  const took = res.endedAt - last;
  check(`${label}: ends within 1 s with status 0`, res.status === 0 && !!res.banner && took <= 1000 &&
    res.errors.length === 0, `status ${res.status}, ${took} ms after the last action, ` +
    `${res.errors.length} errors${res.errors.length ? ': ' + res.errors[0] : ''}`);
  let target = null;
  const wrong = [];
  let jumps = 0;
  for (const l of log) {
    const f = l.text.split(' ');
    if (f[0] === 'jump' && f.length === 3) { target = f[2]; jumps++; }
    if (f[0] === 'scene' && f.length === 3 && target !== null) {
      if (f[2] !== target) wrong.push(`to ${target}, landed on ${f[2]}`);
      target = null;
    }
  }
  const said = log.filter((l) => l.text.startsWith('Jumping to ')).length;
  check(`${label}: every jump lands where it said`, wrong.length === 0 && said === jumps,
    `${jumps} jumps, ${said} announced${wrong.length ? '; ' + wrong.slice(0, 3).join('; ') : ''}`);
  return { res, log };
}
for (const d of endsDirs) checkEnds(d, path.basename(d));

// The bar's buttons, F and the media controls.
if (playerDir) {
  const run = readRun(playerDir);
  const { result: res, lines: log } = run;
  const acts = res.actions;
  checkPause(run, acts.filter((a) => a.what === 'click' && a.arg === '#play'), 'the play button');
  const screens = acts.filter((a) => ['F', 'F11', '#fullscreen'].includes(a.arg));
  const wanted = ['player', null, 'player', null, 'player', null];
  check('F, F11 and the fullscreen button toggle the player\'s fullscreen',
    screens.length === 6 && screens.every((a, i) => a.after && a.after.fullscreen === wanted[i]),
    screens.map((a) => `${a.arg}: ${a.after ? a.after.fullscreen || 'none' : '?'}`).join(', ') +
      ' (the fullscreen element 300 ms after each)');
  // A double click on the picture does what F does, and its two clicks do
  // not pause: the show's timing log has no change of its pause from the
  // first double click to a second after the last.
  const doubles = acts.filter((a) => a.what === 'dblclick');
  const flips = doubles.length === 0 ? [] : log.filter((l) => /^pause \S+ (on|off)$/.test(l.text) &&
    l.t >= doubles[0].at && l.t <= doubles[doubles.length - 1].at + 1000);
  check('a double click on the picture toggles the player\'s fullscreen and nothing else',
    doubles.length === 2 && doubles.every((a, i) => a.after && a.after.fullscreen === wanted[i] && !a.after.paused) &&
      flips.length === 0,
    `the fullscreen element 300 ms after each: ${doubles.map((a) => (a.after ? a.after.fullscreen || 'none' : '?')).join(', ')}; ` +
    `the show's pause ${flips.length ? flips.map((l) => l.text.split(' ')[2]).join(' then ') : 'unchanged'}`);
  // Each handler's request, as the show's lines tell it: the pause on and
  // off, and a jump to the scene after or before the one playing. A scene
  // may begin between the call and the show taking the request: the jump
  // is then counted from that scene.
  const SCENES = ['intro', 'psychadelic', 'jupiter', 'bump', 'rotozoom', 'fuse', 'rain', 'credits'];
  const media = acts.filter((a) => a.what === 'media');
  const sceneOf = (l) => (l.text.startsWith('vorn: scene ') ? SCENES.indexOf(l.text.slice(12)) : -1);
  const told = media.map((a) => {
    let from = log.findIndex((l) => l.t >= a.at);
    if (from < 0) from = log.length;
    const playing = log.slice(0, from).reverse().find((l) => sceneOf(l) >= 0);
    const found = log.slice(from).findIndex((l) => /^pause \S+ (on|off)$|^Jumping to /.test(l.text));
    const line = found < 0 ? null : log[from + found];
    const nows = [playing ? sceneOf(playing) : -1,
      ...log.slice(from, found < 0 ? from : from + found).map(sceneOf).filter((k) => k >= 0)];
    const ok = !!line && line.t - a.at <= 1000 && {
      pause: () => /^pause \S+ on$/.test(line.text),
      play: () => /^pause \S+ off$/.test(line.text),
      nexttrack: () => nows.some((k) => line.text === `Jumping to ${SCENES[k + 1]}.`),
      previoustrack: () => nows.some((k) => line.text === `Jumping to ${SCENES[Math.max(k - 1, 0)]}.`) }[a.arg]();
    return { arg: a.arg, ok, said: line ? line.text : 'nothing' };
  });
  check('the media controls pause, go on and jump', told.length === 4 && told.every((t) => t.ok),
    told.map((t) => `${t.arg}: ${t.said}`).join(', '));
  check('the media metadata names the show and the scene',
    !!res.metadata && res.metadata.album === 'vorn' && res.metadata.title === 'credits',
    `at the end: ${JSON.stringify(res.metadata)}`);
  check('the show with the bar\'s buttons ends with the banner, without errors',
    res.status === 1 && !!res.banner && res.errors.length === 0,
    `status ${res.status}, ${res.errors.length} errors${res.errors.length ? ': ' + res.errors[0] : ''}`);
}

// A phone held upright: the picture at full width with the bar under it;
// the first tap (the bar hidden) shows the bar, the second pauses. The page
// was opened at a scene that is not there.
if (phoneDir) {
  const { result: res, lines: log } = read(phoneDir);
  const { width, canvas, bar } = res.layout;
  check('a phone shows the picture at full width, the bar under it',
    canvas.x === 0 && canvas.width === width && bar.y >= canvas.y + canvas.height - 1 && bar.x === 0,
    `viewport ${width} x ${res.layout.height}: picture ${canvas.width} x ${canvas.height.toFixed(0)} at ` +
    `(${canvas.x}, ${canvas.y.toFixed(0)}), bar at y ${bar.y.toFixed(0)}`);
  const [first, second] = res.actions.filter((a) => a.what === 'tap');
  const pauses = log.filter((l) => /^pause \S+ (on|off)$/.test(l.text));
  const pausedAt = pauses.length ? pauses[0].t : null;
  check('two taps: the first shows the bar, the second pauses',
    !!first && first.before.idle && first.after && !first.after.idle && !first.after.paused &&
      !!second && second.after && second.after.paused && pausedAt !== null && pausedAt >= second.at &&
      pauses[0].text.endsWith(' on'),
    `the bar ${first && first.before.idle ? 'hidden' : 'shown'} before the first tap, ` +
    `${first && first.after && !first.after.idle ? 'shown' : 'hidden'} after it; ` +
    `${pausedAt === null ? 'no pause' : `pause ${pauses[0].text.split(' ')[2]} ${(pausedAt - second.at).toFixed(0)} ms after the second tap`}`);
  const said = log.find((l) => l.text.includes('there is no scene "nowhere"'));
  const firstScene = log.find((l) => l.text.startsWith('vorn: scene '));
  check('#scene=nowhere starts at the beginning and says why',
    !!said && !!firstScene && firstScene.text === 'vorn: scene intro' && res.errors.length === 0,
    `console: ${said ? JSON.stringify(said.text) : 'nothing said'}; first scene ${firstScene ? firstScene.text.slice(12) : 'none'}`);
  check('Play again starts the show again', res.status === 0 && typeof res.againSeconds === 'number' &&
    res.againSeconds <= 10, `after Escape (status ${res.status}), a scene began ` +
    `${res.againSeconds === null || res.againSeconds === undefined ? 'never' : res.againSeconds.toFixed(2) + ' s'} after the click`);
}

// A bad option in the address: one line on the page names it.
if (badOptionDir) {
  const { result: res } = read(badOptionDir);
  check('a bad option is told on the page', res.status === 2 && !!res.errorLine &&
    res.errorLine.includes("unknown option '--bogus'") && !res.errorLine.includes('\n'),
  `status ${res.status}, the page's line: ${JSON.stringify(res.errorLine)}`);
}
// Space during a jump that becomes a restart: the pause asked for on the
// way holds when the show lands (no present in the 1.5 s before the media
// control's play), the page was told (its play button shows it), and play
// asks the show to go on, which it does within a second.
if (restartPauseDir) {
  const { res, log } = checkEnds(restartPauseDir, 'Space during a restart');
  const isPresent = (l) => /^(frame|colours) \S+ \d+ \d+$/.test(l.text);
  const space = res.actions.find((a) => a.arg === 'Space');
  const play = res.actions.find((a) => a.what === 'media' && a.arg === 'play');
  const pauses = log.filter((l) => /^pause \S+ (on|off)$/.test(l.text));
  const asked = pauses.filter((l) => l.t >= space.at && l.t < play.at);
  const landed = log.filter((l) => l.text.startsWith('vorn: scene ') && l.t > space.at && l.t < play.at).pop();
  const held = log.filter((l) => isPresent(l) && l.t >= play.at - 1500 && l.t < play.at).length;
  const page = play.before;
  check('Space during a restart: the show lands paused and the page shows it',
    !!landed && asked.length > 0 && asked[asked.length - 1].text.endsWith(' on') && held === 0 &&
      !!page && page.paused && page.button === 'paused',
    `landed on ${landed ? landed.text.slice(12) : 'nothing'}; the show's pause ` +
    `${asked.length ? asked.map((l) => l.text.split(' ')[2]).join(' then ') : 'unchanged'}, ${held} presents in the ` +
    `1.5 s before play; the page was told ${page ? (page.paused ? 'paused' : 'playing') : '?'}, its button ${page ? page.button : '?'}`);
  const goesOn = pauses.find((l) => l.t >= play.at);
  const shown = goesOn ? log.find((l) => isPresent(l) && l.t > goesOn.t) : null;
  check('Space during a restart: the media control\'s play goes on',
    !!goesOn && goesOn.text.endsWith(' off') && goesOn.t - play.at <= 1000 && !!shown &&
      !!play.after && !play.after.paused && play.after.button === 'playing',
    `after play: the show's pause ${goesOn ? `${goesOn.text.split(' ')[2]} ${(goesOn.t - play.at).toFixed(0)} ms after` : 'unchanged'}, ` +
    `${shown ? 'presents again' : 'no present'}; the page told ${play.after ? (play.after.paused ? 'paused' : 'playing') : '?'}, ` +
    `its button ${play.after ? play.after.button : '?'}`);
}

// A round that cannot start: the module removed from the program's file
// system after the show began, then a jump back. The program ends once,
// with status 3 and one line saying that the music did not load, within
// 2 s of the click, and the page answers after it.
if (noMusicDir) {
  const { result: res, lines: log } = read(noMusicDir);
  const click = res.actions.find((a) => a.what === 'click-mark');
  const ends = log.filter((l) => l.text.startsWith('vorn: ended with status'));
  const said = log.filter((l) => l.text.includes('did not load'));
  const took = click && res.endedAt ? res.endedAt - click.at : NaN;
  check('a round without its music ends with status 3 within 2 s',
    !res.frozen && res.status === 3 && ends.length === 1 && said.length === 1 && took <= 2000 && res.answerMs <= 1000,
    `${res.frozen ? 'the page stopped answering' : `status ${res.status}, ${took} ms after the click, the page answering in ${res.answerMs} ms`}; ` +
    `${ends.length} ends, ${said.length} lines saying the music did not load`);
}

if (stormDir) {
  const { res, log } = checkEnds(stormDir, `storm (seed ${read(stormDir).result.storm.seed})`);
  const shown = log.filter((l) => /^(frame|colours) /.test(l.text) && l.t >= res.storm.settled &&
    l.t <= res.storm.escape).length;
  check('storm: the show runs after it', shown >= 30,
    `${shown} presents in the ${((res.storm.escape - res.storm.settled) / 1000).toFixed(1)} s before Escape`);
  check('storm: the page answers between bursts within 1 s', res.storm.slowestAnswerMs <= 1000,
    `${res.storm.sent} keys and clicks; the slowest answer took ${res.storm.slowestAnswerMs} ms`);
  check('storm: a double click never makes the canvas alone fullscreen',
    res.storm.doubleClicks > 0 && res.storm.canvasFullscreen === 0,
    `${res.storm.doubleClicks} double clicks on the picture; the canvas alone was the fullscreen element at ` +
    `${res.storm.canvasFullscreen} of the page's answers`);
}

const failed = results.filter((r) => !r.ok).length;
console.log(`web-test: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : results.every((r) => r.ok || r.late) ? 3 : 1);
