// The command-line options: accepted forms, values and their limits.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    bool ok;
    ShowOptions options;
    std::string error;
};

Parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "vorn");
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
    EXPECT_EQ(none.options.scale, 0);
    EXPECT_FALSE(none.options.fullscreen);
    EXPECT_EQ(none.options.audio_delay_ms, 0);

    Parsed p = parse({"--scale", "3", "--fullscreen", "--audio-delay=-40", "--timing-log", "t.log"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.scale, 3);
    EXPECT_TRUE(p.options.fullscreen);
    EXPECT_EQ(p.options.audio_delay_ms, -40);
    EXPECT_EQ(p.options.timing_log, "t.log");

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

} // namespace
