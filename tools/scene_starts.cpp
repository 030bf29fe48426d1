// Prints where each scene starts in a rendering of the show, read from the
// module: "NAME FIRST_FRAME SECONDS", a line per scene in the show's order.
#include "music/music.h"
#include "show/show.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc > 2) {
        fprintf(stderr, "usage: scene-starts [MODULE]   (default: %s)\n", music_path);
        return 2;
    }
    const char *path = argc == 2 ? argv[1] : music_path;
    if (access(path, R_OK) != 0) {
        fprintf(stderr, "scene-starts: cannot read %s: %s\n", path,
                std::generic_category().message(errno).c_str());
        return 1;
    }
    std::vector<SceneStart> starts = show_scene_starts(path);
    if (starts.empty()) {
        fprintf(stderr, "scene-starts: %s is not a module that leads the show through all its scenes\n",
                path);
        return 1;
    }
    for (const SceneStart &start : starts)
        printf("%s %ld %.3f\n", start.name, start.frame, start.seconds);
    return 0;
}
