// The options every command accepts: --version, and --user-data, which works
// in the user's own data folder ($XDG_DATA_HOME/velmora, by default
// ~/.local/share/velmora), made and filled with the sample data on first use.
// This is how the desktop menu starts the program.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "shell/exit_status.h"

namespace shell {

// "velmora (Velmora Trendwarden) 1.1", the first line of --version.
std::string version_line();

struct CommonOptions {
  bool user_data = false;
};

// Adds --version and --user-data to `app`.
void add_common_options(CLI::App& app, CommonOptions& options);

// The user's data folder: $XDG_DATA_HOME/velmora when that is an absolute
// path, else $HOME/.local/share/velmora; "" when neither can be found.
std::string user_data_folder();

// The folders searched for the sample data, in order: the installed one
// (<datadir>/velmora-sample beside the program's folder) and
// share/velmora-sample in the program's own folder (the build folder). Never
// <datadir>/velmora: for a prefix of ~/.local that is the user's data folder.
std::string sample_data_search_path();

// The first of those folders that holds the sample's djia.dat; "" when none does.
std::string sample_data_folder();

// Reads the installed sample's file `name` into *text, to tell whether the
// data folder `folder` still holds the sample. False when there is no sample
// or `folder` is the sample's own folder (a folder is never its own sample).
bool sample_file(const std::string& folder, const char* name, std::string* text);

// With --user-data: sets *folder to the user's data folder. When that folder
// holds none of the three data files, makes it and copies the sample data
// into it, saying so on stderr. The filling is done under the folder's lock,
// each file through a temporary name and djia.dat last, so that programs
// started at the same time wait for the first one and then find the folder
// filled. Nothing when the command goes on; else the status to end with,
// after a message on stderr: kExitBadInput when no home folder is known,
// kExitWriteFailed when the folder cannot be made or filled. `made`, when
// given, receives what was said about a folder just made.
std::optional<ExitStatus> use_user_data(const CommonOptions& options, std::string* folder,
                                        std::string* made = nullptr);

}  // namespace shell
