// Choosing and creating the player's data directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/store/DataDir.h"
#include "store_temp_dir.h"

namespace bv {
namespace {

using ::testing::HasSubstr;

// Covers the two steps that lead to a data directory: choose() picks a path from the flag and two
// environment values, and create() makes it on disk. The choices are table rows run through one
// parameterised test, while the create() tests work in a temporary directory. Errors are returned
// as text in both steps, and an empty text means success.
struct ChoiceCase {
  const char* name;
  std::optional<std::string> explicitDir;
  const char* xdg;
  const char* home;
  std::string path;  // empty: an error is expected
};

class DataDirChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DataDirChoice, FollowsTheFlagThenXdgThenHome) {
  const ChoiceCase& c = GetParam();
  // The environment values are passed in as arguments, with null for an unset one, so the test
  // never touches the real environment.
  const DataDir d = DataDir::choose(c.explicitDir, c.xdg, c.home);
  if (c.path.empty()) {
    EXPECT_FALSE(d.ok());
    EXPECT_NE(d.error, "");
  } else {
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.path, c.path);
  }
}

// A flag is used exactly as given, even when relative. The XDG value gets "/brisvane" added, and
// an empty or relative one is passed over for the home directory. An empty flag is an error
// instead and does not fall back. The lambda at the end turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataDirChoice,
    ::testing::Values(ChoiceCase{"flag", "/games/bv", "/xdg", "/home/p", "/games/bv"},
                      ChoiceCase{"relativeFlag", "saves", nullptr, "/home/p", "saves"},
                      ChoiceCase{"emptyFlag", "", "/xdg", "/home/p", ""},
                      ChoiceCase{"xdg", std::nullopt, "/xdg", "/home/p", "/xdg/brisvane"},
                      ChoiceCase{"emptyXdg", std::nullopt, "", "/home/p", "/home/p/.local/share/brisvane"},
                      ChoiceCase{"relativeXdg", std::nullopt, "data", "/home/p", "/home/p/.local/share/brisvane"},
                      ChoiceCase{"home", std::nullopt, nullptr, "/home/p", "/home/p/.local/share/brisvane"},
                      ChoiceCase{"nothing", std::nullopt, nullptr, nullptr, ""},
                      ChoiceCase{"emptyHome", std::nullopt, nullptr, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataDir, TheEmptyFlagIsNamedInTheError) {
  EXPECT_THAT(DataDir::choose(std::string(), "/xdg", "/home/p").error, HasSubstr("--data"));
  // With nothing to choose from, the message names the option as well, which tells the player how
  // to get further.
  EXPECT_THAT(DataDir::choose(std::nullopt, nullptr, nullptr).error, HasSubstr("--data"));
}

// The first call creates the two missing parents along with the directory. The second finds it
// there and also succeeds, so create() can run at each start.
TEST(DataDir, CreateMakesParentsAndAcceptsAnExistingDirectory) {
  test::TempDir tmp;
  const std::string dir = tmp.file("a/b/brisvane");
  EXPECT_EQ(DataDir::create(dir), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(DataDir::create(dir), "");
  EXPECT_EQ(DataDir::settingsPath(dir), dir + "/settings.db");
}

// The file blocks once as the target itself and once as a parent. Both messages must name it, and
// its content must be untouched afterwards.
TEST(DataDir, CreateReportsAFileInTheWayAndAnEmptyPath) {
  test::TempDir tmp;
  const std::string file = tmp.file("taken");
  test::writeFile(file, "x");
  EXPECT_THAT(DataDir::create(file), HasSubstr(file));
  EXPECT_THAT(DataDir::create(file + "/below"), HasSubstr(file));
  EXPECT_EQ(test::readFile(file), "x");
  EXPECT_NE(DataDir::create(""), "");
}

}  // namespace
}  // namespace bv
