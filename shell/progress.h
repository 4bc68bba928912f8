// A progress bar on standard error for the batch commands, shown only when
// standard error is a terminal, so that scripts and logs get none.
#pragma once

#include <string>

namespace shell {

class ProgressBar {
 public:
  // `label` leads the bar, e.g. "Updating forecasts".
  explicit ProgressBar(std::string label);
  // Whether the bar is shown at all: standard error is a terminal.
  bool active() const { return active_; }
  // Redraws the bar when the whole percent changes.
  void show(double percent);
  // Ends the bar's line, if one was drawn.
  void finish();
  // Erases the bar, if one was drawn, so that a message can take its line.
  void clear();

 private:
  std::string label_;
  bool active_ = false;
  int shown_ = -1;
};

}  // namespace shell
