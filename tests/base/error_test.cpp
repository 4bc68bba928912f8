// The one line every error becomes: parts left out when empty, the offending
// text quoted, escaped and cut the same way for every file.
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using base::Error;

TEST(Error, MessageLeavesOutTheEmptyParts) {
  const struct {
    Error error;
    std::string message;
  } cases[] = {
      {{"djia.dat", 17, "12,5", "is not a number"}, "djia.dat: line 17: \"12,5\" is not a number"},
      {{"djia.dat", 6001, "", "more than 6000 values"}, "djia.dat: line 6001: more than 6000 values"},
      {{"maphc30.map", 0, "", "the file ends before the end marker 22222"},
       "maphc30.map: the file ends before the end marker 22222"},
      {{"", 3, "", "a quote is not closed"}, "line 3: a quote is not closed"},
      {{"", 0, "", "no training day"}, "no training day"},
      {{"PRN", 0, "", "unexpected byte 0x41", 7}, "PRN: offset 7: unexpected byte 0x41"},
      {{"PRN", 0, "", "unexpected end of file", 0}, "PRN: offset 0: unexpected end of file"},
      {{"m.map", 2, "x", ""}, "m.map: line 2: \"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(Error, TextIsEscapedAndCut) {
  // The length 10 is needed because the literal holds a NUL that the plain char* constructor would
  // stop at; escape, quote, backslash, 0xFF and NUL come out as \x with two upper-case hex digits,
  // while '[', '2' and 'J' stay as they are.
  const Error control{"f", 1, std::string("a\x1b[2J\"\\\xff\0b", 10), "is not a number"};
  EXPECT_EQ(control.message(), "f: line 1: \"a\\x1B[2J\\x22\\x5C\\xFF\\x00b\" is not a number");
  // 41 characters are cut to 40 followed by "...", while exactly 40 below are quoted whole, so 40
  // is the longest text shown in full.
  const Error long_text{"f", 1, std::string(41, '7'), "is out of range"};
  EXPECT_EQ(long_text.message(), "f: line 1: \"" + std::string(40, '7') + "...\" is out of range");
  EXPECT_EQ(base::quote_text(std::string(40, '7')), "\"" + std::string(40, '7') + "\"");
}

// The kind carries the verb; the other parts stay where they are.
TEST(Error, ReadAndWriteSayTheirVerb) {
  // read and write errors put their verb and the system's text for the errno after the file; with
  // no detail only the verb remains, and the option kind adds no verb at all.
  const struct {
    Error error;
    std::string message;
  } cases[] = {
      {base::read_error("djia.dat", ENOENT), "djia.dat: cannot read: No such file or directory"},
      {base::write_error("x.prd", ENOSPC), "x.prd: cannot write: No space left on device"},
      {base::error_of(base::ErrorKind::read, "djia.dat", ""), "djia.dat: cannot read"},
      {base::error_of(base::ErrorKind::option, "--keys", "\\x needs two hex digits"),
       "--keys: \\x needs two hex digits"},
      {base::system_error("/x", ENOENT, base::ErrorKind::option), "/x: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
  // An error built from file, line, text and reason alone is of the parse kind.
  Error parse{"f", 2, "x", "is not a number"};
  EXPECT_EQ(parse.kind, base::ErrorKind::parse);
}

}  // namespace
