// The music in a browser tab, mixed on the page's thread in the show's waits.
#pragma once

// Loads the module at path and starts it (song_state tells how that went);
// from then on every wait (platform/time.h) mixes it into the page's queue.
void web_music_start(const char *path);
// Mixes until the page's sound queue holds enough, and reports to the
// music's clock what the page has played.
void web_music_pump();
// True once the module has ended and the page has played all of it, or the
// show was stopped.
bool web_music_done();
