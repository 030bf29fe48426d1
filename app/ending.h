// How the program starts and ends, the same natively and in a browser tab:
// its opening lines, leaving the show, the closing banner, the exit statuses.
#pragma once

// Exit statuses.
constexpr int EXIT_LEFT = 0;        // the viewer ended the show
constexpr int EXIT_COMPLETE = 1;    // the whole show ran
constexpr int EXIT_BAD_OPTION = 2;  // a bad option, or a failed recording
constexpr int EXIT_NO_MUSIC = 3;    // the music could not be loaded

// "Vorn version ..." and "Loading...".
void say_opening();
// "Leaving the vorn...", for a show ended by the viewer.
void say_leaving();
// The closing banner: the home page and the greeting.
void say_closing_banner();
// Leaves the show at once: Escape, the close button or a stop request seen
// at a present or a wait. Says "Leaving the vorn...", closes the window and
// ends the process with EXIT_LEFT.
[[noreturn]] void leave_show();
// The status of a show that has run to its end (or stopped after the window
// closed): EXIT_LEFT when stopped, EXIT_NO_MUSIC without music, else
// EXIT_COMPLETE.
int show_status();
