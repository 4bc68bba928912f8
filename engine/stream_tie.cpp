// The tie between the forecast stream and its history: hashes, the file's
// text, and the verdict on a stream found beside a history.
#include "engine/stream_tie.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/dos_text.h"
#include "engine/forecast.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"

namespace engine {
namespace {

// The first line: ties written before the map was tied end in 1 and hold no
// map line; those of now end in 2 and must hold one.
constexpr char kFirstLineNoMap[] = "velmora forecast stream tie 1";
constexpr char kFirstLine[] = "velmora forecast stream tie 2";

// A 64-bit hash of bytes, eight at a time (not for an adversary: it tells a
// changed file from the one written, as a size alone cannot).
uint64_t hash_bytes(const void* data, size_t size) {
  constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdULL;
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ size;
  size_t i = 0;
  // Reads whole 8-byte words in memory order; memcpy reads each word whatever the alignment of
  // data.
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  // The 1 to 7 leftover bytes fill the low-addressed bytes of a zeroed word. For example, size 11
  // hashes one full word, then a word holding bytes 8 to 10.
  if (i < size) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, size - i);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  // A last xor-shift and multiply round, so that the high bits of the state reach the low bits of
  // the result.
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

uint64_t hash_text(std::string_view text) { return hash_bytes(text.data(), text.size()); }

}  // namespace

// Counts kFirstComputedDay lines ended by a newline and returns them with the last newline. If the
// text runs out first, or its last line has no newline, the whole text is the head. With a count
// of 3, "a\nb\nc\nd\n" gives "a\nb\nc\n" and "a\nb" gives "a\nb".
std::string_view stream_head_text(std::string_view stream_text) {
  size_t at = 0;
  for (int line = 0; line < kFirstComputedDay; ++line) {
    const size_t end = stream_text.find('\n', at);
    if (end == std::string_view::npos) return stream_text;
    at = end + 1;
  }
  return stream_text.substr(0, at);
}


uint64_t stream_head_hash(std::string_view stream_text) {
  // As values, so that a short stream and the same one padded with the 0s of
  // days it did not reach are the same forecasts.
  std::vector<float> head;
  base::Error error;
  // When the head does not read, the hash is 0, not an error, so it compares equal only to a tied
  // head that was also 0.
  if (!read_values(stream_head_text(stream_text), {}, &head, &error)) return 0;
  // Pads with 0.0f up to kFirstComputedDay values, so a head of 150 read values hashes as those
  // 150 values followed by zeros. Only the first kFirstComputedDay values are hashed.
  head.resize(std::max<size_t>(head.size(), kFirstComputedDay), 0.0f);
  return hash_bytes(head.data(), sizeof(float) * kFirstComputedDay);
}

uint64_t history_head_hash(const DayArrays& days) {
  // Hashes days 0 to last, that is min(nod + 1, kFirstComputedDay) closes. For example, nod 100
  // hashes 101 floats. Unlike the stream head this is not padded, so days.p must hold at least
  // last + 1 values.
  const int last = days.nod < kFirstComputedDay ? days.nod : kFirstComputedDay - 1;
  return hash_bytes(days.p.data(), sizeof(float) * static_cast<size_t>(last + 1));
}

StreamTie tie_of(std::string_view history_text, const DayArrays& days, std::string_view stream_text,
                 std::string_view map_text) {
  StreamTie tie;
  // nod is the last day's index, so nod + 1 is the number of closes.
  tie.closes = days.nod + 1;
  tie.history_size = history_text.size();
  tie.history_hash = hash_text(history_text);
  tie.history_head = history_head_hash(days);
  tie.stream_size = stream_text.size();
  tie.stream_hash = hash_text(stream_text);
  tie.stream_head = stream_head_hash(stream_text);
  // A tie made now always records the map; an absent map passed as "" still counts, with size 0.
  tie.has_map = true;
  tie.map_size = map_text.size();
  tie.map_hash = hash_text(map_text);
  return tie;
}

std::string format_tie(const StreamTie& tie) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s\n"
                "# What maph30.prd was computed for, written with it by velmora. Without\n"
                "# this file the stream is taken as it is; with it, a stream of another\n"
                "# history or of another pattern map is recomputed.\n"
                "closes %d\n"
                "history %" PRIu64 " %016" PRIx64 " head %016" PRIx64 "\n"
                "stream %" PRIu64 " %016" PRIx64 " head %016" PRIx64 "\n",
                tie.has_map ? kFirstLine : kFirstLineNoMap, tie.closes, tie.history_size, tie.history_hash,
                tie.history_head, tie.stream_size, tie.stream_hash, tie.stream_head);
  // The map line follows only under the first line that promises one, which is what parse_tie's
  // map == with_map check needs when it reads the text back.
  std::string formatted = text;
  if (tie.has_map) {
    std::snprintf(text, sizeof text, "map %" PRIu64 " %016" PRIx64 "\n", tie.map_size, tie.map_hash);
    formatted += text;
  }
  return formatted;
}

bool parse_tie(std::string_view text, StreamTie* tie) {
  // Text over 4096 bytes is refused before any copy or scan.
  if (text.size() > 4096) return false;
  // The copy is NUL-terminated, which strchr and sscanf rely on.
  const std::string copy(text);
  const char* at = copy.c_str();
  StreamTie got;
  bool first = true, closes = false, history = false, stream = false, map = false, with_map = false;
  while (*at != '\0') {
    const char* end = std::strchr(at, '\n');
    const std::string line(at, end ? static_cast<size_t>(end - at) : std::strlen(at));
    // Steps past the newline, or onto the terminator when the last line has none.
    at = end ? end + 1 : at + line.size();
    int used = -1;
    if (first) {
      // The first line must match exactly, so a trailing '\r' makes the text unreadable.
      if (line != kFirstLine && line != kFirstLineNoMap) return false;
      with_map = line == kFirstLine;
      first = false;
    } else if (line.empty() || line[0] == '#') {
      continue;
    } else if (std::sscanf(line.c_str(), "closes %d%n", &got.closes, &used) == 1 && used == int(line.size())) {
      closes = true;
    } else if (std::sscanf(line.c_str(), "history %" SCNu64 " %" SCNx64 " head %" SCNx64 "%n", &got.history_size,
                           &got.history_hash, &got.history_head, &used) == 3 &&
               used == int(line.size())) {
      history = true;
    } else if (std::sscanf(line.c_str(), "stream %" SCNu64 " %" SCNx64 " head %" SCNx64 "%n", &got.stream_size,
                           &got.stream_hash, &got.stream_head, &used) == 3 &&
               used == int(line.size())) {
      stream = true;
    } else if (with_map &&
               std::sscanf(line.c_str(), "map %" SCNu64 " %" SCNx64 "%n", &got.map_size, &got.map_hash, &used) == 2 &&
               used == int(line.size())) {
      map = true;
    } else {
      return false;
    }
  }
  // Every kind of line must have appeared, and a map line exactly when the first line promises
  // one. Empty text never leaves the loop's first state, so it fails here.
  if (!(closes && history && stream && map == with_map)) return false;
  got.has_map = with_map;
  *tie = got;
  return true;
}

TieVerdict judge_tie(bool tie_exists, std::string_view tie_text, std::string_view history_text,
                     const DayArrays& days, std::string_view stream_text, std::string_view map_text) {
  TieVerdict verdict;
  // No tie file: untied, with head_kept left true.
  if (!tie_exists) return verdict;
  StreamTie tied;
  // An unreadable tie leaves tied_closes at -1, which foreign_reason reads as a tie not written by
  // this program.
  if (!parse_tie(tie_text, &tied)) {
    verdict.state = TieVerdict::foreign;
    verdict.head_kept = false;
    verdict.history_changed = verdict.stream_changed = true;
    return verdict;
  }
  // Builds the tie of what is on disk now and compares it field by field with the recorded one.
  const StreamTie now = tie_of(history_text, days, stream_text, map_text);
  verdict.history_changed = now.history_size != tied.history_size || now.history_hash != tied.history_hash;
  verdict.stream_changed = now.stream_size != tied.stream_size || now.stream_hash != tied.stream_hash;
  // A tie from before the map was tied is taken as the map's.
  verdict.map_changed = tied.has_map && (now.map_size != tied.map_size || now.map_hash != tied.map_hash);
  // Nothing differs: the stream belongs, and its head may be kept.
  if (!verdict.history_changed && !verdict.stream_changed && !verdict.map_changed) {
    verdict.state = TieVerdict::belongs;
    return verdict;
  }
  verdict.state = TieVerdict::foreign;
  verdict.tied_closes = tied.closes;
  // Head hashes decide whether the first forecasts survive. For example, closes appended to the
  // history change its hash but not the hash of its first closes, so that part of the stream is
  // kept.
  verdict.head_kept = now.history_head == tied.history_head && now.stream_head == tied.stream_head;
  return verdict;
}

std::string foreign_reason(const TieVerdict& verdict, const DayArrays& days) {
  // A negative tied_closes, as set when the tie did not parse.
  if (verdict.tied_closes < 0) return std::string(kTieFile) + ", which says what it was computed for, is not one velmora wrote";
  // A changed history is reported before a map or stream change and names the map too. For
  // example: "(2528 closes then, 2531 now), and so has" the map file.
  if (verdict.history_changed) {
    const int now = days.nod + 1;
    std::string reason = std::string(kHistoryFile) + " has changed since it was computed";
    if (verdict.tied_closes != now) {
      reason += " (" + std::to_string(verdict.tied_closes) + " closes then, " + std::to_string(now) + " now)";
    }
    if (verdict.map_changed) reason += ", and so has " + std::string(kMapFile);
    return reason;
  }
  if (verdict.map_changed) {
    return std::string(kMapFile) + " has changed since it was computed (a map learned, copied in or brought back?)";
  }
  // Neither history nor map changed, so the stream file itself differs from the one written.
  return std::string(kPrdFile) + " has changed since it was written (copied from elsewhere?)";
}

std::string foreign_what(const TieVerdict& verdict) {
  // A change of the stream alone is also reported as "the history".
  return verdict.map_changed && !verdict.history_changed ? "the pattern map" : "the history";
}

}  // namespace engine
