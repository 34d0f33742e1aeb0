/*
 * Reads and changes saved key/value settings from the command line. Parsing only stores a closure
 * in cli.run; when that is called, it picks and creates the data directory and hands the words to
 * runSettingsCommand. There the arguments are checked in full before the database is opened, so a
 * malformed call never touches the store. A change counts as done only after a flush that leaves
 * no error in the store.
 */
#include "app/SettingsCommand.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <memory>
#include <ostream>

#include "app/CommandLine.h"
#include "engine/store/DataDir.h"
#include "engine/store/SqliteStore.h"

namespace bv {

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

const char* kUsage = "usage: brisvane settings list | get KEY | set KEY VALUE | reset";

// Well-formed UTF-8 with no control character (C0, DEL or C1).
bool isPrintableText(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return false;
      ++i;
      continue;
    }
    int extra = 0;
    uint32_t cp = 0;
    // The lead byte gives the sequence length and the top bits of the code point. A stray
    // continuation byte such as 0x80 matches no pattern and is refused.
    if ((c & 0xe0) == 0xc0) {
      extra = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence takes bytes i to i + extra, so i + extra must be a valid index before the loop
    // below reads them.
    if (i + extra >= s.size()) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the end of Unicode. The bytes C0 AF, for
    // example, decode to 0x2f, which is below the two-byte minimum of 0x80.
    if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    if (cp >= 0x80 && cp <= 0x9f) return false;
    i += extra + 1;
  }
  return true;
}

// Empty when the key is usable; else the reason.
std::string checkKey(const std::string& key) {
  if (key.empty()) return "KEY is empty";
  if (!isPrintableText(key)) return "KEY must be printable text (it holds a control character or bad UTF-8)";
  return {};
}

// Parses a whole 32-bit integer (an optional sign, then digits only).
bool parseValue(const std::string& text, int& value, std::string& problem) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a leading minus but no plus, so a plus is stepped over here.
  const bool plus = first != last && *first == '+';
  if (plus) ++first;
  const bool minus = !plus && first != last && *first == '-';
  const char* digits = minus ? first + 1 : first;
  // A digit must follow the one sign. In "+-5" first already points at the minus, and from_chars
  // alone would read the rest as -5.
  if (digits == last || *digits < '0' || *digits > '9') {
    problem = "VALUE must be a whole number, got '" + text + "'";
    return false;
  }
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    problem = "VALUE " + text + " is outside the 32-bit range (-2147483648 to 2147483647)";
    return false;
  }
  // from_chars stops at the first character it can't use: "12x" parses as 12 but leaves end short
  // of last.
  if (ec != std::errc() || end != last) {
    problem = "VALUE must be a whole number, got '" + text + "'";
    return false;
  }
  return true;
}

int badArguments(std::ostream& err, const std::string& problem) {
  err << "brisvane settings: " << problem << "\n";
  return kBadArguments;
}

// The store's trouble after a change, if any: the change is then not on disk.
int afterChange(SqliteStore& store, std::ostream& err) {
  store.flush();
  if (store.lastError().empty()) return kOk;
  err << store.lastError() << "\n";
  return kFailed;
}

}  // namespace

int runSettingsCommand(const std::vector<std::string>& args, const std::string& dataDir, std::ostream& out,
                       std::ostream& err) {
  if (args.empty()) return badArguments(err, std::string("no action given; ") + kUsage);
  const std::string& verb = args[0];
  // How many words each verb needs, itself included; 0 marks an unknown verb.
  const size_t want = verb == "list" || verb == "reset" ? 1 : verb == "get" ? 2 : verb == "set" ? 3 : 0;
  if (want == 0) return badArguments(err, "unknown action '" + verb + "'; " + kUsage);
  if (args.size() != want) return badArguments(err, "wrong number of arguments to " + verb + "; " + kUsage);

  int value = 0;
  if (want >= 2) {
    if (const std::string problem = checkKey(args[1]); !problem.empty()) return badArguments(err, problem);
  }
  if (want == 3) {
    std::string problem;
    if (!parseValue(args[2], value, problem)) return badArguments(err, problem);
  }
  if (dataDir.empty()) return badArguments(err, "the data directory is empty");

  auto opened = SqliteStore::open(DataDir::settingsPath(dataDir));
  SqliteStore& store = *opened.store;
  if (!opened.message.empty()) err << opened.message << "\n";
  const bool changes = verb == "set" || verb == "reset";
  // The store can open without being persistent. Changes are then refused before anything is
  // written, while list and get still go on with what it holds.
  if (changes && !store.persistent()) {
    err << "brisvane settings: nothing was changed\n";
    return kFailed;
  }

  if (verb == "list") {
    for (const auto& [key, v] : store.all()) out << key << '=' << v << '\n';
    return kOk;
  }
  if (verb == "get") {
    const std::string& key = args[1];
    // Asking first turns a missing key into an error with code 1 instead of printing some value
    // for it.
    if (!store.has(key)) {
      err << "brisvane settings: no key '" << key << "'\n";
      return kFailed;
    }
    out << store.get(key) << '\n';
    return kOk;
  }
  if (verb == "set") {
    store.set(args[1], value);
    return afterChange(store, err);
  }
  // Counted before the removal, since afterwards there is nothing left to count.
  const size_t count = store.all().size();
  store.removeAll();
  const int rc = afterChange(store, err);
  if (rc == kOk) out << "removed " << count << " setting(s); the game writes its defaults on next start\n";
  return rc;
}

void registerSettingsCommand(CLI::App& app, CommandLine& cli) {
  CLI::App* settings = app.add_subcommand("settings", "Show or change the saved settings");
  settings->require_subcommand(0, 1);
  // With no action, the usage line and code 2 (CLI11 would only say that a
  // subcommand is required).
  settings->callback([&cli, settings] {
    // A chosen action fills cli.run from its own callback, so this one must leave it alone.
    if (!settings->get_subcommands().empty()) return;
    cli.run = [](std::ostream& out, std::ostream& err) { return runSettingsCommand({}, {}, out, err); };
  });

  // The words given, shared by the subcommands' callbacks below.
  auto words = std::make_shared<std::vector<std::string>>(3);
  auto choose = [&cli](std::vector<std::string> args) {
    // The closure owns its copy of the words but refers to cli, which must outlive it. cli.dataDir
    // is read when the command runs, not here.
    cli.run = [&cli, args = std::move(args)](std::ostream& out, std::ostream& err) {
      const DataDir dir = DataDir::choose(cli.dataDir);
      if (!dir.ok()) {
        err << "brisvane: " << dir.error << "\n";
        return kBadArguments;
      }
      if (const std::string problem = DataDir::create(dir.path); !problem.empty()) {
        err << "brisvane: " << problem << "\n";
        return kFailed;
      }
      return runSettingsCommand(args, dir.path, out, err);
    };
  };

  settings->add_subcommand("list", "Print every key=value, sorted by key")->callback([choose] { choose({"list"}); });

  CLI::App* get = settings->add_subcommand("get", "Print the value of KEY (exit code 1 if it is missing)");
  // CLI11 keeps a reference to this slot and writes the parsed word into it, so the vector must
  // not be resized. get and set can share slot 1 because at most one action is accepted, and the
  // callbacks' copies of the pointer keep the slots alive after this function returns.
  get->add_option("KEY", (*words)[1], "The key")->required();
  get->callback([choose, words] { choose({"get", (*words)[1]}); });

  CLI::App* set = settings->add_subcommand("set", "Write VALUE, a 32-bit integer, to KEY");
  set->add_option("KEY", (*words)[1], "The key")->required();
  set->add_option("VALUE", (*words)[2], "The value")->required();
  set->callback([choose, words] { choose({"set", (*words)[1], (*words)[2]}); });

  settings->add_subcommand("reset", "Remove every key; the game writes its defaults on next start")
      ->callback([choose] { choose({"reset"}); });
}

}  // namespace bv
