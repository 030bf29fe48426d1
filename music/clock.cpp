// The music's clock: markers queued with their stream positions, a record of
// which stream position the output has played when, and the release of the
// flag stores when the show reaches the moment a marker is heard.
#include "music/clock.h"

#include "music/timing_log.h"
#include "sync/flags.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Marker {
    int64_t position;
    int16_t handle;
};

std::mutex lock;
std::condition_variable mixed_changed;
ClockMode mode = ClockMode::immediate;
bool fast_forwarding = false;
int64_t delay_samples = 0;
std::deque<Marker> queued;
int64_t tick_position = 0; // music thread only

// played(t) = offset + t * CLOCK_RATE, smoothed over the output's reports.
bool offset_known = false;
double offset = 0.0;
// A paused output: the position heard stands still until the next report.
bool held = false;
int64_t held_at = 0;

int64_t mixed_through = 0;
int64_t mix_wanted = 0; // frames mode: how far the show needs the music mixed
bool song_finished = false;
void (*mixer)(int64_t) = nullptr;
int phases_released = 0, accents_released = 0;
int64_t release_bound = 0; // the highest position released before

bool stop_requested()
{
    return premature.load(std::memory_order_relaxed) != 0;
}

void store(int16_t handle)
{
    if (handle == SYNC_HANDLE_NEXT) {
        noexit.store(0, std::memory_order_relaxed);
        phases_released++;
    } else if (handle == SYNC_HANDLE_EFFEKT) {
        effekt.store(1, std::memory_order_relaxed);
        accents_released++;
    }
}

// Stores every queued marker before position; the lock is held.
void release_locked(int64_t position)
{
    if (position > release_bound)
        release_bound = position;
    while (!queued.empty() && queued.front().position < position) {
        store(queued.front().handle);
        queued.pop_front();
    }
}

} // namespace

void clock_setup(ClockMode new_mode, int delay_ms)
{
    std::lock_guard<std::mutex> guard(lock);
    mode = new_mode;
    delay_samples = static_cast<int64_t>(delay_ms) * CLOCK_RATE / 1000;
}

ClockMode clock_mode()
{
    std::lock_guard<std::mutex> guard(lock);
    return mode;
}

void clock_fast_forward()
{
    std::lock_guard<std::mutex> guard(lock);
    mode = ClockMode::frames;
    fast_forwarding = true;
    mix_wanted = 0;
    // Nothing of a show before counts.
    queued.clear();
    mixed_through = 0;
    song_finished = false;
}

void clock_jump_ahead()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        mode = ClockMode::frames;
        fast_forwarding = true;
        mix_wanted = 0;
        held = false;
    }
    mixed_changed.notify_all();
}

bool clock_fast_forwarding()
{
    std::lock_guard<std::mutex> guard(lock);
    return fast_forwarding;
}

int64_t clock_go_live()
{
    int64_t from;
    {
        std::lock_guard<std::mutex> guard(lock);
        from = mixed_through;
        if (!fast_forwarding)
            return from;
        fast_forwarding = false;
        mode = ClockMode::heard;
        offset_known = false;
    }
    mixed_changed.notify_all();
    return from;
}

void clock_start_stream()
{
    std::lock_guard<std::mutex> guard(lock);
    queued.clear();
    tick_position = 0;
    offset_known = false;
    held = false;
    mixed_through = 0;
    // The timing log counts the markers of each show (a jump starts another).
    phases_released = accents_released = 0;
    release_bound = 0;
    song_finished = false;
}

void clock_set_tick_position(int64_t position)
{
    tick_position = position;
}

void clock_marker(int16_t handle)
{
    if (handle != SYNC_HANDLE_NEXT && handle != SYNC_HANDLE_EFFEKT)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (mode == ClockMode::immediate)
        store(handle);
    else
        queued.push_back({tick_position, handle});
}

void clock_played(int64_t played, double at)
{
    timing_log_played(played, at);
    std::lock_guard<std::mutex> guard(lock);
    held = false;
    double measured = static_cast<double>(played) - at * CLOCK_RATE;
    // Small differences are the device's jitter and are smoothed away; a
    // large one (a start, an underrun, a stall) is taken as it is.
    if (!offset_known || std::abs(measured - offset) > 0.02 * CLOCK_RATE) {
        offset = measured;
        offset_known = true;
    } else {
        offset += (measured - offset) / 8.0;
    }
}

void clock_mixed(int64_t mixed, bool finished)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        mixed_through = mixed;
        song_finished = finished;
    }
    mixed_changed.notify_all();
}

void clock_hold(int64_t heard)
{
    std::lock_guard<std::mutex> guard(lock);
    held = true;
    held_at = heard;
}

int64_t clock_heard_at(double at)
{
    std::lock_guard<std::mutex> guard(lock);
    if (held)
        return held_at - delay_samples;
    if (!offset_known)
        return -1;
    return static_cast<int64_t>(offset + at * CLOCK_RATE) - delay_samples;
}

void clock_release_until(double until)
{
    int64_t heard = clock_heard_at(until);
    if (heard < 0)
        return;
    std::lock_guard<std::mutex> guard(lock);
    release_locked(heard + 1);
}

void clock_release_all()
{
    std::lock_guard<std::mutex> guard(lock);
    release_locked(INT64_MAX);
}

void clock_set_mixer(void (*mix)(int64_t position))
{
    std::lock_guard<std::mutex> guard(lock);
    mixer = mix;
}

// Frames mode hands the turn between the show and the music at every frame.
// A short spin before sleeping spares the two threads a sleep and a wake-up
// at most turns, which is most of a fast run's time where each has a core.
template <class Ready> void wait_for_turn(std::unique_lock<std::mutex> &guard, Ready ready)
{
    for (int i = 0; i < 100 && !ready(); i++) {
        guard.unlock();
        std::this_thread::yield();
        guard.lock();
    }
}

void clock_release_before(int64_t position)
{
    void (*mix)(int64_t);
    {
        std::lock_guard<std::mutex> guard(lock);
        mix = mixer;
    }
    if (mix)
        mix(position);
    std::unique_lock<std::mutex> guard(lock);
    if (position > mix_wanted) {
        mix_wanted = position;
        mixed_changed.notify_all();
    }
    // A stop ends the wait too: the music may then have stopped mixing.
    auto ready = [&] { return mixed_through >= position || song_finished || stop_requested(); };
    wait_for_turn(guard, ready);
    while (!ready())
        mixed_changed.wait_for(guard, std::chrono::milliseconds(10));
    release_locked(position);
}

void clock_skip_to(int64_t mixed, int64_t released, int phases, int accents)
{
    void (*mix)(int64_t);
    {
        std::lock_guard<std::mutex> guard(lock);
        mix = mixer;
    }
    if (mix)
        mix(mixed);
    std::unique_lock<std::mutex> guard(lock);
    if (mixed > mix_wanted) {
        mix_wanted = mixed;
        mixed_changed.notify_all();
    }
    auto ready = [&] { return mixed_through >= mixed || song_finished || stop_requested(); };
    while (!ready())
        mixed_changed.wait_for(guard, std::chrono::milliseconds(10));
    while (!queued.empty() && queued.front().position < released)
        queued.pop_front();
    if (released > release_bound)
        release_bound = released;
    phases_released = phases;
    accents_released = accents;
}

int64_t clock_mixed_through()
{
    std::lock_guard<std::mutex> guard(lock);
    return mixed_through;
}

int64_t clock_released_before()
{
    std::lock_guard<std::mutex> guard(lock);
    return release_bound;
}

bool clock_wait_for_request(int64_t mixed)
{
    std::unique_lock<std::mutex> guard(lock);
    wait_for_turn(guard,
                  [&] { return !(mix_wanted <= mixed && mode == ClockMode::frames && !stop_requested()); });
    while (mix_wanted <= mixed && mode == ClockMode::frames && !stop_requested())
        mixed_changed.wait_for(guard, std::chrono::milliseconds(100));
    return !stop_requested();
}

void clock_end_of_frames()
{
    std::lock_guard<std::mutex> guard(lock);
    mix_wanted = INT64_MAX;
    mixed_changed.notify_all();
}

void clock_released(int &phases, int &accents)
{
    std::lock_guard<std::mutex> guard(lock);
    phases = phases_released;
    accents = accents_released;
}

std::vector<std::pair<int64_t, int16_t>> clock_queued()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::pair<int64_t, int16_t>> markers;
    markers.reserve(queued.size());
    for (const Marker &m : queued)
        markers.emplace_back(m.position, m.handle);
    return markers;
}
