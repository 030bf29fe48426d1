// Where each scene starts in a rendering: the show run unseen, frame by frame
// as a rendering runs it, in a child process that presents and keeps nothing.
#include "display/present.h"
#include "music/clock.h"
#include "music/music.h"
#include "show/course.h"
#include "show/show.h"
#include "sync/flags.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The phases of the whole show, each ended by a phase marker: the intro's
// wait and its three pictures, one phase in each of the next six scenes and
// the credits' five pictures.
constexpr int show_phases = 15;

// The child's count of presents, and where it writes a line for each scene.
long presents = 0;
int answer = -1;
const char *song = nullptr;
int last_wanted = 0;
bool to_end = false;

// Each present is the next 60th of a second of the music, as in a
// rendering: the markers heard before the end of the next frame act.
void count_present(const Present &)
{
    presents++;
    clock_release_before((presents + 1) * CLOCK_FRAME_SAMPLES);
}

// A scene begins at the frame after the presents so far. Once the last one
// wanted has begun nothing more is needed: the show is left.
void note_scene(int scene)
{
    std::string line = std::to_string(scene) + " " + std::to_string(presents) + "\n";
    if (write(answer, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        premature.store(1, std::memory_order_relaxed);
    if (scene == last_wanted && !to_end)
        show_leaving();
}

void *play_song(void *)
{
    playsong(song);
    return nullptr;
}

// The child's whole work: the show in frames mode with no window and no
// sink for the sound. Its console lines go nowhere.
void run_unseen(const char *path)
{
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0)
        return;
    close(quiet);
    // Only this thread runs in the child yet.
    // NOLINTNEXTLINE(concurrency-mt-unsafe,bugprone-unused-return-value)
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    clock_setup(ClockMode::frames, 0);
    set_sound_sink(nullptr);
    gfx_set_presenting(Presenting::unseen);
    gfx_set_present_listener(show_presented);
    show_set_recorder(count_present);
    show_set_scene_listener(note_scene);
    show_set_scenes(0, show_scene_count() - 1);
    song = path;
    pthread_t music;
    if (pthread_create(&music, nullptr, play_song, nullptr) != 0)
        return;
    ShowEnd end = run_show();
    pthread_join(music, nullptr);
    if (to_end && end == ShowEnd::complete) {
        std::string line = "end " + std::to_string(presents) + "\n";
        if (write(answer, line.data(), line.size()) < 0)
            return;
    }
}

} // namespace

std::vector<SceneStart> show_scene_starts(const char *path, int last, long *frames)
{
    std::vector<SceneStart> starts;
    last_wanted = last >= 0 && last < show_scene_count() ? last : show_scene_count() - 1;
    to_end = frames != nullptr;
    // Without its phase markers the show would wait for them for ever.
    std::vector<std::pair<int64_t, int16_t>> markers;
    song_length(path, &markers);
    int phases = 0;
    for (const auto &marker : markers)
        phases += marker.second == SYNC_HANDLE_NEXT;
    if (phases < show_phases)
        return starts;

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return starts;
    fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return starts;
    }
    if (child == 0) {
        // The child only reports on its pipe and ends there; it never
        // returns into its caller's code.
        close(pipe_ends[0]);
        answer = pipe_ends[1];
        run_unseen(path);
        _exit(0); // ends the process: the forked child must never return into its parent's code
    }
    close(pipe_ends[1]);
    std::string lines;
    char block[256];
    for (;;) {
        ssize_t got = read(pipe_ends[0], block, sizeof block);
        if (got > 0)
            lines.append(block, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return starts;
    int scene = 0;
    long frame = 0;
    int used = 0;
    const char *at = lines.c_str();
    for (; sscanf(at, "%d %ld\n%n", &scene, &frame, &used) == 2; at += used) {
        if (scene != static_cast<int>(starts.size()))
            break;
        starts.push_back({show_scene_name(scene), frame, static_cast<double>(frame) / 60.0});
    }
    bool ended = !frames || sscanf(at, "end %ld\n", frames) == 1;
    if (static_cast<int>(starts.size()) <= last_wanted || !ended)
        starts.clear();
    else
        starts.resize(static_cast<size_t>(last_wanted) + 1);
    return starts;
}
