// The tie file maph30.for: what the forecast stream beside it was computed
// for, so that a stream of another history (a write cut short between its
// files, a stream copied from elsewhere, closes added by hand) is told from
// the stream of the history beside it. A small text file of its own beside
// the three data files, whose formats stay as they are; every writer of the
// stream writes it in the same unit, after the stream.
//
// It records the history's size and hash, its number of closes, the hash of
// its first kFirstComputedDay closes (the days whose forecasts no update
// computes), the same of the stream file, and the size and hash of the pattern
// map the stream was computed with (a map learned, copied in or brought back
// makes it another map's stream). A folder without one is from before the
// tie: its stream is taken as it is, as always; a tie written before the map
// was tied (its first line ends in 1) holds no map and is taken as the map's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/state.h"

namespace engine {

inline constexpr char kTieFile[] = "maph30.for";

struct StreamTie {
  int closes = 0;                    // of the history, nod + 1
  uint64_t history_size = 0, history_hash = 0;  // djia.dat's bytes
  uint64_t history_head = 0;         // its closes of days 0 to 200, as read
  uint64_t stream_size = 0, stream_hash = 0;    // maph30.prd's bytes
  uint64_t stream_head = 0;          // its forecasts of days 0 to 200, as read
  bool has_map = false;              // false in a tie from before the map was tied
  uint64_t map_size = 0, map_hash = 0;  // maphc30.map's bytes ("" when there is none)
  bool operator==(const StreamTie&) const = default;
};

// The tie of the stream `stream_text` to the history `history_text`, whose
// closes (as the history reader reads them) are in days.p[0..nod], and to the
// pattern map file `map_text` it was computed with.
StreamTie tie_of(std::string_view history_text, const DayArrays& days, std::string_view stream_text,
                 std::string_view map_text);

// The hash of the closes of days 0 to 200 of `days` (fewer in a shorter history).
uint64_t history_head_hash(const DayArrays& days);

// The hash of the forecasts of days 0 to 200 in a stream file's text (0 when
// they do not read).
uint64_t stream_head_hash(std::string_view stream_text);

// The first 201 lines of a stream file's text: the forecasts of the days
// before the first computed day, which no update computes.
std::string_view stream_head_text(std::string_view stream_text);

// The file's text, and back. parse_tie is false on text it did not write.
std::string format_tie(const StreamTie& tie);
bool parse_tie(std::string_view text, StreamTie* tie);

// How the stream in a folder stands to the history beside it.
struct TieVerdict {
  enum State {
    untied,   // no tie file: a folder from before it; the stream is taken as it is
    belongs,  // the stream was computed for this history and not changed since
    foreign,  // it was not, or the tie file cannot be read: the stream is recomputed
  };
  State state = untied;
  // Whether the stream's forecasts of days 0 to 200, which no update
  // computes, may be kept: they were written with the tie for the same
  // first closes as the history's now. Always so when untied.
  bool head_kept = true;
  int tied_closes = -1;     // foreign: the closes the stream was computed for (-1 unknown)
  bool history_changed = false;  // foreign: the history is not the one tied
  bool stream_changed = false;   // foreign: the stream is not the one written with the tie
  bool map_changed = false;      // foreign: the map is not the one the stream was computed with
};

// Judges the stream `stream_text` beside the history `history_text` (read
// into `days`) and the pattern map file `map_text` ("" when there is none)
// by the tie file's text (`tie_exists` false: no tie file).
TieVerdict judge_tie(bool tie_exists, std::string_view tie_text, std::string_view history_text,
                     const DayArrays& days, std::string_view stream_text, std::string_view map_text);

// Why a foreign stream is recomputed, for the line on stderr:
// "djia.dat has changed since it was computed (2528 closes then, 2531 now)".
std::string foreign_reason(const TieVerdict& verdict, const DayArrays& days);

// What a foreign stream was not computed for: "the pattern map" when only the
// map changed, else "the history".
std::string foreign_what(const TieVerdict& verdict);

}  // namespace engine
