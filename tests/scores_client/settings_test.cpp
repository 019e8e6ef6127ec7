// Where the score settings come from, and that the private key stays secret.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/scores/score_settings.h"

namespace tablaro {
namespace {

// Gives loadScoreSettings its three sources and checks the merged ScoreSettings as well as the
// texts made from them. TempFile writes a real file because its permissions matter, while envOf
// replaces the process environment, so variables set on the machine cannot change a result. Error
// and description texts are searched for the private key.
const std::string PUB_A = "0123456789abcdef0123456789abcdef";
const std::string PUB_B = "11111111111111111111111111111111";
const std::string PRIV = "fedcba9876543210fedcba9876543210";

class TempFile {
public:
    TempFile(const std::string& text, mode_t mode) {
        // The process id keeps parallel runs apart, and the counter keeps files within one run
        // apart.
        path_ = (std::filesystem::temp_directory_path() /
                 ("tablaro-score-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
                    .string();
        // The unnamed stream closes at the end of this statement, so the text is written before
        // the mode is set. Without the chmod the umask would decide the mode.
        std::ofstream(path_) << text;
        ::chmod(path_.c_str(), mode);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

EnvLookup envOf(std::map<std::string, std::string> values) {
    // The lookup owns the map, so a returned pointer is good only as long as this lookup object
    // lives. nullptr marks an unset name, as with getenv.
    return [values = std::move(values)](const char* name) -> const char* {
        auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

TEST(ScoreSettings, flags_win_over_environment_which_wins_over_the_file) {
    // The address is also given as a flag and the public key also in the environment; only the
    // private key has the file as its single source.
    TempFile file("scores = http://file:1\nscores_public_key = " + PUB_B + "  # ours\nscores_private_key = " + PRIV + "\n",
                  0600);
    ScoreSettingsFlags flags;
    flags.baseAddress = "http://flag:2";
    flags.configFile = file.path();
    std::string error;
    auto s = loadScoreSettings(flags, envOf({{"TABLARO_SCORES_PUBLIC_KEY", PUB_A}}), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->baseAddress, "http://flag:2");
    EXPECT_EQ(s->publicKey, PUB_A);
    EXPECT_EQ(s->privateKey, PRIV);
    EXPECT_TRUE(s->configured());
    EXPECT_FALSE(s->problem());
}

TEST(ScoreSettings, a_file_with_the_private_key_readable_by_others_is_refused) {
    // Mode 0644 lets group and others read the file, which is enough to refuse it.
    TempFile file("scores_private_key = " + PRIV + "\n", 0644);
    ScoreSettingsFlags flags;
    flags.configFile = file.path();
    std::string error;
    EXPECT_FALSE(loadScoreSettings(flags, envOf({}), &error));
    // The message names the remedy but, as the next check shows, not the key.
    EXPECT_NE(error.find("chmod 600"), std::string::npos);
    EXPECT_EQ(error.find(PRIV), std::string::npos);
}

TEST(ScoreSettings, environment_alone_configures_the_client) {
    auto s = loadScoreSettings({}, envOf({{"TABLARO_SCORES", "http://127.0.0.1:9"},
                                          {"TABLARO_SCORES_PUBLIC_KEY", PUB_A},
                                          {"TABLARO_SCORES_PRIVATE_KEY", PRIV}}),
                               nullptr);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->configured());
    EXPECT_EQ(s->describe().find(PRIV), std::string::npos);
    EXPECT_NE(s->describe().find("private key set"), std::string::npos);
}

TEST(ScoreSettings, problems_name_the_bad_setting) {
    // Each line spoils one setting: the scheme, a public key of 3 characters, a private key of 33
    // instead of 32.
    EXPECT_TRUE(ScoreSettings({"ftp://x", PUB_A, PRIV}).problem());
    EXPECT_TRUE(ScoreSettings({"http://x", "abc", PRIV}).problem());
    EXPECT_TRUE(ScoreSettings({"http://x", PUB_A, PRIV + "0"}).problem());
    EXPECT_FALSE(ScoreSettings({}).configured());
}

}  // namespace
}  // namespace tablaro
