// The show: the show thread's work (frame buffers, tables, window, the eight
// scenes in order) and what the live show does at each present.
#pragma once
#include <vector>

struct Present;
enum class ShowKey;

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

// The scenes the show shows: from first to last (indices; the whole show is
// 0 to show_scene_count() - 1). The scenes before first run too, so that
// their random numbers, their music and the state they leave are what they
// are in the whole show, but they are rendered at full speed without being
// shown or heard (frames mode; see show_skipping). Set before run_show.
void show_set_scenes(int first, int last);
// True while the show runs the scenes before the first one shown.
bool show_skipping();
// On: after a show that ran to its end the window stays open for the next
// (--loop). A jump always keeps it.
void show_set_looping(bool on);

// The viewer's requests. Each only records what is asked for; the show
// takes them at its next present or wait (show_take_requests) and makes
// every change there, by these rules: a stop beats a jump; the latest jump
// asked for wins; next and previous count from the latest target asked for;
// a jump ends a pause, and a pause asked for during a jump applies when it
// lands.
//
// The live show's key listener (display/gfx.h): Space pauses and goes on,
// Escape stops, the others jump to the next or the previous scene or to the
// start (see show_jump_to).
void show_key(ShowKey key);
// On (off by default): after the scenes run unseen, the first scene shown
// waits until the music is heard from where the run left it (the picture
// before stays), so that its first picture and its music start together
// where the output takes long to start (a browser tab's).
void show_set_wait_for_sound(bool on);
// A jump to scene target (a page's timeline): ahead, the scenes up to it run
// unseen and the show goes on live there; back, or to the start of the scene
// now running, the show ends and starts again at the target.
void show_jump_to(int target);
// Takes the requests recorded since the last time: the show's one point of
// change (the display's request taker, display/gfx.h). Between shows it
// takes only a stop; the rest waits for the next show.
void show_take_requests();
// Called on the show's thread as each scene shown begins (not those run
// unseen before the first shown), with its index; null for none.
void show_set_scene_listener(void (*listener)(int scene));
// Called on the show's thread when a jump is taken, with its target (after
// "Jumping to NAME." is said); null for none.
void show_set_jump_listener(void (*listener)(int target));
// After a show: the scene it ended to start again at, or -1.
int show_take_jump();
// Says "Jumping to NAME." on a line of its own (a frame-rate line ended first).
void show_say_jump(int target);
// Sets the flags as the next show starts with them, after a jump or for the
// next round of a loop; a stop asked for meanwhile still stands.
void show_next_round();
// The viewer asks the show to end (Ctrl-C, a kill, the page's leave button):
// it ends at its next present or wait, as when it is left, and a jump under
// way is not taken. Safe in a signal handler. True when a stop had been
// asked for already.
bool show_stop();
// True once a stop has been asked for. Unlike premature, which a jump also
// sets to end the show it leaves, it stays for the rest of the process.
bool show_stop_asked();

// Runs the show on the calling thread and returns when it has ended. A show
// that cannot run stops the music (premature) and says why.
ShowEnd run_show();
// The display's leave hook (display/gfx.h): asks the music to stop and ends
// the scene's current phase, at every present and wait until the scene is done.
void show_leaving();
// The scene now running ("-" before the first, "end" after the last), for a
// rendering's hash list.
const char *show_scene();
// The live show's present listener (display/gfx.h): writes the present to the
// timing log and lets the markers act that are heard by then (heard mode).
void show_presented(const Present &present);
