// The printed page of the sample chart, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "display/graphics.h"
#include "print/gdump.h"

namespace {

// VELMORA_SOURCE_DIR has to be defined when this test is compiled. The golden files are found
// relative to it.
const std::string kSource = VELMORA_SOURCE_DIR;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GoldenPage, SampleChartDumpsToTheGoldenStream) {
  display::Screen screen;
  base::Error error;
  ASSERT_TRUE(display::read_png(kSource + "/tests/chart/golden/chart_hs0.png", &screen, &error))
      << error.message();
  const std::string expected = slurp(kSource + "/tests/print/golden/chart_hs0.prn");
  // Checking the size first makes a missing golden file, which reads as empty, fail here rather
  // than at its first byte.
  ASSERT_EQ(expected.size(), print::kGdumpSize);

  const std::string actual = print::gdump_bytes(screen);
  ASSERT_EQ(actual.size(), expected.size());
  // Compares byte by byte, so a failure names the first differing offset instead of printing two
  // streams of about 150 kB.
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(actual[i]), static_cast<unsigned char>(expected[i]))
        << "first difference at offset " << i;
  }
}

}  // namespace
