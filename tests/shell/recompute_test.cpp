// The stream update as the shell composes it: forecasts, the file, the accuracy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/fileio.h"
#include "shell/app.h"

namespace {

namespace fs = std::filesystem;

// 701 constant closes with an all-zero map and a lookahead of 30 give a known result: accuracy 100
// and one 10-byte line per day 0..700, which is 7010 bytes.
TEST(RecomputeStream, WritesTheFileAndRecomputesAccuracyEvenWhenWritingFails) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-recompute-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto model = std::make_unique<engine::Model>();
  model->days.nod = 700;
  for (int d = 0; d <= 700; ++d) model->days.p[d] = 1000.0f;
  model->pmap.map.assign(engine::kCells, 0.0f);
  model->pmap.flook = 30;
  base::Error error;
  const std::string prd = (dir / "maph30.prd").string();
  ASSERT_TRUE(shell::recompute_stream(*model, prd, nullptr, &error)) << error.message();
  EXPECT_EQ(model->accuracy, 100.0f);
  std::string text;
  ASSERT_TRUE(engine::read_file(prd, &text, &error));
  EXPECT_EQ(text.size(), 701u * 10);

  // Set to a sentinel so that the later check can show accuracy was recomputed even though writing
  // the file failed.
  model->accuracy = -1.0f;
  EXPECT_FALSE(shell::recompute_stream(*model, "/nonexistent/maph30.prd", nullptr, &error));
  EXPECT_EQ(error.message(), "/nonexistent/maph30.prd: cannot write: No such file or directory");
  // Back to 100 from -1: the failed write returned false with its message but did not stop the
  // accuracy from being recomputed.
  EXPECT_EQ(model->accuracy, 100.0f);
  fs::remove_all(dir);
}

}  // namespace
