// The merge rules under both policies on one small history: what a person's
// import adds with a note, what an unattended fetch refuses, and dating a
// history that has lost its dates from a source.
#include "engine/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dates.h"
#include "engine/history.h"

namespace {

using engine::MergePolicy;

// Twelve closes, 100 to 111, dated 2024-03-01 to 2024-03-12.
struct Fixture {
  // The closes as text, "100" to "111", in history order; append_from_csv takes them beside the
  // parsed days and the dates.
  std::vector<std::string> texts;
  engine::DayArrays days;
  // Day numbers one apart, so close i carries 2024-03-01 plus i days and the last one falls on
  // 2024-03-12.
  std::vector<int> dates;
  Fixture() {
    std::string content;
    for (int i = 0; i < 12; ++i) {
      texts.push_back(std::to_string(100 + i));
      // Each close goes on its own CRLF-ended line, the form parse_history reads as a history
      // file.
      content += texts.back() + "\r\n";
      dates.push_back(engine::days_from_civil(2024, 3, 1) + i);
    }
    base::Error error;
    EXPECT_TRUE(engine::parse_history(content, "djia.dat", days, &error));
  }
};

// What a merge said (its error, else its notes, with the CSV named "p.csv")
// and the new closes after the history's twelve.
struct Said {
  // False when append_from_csv refused the CSV; the tail is then left empty.
  bool ok = false;
  // One message when refused, else one per note, in the order the merge gave them.
  std::vector<std::string> said;
  std::vector<std::string> tail;  // the closes from the eleventh on
};

// Runs one merge of the CSV into the fixture's history and turns the outcome into plain strings,
// so each case can list what it expects as text.
Said merge(const Fixture& f, const std::string& csv, const MergePolicy& policy) {
  engine::ImportOptions options;
  // A fixed today, later than every date in the cases, keeps the outcome from depending on the day
  // the test runs.
  options.today = engine::days_from_civil(2026, 12, 12);
  engine::AppendedHistory merged;
  base::Error error;
  Said s;
  s.ok = engine::append_from_csv(csv, options, f.texts, f.days, f.dates, "djia.dat", &merged, &error, policy);
  if (!s.ok) {
    // Only a message with no file of its own gets "p.csv"; one that names djia.dat keeps that
    // name, which is why expected texts start with either.
    if (error.file.empty()) error.file = "p.csv";
    s.said.push_back(error.message());
    return s;
  }
  // The loop takes a copy of each note, so setting the file does not touch merged.
  for (base::Error note : merged.notes) {
    if (note.file.empty()) note.file = "p.csv";
    s.said.push_back(note.message());
  }
  // Index 10 is the history's eleventh close, so one appended row gives {"110", "111", "112"}; a
  // close the merge changed in the history shows up here too, as "111.5" does.
  s.tail.assign(merged.closes.begin() + 10, merged.closes.end());
  return s;
}

TEST(Merge, EachPolicyTakesRefusesOrNotesWhatDoesNotFit) {
  const Fixture f;
  // The policy for a file a person imports, which the cases show adding gaps and jumps with a note
  // instead of refusing them.
  const MergePolicy person = engine::import_policy();
  // The fetch policy with all flags off; the cases turn on the first to allow a gap and the third
  // to take revisions.
  const MergePolicy timer = engine::fetch_policy(false, false, false);
  // Twelve dated closes: the last ten run from the third, 2024-03-03, to 2024-03-12, and a fetched
  // file must agree with them to the cent.
  const std::string held = "the last 10 dated days of djia.dat (2024-03-03 to 2024-03-12)";
  struct Case {
    const char* name;
    std::string csv;
    MergePolicy policy;
    bool ok;
    std::vector<std::string> said;
    std::vector<std::string> tail;
  };
  const std::vector<Case> cases = {
      {"agreeing days and a new one", "Date,Close\n2024-03-11,110\n2024-03-12,111\n2024-03-13,112\n", timer, true,
       {}, {"110", "111", "112"}},
      {"an old revision is named, the history keeping its own",
       "Date,Close\n2024-03-01,99\n2024-03-12,111\n2024-03-13,112\n", timer, true,
       {"djia.dat: keeps its own close for 1 day before " + held + " that the source revised: 2024-03-01: 99 here, "
        "100 in the history (to take the source's, correct djia.dat by hand, or --replace makes the fetched series "
        "the history)"},
       {"110", "111", "112"}},
      {"but a person's file must agree throughout", "Date,Close\n2024-03-01,99\n2024-03-12,111\n2024-03-13,112\n",
       person, false, {"p.csv: line 2: \"2024-03-01\" closes at 99 here but at 100 in djia.dat"}, {}},
      {"no row among the last ten days", "Date,Close\n2024-01-15,1.00\n2024-04-01,99999.99\n", timer, false,
       {"p.csv: runs from 2024-01-15 to 2024-04-01 and holds none of " + held +
        ", the days it must agree with to the cent: nothing shows that its new rows go on from the history; fetch "
        "from a source that holds those days, or --replace makes it the history"},
       {}},
      {"a revision inside them", "Date,Close\n2024-03-10,109.01\n2024-03-11,110\n2024-03-12,111.5\n", timer, false,
       {"p.csv: revises 2 closes of " + held +
        ": 2024-03-10: 109.01 here, 109 in the history, 2024-03-12: 111.5 here, 111 in the history; "
        "--accept-revisions takes the source's closes for those days"},
       {}},
      {"a revision taken", "Date,Close\n2024-03-11,110\n2024-03-12,111.5\n2024-03-13,112\n",
       engine::fetch_policy(false, false, true), true,
       {"djia.dat: took the source's 1 close for 2024-03-12: 111.5 here, 111 in the history"},
       {"110", "111.5", "112"}},
      {"a hole after the history", "Date,Close\n2024-03-12,111\n2024-03-25,112\n", timer, false,
       {"p.csv: line 3: \"2024-03-25\" comes 13 days after 2024-03-12, the last date of djia.dat: the days between "
        "are missing from the source; --allow-gap adds it all the same"},
       {}},
      {"a hole among the new rows, allowed", "Date,Close\n2024-03-12,111\n2024-03-13,112\n2024-03-30,113\n",
       engine::fetch_policy(true, false, false), true,
       {"p.csv: line 4: \"2024-03-30\" comes 17 days after 2024-03-13, the row before it; added all the same "
        "(--allow-gap)"},
       {"110", "111", "112", "113"}},
      {"a hole, for a person", "Date,Close\n2024-03-12,111\n2024-03-25,112\n", person, true,
       {"p.csv: line 3: \"2024-03-25\" comes 13 days after 2024-03-12, the last date of djia.dat; added all the "
        "same (if days are missing between them, import a file that holds them without --append)"},
       {"110", "111", "112"}},
      {"a jump", "Date,Close\n2024-03-12,111\n2024-03-13,11100\n", timer, false,
       {"p.csv: line 3: \"2024-03-13\" closes at 11100, 9900% above 111 on 2024-03-12, the last date of djia.dat: a "
        "jump of more than 30% is taken for a mistake in the source; --allow-jump adds it all the same"},
       {}},
      {"a fall of 30% is no jump, 31% is", "Date,Close\n2024-03-12,111\n2024-03-13,77.8\n2024-03-14,53.6\n", timer,
       false,
       {"p.csv: line 4: \"2024-03-14\" closes at 53.6, 31% below 77.8 on 2024-03-13, the row before it: a jump of "
        "more than 30% is taken for a mistake in the source; --allow-jump adds it all the same"},
       {}},
      {"a jump, for a person", "Date,Close\n2024-03-12,111\n2024-03-13,11100\n", person, true,
       {"p.csv: line 3: \"2024-03-13\" closes at 11100, 9900% above 111 on 2024-03-12, the last date of djia.dat; "
        "added all the same"},
       {"110", "111", "11100"}},
  };
  // Streaming each case's name makes a failing expectation say which case it was.
  for (const Case& c : cases) {
    const Said s = merge(f, c.csv, c.policy);
    EXPECT_EQ(s.ok, c.ok) << c.name;
    EXPECT_EQ(s.said, c.said) << c.name;
    EXPECT_EQ(s.tail, c.tail) << c.name;
  }
}

// A history without dates is dated from a source whose rows hold its last
// closes in a row, back to its first close; otherwise it is told what to do.
TEST(Merge, DatesAHistoryWithoutDatesFromTheSourcesRows) {
  const Fixture f;
  // Day 0 of the source lambda; a negative offset dates a row before the history begins, and -3
  // lands on 2024-02-27 because 2024 has a 29 February.
  const int march = engine::days_from_civil(2024, 3, 1);
  // Writes rows for days march+from to march+from+rows-1, each closing at 100 plus its offset, so
  // it matches the fixture's closes where they overlap; the row at offset changed gets ".5" added,
  // a revised close.
  const auto source = [&](int from, int rows, int changed = -1) {
    std::string csv = "Date,Close\n";
    for (int i = from; i < from + rows; ++i) {
      csv += engine::iso_date(march + i) + "," + std::to_string(100 + i) + (i == changed ? ".5" : "") + "\n";
    }
    engine::ImportedCloses imported;
    base::Error error;
    // Empty options: the CSV is parsed with defaults, and each case feeds date_history_from the
    // parsed columns directly.
    EXPECT_TRUE(engine::parse_price_csv(csv, {}, &imported, &error)) << error.message();
    return imported;
  };
  struct Case {
    const char* name;
    engine::ImportedCloses imported;
    // How many of the history's closes are to be dated; 3 makes the loop below shorten the history
    // to its last three closes.
    int closes;
    std::string first_date;  // or the error
  };
  std::vector<Case> cases = {
      {"the whole history and more", source(-3, 20), 12, "2024-03-01"},
      {"an old close revised", source(0, 14, 1), 12,
       "p.csv: line 3: \"2024-03-02\" closes at 101.5 here but close 2 of djia.dat, which would take this date, is "
       "101: the history and the source do not hold the same days (a close missing from one of them, or revised), "
       "so the source cannot date djia.dat, which has no dates of its own: import the history with its dates "
       "(velmora import FILE), or --replace makes the fetched series the history"},
      {"a short history", source(0, 14), 3, "2024-03-10"},
      {"a source that starts too late", source(2, 12), 12,
       "p.csv: agrees with the last 10 closes of djia.dat up to 2024-03-12 but reaches back only to 2024-03-03, 2 "
       "closes short of the first of djia.dat, which has no dates of its own: fetch once from a source that holds "
       "the whole history (--source stooq), or import the history with its dates (velmora import FILE), or "
       "--replace makes the fetched series the history"},
      {"a revision among the last ten", source(0, 14, 5), 12,
       "p.csv: holds no 10 rows in a row that agree with the last 10 closes of djia.dat to the cent, so it cannot "
       "date djia.dat, which has none of its own: import the history with its dates (velmora import FILE), or "
       "--replace makes the fetched series the history"},
  };
  // A close missing from the history's middle: the closes before the gap
  // would each be dated a day late; the first of them from the newest back is named.
  {
    // Offsets -3 to 16: index 4 is 2024-03-02, close 101.
    engine::ImportedCloses imported = source(-3, 20);  // 2024-02-27 on; 2024-03-02 (101) left out
    for (auto* column : {&imported.dates, &imported.lines}) column->erase(column->begin() + 4);
    imported.closes.erase(imported.closes.begin() + 4);
    imported.values.erase(imported.values.begin() + 4);
    cases.push_back({"a close the source lacks", imported, 12,
                     "p.csv: line 5: \"2024-03-01\" closes at 100 here but close 2 of djia.dat, which would take this "
                     "date, is 101: the history and the source do not hold the same days (a close missing from one of "
                     "them, or revised), so the source cannot date djia.dat, which has no dates of its own: import "
                     "the history with its dates (velmora import FILE), or --replace makes the fetched series the "
                     "history"});
  }
  for (const Case& c : cases) {
    // Each case works on a copy, since the short case overwrites the first closes.
    engine::DayArrays days = f.days;
    std::vector<int> dates;
    base::Error error;
    // The short history: the fixture's last three closes.
    if (c.closes == 3) {
      // Copies closes 10 to 12 (109, 110, 111) into the front, so a three-close history ends at
      // 111 and is dated from 2024-03-10.
      for (int i = 0; i < 3; ++i) days.p[static_cast<size_t>(i)] = days.p[static_cast<size_t>(9 + i)];
    }
    const bool ok = engine::date_history_from(days, c.closes, c.imported, "djia.dat", &dates, &error);
    if (!ok) {
      // Every expected error here is about the source, so the file is set without checking.
      error.file = "p.csv";
      EXPECT_EQ(error.message(), c.first_date) << c.name;
      continue;
    }
    // A fatal check so that front() and back() below are never taken on an empty vector.
    ASSERT_EQ(dates.size(), static_cast<size_t>(c.closes)) << c.name;
    EXPECT_EQ(engine::iso_date(dates.front()), c.first_date) << c.name;
    // The fixture's closes are one calendar day apart, so twelve closes from 2024-03-01 must end
    // eleven days later, on 2024-03-12.
    EXPECT_EQ(dates.back() - dates.front(), c.closes - 1) << c.name;
  }
}

// Unattended, a day the history lacks among its last ten dated days is
// filled when the source has it, and a revision before them is named while
// the history keeps its own close.
TEST(Merge, FillsADayTheSourceNowHasAndNamesOlderRevisions) {
  const Fixture full;
  // The fixture without 2024-03-11 (close 110): eleven closes.
  std::vector<std::string> texts = full.texts;
  std::vector<int> dates = full.dates;
  // Index 10 is 2024-03-11; texts and dates lose the same index so they stay aligned.
  texts.erase(texts.begin() + 10);
  dates.erase(dates.begin() + 10);
  engine::DayArrays days;
  base::Error error;
  // The days are rebuilt from the shortened texts, so all three inputs of the merge describe the
  // same eleven closes.
  ASSERT_TRUE(engine::parse_history(engine::format_history(texts), "djia.dat", days, &error));
  // The lambda writes into the shared error, which the checks after a refused merge read back.
  const auto merge_into = [&](const std::string& csv, const MergePolicy& policy, engine::AppendedHistory* merged) {
    engine::ImportOptions options;
    options.today = engine::days_from_civil(2026, 12, 12);
    return engine::append_from_csv(csv, options, texts, days, dates, "djia.dat", merged, &error, policy);
  };
  engine::AppendedHistory merged;
  // The source revises 2024-03-01, which lies before the last ten dated days, holds the missing
  // 2024-03-11, and adds 2024-03-13.
  ASSERT_TRUE(merge_into("Date,Close\n2024-03-01,99.99\n2024-03-10,109\n2024-03-11,110\n2024-03-12,111\n"
                         "2024-03-13,112\n",
                         engine::fetch_policy(false, false, false), &merged))
      << error.message();
  // The filled 110 sits in its date's place at index 10, ahead of the kept 111 and the new 112.
  EXPECT_EQ(merged.closes, std::vector<std::string>({"100", "101", "102", "103", "104", "105", "106", "107", "108",
                                                     "109", "110", "111", "112"}));
  EXPECT_EQ(merged.dates.size(), merged.closes.size());
  EXPECT_EQ(merged.dates[10], engine::days_from_civil(2024, 3, 11));
  // Only 2024-03-13 counts as added; the filled day is counted in filled instead.
  EXPECT_EQ(merged.added, 1);
  EXPECT_EQ(merged.filled, std::vector<int>{engine::days_from_civil(2024, 3, 11)});
  EXPECT_EQ(merged.kept_revisions, std::vector<std::string>{"2024-03-01: 99.99 here, 100 in the history"});
  std::vector<std::string> said;
  for (const base::Error& note : merged.notes) said.push_back(note.message());
  // With eleven dated closes the last ten start at the second, 2024-03-02, so the revised
  // 2024-03-01 lies before them and is only named.
  EXPECT_EQ(said, std::vector<std::string>(
                      {"djia.dat: keeps its own close for 1 day before the last 10 dated days of djia.dat (2024-03-02 "
                       "to 2024-03-12) that the source revised: 2024-03-01: 99.99 here, 100 in the history (to take "
                       "the source's, correct djia.dat by hand, or --replace makes the fetched series the history)",
                       "djia.dat: had no close for 1 day among the last 10 dated days of djia.dat (2024-03-02 to "
                       "2024-03-12), which the source has now; filled it in its place with the source's close, "
                       "2024-03-11: 110"}));
  // A filled close is held to the close before it as a new one is; a person's
  // file must hold the history's days.
  EXPECT_FALSE(merge_into("Date,Close\n2024-03-11,150\n2024-03-12,111\n", engine::fetch_policy(false, false, false),
                          &merged));
  // 150 against 109 is about 37.6% up, shown as 38%. merge_into never sets a file, so the message
  // starts at the line.
  EXPECT_EQ(error.message(),
            "line 2: \"2024-03-11\" fills a day djia.dat lacks with 150, 38% above 109 on 2024-03-10: a jump of more "
            "than 30% is taken for a mistake in the source; --allow-jump adds it all the same");
  // The same filling CSV under the import policy is refused at its first row the history lacks.
  EXPECT_FALSE(merge_into("Date,Close\n2024-03-11,110\n2024-03-12,111\n", engine::import_policy(), &merged));
  EXPECT_EQ(error.message(), "line 2: \"2024-03-11\" is not a day of djia.dat, which runs from 2024-03-01 to 2024-03-12 "
                             "without it");
}

}  // namespace
