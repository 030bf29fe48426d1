// The command-line options: accepted forms, values and their limits, and
// the options refused in a mode (the live show, a rendering, the browser)
// where they would do nothing.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs argument lists through parse_options and keeps its result, the filled options and the error
// text together for the tests to look at. Checking has two stages: parse_options judges the form
// and value of the options, then options_fit_mode judges whether the parsed options suit the
// browser or native mode and each other. The same list can therefore pass the first stage and be
// refused by the second. Error texts are compared whole, so a change of wording must be made here
// too.
struct Parsed {
    bool ok;
    ShowOptions options;
    std::string error;
};

Parsed parse(std::vector<std::string> args)
{
    // The first entry takes the place of the program's name, as in main's argv, so the options
    // start at index 1.
    args.insert(args.begin(), "vorn");
    // The entries point into the strings of args, so args must not grow after this: a reallocation
    // would leave them dangling. No null pointer follows the last entry, so the count passed below
    // is the only mark of the end.
    std::vector<char *> argv;
    argv.reserve(args.size());
    for (std::string &a : args)
        argv.push_back(a.data());
    Parsed p;
    p.ok = parse_options(static_cast<int>(argv.size()), argv.data(), p.options, p.error);
    return p;
}

TEST(Options, GoodValues)
{
    Parsed none = parse({});
    ASSERT_TRUE(none.ok);
    // 0 lies outside the 1 to 16 that --scale accepts, so it can only mean that the option was not
    // given.
    EXPECT_EQ(none.options.scale, 0);
    EXPECT_FALSE(none.options.fullscreen);
    EXPECT_EQ(none.options.audio_delay_ms, 0);

    // A value may follow as the next argument or after an equals sign, and both forms are mixed
    // here in one list.
    Parsed p = parse({"--scale", "3", "--fullscreen", "--audio-delay=-40", "--timing-log", "t.log"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.scale, 3);
    EXPECT_TRUE(p.options.fullscreen);
    EXPECT_EQ(p.options.audio_delay_ms, -40);
    EXPECT_EQ(p.options.timing_log, "t.log");

    // 16 and 1000 are the upper limits themselves, which must still be accepted.
    EXPECT_EQ(parse({"--scale=16"}).options.scale, 16);
    EXPECT_EQ(parse({"--audio-delay", "1000"}).options.audio_delay_ms, 1000);
    EXPECT_TRUE(parse({"--help"}).options.help);
}

TEST(Options, BadValuesNameTheOption)
{
    struct Case {
        std::vector<std::string> args;
        const char *error;
    };
    // 17 and -1001 are one past their limits, and 2.5 must not be cut to 2. An empty value after
    // the equals sign is a bad value, while no value at all gets an error of its own. -1001 is
    // taken as the value of --audio-delay in spite of its leading dash. --help takes no value, so
    // --help=1 is unknown as a whole.
    const Case cases[] = {
        {{"--scale", "17"}, "bad value '17' for --scale (a whole number from 1 to 16)"},
        {{"--scale", "2.5"}, "bad value '2.5' for --scale (a whole number from 1 to 16)"},
        {{"--scale="}, "bad value '' for --scale (a whole number from 1 to 16)"},
        {{"--audio-delay", "-1001"}, "bad value '-1001' for --audio-delay (milliseconds from -1000 to 1000)"},
        {{"--audio-delay"}, "option --audio-delay needs a value"},
        {{"--timing-log="}, "bad value '' for --timing-log (a file name)"},
        {{"-x"}, "unknown option '-x'"},
        {{"extra"}, "unknown option 'extra'"},
        {{"--help=1"}, "unknown option '--help=1'"},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_EQ(p.error, c.error) << c.args[0];
    }
}

// Every rule of the modes, in a mode that refuses it: the option is named
// with the reason, and the same option in a mode where it works is taken.
TEST(Options, EachOptionIsRefusedWhereItDoesNothing)
{
    // browser is handed to options_fit_mode directly, while a rendering comes from the list
    // itself, through --record or --frame-hashes.
    struct Case {
        std::vector<std::string> args;
        bool browser;
        const char *error; // nullptr: the options fit
    };
    // Some options need a rendering and others are refused in one: --save-frame 5 fails alone but
    // passes with --record or --frame-hashes, and --loop passes alone but fails with either.
    // --record-scale is stricter than --save-frame, since --frame-hashes is not enough for it.
    // --scene fits in each mode tried.
    const Case cases[] = {
        {{"--record", "v.mkv"}, true, "--record cannot be used here: the browser version does not record"},
        {{"--record", "v.mkv"}, false, nullptr},
        {{"--frame-hashes", "h.txt"},
         true,
         "--frame-hashes cannot be used here: the browser version does not render"},
        {{"--frame-hashes", "h.txt"}, false, nullptr},
        {{"--scale", "2"}, true, "--scale cannot be used here: the page sizes the picture itself"},
        {{"--scale", "2", "--record", "v.mkv"},
         false,
         "--scale cannot be used here: a rendering has no window (--record-scale sizes a video)"},
        {{"--scale", "2", "--frame-hashes", "h.txt"},
         false,
         "--scale cannot be used here: a rendering has no window (--record-scale sizes a video)"},
        {{"--scale", "2"}, false, nullptr},
        {{"--fullscreen"}, true, "--fullscreen cannot be used here: the page sizes the picture itself"},
        {{"--fullscreen", "--record", "v.mkv"},
         false,
         "--fullscreen cannot be used here: a rendering has no window"},
        {{"--frame-hashes", "h.txt", "--fullscreen"},
         false,
         "--fullscreen cannot be used here: a rendering has no window"},
        {{"--fullscreen"}, false, nullptr},
        {{"--audio-delay", "40", "--record", "v.mkv"},
         false,
         "--audio-delay cannot be used here: a rendering's sound and pictures are exact"},
        {{"--audio-delay", "40", "--frame-hashes", "h.txt"},
         false,
         "--audio-delay cannot be used here: a rendering's sound and pictures are exact"},
        {{"--audio-delay", "40"}, false, nullptr},
        {{"--audio-delay", "40"}, true, nullptr},
        {{"--timing-log", "t.log", "--record", "v.mkv"},
         false,
         "--timing-log cannot be used here: a rendering presents nothing in real time"},
        {{"--timing-log", "t.log", "--frame-hashes", "h.txt"},
         false,
         "--timing-log cannot be used here: a rendering presents nothing in real time"},
        {{"--timing-log", "t.log"}, false, nullptr},
        {{"--timing-log", "t.log"}, true, nullptr},
        {{"--record-scale", "2"}, false, "--record-scale cannot be used here: it goes with --record"},
        {{"--record-scale", "2", "--frame-hashes", "h.txt"},
         false,
         "--record-scale cannot be used here: it goes with --record"},
        {{"--record-scale", "2", "--record", "v.mkv"}, false, nullptr},
        {{"--save-frame", "5"},
         false,
         "--save-frame cannot be used here: it goes with --record or --frame-hashes"},
        {{"--save-frame", "5"},
         true,
         "--save-frame cannot be used here: it goes with --record or --frame-hashes"},
        {{"--save-frame", "5", "--record", "v.mkv"}, false, nullptr},
        {{"--save-frame", "5", "--frame-hashes", "h.txt"}, false, nullptr},
        {{"--loop", "--record", "v.mkv"}, false, "--loop cannot be used here: a rendering is one show"},
        {{"--loop", "--frame-hashes", "h.txt"}, false, "--loop cannot be used here: a rendering is one show"},
        {{"--loop"}, true, "--loop cannot be used here: the page plays the show once"},
        {{"--loop"}, false, nullptr},
        {{"--scene", "rain"}, true, nullptr},
        {{"--scene", "rain"}, false, nullptr},
        {{"--scene", "rain", "--record", "v.mkv"}, false, nullptr},
    };
    for (const Case &c : cases) {
        // The label names the mode and the whole list, because many cases begin with the same
        // option and the first argument would not tell them apart.
        std::string label = c.browser ? "in the browser:" : "natively:";
        for (const std::string &a : c.args)
            label += " " + a;
        Parsed p = parse(c.args);
        // Each list must parse, even one that is refused afterwards, so that the refusal can come
        // only from the check of the mode.
        ASSERT_TRUE(p.ok) << label << ": " << p.error;
        // A string apart from p.error, so the text compared below is the one options_fit_mode
        // wrote.
        std::string error;
        bool fits = options_fit_mode(p.options, c.browser, error);
        // With a null error the options must fit, and the text is then only printed to explain a
        // failure.
        if (c.error) {
            EXPECT_FALSE(fits) << label;
            EXPECT_EQ(error, c.error) << label;
        } else {
            EXPECT_TRUE(fits) << label << ": " << error;
        }
    }
}

} // namespace
