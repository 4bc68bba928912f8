// The one place where the engine touches the disk: whole files in, whole
// files replaced so that a failure at any moment leaves the old file whole.
#pragma once

#include <string>
#include <string_view>

#include "engine/error.h"

namespace engine {

// Reads the whole file into *content. On failure returns false and *error
// names the path, with the system's reason (e.g. "No such file or directory")
// as its `what`.
bool read_file(const std::string& path, std::string* content, Error* error);

// As read_file, but a file that does not exist reads as empty (true).
bool read_file_or_empty(const std::string& path, std::string* content, Error* error);

// Replaces the file with `content`: writes a temporary file in the same
// folder, flushes and syncs it, renames it over `path`, syncs the folder.
// The new file keeps the old one's permission bits (new files: 0666 less
// umask). On any failure the old file is untouched, the temporary file is
// removed, false is returned and *error names the path with the system's reason.
bool replace_file(const std::string& path, std::string_view content, Error* error);

}  // namespace engine
