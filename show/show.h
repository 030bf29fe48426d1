// The show: the show thread's work for one show (frame buffers, tables,
// window, the eight scenes in order) and the scenes' names.
#pragma once
#include <cstdint>
#include <vector>

// How the show ended.
enum class ShowEnd {
    complete,  // every scene ran
    left,      // the viewer left it (Escape, the close button, a stop request)
    no_memory, // no memory for the frame buffers or the tables
    no_window, // the window could not be opened
    no_music,  // the music did not load
};

// The scenes in the order the show runs them, by the names the scene table
// gives them.
int show_scene_count();
const char *show_scene_name(int index);
// The index of the scene named, or -1.
int show_find_scene(const char *name);

// Where a scene starts in a rendering of the whole show: its first frame
// (frames of 60 a second from the show's first) and that frame's time.
struct SceneStart {
    const char *name;
    long frame;
    double seconds;
};
// The first frame of every scene, in the show's order, for the module at
// path, or of those up to scene last: the show runs unseen as a rendering
// runs it, presenting nothing, in a child process (about a second for the
// whole show), until scene last begins. With frames, it runs to the show's
// end, whose frame (the number of frames the show presents) goes there.
// Empty when the module does not load, has too few phase markers for every
// scene, or the run fails.
std::vector<SceneStart> show_scene_starts(const char *path, int last = -1, long *frames = nullptr);

// On: after a show that ran to its end the window stays open for the next
// (--loop). A jump always keeps it.
void show_set_looping(bool on);
// Called on the show's thread as each scene shown begins (not those run
// unseen before the first shown), with its index; null for none.
void show_set_scene_listener(void (*listener)(int scene));
// Says "Jumping to NAME." on a line of its own (a frame-rate line ended first).
void show_say_jump(int target);

// Runs the show on the calling thread and returns when it has ended. A show
// that cannot run stops the music (premature) and says why.
ShowEnd run_show();
// The whole block (show/keyframes.h) of frame buffer k of the show running
// (0: screen_buffer, 1: temp1_buffer, 2: temp2_buffer); null between shows.
// For a keyframe's making, on the show's thread.
uint8_t *show_block(int k);
// The scene now running ("-" before the first, "end" after the last), for a
// rendering's hash list.
const char *show_scene();
