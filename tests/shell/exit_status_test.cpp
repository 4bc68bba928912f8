// The one map from an error's kind to the exit status, and the one table of
// what each status means, as the help texts print it and the README and the
// manual page repeat it.
#include "shell/exit_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace shell {
namespace {

TEST(ExitStatus, EachKindEndsTheRunItsWay) {
  using base::ErrorKind;
  const struct {
    ErrorKind kind;
    ExitStatus status;
  } cases[] = {
      {ErrorKind::parse, kExitBadInput},     {ErrorKind::read, kExitBadInput},
      {ErrorKind::option, kExitBadInput},    {ErrorKind::write, kExitWriteFailed},
      {ErrorKind::printer, kExitWriteFailed}, {ErrorKind::resource, kExitQuit},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_status_of(c.kind), c.status) << static_cast<int>(c.kind);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each row of the table stands in the README's table and in the manual's
// EXIT STATUS section word for word, and in the help text.
TEST(ExitStatus, HelpReadmeAndManualQuoteTheOneTable) {
  const std::string readme = file_text(VELMORA_SOURCE_DIR "/README.md");
  const std::string manual = file_text(VELMORA_SOURCE_DIR "/doc/velmora.1");
  std::string help;  // every command's
  for (const char* command : {"velmora", "velmora update", "velmora learn", "velmora backtest", "velmora import",
                              "velmora print-preview", "velmora fetch"}) {
    help += exit_status_help(command) + "\n";
  }
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    const std::string status = row.status, meaning = row.meaning;
    EXPECT_NE(readme.find("| " + status + " | " + meaning + " |"), std::string::npos) << "README: " << status;
    EXPECT_NE(manual.find(".B " + status + "\n" + meaning + "\n"), std::string::npos) << "manual: " << status;
    EXPECT_NE(help.find(" " + status + " "), std::string::npos) << help;
    const std::string own = "velmora fetch: ";  // said in fetch's own help without its name
    EXPECT_NE(help.find(meaning.rfind(own, 0) == 0 ? meaning.substr(own.size()) : meaning), std::string::npos) << help;
  }
}

// Each command's help lists only what it can end with.
TEST(ExitStatus, EachHelpListsOnlyItsOwnStatuses) {
  const struct {
    const char* command;
    std::vector<std::string> statuses;
  } cases[] = {
      {"velmora", {"0", "1", "2", "3", "255", "129, 130, 143"}},
      {"velmora update", {"0", "1", "2", "3", "129, 130, 143"}},
      {"velmora learn", {"0", "2", "3", "129, 130, 143"}},
      {"velmora backtest", {"0", "2", "3", "129, 130, 143"}},
      {"velmora import", {"0", "1", "2", "3", "129, 130, 143"}},
      {"velmora print-preview", {"0", "2", "3", "129, 130, 143"}},
      {"velmora fetch", {"0", "1", "2", "3", "4", "129, 130, 143"}},
  };
  for (const auto& c : cases) {
    const std::string help = exit_status_help(c.command);
    std::vector<std::string> listed;
    std::istringstream lines(help);
    std::string line;
    std::getline(lines, line);  // "Exit status:"
    while (std::getline(lines, line)) listed.push_back(line.substr(2, line.find("  ", 2) - 2));
    EXPECT_EQ(listed, c.statuses) << help;
    const bool chart = std::string(c.command) == "velmora";
    EXPECT_EQ(help.find("left with x") != std::string::npos, chart) << help;
    EXPECT_EQ(help.find("velmora fetch:"), std::string::npos) << help;
  }
}

}  // namespace
}  // namespace shell
