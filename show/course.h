// The course of a running show, with the one owner of each of its facts: the
// scenes it shows, the viewer's requests, the pause, the volume, the stop and
// the jump target; and the one point where requests are taken (at every
// present and wait, and between shows) and every change is made.
#pragma once
#include <cstdint>

enum class ShowKey;
enum class Presenting;
struct Present;
struct Keyframe;

// --- Before a show: the round loop (show/rounds.h) ---

// The scenes the next show shows: from first to last (indices; the whole
// show is 0 to show_scene_count() - 1). The scenes before first run too, so
// that their random numbers, their music and the state they leave are what
// they are in the whole show, but they are rendered at full speed without
// being shown or heard (frames mode; see show_skipping). Set before run_show.
void show_set_scenes(int first, int last);
// True while the show runs the scenes before the first one shown.
bool show_skipping();
// On (off by default): after the scenes run unseen, the first scene shown
// waits until the music is heard from where the run left it (the picture
// before stays), so that its first picture and its music start together
// where the output takes long to start (a browser tab's).
void show_set_wait_for_sound(bool on);
// After a show: takes the scene it ended to start again at (-1: none, or a
// stop was asked for); the target is then cleared.
int show_take_jump();
// Sets the flags as the next show starts with them, after a jump or for the
// next round of a loop; a stop asked for meanwhile still stands.
void show_next_round();

// --- The viewer's requests ---
//
// Each only records what is asked for; the show takes them at its next
// present or wait and makes every change there, by these rules: a stop
// beats a jump; the latest jump asked for wins; next and previous count from
// the latest target asked for; a jump ends a pause, and a pause asked for
// during a jump applies when it lands.

// A key (display/input.h): Space pauses and goes on, Escape stops, the
// others jump to the next or the previous scene or to the start, switch
// fullscreen, mute, or step the volume.
void show_key(ShowKey key);
// A jump to scene target (a page's timeline): ahead, the scenes up to it run
// unseen and the show goes on live there; back, or to the start of the scene
// now running, the show ends and starts again at the target.
void show_jump_to(int target);
// Pause (on) or go on (a page's media controls): what is asked, not a toggle.
void show_ask_pause(bool on);
// The viewer asks the show to end (Ctrl-C, a kill, Escape, the page's leave
// button): it ends at its next present or wait, and a jump under way is not
// taken. Safe in a signal handler. True when a stop had been asked for already.
bool show_stop();
// True once a stop has been asked for; it stays for the rest of the process.
bool show_stop_asked();
// Called on the show's thread when a jump is taken, with its target (after
// "Jumping to NAME." is said); null for none.
void show_set_jump_listener(void (*listener)(int target));
// Called on the show's thread whenever the viewer's pause changes (taken, or
// ended by a jump or a stop), with the new state; null for none.
void show_set_pause_listener(void (*listener)(bool on));
// A rendering's listener of every present (render/record.h), instead of the
// live show's; null for a live show.
void show_set_recorder(void (*recorder)(const Present &));

// --- The one point of change ---

// The display's present listener (display/present.h): the live show's side of
// the present (or the rendering's), then the viewer's input read and the
// requests taken; while the viewer has paused the show, it holds the picture
// here, reading the input every 10 ms. Answers how the next presents are
// made: off once the show is left (its scenes then finish at once).
Presenting show_presented(const Present &present);
// Between shows and while the music loads: the input read and the requests
// taken (only a stop between shows; the rest waits for the next show).
void show_idle();
// The show is left: the music is asked to stop and the scene's current phase
// ends, at every present and wait until the scene is done.
void show_leaving();

// --- The show's own side (show/show.cpp) ---

// A show starts its scenes: the scenes it shows, as last set, and its course.
void course_start();
// The keyframe the show running started from (show/keyframes.h), or null
// when it runs its scenes from the first.
const Keyframe *course_keyframe();
int course_first_shown();
int course_last_shown();
// Scene i begins (shown or run unseen): at the first one shown the live show
// goes on in real time from the music's present position.
void course_scene_begins(int i);
// After the last scene of a live show: the window stays, the input is read,
// until the music has played its last bars (or the show is left).
void course_wait_for_music_end();
// True when the show ends to start again at another scene.
bool course_restarting();
// The show is over: a run unseen under way ends, and no show runs.
void course_end();
