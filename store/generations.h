// The folder's past: before a command changes the data files, they are kept
// as they were in a generation (DIR/generations/NAME/, engine/generations.h),
// which `velmora undo` brings back as one unit.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "store/generation_record.h"

namespace store {

// The files every generation keeps (or records as absent): the history, its
// dates, the pattern map, the forecast stream and its tie.
const std::vector<std::string>& generation_files();

// Keeps the data files of `folder` ("" the current one) as they are now, as a
// generation of `command` ("fetch", "import", "learn", "update", "window"
// for the window's u or its start-up recompute, "undo"), then prunes the oldest beyond what is kept (at least the newest 20
// and every one of the last 30 days). `also` names further files of the
// folder to keep beside the four. Hard links where the file system has them,
// copies otherwise. First it removes what writers killed part way left there
// (temporary files of these files, their second names of processes no longer
// running, generations never put in place). The caller holds the folder's lock and calls it before
// changing any file. A folder without any of the files keeps nothing (true,
// *name ""). False with *error (kind write; nothing is left of the attempt):
// the command then changes nothing.
bool keep_generation(const std::string& folder, const std::string& command, base::Error* error,
                     std::string* name = nullptr, const std::vector<std::string>& also = {});

// Removes generation `name` of `folder` again (the command that kept it
// changed nothing after all), and generations/ with it when that is left empty.
void drop_generation(const std::string& folder, const std::string& name);

// A generation as `undo --list` shows it.
struct GenerationInfo {
  std::string name;
  store::GenerationName when;
  store::GenerationRecord record;
  int closes = -1;        // of its history; -1 when it has none or it cannot be read
  std::string first, last;  // the history's first and last dates; "" when unknown
};

// The generations of `folder`, oldest first. False with *error.
bool list_generations(const std::string& folder, std::vector<GenerationInfo>* generations, base::Error* error);

// DIR/generations (or generations/ for the current folder).
std::string generations_folder(const std::string& folder);

}  // namespace store
