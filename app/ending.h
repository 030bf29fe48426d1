// How the program starts and ends, the same natively and in a browser tab:
// its opening lines, what it says at the end, and its exit statuses.
#pragma once

enum class ShowEnd;

// Exit statuses.
constexpr int EXIT_LEFT = 0;       // the viewer ended the show; a rendering made its file
constexpr int EXIT_COMPLETE = 1;   // the whole show ran
constexpr int EXIT_BAD_OPTION = 2; // a bad option, or a rendering whose file could not be made
constexpr int EXIT_NO_MUSIC = 3;   // the music could not be loaded
constexpr int EXIT_NO_SHOW = 4;    // no window, or no memory for the frames or tables
constexpr int EXIT_STOPPED = 5;    // a rendering stopped before its end

// "Vorn version ..." and "Loading...".
void say_opening();
// The closing banner: the home page and the greeting.
void say_closing_banner();
// Says how a live show ended ("Leaving the vorn..." when the viewer left it,
// the closing banner after the whole show or without music, when banner is
// set) and returns its exit status. A stop asked for after the show had
// finished counts as leaving.
int end_show(ShowEnd end, bool banner);
