// The merge rules, in the order a row meets them: before the history (left
// out), inside it (held against it), after its last dated close (dating the
// undated closes first), new; then what the rows together must show: the
// history's last days among them, no revision, no hole, no jump.
#include "engine/merge.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/dates.h"

namespace engine {
namespace {

// Closes are held against each other to the cent: the value times 100, rounded in double, so
// 101.234 gives 10123 and 101.236 gives 10124.
long long cents(float value) { return std::llround(static_cast<double>(value) * 100.0); }

// A close known only as a value: the shortest text that reads back as it.
std::string shortest(float value) {
  char text[64];
  // std::to_chars without a precision gives the shortest text that reads back as the same float;
  // "?" only when the conversion reports an error.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string count_of(size_t n, const char* one, const char* many) {
  // count_of(1, "close", "closes") gives "1 close", and a count of 3 gives "3 closes".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The index in `imported` of the row dated `date` (a date it holds).
size_t row_of(const ImportedCloses& imported, int date) {
  // Binary search, so imported.dates must be ascending, as parse_price_csv leaves them; for a date
  // not held it gives the insertion point.
  return static_cast<size_t>(std::lower_bound(imported.dates.begin(), imported.dates.end(), date) -
                             imported.dates.begin());
}

}  // namespace

bool append_closes(const std::vector<std::string>& texts, const DayArrays& days, const std::vector<int>& dates,
                   const ImportedCloses& imported, const std::string& history_path, AppendedHistory* out,
                   base::Error* error, const MergePolicy& policy) {
  const std::string history_name = base::printable(history_path);  // as the messages name it
  AppendedHistory result;
  result.closes = texts;
  result.dates = dates;
  // days.p must hold at least texts.size() closes; values then match the history's texts index for
  // index.
  result.values.assign(days.p.begin(), days.p.begin() + static_cast<long>(texts.size()));
  // Names the imported row's line and date; the file name is left empty.
  const auto refuse = [&](size_t i, std::string what) {
    *error = base::Error{"", imported.lines[i], iso_date(imported.dates[i]), std::move(what)};
    return false;
  };
  const auto value_of = [&imported](size_t i) {
    // Imported values are used when present, otherwise the close text is read back as the history
    // reader would.
    return i < imported.values.size() ? imported.values[i] : close_value(imported.closes[i]);
  };
  const int first = dates.empty() ? 0 : dates.front();
  const int last = dates.empty() ? 0 : dates.back();
  // Unattended, only the last dated days are held to the history: a source
  // revises its old closes.
  const size_t held = std::min(dates.size(), static_cast<size_t>(kOverlapDays));
  // With held 5, held_from is the date of the fifth dated day from the end, and older rows only
  // feed old_revisions; attended, held_from is INT_MIN so no row is older.
  const int held_from = policy.unattended && !dates.empty() ? dates[dates.size() - held] : INT_MIN;
  // Closes after the last dated one (added by hand, or left by an interrupted
  // write) take the dates of the next rows, which must hold the same closes.
  const size_t undated = dates.empty() ? 0 : texts.size() - std::min(texts.size(), dates.size());
  const auto what_to_do = [&] {
    const std::string lines = undated == 1 ? "line " + std::to_string(texts.size())
                                           : "lines " + std::to_string(dates.size() + 1) + " to " +
                                                 std::to_string(texts.size());
    if (policy.unattended) {
      return "correct or remove the " + count_of(undated, "undated close", "undated closes") + " of " + history_name +
             " (" + lines + ") and fetch again";
    }
    return "remove the " + std::to_string(undated) + (undated == 1 ? " undated close" : " undated closes") +
           " from " + history_name + " (" + lines + ") and append again, or import the whole history without --append";
  };
  int compared = 0;               // rows held against the history's closes
  std::vector<size_t> revisions;  // rows whose close differs from the history's
  std::vector<size_t> fills;      // rows of days the history lacks among those held to it
  std::vector<size_t> old_revisions;  // rows revising a close before those days
  for (size_t i = 0; i < imported.closes.size(); ++i) {
    const int date = imported.dates[i];
    // With no dates in the history, these checks pass every row on and undated is 0, so each row
    // is added.
    if (!dates.empty() && date < first) continue;  // before the history
    if (!dates.empty() && date < held_from) {
      // Before the days held to the history (unattended): a close the source
      // revised there is named, and the history keeps its own.
      const auto at = std::lower_bound(dates.begin(), dates.end(), date);
      const size_t day = static_cast<size_t>(at - dates.begin());
      // Only a day the history holds and that differs to the cent is recorded; the history's close
      // stays either way.
      if (at != dates.end() && *at == date && cents(days.p[day]) != cents(value_of(i))) old_revisions.push_back(i);
      continue;
    }
    // Here the row's date lies from held_from (or first, when attended) up to the history's last
    // date.
    if (!dates.empty() && date <= last) {
      const auto at = std::lower_bound(dates.begin(), dates.end(), date);
      // Unattended, a missing day is collected and inserted after the loop; attended, it stops the
      // merge at once.
      if (at == dates.end() || *at != date) {
        // A day the source had no close for yet when the history was written
        // (FRED's "."): filled in its place once the source has one.
        if (policy.unattended) {
          fills.push_back(i);
          continue;
        }
        return refuse(i, "is not a day of " + history_name + ", which runs from " + iso_date(first) + " to " +
                             iso_date(last) + " without it");
      }
      // Counted before the comparison, so a revised close also shows that the source holds the
      // history's days.
      ++compared;
      const size_t day = static_cast<size_t>(at - dates.begin());
      const float kept = days.p[day];
      const float given = value_of(i);
      if (cents(kept) != cents(given)) {
        // Unattended revisions wait for the policy check below; attended, the first difference
        // refuses.
        if (policy.unattended) {
          revisions.push_back(i);
          continue;
        }
        return refuse(i, "closes at " + shown_close(imported.closes[i], given) + " here but at " +
                             shown_close(day < texts.size() ? texts[day] : std::string(), kept) + " in " +
                             history_name);
      }
      ++result.agreed;
      continue;
    }
    // The first rows after the last dated day are matched in order to the undated closes: row
    // number dated_again must equal history close dates.size() + dated_again to the cent, and only
    // lends its date.
    if (static_cast<size_t>(result.dated_again) < undated) {
      const size_t day = dates.size() + static_cast<size_t>(result.dated_again);
      if (cents(days.p[day]) != cents(value_of(i))) {
        return refuse(i, "closes at " + shown_close(imported.closes[i], value_of(i)) + " here but close " +
                             std::to_string(day + 1) + " of " + history_name + ", the first after its last dated day (" +
                             iso_date(last) + "), is " + shown_close(texts[day], days.p[day]) +
                             ": the closes without a date must be the file's next rows, in order; " + what_to_do());
      }
      result.dates.push_back(date);
      ++result.dated_again;
      ++compared;
      continue;
    }
    // Only rows past the undated closes become new closes.
    result.closes.push_back(imported.closes[i]);
    result.dates.push_back(date);
    result.values.push_back(value_of(i));
    ++result.added;
  }
  // Fewer rows after the last date than undated closes would leave some closes without a date, so
  // the merge fails.
  if (static_cast<size_t>(result.dated_again) < undated) {
    const int rows = result.dated_again;
    *error = base::Error{"", 0, "",
                   "has " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " after " + iso_date(last) +
                       ", the last dated day of " + history_name + ", which holds " + std::to_string(undated) +
                       (undated == 1 ? " close after it without a date" : " closes after it without dates") +
                       (policy.unattended ? ": fetch from a source whose rows go on from " : ": append from a file whose rows go on from ") +
                       iso_date(last) + " and hold those closes, or " + what_to_do()};
    return false;
  }
  const auto held_days = [&] {
    return "the last " + count_of(held, "dated day", "dated days") + " of " + history_name + " (" +
           iso_date(held_from) + " to " + iso_date(last) + ")";
  };
  // With no row compared (fills do not count), nothing ties the new rows to the history, so an
  // unattended merge fails.
  if (policy.unattended && !dates.empty() && compared == 0) {
    *error = base::Error{"", 0, "",
                         "runs from " + iso_date(imported.dates.front()) + " to " + iso_date(imported.dates.back()) +
                             " and holds none of " + held_days() +
                             ", the days it must agree with to the cent: nothing shows that its new rows go on "
                             "from the history; fetch from a source that holds those days, or --replace makes it "
                             "the history"};
    return false;
  }
  // Only the first three revisions are listed, then a count of the rest; with accept_revisions
  // each replaces the history's close at its index, found in dates, which index the history's
  // closes too.
  if (!revisions.empty()) {
    std::string list;
    for (size_t n = 0; n < revisions.size(); ++n) {
      const size_t i = revisions[n];
      const size_t day = static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), imported.dates[i]) -
                                             dates.begin());
      // The break comes before the fourth is replaced; the loop after the policy check replaces
      // the fourth onward.
      if (n == 3) {
        list += ", and " + std::to_string(revisions.size() - 3) + " more";
        break;
      }
      list += (n == 0 ? "" : ", ") + iso_date(imported.dates[i]) + ": " + shown_close(imported.closes[i], value_of(i)) +
              " here, " + shown_close(texts[day], days.p[day]) + " in the history";
      if (policy.accept_revisions) {
        result.closes[day] = imported.closes[i];
        result.values[day] = value_of(i);
      }
    }
    // Without accept_revisions the merge fails, and result, with the three already copied, is
    // dropped.
    if (!policy.accept_revisions) {
      *error = base::Error{"", 0, "",
                           "revises " + count_of(revisions.size(), "close", "closes") + " of " + held_days() + ": " +
                               list + "; --accept-revisions takes the source's closes for those days"};
      return false;
    }
    for (size_t n = 3; n < revisions.size(); ++n) {  // the rest, beyond the list
      const size_t i = revisions[n];
      const size_t day = static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), imported.dates[i]) -
                                             dates.begin());
      result.closes[day] = imported.closes[i];
      result.values[day] = value_of(i);
    }
    result.revised = static_cast<int>(revisions.size());
    // revisions_taken holds the same list of at most three that the note gives.
    result.revisions_taken = list;
    result.notes.push_back(base::Error{history_path, 0, "",
                                       "took the source's " + count_of(revisions.size(), "close", "closes") +
                                           " for " + list});
  }
  if (!old_revisions.empty()) {
    std::string list;
    // Every kept revision goes into kept_revisions, while the note lists three and counts the
    // rest.
    for (size_t n = 0; n < old_revisions.size(); ++n) {
      const size_t i = old_revisions[n];
      const size_t day = static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), imported.dates[i]) -
                                             dates.begin());
      result.kept_revisions.push_back(iso_date(imported.dates[i]) + ": " + shown_close(imported.closes[i], value_of(i)) +
                                      " here, " + shown_close(texts[day], days.p[day]) + " in the history");
      if (n < 3) list += (n == 0 ? "" : ", ") + result.kept_revisions.back();
    }
    if (old_revisions.size() > 3) list += ", and " + std::to_string(old_revisions.size() - 3) + " more";
    result.notes.push_back(base::Error{
        history_path, 0, "",
        std::string("keeps its own ") + (old_revisions.size() == 1 ? "close" : "closes") + " for " +
            count_of(old_revisions.size(), "day", "days") + " before " + held_days() + " that the source revised: " +
            list + " (to take the source's, correct " + history_name + " by hand, or --replace makes the fetched "
            "series the history)"});
  }
  // The days the source had no close for yet, in their places.
  for (const size_t i : fills) {
    // Fills are in ascending date order and each goes to its lower_bound in the merged dates,
    // shifting every later close by one, including closes already added past the last date.
    const size_t at = static_cast<size_t>(std::lower_bound(result.dates.begin(), result.dates.end(), imported.dates[i]) -
                                          result.dates.begin());
    result.closes.insert(result.closes.begin() + static_cast<long>(at), imported.closes[i]);
    result.dates.insert(result.dates.begin() + static_cast<long>(at), imported.dates[i]);
    result.values.insert(result.values.begin() + static_cast<long>(at), value_of(i));
    result.filled.push_back(imported.dates[i]);
    // Only the close before the filled day is checked; at index 0 there is none and was is 0,
    // which skips the check. Example: 100 then 62 gives part -38, named as 38% below.
    const float was = at > 0 ? result.values[at - 1] : 0.0f;
    const float now = result.values[at];
    if (was > 0 && std::fabs(static_cast<double>(now) - was) > kJumpPart * was && !policy.allow_jump) {
      const long part = std::lround(100.0 * (static_cast<double>(now) - was) / was);
      return refuse(i, "fills a day " + history_name + " lacks with " + shown_close(imported.closes[i], now) + ", " +
                           std::to_string(std::labs(part)) + (part > 0 ? "% above " : "% below ") +
                           shown_close(result.closes[at - 1], was) + " on " + iso_date(result.dates[at - 1]) +
                           ": a jump of more than 30% is taken for a mistake in the source; --allow-jump adds it "
                           "all the same");
    }
  }
  if (!fills.empty()) {
    std::string list;
    for (const size_t i : fills) {
      list += (list.empty() ? "" : ", ") + iso_date(imported.dates[i]) + ": " +
              shown_close(imported.closes[i], value_of(i));
    }
    result.notes.push_back(base::Error{
        history_path, 0, "",
        "had no close for " + count_of(fills.size(), "day", "days") + " among " + held_days() +
            ", which the source has now; filled " + (fills.size() == 1 ? "it in its place" : "them in their places") +
            " with the source's " + (fills.size() == 1 ? "close, " : "closes, ") + list});
  }
  // Each new close against the one before it: a hole, a jump.
  const size_t first_added = texts.size() + fills.size();
  // Added closes start after the history's closes and the inserted fills; index 0 occurs only when
  // the history was empty, and then the first close has nothing before it.
  for (size_t at = first_added; at < result.closes.size(); ++at) {
    if (at == 0) continue;
    // The imported row with this date, so messages name its line.
    const size_t row = row_of(imported, result.dates[at]);
    const std::string before = iso_date(result.dates[at - 1]) + (at == first_added ? ", the last date of " + history_name
                                                                                    : ", the row before it");
    const int gap = result.dates[at] - result.dates[at - 1];
    // A gap longer than kLongGapDays refuses only when unattended without allow_gap; otherwise it
    // is kept with a note.
    if (gap > kLongGapDays) {
      const std::string what = "comes " + std::to_string(gap) + " days after " + before;
      if (policy.unattended && !policy.allow_gap) {
        return refuse(row, what + ": the days between are missing from the source; --allow-gap adds it all the same");
      }
      result.notes.push_back(base::Error{"", imported.lines[row], iso_date(result.dates[at]),
                                         what + (policy.unattended ? "; added all the same (--allow-gap)"
                                                                   : "; added all the same (if days are missing "
                                                                     "between them, import a file that holds them "
                                                                     "without --append)")});
    }
    const float was = result.values[at - 1];
    const float now = result.values[at];
    // A change of more than kJumpPart of the previous close likewise refuses only when unattended
    // without allow_jump; otherwise it is kept with a note.
    if (was > 0 && std::fabs(static_cast<double>(now) - was) > kJumpPart * was) {
      // part is the signed percentage, rounded: 100 then 140 gives 40, shown as 40% above.
      const long part = std::lround(100.0 * (static_cast<double>(now) - was) / was);
      const std::string what = "closes at " + shown_close(result.closes[at], now) + ", " + std::to_string(std::labs(part)) +
                               (part > 0 ? "% above " : "% below ") + shown_close(result.closes[at - 1], was) + " on " +
                               before;
      if (policy.unattended && !policy.allow_jump) {
        return refuse(row, what + ": a jump of more than 30% is taken for a mistake in the source; --allow-jump "
                                  "adds it all the same");
      }
      result.notes.push_back(
          base::Error{"", imported.lines[row], iso_date(result.dates[at]), what + "; added all the same"});
    }
  }
  if (result.dated_again > 0) {
    // The dated-again closes follow the history's dated closes and the fills inserted among them,
    // so their index shifts by fills.size().
    const size_t from = dates.size() + fills.size();
    result.notes.push_back(base::Error{
        history_path, 0, "",
        undated == 1 ? "its last close had no date; dated it " + iso_date(result.dates[from]) +
                           " from the file's row, which agrees with it to the cent"
                     : "its last " + std::to_string(undated) + " closes had no dates; dated them " +
                           iso_date(result.dates[from]) + " to " + iso_date(result.dates[first_added - 1]) +
                           " from the file's rows, which agree with them to the cent"});
  }
  *out = std::move(result);
  return true;
}

// Merges a price file whose day order may be open; with one reading, or a history without dates to
// choose by, the first reading is merged as it is.
bool append_from_csv(std::string_view csv_text, const ImportOptions& options, const std::vector<std::string>& texts,
                     const DayArrays& days, const std::vector<int>& dates, const std::string& history_path,
                     AppendedHistory* out, base::Error* error, const MergePolicy& policy) {
  const std::string history_name = base::printable(history_path);  // as the messages name it
  PriceReadings read;
  if (!read_price_readings(csv_text, options, &read, error)) return false;
  if (read.readings.size() == 1 || dates.empty()) {
    PriceReading& only = read.readings.front();
    if (!only.ok) return (*error = only.error, false);
    return append_closes(texts, days, dates, only.closes, history_path, out, error, policy);
  }

  // The file alone does not settle the order of day and month: take the
  // reading whose first new day comes soonest after the history's last date.
  struct Merged {
    const PriceReading* reading;
    AppendedHistory merged;
    base::Error error;
    bool ok = false;
    // The first added date: added closes are the last entries of merged.dates; called only when
    // added is above 0.
    int first_new() const { return merged.dates[merged.dates.size() - static_cast<size_t>(merged.added)]; }
  };
  std::vector<Merged> tried;
  // Each reading is merged on its own; a reading that failed to parse keeps its error and is not
  // merged.
  for (const PriceReading& r : read.readings) {
    Merged& m = tried.emplace_back(Merged{&r, {}, r.error, false});
    m.ok = r.ok && append_closes(texts, days, dates, r.closes, history_path, &m.merged, &m.error, policy);
  }
  Merged* taken = nullptr;
  for (Merged& m : tried) {
    // Takes the reading that adds closes and whose first new date is earliest; on a tie the
    // month-first reading, tried first, stays.
    if (m.ok && m.merged.added > 0 && (!taken || m.first_new() < taken->first_new())) taken = &m;
  }
  if (!taken) {
    // Nothing new either way: the month-first reading, as for a whole import.
    Merged& first = tried[0].ok || !tried[1].ok ? tried[0] : tried[1];
    if (!first.ok) return (*error = first.error, false);
    *out = std::move(first.merged);
    return true;
  }
  const Merged& other = taken == &tried[0] ? tried[1] : tried[0];
  const int first_new = taken->first_new();
  // The line of the first new row in the taken reading, whose written date the note quotes.
  const int line = taken->reading->closes.lines[row_of(taken->reading->closes, first_new)];
  const bool day_first = taken->reading->order == DayOrder::day_first;
  const std::string why = other.ok ? "of the two readings it follows " + iso_date(dates.back()) +
                                         ", the last date of " + history_name + ", more closely"
                                   : "the other reading does not fit " + history_name;
  *out = std::move(taken->merged);
  // The note goes before the merge's own notes and names the --date-format that reads the dates
  // the other way.
  out->notes.insert(out->notes.begin(),
                    base::Error{"", line, read.written_date(line),
                                std::string("is read ") + (day_first ? "day first" : "month first") + " as " +
                                    iso_date(first_new) +
                                    ": the file's dates do not settle the order of day and month, and " + why +
                                    " (--date-format " + (day_first ? "mdy" : "dmy") + " reads them " +
                                    (day_first ? "month" : "day") + " first)"});
  return true;
}

// Dates a history that has none: finds the latest run of rows agreeing to the cent with its last k
// closes (k at most kOverlapDays), then requires every earlier close to match its row one for one,
// and gives the dates of rows offset to end, one per close.
bool date_history_from(const DayArrays& days, int closes, const ImportedCloses& imported,
                       const std::string& history_path, std::vector<int>* dates, base::Error* error) {
  const std::string history_name = base::printable(history_path);
  const size_t count = static_cast<size_t>(std::max(closes, 0));
  const size_t k = std::min(count, static_cast<size_t>(kOverlapDays));
  const std::vector<float>& values = imported.values;
  // An empty history, or a negative count, gets no dates and succeeds.
  if (k == 0) return (dates->clear(), true);
  // The latest row that ends a run agreeing with the history's last k closes.
  size_t end = values.size();
  // The test before the decrement runs j from values.size() - 1 down to k - 1, so values[j - m]
  // never goes below row 0; with fewer than k rows the loop never runs. Row j - m is held against
  // history close count - 1 - m.
  for (size_t j = values.size(); j-- >= k;) {
    bool agree = true;
    for (size_t m = 0; m < k && agree; ++m) agree = cents(values[j - m]) == cents(days.p[count - 1 - m]);
    if (agree) {
      end = j;
      break;
    }
    if (j == k - 1) break;
  }
  const std::string last_closes = (k == count ? "the " : "the last ") + count_of(k, "close", "closes") + " of " +
                                  history_name;
  if (end == values.size()) {
    *error = base::Error{"", 0, "",
                         "holds no " + count_of(k, "row", "rows in a row") + " that agree with " + last_closes +
                             " to the cent, so it cannot date " + history_name +
                             ", which has none of its own: import the history with its dates (velmora import "
                             "FILE), or --replace makes the fetched series the history"};
    return false;
  }
  // Example: 500 closes whose run ends at row 300 have only rows 0 to 300, 301 rows, which is 199
  // short.
  if (end + 1 < count) {
    *error = base::Error{"", 0, "",
                         "agrees with " + last_closes + " up to " + iso_date(imported.dates[end]) +
                             " but reaches back only to " + iso_date(imported.dates.front()) + ", " +
                             count_of(count - end - 1, "close", "closes") + " short of the first of " +
                             history_name + ", which has no dates of its own: fetch once from a source that holds "
                             "the whole history (--source stooq), or import the history with its dates (velmora "
                             "import FILE), or --replace makes the fetched series the history"};
    return false;
  }
  // Every close before them must be its row's to the cent: a close the
  // source lacks, or one it has that the history lacks, would otherwise date
  // every close before it a day off.
  const size_t offset = end + 1 - count;
  // offset is the row of history close 0: with 500 closes and end 620 it is 121, so close i is row
  // 121 + i. The check runs from the newest close not yet matched back, so the first mismatch
  // reported is the one nearest the agreeing run.
  for (size_t i = count - k; i-- > 0;) {
    const size_t row = offset + i;
    if (cents(values[row]) == cents(days.p[i])) continue;
    *error = base::Error{"", imported.lines[row], iso_date(imported.dates[row]),
                         "closes at " + shown_close(imported.closes[row], values[row]) + " here but close " +
                             std::to_string(i + 1) + " of " + history_name + ", which would take this date, is " +
                             shortest(days.p[i]) + ": the history and the source do not hold the same days "
                             "(a close missing from one of them, or revised), so the source cannot date " +
                             history_name + ", which has no dates of its own: import the history with its dates "
                             "(velmora import FILE), or --replace makes the fetched series the history"};
    return false;
  }
  // Exactly count dates, the rows offset to end.
  dates->assign(imported.dates.begin() + static_cast<long>(offset),
                imported.dates.begin() + static_cast<long>(end + 1));
  return true;
}

}  // namespace engine
