// The show in a browser tab, where it runs on the page's own thread: waits
// that hand the thread back to the page and keep the music's queue filled.
#pragma once
#ifdef __EMSCRIPTEN__

// Waits for the page's next display refresh, when the canvas as drawn so far
// is shown; the music's queue is topped up first.
void web_wait_for_refresh();
// Sleeps until monotonic time `when`, topping up the music's queue meanwhile.
void web_sleep_until(double when);

// Loads the module at path and starts it (song_state tells how that went);
// from then on the waits above mix it into the page's sound queue.
void web_music_start(const char *path);
// Mixes until the page's sound queue holds enough, and reports to the
// music's clock what the page has played.
void web_music_pump();
// True once the module has ended and the page has played all of it, or the
// show was stopped.
bool web_music_done();

#endif
