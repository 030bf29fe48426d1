// mkdata: writes every picture and palette the show loads into the
// directory given on the command line, the same bytes on every run.
#include "tools/mkdata/gen.h"

#include <cstdio>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: mkdata <output-dir>\n");
        return 2;
    }
    (void)mkdir(argv[1], 0777); // a folder that cannot be made fails the first file written into it
    set_output_dir(argv[1]);
    struct Maker {
        const char *what;
        bool (*make)();
    };
    const Maker makers[] = {{"title cards", make_titles}, {"jupiter", make_jupiter},
                            {"relief", make_relief},      {"light maps", make_lights},
                            {"logos", make_logos},        {"penguin", make_penguin},
                            {"fused", make_fused},        {"credits", make_credits}};
    int status = 0;
    for (const Maker &m : makers)
        if (!m.make()) {
            fprintf(stderr, "mkdata: cannot write the %s into %s\n", m.what, argv[1]);
            status = 1;
        }
    text_done();
    return status;
}
