// The two working threads of the show.
#pragma once

// The show's music, relative to the folder the program runs in.
inline constexpr const char *music_path = "data/vorn.it";

// Plays data/vorn.it, then ends.
void *music_thread_main(void *);
// Owns the frame buffers and the window and runs the eight scenes in order.
void *show_thread_main(void *);
