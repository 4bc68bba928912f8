// The learner's refusals in the words of `velmora learn`'s command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/learn.h"
#include "shell/commands.h"

namespace {

// Each case pairs a refusal with the options it was refused for, since `describe` takes its
// numbers from both: the bounds and counts from the problem, and the horizon and focus from the
// options.
TEST(LearnWords, NameTheOptions) {
  using Kind = engine::LearnProblem::Kind;
  struct Case {
    engine::LearnProblem problem;
    engine::LearnOptions options;
    std::string words;
  };
  // Built apart from the table because its day range is set by field; days 199 and 250 come back
  // word for word in the expected text.
  engine::LearnProblem no_day{Kind::no_training_day};
  no_day.first = 199;
  no_day.last = 250;
  // In the too_short rows, the three numbers after the kind come back as the closes held, the
  // closes needed, and the closes needed with --all. When the options' third field is true, as in
  // the 229-close row, the "(N with --all)" hint is dropped. With 1 close, the noun stays
  // singular.
  const std::vector<Case> cases = {
      {{Kind::horizon_out_of_range}, {0, 0, false}, "--horizon: must be 1 to 5800, not 0"},
      {{Kind::horizon_out_of_range}, {5801, 0, true}, "--horizon: must be 1 to 5800, not 5801"},
      {{Kind::focus_out_of_range}, {2, 202, false}, "--focus: must be 0 to 201, not 202"},
      {{Kind::too_short, 1001, 1200, 500}, {300, 0, false},
       "too short a history: 1001 closes; --horizon 300 --focus 0 needs at least 1200 closes (500 with --all)"},
      {{Kind::too_short, 229, 230, 230}, {30, 0, true},
       "too short a history: 229 closes; --horizon 30 --focus 0 needs at least 230 closes"},
      {{Kind::too_short, 1, 660, 230}, {30, 0, false},
       "too short a history: 1 close; --horizon 30 --focus 0 needs at least 660 closes (230 with --all)"},
      {no_day, {30, 0, true}, "no training day: every close of days 199 to 250 or of its base day is 0"},
  };
  // Exact string equality, so any change of wording or punctuation in a message must be made here
  // too.
  for (const Case& c : cases) EXPECT_EQ(shell::describe(c.problem, c.options), c.words);
}

// What fetch says to do next, by what went wrong; nothing where only waiting helps.
TEST(FetchWords, NameTheNextStep) {
  // Shared by the rows whose remedy asks for the same step, so that all of them are held to one
  // text.
  const std::string network =
      "check the network connection (and the proxy, if one is set), or give another address with --url";
  const std::string cacert =
      "the server's certificate is not one this system trusts (self-signed, or from a CA of your own): if you "
      "trust it, name the CA's certificate (PEM) with --cacert FILE";
  using Remedy = net::DownloadRemedy;
  // Besides the remedy, the outcome depends on whether a CA file was already given and on the HTTP
  // status. A non-empty ca_file turns the advice from naming a CA into naming a different one, and
  // the status alone decides among the kNone rows.
  const struct {
    Remedy remedy;
    std::string ca_file;
    long http_status;
    std::string words;
  } cases[] = {
      {Remedy::kNetwork, "", 0, network},
      {Remedy::kCaCert, "", 0, cacert},
      {Remedy::kCaCert, "my ca.pem", 0,
       "the certificates in --cacert my ca.pem do not vouch for the server's: name the CA that issued it (PEM) with "
       "--cacert FILE"},
      {Remedy::kNone, "", 404,
       "the source has no such series or file: check --series (FRED's id such as DJIA, Stooq's symbol such as "
       "^dji) or --url"},
      {Remedy::kNone, "", 503, ""},
      {Remedy::kNone, "", 0, ""},
  };
  // Streaming the expected words makes a failure show which row it came from, even when that row
  // expects an empty string.
  for (const auto& c : cases) EXPECT_EQ(shell::fetch_next_step(c.remedy, c.ca_file, c.http_status), c.words) << c.words;
}

}  // namespace
