// The page's side of the program's waits, picture and sound (an Emscripten
// JS library): resuming at the next animation frame, the settings of the
// page's SDL, a Web Audio queue of mixed blocks with reports of what the
// listener has heard (paused and dropped when the program says), and the
// scene now shown, the show's pause and the music's position heard, for the
// page's bar. The page makes the AudioContext on the click that starts the
// show (Module.audioContext).
mergeInto(LibraryManager.library, {
  // The screen's 8-bit pixels stay in the program's memory and are only
  // ever copied out to the canvas: locking it reads nothing back.
  $vornSdl__deps: ['$SDL'],
  $vornSdl__postset: 'SDL.defaults.copyOnLock = false; SDL.defaults.discardOnLock = true; ' +
                     'SDL.defaults.opaqueFrontBuffer = false;',
  $vornSdl: {},

  // The page's bar asks what is heard now (Module.heardSeconds).
  $vornAudio__postset: 'Module["heardSeconds"] = function() { return vornAudio.heardSeconds(); };',
  $vornAudio: {
    rate: 44100,
    queued: 0,      // stream position after the blocks queued so far
    next: 0,        // context time at which the next block starts
    blocks: [],     // {position, start, count, source} of the blocks not yet heard
    // Without a context: the stream position `base` is heard at performance
    // time `started` (ms; null until a block is queued after a reset).
    base: 0,
    started: null,
    paused: false,      // the output is suspended
    pausedAt: 0,        // context time (or performance time) of the pause
    resumeAfter: null,  // after a pause: reports wait for output past this context time

    // The stream position heard at context time t (the blocks' own times;
    // a gap after a late block holds the position of the block's end).
    positionAt: function(t) {
      var blocks = vornAudio.blocks;
      if (!blocks.length) return vornAudio.queued;
      var b = blocks[0];
      for (var i = 1; i < blocks.length && blocks[i].start <= t; i++) b = blocks[i];
      var offset = (t - b.start) * vornAudio.rate;
      return b.position + Math.min(offset, b.count);
    },
    // {context time, performance time} of what the listener hears now: Web
    // Audio's output timestamp where it has one, else the context's time
    // less its output latency.
    heardNow: function(ctx) {
      if (ctx.getOutputTimestamp) {
        var stamp = ctx.getOutputTimestamp();
        if (stamp.performanceTime > 0) return [stamp.contextTime, stamp.performanceTime];
      }
      var latency = ctx.outputLatency || ctx.baseLatency || 0;
      return [ctx.currentTime - latency, performance.now()];
    },
    // The music's position heard at this moment, in seconds from its start,
    // or null while it is not known (nothing queued, paused, or going on
    // after a pause, before the output plays again).
    heardSeconds: function() {
      var a = vornAudio, ctx = Module['audioContext'], now = performance.now();
      if (a.paused) return null;
      if (!ctx) return a.started === null ? null : (a.base + (now - a.started) / 1000 * a.rate) / a.rate;
      if (!a.blocks.length || ctx.state !== 'running') return null;
      var stamp = vornAudio.heardNow(ctx);
      if (a.resumeAfter !== null && stamp[0] <= a.resumeAfter) return null;
      // From the stamp's moment to now; before its first block the stream
      // has not begun.
      var t = Math.max(stamp[0] + (now - stamp[1]) / 1000, a.blocks[0].start);
      return vornAudio.positionAt(t) / a.rate;
    },
  },

  web_audio_queue__deps: ['$vornAudio'],
  web_audio_queue: function(samples, count) {
    var a = vornAudio, ctx = Module['audioContext'];
    if (!ctx) {
      // No sound here: the stream is heard at the pace of the clock.
      if (a.started === null) a.started = performance.now();
      a.queued += count;
      return;
    }
    var buffer = ctx.createBuffer(2, count, a.rate);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    var base = samples >> 1;
    for (var i = 0; i < count; i++) {
      left[i] = HEAP16[base + 2 * i] / 32768;
      right[i] = HEAP16[base + 2 * i + 1] / 32768;
    }
    var now = ctx.currentTime;
    // The first block, or one after the queue ran dry: start a little ahead.
    if (a.next < now + 0.01) a.next = now + 0.05;
    var source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.start(a.next);
    a.blocks.push({position: a.queued, start: a.next, count: count, source: source});
    a.queued += count;
    a.next += count / a.rate;
    // Blocks heard over a second ago are no longer looked up.
    while (a.blocks.length > 1 && a.blocks[1].start < now - 1) a.blocks.shift();
  },

  web_audio_ahead__deps: ['$vornAudio'],
  web_audio_ahead: function() {
    var a = vornAudio, ctx = Module['audioContext'];
    if (!ctx) {
      if (a.started === null) return 0;
      return (a.queued - a.base) / a.rate - (performance.now() - a.started) / 1000;
    }
    if (!a.blocks.length) return 0;
    return a.next - vornAudio.heardNow(ctx)[0];
  },

  web_audio_heard__deps: ['$vornAudio'],
  web_audio_heard: function(position, at) {
    var a = vornAudio, ctx = Module['audioContext'];
    if (a.paused) return 0;
    var heard;
    if (!ctx) {
      if (a.started === null) return 0;
      var now = performance.now();
      heard = [a.base + (now - a.started) / 1000 * a.rate, now];
    } else {
      if (!a.blocks.length) return 0;
      var stamp = vornAudio.heardNow(ctx);
      // After a pause the output's timestamp is stale until it plays again.
      if (a.resumeAfter !== null) {
        if (ctx.state !== 'running' || stamp[0] <= a.resumeAfter) return 0;
        a.resumeAfter = null;
      }
      heard = [vornAudio.positionAt(stamp[0]), stamp[1]];
    }
    HEAPF64[position >> 3] = heard[0];
    HEAPF64[at >> 3] = heard[1] / 1000;
    return 1;
  },

  web_audio_reset__deps: ['$vornAudio'],
  web_audio_reset: function(position) {
    var a = vornAudio;
    for (var i = 0; i < a.blocks.length; i++) {
      try { a.blocks[i].source.stop(); } catch (e) { /* never started */ }
      a.blocks[i].source.disconnect();
    }
    a.blocks = [];
    a.queued = a.base = position;
    a.next = 0;
    a.started = null;
  },

  // Suspends the output (on) or resumes it where it stopped. (The output's
  // state, not the show's pause: that is reported by web_page_paused.)
  web_audio_pause__deps: ['$vornAudio'],
  web_audio_pause: function(on) {
    var a = vornAudio, ctx = Module['audioContext'];
    a.paused = !!on;
    if (ctx && on) {
      a.pausedAt = ctx.currentTime;
      // A show that ends while its output is suspended or resuming closes
      // the context (page.js): the promise is then rejected, which is fine.
      ctx.suspend().catch(function() {});
    } else if (ctx) {
      a.resumeAfter = a.pausedAt;
      ctx.resume().catch(function() {});
    } else if (on) {
      a.pausedAt = performance.now();
    } else if (a.started !== null) {
      a.started += performance.now() - a.pausedAt;
    }
  },

  // A scene begins: the page's timeline shows it.
  web_page_scene: function(name) {
    if (Module['onScene']) Module['onScene'](UTF8ToString(name));
  },

  // The show's pause changed: the page's button and media controls show it.
  web_page_paused: function(on) {
    if (Module['onPause']) Module['onPause'](!!on);
  },

  // A jump is under way to the scene named: the page says so until it begins.
  web_page_jumping: function(name) {
    if (Module['onJump']) Module['onJump'](UTF8ToString(name));
  },

  // Resumes at the page's next animation frame; a page that is hidden has
  // none, so at the latest after a tenth of a second.
  web_page_refresh__deps: ['$vornSdl'],
  web_page_refresh: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var woken = false;
      function wake() {
        if (woken) return;
        woken = true;
        wakeUp();
      }
      requestAnimationFrame(wake);
      setTimeout(wake, 100);
    });
  },
});
