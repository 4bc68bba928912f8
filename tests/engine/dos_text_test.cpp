// The DOS number reader, as a table of texts and what they read as.
#include "engine/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Holds the values read before the reader reached the end or stopped at its first error.
struct Outcome {
  std::vector<float> values;
  std::string error;  // empty when the whole text read
};

// Calls read_float until it reports the end or an error. Values read before an error are kept, so
// a case shows both how far reading got and why it stopped.
Outcome read_floats(std::string_view text) {
  Outcome out;
  DosNumberReader reader(text, "t.dat");
  base::Error error;
  for (;;) {
    float value = 0.0f;
    auto status = reader.read_float(&value, &error);
    if (status == DosNumberReader::Status::end) return out;
    if (status == DosNumberReader::Status::error) {
      out.error = error.message();
      return out;
    }
    out.values.push_back(value);
  }
}

TEST(DosNumberReader, ReadsValuesAsPercentF) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<float> values;
  };
  // A bare CR ends a line just as LF does. Ctrl-Z ends the content even inside a value, so
  // "12\x1a34" reads only 12. Values too small for a float read as a zero of their sign.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"only white space", " \t\n\r\n\v\f", {}},
      {"one per line, LF", "1\n2\n3\n", {1, 2, 3}},
      {"CR LF", "1\r\n2\r\n", {1, 2}},
      {"a CR alone ends a line", "12\r5\n", {12, 5}},
      {"no last line end", "1\n2", {1, 2}},
      {"blank lines, blanks and tabs", "\n\n  1\t\n\n\t 2  \n\n", {1, 2}},
      {"two on a line", "1 2\t3\n", {1, 2, 3}},
      {"Ctrl-Z ends the content", "1\n2\n\x1a" "3\n", {1, 2}},
      {"Ctrl-Z mid-value", "12\x1a" "34", {12}},
      {"Ctrl-Z first", "\x1a" "1\n", {}},
      {"signs", "+2.5 -2.5 -0", {2.5f, -2.5f, -0.0f}},
      {"point forms", "2. .5 -.5", {2.0f, 0.5f, -0.5f}},
      {"exponents", "2.7532e3 2.7532E+3 27532e-1 1e0", {2753.2f, 2753.2f, 2753.2f, 1.0f}},
      {"nearest float", "2753.20", {2753.199951171875f}},
      {"too small reads as zero", "1e-60 -1e-60", {0.0f, -0.0f}},
      {"largest float", "3.4028234e38", {3.4028234e38f}},
  };
  for (const Case& c : cases) {
    Outcome out = read_floats(c.text);
    EXPECT_EQ(out.error, "") << c.name;
    EXPECT_EQ(out.values, c.values) << c.name;
  }
  // The exact comparison shows that 2753.20 reads as the nearest float, 2753.199951171875, and not
  // as a rounded decimal.
  EXPECT_EQ(read_floats("2753.20").values[0], 2753.199951171875f);
}

TEST(DosNumberReader, BadTextNamesFileLineAndText) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"1\n2\n12,5\n", "t.dat: line 3: \"12,5\" is not a number"},
      {"1\r\n\r\n12abc\r\n", "t.dat: line 3: \"12abc\" is not a number"},
      {"abc", "t.dat: line 1: \"abc\" is not a number"},
      {"1e", "t.dat: line 1: \"1e\" is not a number"},
      {"1e+", "t.dat: line 1: \"1e+\" is not a number"},
      {".", "t.dat: line 1: \".\" is not a number"},
      {"-", "t.dat: line 1: \"-\" is not a number"},
      {"1.2.3", "t.dat: line 1: \"1.2.3\" is not a number"},
      {"inf", "t.dat: line 1: \"inf\" is not a number"},
      {"nan", "t.dat: line 1: \"nan\" is not a number"},
      {"0x10", "t.dat: line 1: \"0x10\" is not a number"},
      {"\n\n\n1e39", "t.dat: line 4: \"1e39\" is out of range"},
      {"1\n\x01\xff", "t.dat: line 2: \"\\x01\\xFF\" is not a number"},
      {std::string(50, 'x'), "t.dat: line 1: \"" + std::string(40, 'x') + "...\" is not a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_floats(c.text).error, c.error) << c.text;
}

// Every prefix of a short file reads without a fault: as the values it holds,
// or as an error only where the prefix cuts a value to a bad form.
TEST(DosNumberReader, EveryPrefixOfAShortFile) {
  // Holds both line-end kinds, a signed exponent, a tab before a bare point, two values on one
  // line, and junk hidden behind Ctrl-Z.
  const std::string text = "2753.20\r\n-1.5e+2\r\n\t.25 7\r\n\x1a junk";
  // n runs up to the full size, so the empty prefix and the whole text are both tried.
  for (size_t n = 0; n <= text.size(); ++n) {
    std::string prefix = text.substr(0, n);
    Outcome out = read_floats(prefix);
    // Only a prefix ending in "e", "e+", "-" or a tab then "." leaves a value cut to a bad form,
    // for example "-1.5e". Every other prefix, such as one ending in "2753.2", reads cleanly.
    bool cut_exponent = prefix.ends_with("e") || prefix.ends_with("e+");
    bool cut_sign_or_point = prefix.ends_with("-") || prefix.ends_with("\t.");
    if (cut_exponent || cut_sign_or_point) {
      EXPECT_NE(out.error, "") << n;
    } else {
      EXPECT_EQ(out.error, "") << n;
      EXPECT_LE(out.values.size(), 4u) << n;
    }
  }
  EXPECT_EQ(read_floats(text).values, (std::vector<float>{2753.2f, -150.0f, 0.25f, 7.0f}));
}

TEST(DosNumberReader, WholeNumbers) {
  // read_int accepts a leading + or -. The fourth value, 2.5, is refused because it is not a whole
  // number.
  DosNumberReader reader("0\r\n+30\n-5\n2.5\n", "m.map");
  base::Error error;
  int32_t value = 0;
  ASSERT_EQ(reader.read_int(&value, &error), DosNumberReader::Status::value);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(reader.read_int(&value, &error), DosNumberReader::Status::value);
  EXPECT_EQ(value, 30);
  ASSERT_EQ(reader.read_int(&value, &error), DosNumberReader::Status::value);
  EXPECT_EQ(value, -5);
  ASSERT_EQ(reader.read_int(&value, &error), DosNumberReader::Status::error);
  EXPECT_EQ(error.message(), "m.map: line 4: \"2.5\" is not a whole number");

  // Eleven nines exceed the range of int32_t, so this is out of range rather than not a whole
  // number.
  DosNumberReader big("99999999999", "m.map");
  ASSERT_EQ(big.read_int(&value, &error), DosNumberReader::Status::error);
  EXPECT_EQ(error.message(), "m.map: line 1: \"99999999999\" is out of range");
}

TEST(DosNumberReader, ContentLineEndsByteOrderMarkAndCtrlZ) {
  struct Case {
    std::string_view raw, content;
  } cases[] = {
      {"a\r\nb\r\n\x1a" "c", "a\nb\n"},       // CR LF as before; Ctrl-Z ends the content
      {"1\r2\r3", "1\n2\n3"},                   // old Mac line ends
      {"1\r\r\n2\r", "1\n\n2\n"},                // a CR alone before a CR LF, and at the end
      {"\xEF\xBB\xBF" "1\r\n2", "1\n2"},         // a UTF-8 byte-order mark at the start
      {"1\n\xEF\xBB\xBF" "2", "1\n\xEF\xBB\xBF" "2"},  // ... only there
      {"\xEF\xBB", "\xEF\xBB"},                   // part of one is no mark
  };
  for (const Case& c : cases) EXPECT_EQ(dos_content(c.raw), c.content) << base::quote_text(c.raw);

  // Old Mac files count their lines, so errors name the right one.
  float values[4];
  int count = 0;
  base::Error error;
  EXPECT_TRUE(read_values("\xEF\xBB\xBF" "1\r2.5\r3\r", "djia.dat", values, 4, &count, &error));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(values[1], 2.5f);
  EXPECT_FALSE(read_values("1\r2\rx\r", "djia.dat", values, 4, &count, &error));
  EXPECT_EQ(error.message(), "djia.dat: line 3: \"x\" is not a number");
}

}  // namespace
}  // namespace engine
