// The one map from an error's kind to the exit status, and the one table of
// what each status means, as the help texts print it and the README and the
// manual page repeat it.
#include "shell/exit_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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
      {ErrorKind::installation, kExitWriteFailed}, {ErrorKind::unreachable, kExitUnreachable},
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
  const std::string help = exit_status_help();
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    const std::string status = row.status, meaning = row.meaning;
    EXPECT_NE(readme.find("| " + status + " | " + meaning + " |"), std::string::npos) << "README: " << status;
    EXPECT_NE(manual.find(".B " + status + "\n" + meaning + "\n"), std::string::npos) << "manual: " << status;
    EXPECT_NE(help.find(" " + status + " "), std::string::npos) << help;
    EXPECT_NE(help.find(meaning), std::string::npos) << help;
  }
}

}  // namespace
}  // namespace shell
