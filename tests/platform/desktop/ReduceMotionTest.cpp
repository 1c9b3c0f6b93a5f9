// The desktop's reduce-motion setting: KDE's animation speed factor in
// kdeglobals, and GNOME's enable-animations through GSettings (read in a
// helper process, as GSettings picks its store once per process).
#include "platform/desktop/Workspace.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace {

// SandboxTest supplies configHome and root, which these tests fill with their own settings files.
class ReduceMotionTest : public SandboxTest {};

TEST_F(ReduceMotionTest, KdeAnimationSpeedFactorZeroReducesMotion) {
    // Only AnimationDurationFactor under [KDE] counts, and only when its whole value parses as
    // zero; spaces around '=' are allowed, trailing text such as "0.0x" is not, and a missing file
    // means motion is not reduced.
    struct Case {
        const char* kdeglobals;
        bool reduced;
    } cases[] = {
        {nullptr, false},
        {"[KDE]\nAnimationDurationFactor=0\n", true},
        {"[General]\nX=1\n\n[KDE]\nAnimationDurationFactor = 0.0\n", true},
        {"[KDE]\nAnimationDurationFactor=0.5\n", false},
        {"[KDE]\nAnimationDurationFactor=0.0x\n", false},
        {"[KDE]\nAnimationDurationFactor=zero\n", false},
        {"[General]\nAnimationDurationFactor=0\n", false},
        {"[KDE]\nSingleClick=false\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kdeglobals ? c.kdeglobals : "(no file)");
        // Removed before every case so that the previous case's file cannot answer for this one.
        std::filesystem::remove(configHome + "/kdeglobals");
        if (c.kdeglobals)
            TestSupport::writeFile(configHome + "/kdeglobals", c.kdeglobals);
        // The value is read again on every call, since the same shared Workspace sees each new
        // file.
        EXPECT_EQ(Workspace::shared().accessibilityDisplayShouldReduceMotion(), c.reduced);
    }
}

TEST_F(ReduceMotionTest, GnomeEnableAnimationsOffReducesMotion) {
    // The answer is what the reader prints: "1" when motion is reduced, "0" otherwise.
    struct Case {
        const char* keyfile;
        const char* answer;
    } cases[] = {
        {nullptr, "0"},
        {"[org/gnome/desktop/interface]\nenable-animations=false\n", "1"},
        {"[org/gnome/desktop/interface]\nenable-animations=true\n", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyfile ? c.keyfile : "(defaults)");
        // Each case starts from an empty folder, so the defaults case really has no keyfile.
        const std::string config = root + "/gnome-config";
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config);
        if (c.keyfile)
            TestSupport::writeFile(config + "/glib-2.0/settings/keyfile", c.keyfile);
        // GSETTINGS_BACKEND=keyfile makes the child read glib-2.0/settings/keyfile under the
        // XDG_CONFIG_HOME it is given.
        ChildProcess reader(QM_BINARY_DIR "/tests/reduce_motion_reader", {},
                            {{"GSETTINGS_BACKEND", "keyfile"}, {"XDG_CONFIG_HOME", config}});
        ASSERT_TRUE(reader.started()) << reader.error();
        std::string answer;
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                // The output is drained while the child runs, and once more after it exits so that
                // the last bytes it wrote are not lost.
                answer += reader.read(std::chrono::milliseconds(0));
                return !reader.running();
            },
            std::chrono::seconds(10)));
        answer += reader.read(std::chrono::milliseconds(0));
        // Trailing whitespace, such as the newline, is trimmed; the cast to unsigned char keeps
        // std::isspace defined for bytes above 127.
        while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
            answer.pop_back();
        EXPECT_EQ(answer, c.answer);
    }
}

} // namespace
