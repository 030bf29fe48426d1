// The program's command-line options: "--name value" or "--name=value".
#include "app/options.h"

#include "app/version.h"
#include "music/timing_log.h"
#include "show/show.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// A whole number from lowest to highest, or false.
bool whole_number(const std::string &text, long lowest, long highest, int &out)
{
    // Without this check an empty text would pass as 0: strtol converts nothing, may set no error,
    // and leaves end on the closing null as if a number had been read in full.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    char *end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    // The end pointer stops at the first character that does not belong to the number, so "12x" is
    // refused at its x. A number too large for a long shows in errno, a smaller one outside the
    // range in the two comparisons. Leading blanks and a sign are skipped by strtol, so "+5" reads
    // as 5.
    if (errno || *end || value < lowest || value > highest)
        return false;
    // The callers' bounds all fit in an int, so the cast loses nothing. A refused text never gets
    // here and leaves out as it was.
    out = static_cast<int>(value);
    return true;
}

// A video's size, WIDTHxHEIGHT: room for the 320 x 240 picture at least,
// 8K at most, both even (the .mp4's colours are shared by 2 x 2 pixels).
bool video_size(const std::string &text, int &width, int &height)
{
    size_t x = text.find('x');
    int w, h;
    // The order of the tests matters: w and h are looked at only after both parses have filled
    // them, and text[x + 1] only once the part after the x is known not to be empty. The digit
    // tests refuse the blanks and signs that whole_number lets through, as in "320x+240".
    // "320x240x2" fails too, because its second part, "240x2", is not a whole number.
    if (x == std::string::npos || !whole_number(text.substr(0, x), 320, 7680, w) ||
        !whole_number(text.substr(x + 1), 240, 4320, h) || w % 2 || h % 2 ||
        !isdigit(static_cast<unsigned char>(text[0])) || !isdigit(static_cast<unsigned char>(text[x + 1])))
        return false;
    // Both are stored only when the whole text is good, so a width other than 0 is enough to tell
    // that a size was given.
    width = w;
    height = h;
    return true;
}

} // namespace

// The ranges and exit statuses in this text are written by hand: a change to the limits in
// parse_options or to the statuses in app/ending.h has to be made here as well.
const char *options_help()
{
    return "Usage: vorn [OPTION]...\n"
           "Plays the vorn demo: eight scenes on the beat of its music. Run it from the\n"
           "folder that holds data/.\n"
           "\n"
           "  --scale N           window scale, 1 to 16, as long as the window fits the\n"
           "                      screen (default: the largest that fits three\n"
           "                      quarters of the screen, 3 on 1920 x 1080)\n"
           "  --fullscreen        fill the screen, keeping the 4:3 shape\n"
           "  --audio-delay MS    delay the pictures by MS milliseconds more (-1000 to\n"
           "                      1000; for sound devices that add a delay of their own)\n"
           "  --record FILE       render the whole show into the video FILE, without a\n"
           "                      window or sound, as fast as ffmpeg encodes: FILE.mkv\n"
           "                      is lossless (FFV1, FLAC), FILE.mp4 is H.264 and AAC\n"
           "  --record-scale N    the video's scale, 1 to 8 (default 4: 1280 x 960)\n"
           "  --record-size WxH   the video's size instead, both even, from 320x240 to\n"
           "                      7680x4320: the picture at the largest whole scale\n"
           "                      that fits, centred on black (1920x1080: 4 times)\n"
           "  --frame-hashes FILE render the show without a video, writing a hash of\n"
           "                      every frame and of each second of sound to FILE\n"
           "  --save-frame N      when rendering, also save frame N as frame-N.ppm beside\n"
           "                      the video or the hash list\n"
           "  --scene NAME        start the show at the scene NAME (intro, psychadelic,\n"
           "                      jupiter, bump, rotozoom, fuse, rain or credits); with\n"
           "                      --record or --frame-hashes, render that scene alone,\n"
           "                      from its first beat to the next scene's\n"
           "  --loop              play the show again and again until it is stopped\n"
           "  --timing-log FILE   write the time of every present to FILE\n"
           "  -h, --help          show this help and exit\n"
           "  --version           show the program's name and version and exit\n"
           "\n"
           "Keys: Space pauses the show and goes on; Right (or Page Down) jumps to the\n"
           "next scene, Left (or Page Up) to the previous one, Home to the start: a\n"
           "jump lands on the scene's first beat with its music. F, F11 or a double\n"
           "click switches to fullscreen and back; M mutes and unmutes; + and - (also\n"
           "the keypad's) turn the volume up and down. Escape, Q or closing the window\n"
           "ends the show, as Ctrl-C does. A rendered show uses a fixed random seed, so\n"
           "that two renderings are the same.\n"
           "\n"
           "Exit status:\n"
           "  0  ended early by the viewer, or a rendering made its whole file\n"
           "  1  the whole show ran\n"
           "  2  a bad option (or one that does nothing with the others), or a\n"
           "     rendering whose file could not be written\n"
           "  3  the music could not be loaded\n"
           "  4  no window could be opened (no display) or no memory for the show\n"
           "  5  a rendering stopped before its end (its file holds the show so far)\n";
}

// Reads the words from left to right and stops at the first bad one, with the options before it
// already stored. When an option is repeated, its last value wins. Reading goes on after --help,
// so a bad option behind it is still an error.
bool parse_options(int argc, char **argv, ShowOptions &options, std::string &error)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string name = arg, value;
        bool has_value = false;
        size_t equals = arg.find('=');
        // Only a name with two dashes is split, and at its first equals sign: "--record=a=b.mkv"
        // gives the value "a=b.mkv", while "-h=1" stays whole and ends as an unknown option.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        auto take_value = [&]() {
            if (has_value)
                return true;
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            // Moving i on keeps the loop from reading the value as an option. The next word is
            // taken whatever it looks like, which lets "--audio-delay -50" work, but also makes
            // "--record --loop" name a file "--loop".
            value = argv[++i];
            return true;
        };
        // Returns false every time, so that a caller can set the message and fail in one return
        // statement.
        auto bad_value = [&](const char *range) {
            error = "bad value '" + value + "' for " + name + " (" + range + ")";
            return false;
        };
        // The option's value as a whole number from lowest to highest.
        auto take_number = [&](long lowest, long highest, int &out, const char *range) {
            if (!take_value())
                return false;
            // The message is written only when the number is refused, since || skips bad_value
            // after a good one.
            return whole_number(value, lowest, highest, out) || bad_value(range);
        };

        // An option that takes no value must come without an equals sign: "--loop=1" matches no
        // branch and is reported as unknown, with the whole word in the message.
        if ((name == "--help" || name == "-h") && !has_value) {
            options.help = true;
        } else if (name == "--version" && !has_value) {
            options.version = true;
        } else if (name == "--fullscreen" && !has_value) {
            options.fullscreen = true;
        } else if (name == "--scale") {
            if (!take_number(1, 16, options.scale, "a whole number from 1 to 16"))
                return false;
        } else if (name == "--audio-delay") {
            if (!take_number(-1000, 1000, options.audio_delay_ms, "milliseconds from -1000 to 1000"))
                return false;
        } else if (name == "--record" || name == "--frame-hashes") {
            if (!take_value())
                return false;
            // An empty name has to be refused here, because an empty string in the options means
            // that the file was not asked for.
            if (value.empty())
                return bad_value("a file name");
            (name == "--record" ? options.record : options.frame_hashes) = value;
        } else if (name == "--record-scale") {
            if (!take_number(1, 8, options.record_scale, "a whole number from 1 to 8"))
                return false;
        } else if (name == "--record-size") {
            if (!take_value())
                return false;
            if (!video_size(value, options.record_width, options.record_height))
                return bad_value("WIDTHxHEIGHT, both even, from 320x240 to 7680x4320");
        } else if (name == "--save-frame") {
            if (!take_value())
                return false;
            // whole_number fills an int while save_frame is a long, hence the step through a
            // local. Frame 0 is a real choice, so "not given" is -1 there.
            int frame;
            if (!whole_number(value, 0, 1000000, frame))
                return bad_value("a frame number from 0");
            options.save_frame = frame;
        } else if (name == "--loop" && !has_value) {
            options.loop = true;
        } else if (name == "--scene") {
            if (!take_value())
                return false;
            // Checking the name now, against the show's own list, means that later lookups of
            // options.scene find an index of 0 or more.
            if (show_find_scene(value.c_str()) < 0) {
                std::string names;
                for (int s = 0; s < show_scene_count(); s++)
                    names += std::string(s ? ", " : "") + show_scene_name(s);
                return bad_value(("one of " + names).c_str());
            }
            options.scene = value;
        } else if (name == "--timing-log") {
            if (!take_value())
                return false;
            if (value.empty())
                return bad_value("a file name");
            options.timing_log = value;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

bool options_fit_mode(const ShowOptions &options, bool browser, std::string &error)
{
    // Either file makes it a rendering, and both may be given together.
    bool rendering = !options.record.empty() || !options.frame_hashes.empty();
    struct Rule {
        bool given;
        const char *name;
        bool fits;
        const char *why;
    };
    // An option counts as given when it differs from its default, so "--audio-delay 0" passes even
    // in a rendering. The first rule broken supplies the message, so order counts: --record-size
    // without --record is told that it needs --record before any clash with --record-scale is
    // looked at. A new option that does nothing in some mode needs a row here.
    const Rule rules[] = {
        {!options.record.empty(), "--record", !browser, "the browser version does not record"},
        {!options.frame_hashes.empty(), "--frame-hashes", !browser, "the browser version does not render"},
        {options.scale != 0, "--scale", !browser && !rendering,
         browser ? "the page sizes the picture itself"
                 : "a rendering has no window (--record-scale sizes a video)"},
        {options.fullscreen, "--fullscreen", !browser && !rendering,
         browser ? "the page sizes the picture itself" : "a rendering has no window"},
        {options.audio_delay_ms != 0, "--audio-delay", !rendering,
         "a rendering's sound and pictures are exact"},
        {!options.timing_log.empty(), "--timing-log", !rendering,
         "a rendering presents nothing in real time"},
        {options.record_scale != 0, "--record-scale", !options.record.empty(), "it goes with --record"},
        {options.record_width != 0, "--record-size", !options.record.empty(), "it goes with --record"},
        {options.record_width != 0, "--record-size", options.record_scale == 0,
         "--record-scale sizes the video already; give one of the two"},
        {options.save_frame >= 0, "--save-frame", rendering, "it goes with --record or --frame-hashes"},
        {options.loop, "--loop", !rendering, "a rendering is one show"},
        {options.loop, "--loop", !browser, "the page plays the show once"},
    };
    for (const Rule &rule : rules) {
        if (rule.given && !rule.fits) {
            error = std::string(rule.name) + " cannot be used here: " + rule.why;
            return false;
        }
    }
    return true;
}

int option_refused(const std::string &error)
{
    fprintf(stderr, "vorn: %s\nTry 'vorn --help' for more information.\n", error.c_str());
    return 2;
}

int take_options(int argc, char **argv, ShowOptions &options, bool browser)
{
    std::string error;
    // The mode is checked only after every word has been read, since a later option can turn the
    // show into a rendering. Help and version skip that check, so "--help --loop --record a.mkv"
    // still prints the help.
    if (!parse_options(argc, argv, options, error) ||
        (!options.help && !options.version && !options_fit_mode(options, browser, error)))
        return option_refused(error);
    if (options.help) {
        fputs(options_help(), stdout);
        return 0;
    }
    if (options.version) {
        printf("vorn %s\n", vorn_version);
        return 0;
    }
    // The log is opened last, so that neither a refused command line nor --help touches the file.
    if (!options.timing_log.empty() && !timing_log_open(options.timing_log.c_str())) {
        // The reason comes from errno, so nothing that might change it may be put between the
        // failed open and this message.
        fprintf(stderr, "vorn: cannot write the timing log %s: %s\n", options.timing_log.c_str(),
                std::generic_category().message(errno).c_str());
        return 2;
    }
    // No exit status is negative, so the caller can return any result of 0 or more as it stands.
    return -1;
}
