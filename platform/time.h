// Time and waiting on the platform the show runs on: a native process, or a
// browser tab whose one thread must be handed back to the page to wait.
#pragma once

// Monotonic time in seconds.
double clock_now();
// Sleeps until monotonic time `when` (returns at once if it has passed). In a
// browser tab the sleep hands the page's thread back and does the wait's work
// (see platform_set_wait_work) meanwhile.
void clock_sleep_until(double when);
// Where presenting a picture does not itself show it at the next display
// refresh (a browser tab: the canvas is shown at the page's next animation
// frame), waits for that refresh, doing the wait's work first. Elsewhere
// returns at once.
void platform_wait_for_refresh();
// Hands the thread back to the page for a moment, so that it can show what
// it was asked to and take the viewer's clicks and keys (a browser tab);
// elsewhere returns at once. For long stretches of work that do not wait.
void platform_hand_back();
// Work to do in every wait that hands the thread back (in a browser tab, the
// music is mixed there); null for none. Native waits need none.
void platform_set_wait_work(void (*work)());
