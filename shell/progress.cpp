/*
 * Draws a bar of 40 cells on stderr and rewrites it in place with a carriage return. shown_ holds
 * the whole percent last drawn, or -1 when nothing is on the line. show draws only when that
 * number changes, finish ends the line and clear blanks it.
 */
#include "shell/progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace shell {

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), active_(::isatty(STDERR_FILENO) != 0) {}

void ProgressBar::show(double percent) {
  if (!active_) return;
  int whole = static_cast<int>(percent);
  if (whole == shown_) return;
  shown_ = whole;
  constexpr int kWidth = 40;
  // For example, 37.9 % gives whole 37 and 37 * 40 / 100 = 14 filled cells, followed by 26 spaces.
  int filled = whole * kWidth / 100;
  std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(),
               std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), whole);
  std::fflush(stderr);
}

void ProgressBar::finish() {
  if (shown_ >= 0) std::fprintf(stderr, "\n");
}

void ProgressBar::clear() {
  if (shown_ < 0) return;
  // The label, the bar of 40 and its brackets, the percent.
  std::fprintf(stderr, "\r%s\r", std::string(label_.size() + 48, ' ').c_str());
  // Going back to -1 makes the next show redraw even at an unchanged percent, and makes finish
  // print no stray newline.
  shown_ = -1;
}

}  // namespace shell
