// `brisvane settings`, run as the executable runs it, on a real store file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/CommandLine.h"
#include "app/SettingsCommand.h"
#include "engine/store/SqliteStore.h"
#include "engine/store_temp_dir.h"

namespace bv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the settings command in-process and compares its exit code and both output streams with
// what ends up in a store file on disk. Calls within a test share nothing but settings.db in the
// fixture's temporary directory, so a value written by one call reaches the next through that
// file. The codes checked are 0 for success, 1 for a missing key or a store that cannot be
// written, and 2 for bad arguments. The last fixture puts CLI11 in front: it parses words first
// and then runs the action the parse left in a CommandLine.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture object for each test, so each starts with a temporary directory
// of its own and no values left by another test.
class SettingsCommand : public ::testing::Test {
 protected:
  // The streams are local to the call, so an Outcome holds the text of this one command and none
  // from earlier ones.
  Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = runSettingsCommand(args, dir_.path(), out, err);
    return {code, out.str(), err.str()};
  }
  std::string storePath() const { return dir_.file("settings.db"); }

  test::TempDir dir_;
};

TEST_F(SettingsCommand, SetGetListAndResetThroughTheFile) {
  EXPECT_EQ(run({"set", "Level", "4"}).code, 0);
  // The smallest 32-bit value has no positive counterpart: a parser that read the digits into an
  // int and negated afterwards would overflow here.
  EXPECT_EQ(run({"set", "Gold", "-2147483648"}).code, 0);
  EXPECT_EQ(run({"set", "Car10", "+2147483647"}).code, 0);
  // Replaces the 4 set above rather than adding a row, which is why the list below has three lines
  // and not four.
  EXPECT_EQ(run({"set", "Level", "5"}).code, 0);

  Outcome got = run({"get", "Level"});
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.out, "5\n");
  EXPECT_EQ(got.err, "");

  Outcome listed = run({"list"});
  EXPECT_EQ(listed.code, 0);
  // Sorted by key, not by time of setting: Car10 was set after Gold and still comes first. The
  // plus sign it was given is gone.
  EXPECT_EQ(listed.out, "Car10=2147483647\nGold=-2147483648\nLevel=5\n");

  Outcome reset = run({"reset"});
  EXPECT_EQ(reset.code, 0);
  EXPECT_THAT(reset.out, HasSubstr("3"));
  EXPECT_EQ(run({"list"}).out, "");
  // Opens the store without the command, so an empty result means the rows are gone from the file
  // and not merely left out by `list`.
  EXPECT_TRUE(SqliteStore::open(storePath()).store->all().empty());
}

TEST_F(SettingsCommand, AMissingKeyExitsWithOneAndSaysSo) {
  // Makes a store with a different key in it, so the failure below comes from the key and not from
  // an absent file.
  run({"set", "Gold", "1"});
  Outcome got = run({"get", "Level"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_THAT(got.err, HasSubstr("Level"));
}

TEST_F(SettingsCommand, KeysAreStoredAsWritten) {
  // Pasted into SQL text, the quote in this key would end the string literal and the rest would
  // run as a statement that drops the table. The later set and list show that the table is still
  // there.
  const std::string key = "x'); DROP TABLE kv; --";
  ASSERT_EQ(run({"set", key, "3"}).code, 0);
  ASSERT_EQ(run({"set", "Gold", "7"}).code, 0);
  EXPECT_EQ(run({"get", key}).out, "3\n");
  // Byte order again: 'G' is 0x47 and 'x' is 0x78, so Gold is listed first.
  EXPECT_EQ(run({"list"}).out, "Gold=7\n" + key + "=3\n");
}

struct BadArgs {
  // Becomes the last part of the test's name, so it has to be unique among the cases and made of
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  const char* says;  // part of the message
};

// run() and storePath() come from the fixture, GetParam() from the second base, and TEST_P needs
// both.
class SettingsCommandBadArgs : public SettingsCommand, public ::testing::WithParamInterface<BadArgs> {};

TEST_P(SettingsCommandBadArgs, ExitWithTwoAndOneLineAndTouchNothing) {
  // Leaves a real file with one row, so there are bytes to compare after the refused command.
  run({"set", "Gold", "5"});
  const std::string before = test::readFile(storePath());
  const Outcome o = run(GetParam().args);
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, HasSubstr(GetParam().says));
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  // Compared inside EXPECT_TRUE so that a failure prints the short message instead of two binary
  // files.
  EXPECT_TRUE(test::readFile(storePath()) == before) << "the store file changed";
  EXPECT_EQ(run({"list"}).out, "Gold=5\n");
}

// The range cases sit one past each end of 32 bits, and "huge" does not fit in 64 bits either, so
// it must be caught as an overflow and not wrap to some valid number. In the key cases, 0xff can
// occur nowhere in UTF-8, and 0xc3 opens a two-byte character that the string then cuts off.
// "tabKey" uses get, so keys are checked for reading as well as for writing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsCommandBadArgs,
    ::testing::Values(BadArgs{"nothing", {}, "usage"},
                      BadArgs{"unknownAction", {"delete", "Gold"}, "unknown action"},
                      BadArgs{"getWithoutKey", {"get"}, "wrong number"},
                      BadArgs{"setWithoutValue", {"set", "Gold"}, "wrong number"},
                      BadArgs{"setTooMany", {"set", "Gold", "1", "2"}, "wrong number"},
                      BadArgs{"listWithKey", {"list", "Gold"}, "wrong number"},
                      BadArgs{"word", {"set", "Gold", "lots"}, "whole number"},
                      BadArgs{"emptyValue", {"set", "Gold", ""}, "whole number"},
                      BadArgs{"fraction", {"set", "Gold", "1.5"}, "whole number"},
                      BadArgs{"hex", {"set", "Gold", "0x10"}, "whole number"},
                      BadArgs{"spaces", {"set", "Gold", " 12"}, "whole number"},
                      BadArgs{"trailing", {"set", "Gold", "12 "}, "whole number"},
                      BadArgs{"twoSigns", {"set", "Gold", "+-1"}, "whole number"},
                      BadArgs{"tooBig", {"set", "Gold", "2147483648"}, "32-bit range"},
                      BadArgs{"tooSmall", {"set", "Gold", "-2147483649"}, "32-bit range"},
                      BadArgs{"huge", {"set", "Gold", "99999999999999999999"}, "32-bit range"},
                      BadArgs{"emptyKey", {"set", "", "1"}, "KEY is empty"},
                      BadArgs{"newlineKey", {"set", "Go\nld", "1"}, "printable"},
                      BadArgs{"tabKey", {"get", "Go\tld"}, "printable"},
                      BadArgs{"badUtf8Key", {"set", "Go\xff", "1"}, "printable"},
                      BadArgs{"cutUtf8Key", {"set", "Gold\xc3", "1"}, "printable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsCommand, PrintableUnicodeKeysAreAccepted) {
  // é takes two bytes and the cup three, all above 0x7f, so the key check has to work on whole
  // characters rather than on ASCII bytes.
  ASSERT_EQ(run({"set", "Café ☕", "1"}).code, 0);
  EXPECT_EQ(run({"get", "Café ☕"}).out, "1\n");
}

TEST_F(SettingsCommand, ADamagedStoreIsMovedAsideAndTheCommandGoesOn) {
  test::writeFile(storePath(), "not a database at all, just text that is long enough");
  const Outcome o = run({"set", "Gold", "3"});
  EXPECT_EQ(o.code, 0);
  EXPECT_THAT(o.err, HasSubstr(storePath()));
  EXPECT_THAT(o.err, HasSubstr(".bad-"));
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_EQ(dir_.list("settings.db.bad-").size(), 1u);
  // A second command finds the 3, so the value went into a new store file and was not just held by
  // the first command.
  EXPECT_EQ(run({"get", "Gold"}).out, "3\n");
}

TEST_F(SettingsCommand, AStoreThatCannotBeWrittenFailsTheChangeAndSaysSo) {
  // A directory in the file's place stops root too, which permission bits would not.
  ASSERT_EQ(::mkdir(storePath().c_str(), 0755), 0);  // no file can be made there
  for (const auto& args : {std::vector<std::string>{"set", "Gold", "3"}, std::vector<std::string>{"reset"}}) {
    const Outcome o = run(args);
    EXPECT_EQ(o.code, 1) << args[0];
    EXPECT_THAT(o.err, HasSubstr(storePath()));
    EXPECT_THAT(o.err, HasSubstr("nothing was changed"));
    // Guards `reset` against reporting a removal that did not take place.
    EXPECT_THAT(o.out, Not(HasSubstr("removed")));
  }
}

// The command line as main builds it: words reach the right action.
class SettingsCommandLine : public SettingsCommand {
 protected:
  // Parses `words` (after the program name) and runs what they chose; a
  // parse error gives code 2, as in main.
  Outcome parseAndRun(std::vector<std::string> words) {
    CLI::App app;
    // Lets a subcommand hand options it does not know up to the app, so `--data` also works after
    // the action's words. Subcommands inherit this setting when they are created, so it has to
    // come before registerSettingsCommand.
    app.fallthrough();
    CommandLine cli;
    std::string data;
    CLI::Option* dataOption = app.add_option("--data", data);
    registerSettingsCommand(app, cli);
    std::reverse(words.begin(), words.end());  // CLI11 takes them last first
    try {
      app.parse(words);
    } catch (const CLI::ParseError& e) {
      return {2, "", e.what()};
    }
    // The count tells `--data ""` from no `--data` at all: an empty value that was given still
    // replaces cli.dataDir.
    if (dataOption->count() > 0) cli.dataDir = data;
    // No test expects -1, so a parse that chooses no action fails instead of passing for a result.
    if (!cli.run) return {-1, "", "nothing chosen"};
    std::ostringstream out, err;
    const int code = cli.run(out, err);
    return {code, out.str(), err.str()};
  }
};

TEST_F(SettingsCommandLine, WordsReachTheirActions) {
  // Two levels below the fixture's directory, and nothing in this test creates them before the
  // first `set`.
  const std::string data = dir_.file("deeper/data");
  EXPECT_EQ(parseAndRun({"--data", data, "settings", "set", "Gold", "-3"}).code, 0);
  EXPECT_EQ(parseAndRun({"settings", "set", "Level", "2", "--data", data}).code, 0);
  EXPECT_EQ(parseAndRun({"--data", data, "settings", "get", "Gold"}).out, "-3\n");
  EXPECT_EQ(parseAndRun({"--data", data, "settings", "list"}).out, "Gold=-3\nLevel=2\n");
  EXPECT_EQ(parseAndRun({"--data", data, "settings", "get", "Car1"}).code, 1);
  // After `--` CLI11 stops looking for options, so a key that begins with a dash can be given.
  EXPECT_EQ(parseAndRun({"--data", data, "settings", "set", "--", "-odd", "1"}).code, 0);
  EXPECT_EQ(parseAndRun({"--data", data, "settings", "reset"}).code, 0);
  EXPECT_EQ(parseAndRun({"--data", data, "settings", "list"}).out, "");
}

TEST_F(SettingsCommandLine, BadWordsGiveCodeTwo) {
  const std::string data = dir_.file("data");
  // The 2 may come from the parser's exception or from the action itself. Either way a message has
  // to come with it.
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--data", data, "settings"},
           {"--data", data, "settings", "frob"},
           {"--data", data, "settings", "get"},
           {"--data", data, "settings", "set", "Gold"},
           {"--data", data, "settings", "set", "Gold", "x"},
           {"--data", "", "settings", "list"},
       }) {
    const Outcome o = parseAndRun(words);
    EXPECT_EQ(o.code, 2) << ::testing::PrintToString(words);
    EXPECT_NE(o.err, "") << ::testing::PrintToString(words);
  }
}

}  // namespace
}  // namespace bv
