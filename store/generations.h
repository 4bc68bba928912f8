// The folder's past and the one way its data files change: commit() keeps
// the files as they were as a generation (DIR/generations/NAME/,
// store/generation_record.h) and writes the new ones as one unit, and
// `velmora undo` brings a generation back through it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "store/fileio.h"
#include "store/generation_record.h"

namespace store {

// The files every generation keeps (or records as absent): the history, its
// dates, the pattern map, the forecast stream and its tie.
const std::vector<std::string>& generation_files();

// What a commit did.
struct Commit {
  enum Outcome {
    unchanged,  // the files already held what was to be written: nothing written, no generation
    changed,    // written; `generation` holds the files as they were ("" when the folder had none)
    refused,    // nothing was changed (the error says why)
    pending,    // cut short and not yet put back: the next command puts the old files back; they
                // are kept meanwhile as the error says, and in `generation`
  };
  Outcome outcome = unchanged;
  std::string generation;
};

// Changes the data files of `folder` ("" the current one) as `unit` says,
// as one unit, for `command` ("fetch", "import", "learn", "update",
// "window" for the window's u or its start-up recompute, "undo", "fill").
// When any file would change, the files as they are now (the data files and
// `also`, further names of the folder) are kept first as a generation, a
// copy that no later write changes, a file identical to one kept already
// stored once; the generation is put in place with the unit's last file and
// goes again when the unit is put back. Then the oldest beyond what is kept
// are pruned (at least the newest 20 and every one of the last 30 days).
// What killed writers left is swept first: temporaries go, and second names
// of old files go into a generation unless they are kept already. The
// caller holds the folder's lock.
Commit commit(const std::string& folder, const std::string& command, const std::vector<FileContent>& unit,
              base::Error* error, const std::vector<std::string>& also = {});

// A generation as `undo --list` shows it.
struct GenerationInfo {
  std::string name;
  GenerationName when;
  GenerationRecord record;
  bool broken = false;      // its record or its folder cannot be used; `problem` says why
  std::string problem;
  int closes = -1;          // of its history; -1 when it has none or it cannot be read
  std::string first, last;  // the history's first and last dates; "" when unknown
};

// The generations of `folder` in the order they were made, oldest first,
// broken ones among them. False with *error when generations/ itself cannot
// be used (a link, another user's, unreadable).
bool list_generations(const std::string& folder, std::vector<GenerationInfo>* generations, base::Error* error);

// Reads the files of a generation that list_generations found whole, each
// only when it is a regular file of the generation's own: *contents in the
// order of g.record.present. False with *error otherwise.
bool read_generation(const std::string& folder, const GenerationInfo& g, std::vector<std::string>* contents,
                     base::Error* error);

// True when the folder's files are as generation `g` (read by read_generation
// into `contents`) holds them: its kept files with the same bytes, its absent
// ones absent.
bool folder_matches(const std::string& folder, const GenerationInfo& g, const std::vector<std::string>& contents);

// DIR/generations (or generations/ for the current folder).
std::string generations_folder(const std::string& folder);

}  // namespace store
