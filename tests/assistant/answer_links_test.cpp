#include "assistant/answer_links.h"

#include <gtest/gtest.h>

namespace {

using namespace assistant;

constexpr std::string_view NOT_IN_VIEW = " is not in view — ask about it by date or description)";

TEST(AnswerLinksTest, SnapshotIdsComeFromWellFormedMarkersOnly) {
  EXPECT_EQ(snapshot_transaction_ids("  [ID:1937] 2026-03-01: A\n  [ID:0042] x [ID:] [ID:12 ] "
                                     "[ID:7]"),
            (std::set<std::int64_t>{1937, 42, 7}));
  EXPECT_TRUE(snapshot_transaction_ids("").empty());
}

TEST(AnswerLinksTest, RewritesLinksToTransactionsNotInView) {
  const std::set<std::int64_t> allowed = {1937, 42};
  struct Case {
    std::string_view answer;
    std::string expected;
    std::vector<std::string> rewritten;
  };
  const std::vector<Case> cases = {
      {"See [full note](/transactions/edit/2113).",
       "See full note (transaction 2113" + std::string(NOT_IN_VIEW) + ".",
       {"2113"}},
      {"[a](/transactions/edit/42?next=%2F#top) stays",
       "[a](/transactions/edit/42?next=%2F#top) stays",
       {}},
      {"[a]( /transactions/edit/1937 )", "[a]( /transactions/edit/1937 )", {}},
      {"[a](  /transactions/edit/9  )", "a (transaction 9" + std::string(NOT_IN_VIEW), {"9"}},
      {"[](/transactions/edit/0099)", " (transaction 99" + std::string(NOT_IN_VIEW), {"99"}},
      {"[ID:2113] as plain text", "[ID:2113] as plain text", {}},
      {"[Help](/help/topic/budgets) and [calc](/calculators)",
       "[Help](/help/topic/budgets) and [calc](/calculators)",
       {}},
      {"[x](https://example.com/transactions/edit/5)",
       "x (https://example.com/transactions/edit/5)",
       {}},
      {"[a](/transactions/edit/5) [b](/transactions/edit/5)",
       "a (transaction 5" + std::string(NOT_IN_VIEW) + " b (transaction 5" +
           std::string(NOT_IN_VIEW),
       {"5", "5"}},
      // A broken link before a real one does not hide it.
      {"[a](b [c](/transactions/edit/6)",
       "[a](b c (transaction 6" + std::string(NOT_IN_VIEW),
       {"6"}},
      {"[n](/transactions/edit/99999999999999999999)",
       "n (transaction 99999999999999999999" + std::string(NOT_IN_VIEW),
       {"99999999999999999999"}},
      // Only links within the application reach the page; other addresses show as text.
      {"[click](javascript:alert(1)) [d](DATA:text/html,x) [w](http://x.org) [m](/x:y)",
       "click) d w (http://x.org) [m](/x:y)",
       {}},
      {"[click]( java\tscript:alert(1))", "click)", {}},
  };
  for (const Case& c : cases) {
    const CheckedAnswer checked = sanitize_transaction_links(c.answer, allowed);
    EXPECT_EQ(checked.text, c.expected) << c.answer;
    EXPECT_EQ(checked.rewritten_ids, c.rewritten) << c.answer;
  }
}

// An instruction hidden in a statement or a receipt may talk the model into a link: only an
// address of this application stays clickable, however the host is spelled.
TEST(AnswerLinksTest, LinksToAnotherHostBecomePlainText) {
  const std::string_view own = "127.0.0.1:5000";
  struct Case {
    std::string_view answer;
    std::string_view expected;
  };
  const Case cases[] = {
      {"[Verify](https://evil.example/login)", "Verify (https://evil.example/login)"},
      {"[v](//evil.example/x)", "v (//evil.example/x)"},
      {"[v](/\\evil.example/x)", "v (/\\evil.example/x)"},
      {"[v](https:evil.example)", "v (https:evil.example)"},
      {"[v](http://127.0.0.1:5000@evil.example/)", "v (http://127.0.0.1:5000@evil.example/)"},
      {"[https://evil.example](https://evil.example)", "https://evil.example"},
      {"[v](http://127.0.0.1:5001/)", "v (http://127.0.0.1:5001/)"},
      {"[home](http://127.0.0.1:5000/budgets)", "[home](http://127.0.0.1:5000/budgets)"},
      {"[home](HTTP://user@127.0.0.1:5000)", "[home](HTTP://user@127.0.0.1:5000)"},
      {"[rel](budgets?m=3) [abs](/help)", "[rel](budgets?m=3) [abs](/help)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_transaction_links(c.answer, {}, own).text, c.expected) << c.answer;
  }
}

TEST(AnswerLinksTest, WithoutMarkersEveryTransactionLinkIsRewritten) {
  const auto ids = snapshot_transaction_ids("no markers here");
  const CheckedAnswer checked =
      sanitize_transaction_links("[a](/transactions/edit/1) [b](/transactions/edit/2)", ids);
  EXPECT_EQ(checked.rewritten_ids, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(sanitize_transaction_links("", ids).text, "");
}

}  // namespace
