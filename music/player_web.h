// The music in a browser tab, mixed on the page's thread in the show's waits.
#pragma once

// Loads the module at path and starts it (song_state tells how that went);
// from then on every wait (platform/time.h) mixes it into the page's queue,
// except while the show is paused (the page's output is suspended) or runs
// unseen (the music is mixed silently as the show's frames ask for it).
void web_music_start(const char *path);
// Stops the music and drops what the page has queued of it, for a show
// that starts again (web_music_start).
void web_music_stop();
// Mixes until the page's sound queue holds enough, and reports to the
// music's clock what the page has played.
void web_music_pump();
// True once the module has ended and the page has played all of it, or the
// show was stopped.
bool web_music_done();
