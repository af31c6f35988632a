// Action proposals: the validation of the proxy's envelopes against the ledger, and the
// confirm, dismiss, undo and switch routes over HTTP, two confirmations at once included.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "assistant/proposals/proposals.h"
#include "chat_fixture.h"
#include "core/records/user.h"
#include "ledger/transaction_writes.h"
#include "web/params.h"

namespace {

using chat_test::Json;
using namespace std::chrono_literals;

// The subject is Json and not an integer, so that cases can also pass a float, a text or a boolean
// as the id.
Json tag(Json subject, Json tag_text) {
  return {{"verb", "add_tag"}, {"args", {{"subject_id", subject}, {"proposed_tag", tag_text}}}};
}

// The caller gives the category by name, by id or by both; args is a copy, so adding the subject
// leaves the caller's object alone.
Json move(Json subject, Json args) {
  args["subject_id"] = subject;
  return {{"verb", "recategorize_transaction"}, {"args", args}};
}

// Proposals are made by calling the parser directly, without a chat answer, and then resolved
// through the HTTP routes against the same database and user.
class ProposalTest : public chat_test::ChatTest {
 protected:
  // The display proposals that survive; they are stored for the walk-in user.
  Json persist(Json envelopes) {
    db::Session session(app_.database());
    const auto user = core::User::find(session, user_id_);
    // Nothing is committed here, although act() must find the row from another session, so the
    // tests rely on this call to store its rows for good.
    return assistant::parse_and_persist_proposals(session, *user, envelopes);
  }
  std::string propose(Json envelope) {
    const Json shown = persist(Json::array({envelope}));
    EXPECT_EQ(shown.size(), 1u) << envelope.dump();
    // A refused envelope has already failed the check above; returning an empty id avoids indexing
    // an empty array.
    return shown.empty() ? "" : shown[0]["proposal_id"].get<std::string>();
  }
  test_support::HttpResponse act(const std::string& id, const char* action) {
    return client_->post_json("/ai/proposals/" + id + "/" + action, Json::object());
  }
  std::string status_of(const std::string& id) {
    // Read from the table and not from a route's answer, so a test sees what was really stored.
    return text("SELECT status FROM agent_proposal WHERE id = '" + id + "'");
  }
  std::int64_t stored() { return scalar("SELECT COUNT(*) FROM agent_proposal"); }
};

TEST_F(ProposalTest, EnvelopesAreCheckedAgainstTheLedger) {
  const std::int64_t split = add_transaction("Big shop", "-80.00", groceries_);
  {
    db::Session session(app_.database());
    // Sets the flag without adding any shares, since the flag is all this check needs. The commit
    // makes it visible to the separate sessions opened for the cases.
    session.execute(R"(UPDATE "transaction" SET is_split = 1 WHERE id = ?)", split);
    session.commit();
  }
  // JSON numbers may arrive as floats: with id 7, 7.0 names the transaction and 7.5 is refused.
  const double as_float = static_cast<double>(coffee_);
  struct Case {
    std::string name;
    Json envelope;
    bool kept;
  };
  // The limits are tested from both sides: a tag of 50 characters passes and one of 51 does not. A
  // category name is matched without regard to case or outer blanks, and the id is used only when
  // the name finds nothing.
  const std::vector<Case> cases = {
      {"a whole float id", tag(as_float, "lunch"), true},
      {"a fractional id", tag(as_float + 0.5, "lunch"), false},
      {"an id as text", tag(std::to_string(coffee_), "lunch"), false},
      {"an id as a boolean", tag(true, "lunch"), false},
      {"an unknown transaction", tag(999999, "lunch"), false},
      {"a tag already there", tag(coffee_, "#cafe"), false},
      {"a tag of 51 characters", tag(coffee_, std::string(51, 'x')), false},
      {"a tag of 50 characters", tag(coffee_, std::string(50, 'x')), true},
      {"a tag holding a comma", tag(coffee_, "a,b"), false},
      {"only hash signs", tag(coffee_, "## "), false},
      {"a name ignoring case", move(coffee_, {{"proposed_category_name", " weekend trips "}}),
       true},
      {"an unknown name falls back to the id",
       move(coffee_, {{"proposed_category_name", "Nowhere"}, {"proposed_category_id", dining_}}),
       true},
      {"the category it already has", move(coffee_, {{"proposed_category_id", groceries_}}), false},
      {"a split transaction", move(split, {{"proposed_category_id", dining_}}), false},
      {"no category", move(coffee_, {{"proposed_category_name", "Nowhere"}}), false},
      {"an unknown verb",
       {{"verb", "delete_transaction"}, {"args", {{"subject_id", coffee_}}}},
       false},
      {"args not an object", {{"verb", "add_tag"}, {"args", "x"}}, false},
  };
  for (const auto& c : cases) {
    db::Session session(app_.database());
    // Validation alone stores nothing, which leaves a single add_tag row for the payload query at
    // the end of this test.
    EXPECT_EQ(assistant::validate_envelope(session, c.envelope).has_value(), c.kept) << c.name;
  }

  const Json shown = persist(Json::array(
      {tag(coffee_, "##Travel "),
       move(coffee_, {{"proposed_category_name", "Weekend Trips"}, {"rationale", "Trips"}})}));
  ASSERT_EQ(shown.size(), 2u);
  // The hash signs and the blank are stripped before storing, and one hash sign is put back for
  // display: "##Travel " is stored as "Travel" and shown as "#Travel".
  EXPECT_EQ(shown[0]["payload"]["tag"], "#Travel");
  EXPECT_EQ(shown[0]["payload"]["txn_date"], "2025-03-03");
  EXPECT_EQ(shown[0]["payload"]["txn_amount"], -4.5);
  EXPECT_EQ(shown[0]["rationale"], "");
  EXPECT_EQ(shown[1]["payload"]["from_category_name"], "Coffee Shops");
  EXPECT_EQ(shown[1]["payload"]["to_category_name"], "Weekend Trips");
  EXPECT_EQ(shown[1]["rationale"], "Trips");
  // The stored payload is smaller than the shown one: date and amount are absent. The raw text is
  // compared, so the order of the keys matters as well.
  EXPECT_EQ(text("SELECT payload FROM agent_proposal WHERE verb = 'add_tag'"),
            R"({"rationale":"","tag":"Travel","txn_id":)" + std::to_string(coffee_) + "}");
}

TEST_F(ProposalTest, AtMostThreePerAnswerAndOldOnesExpire) {
  const std::string old = propose(tag(coffee_, "old"));
  base::Clock::advance(61min);
  // All four are valid, so the fourth is dropped by the limit alone.
  EXPECT_EQ(persist(Json::array({tag(coffee_, "a"), tag(coffee_, "b"), tag(coffee_, "c"),
                                 tag(coffee_, "d")}))
                .size(),
            3u);
  // An invalid envelope is skipped without stopping those after it.
  EXPECT_EQ(persist(Json::array({tag(0, "bad"), tag(coffee_, "e"), tag(coffee_, "f")})).size(), 2u);
  // Only persist() ran since the clock moved, so storing new proposals is what marks overdue ones
  // as expired.
  EXPECT_EQ(status_of(old), "expired");
  // One old row, three from the first batch and two from the second; the dropped envelopes leave
  // no row.
  EXPECT_EQ(stored(), 6);
  // Anything other than an array gives an empty result and not an error.
  EXPECT_TRUE(persist(Json::object()).empty());

  client_->post_json("/ai/proposals/toggle", {{"enabled", false}});
  EXPECT_TRUE(persist(Json::array({tag(coffee_, "g")})).empty());
  EXPECT_EQ(stored(), 6);
}

TEST_F(ProposalTest, ConfirmAndUndoATag) {
  const std::string id = propose(tag(coffee_, "coffee"));
  const auto confirmed = act(id, "confirm");
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_EQ(confirmed.json(), Json({{"status", "confirmed"}, {"undo_window_seconds", 10}}));
  EXPECT_EQ(transaction(coffee_)->tags, "#morning,#cafe,#coffee");
  // Confirming also teaches the tag association, besides changing the transaction.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM learned_tag_association WHERE tag = '#coffee'") > 0, true);

  base::Clock::advance(10s);  // exactly ten seconds still undoes
  EXPECT_EQ(act(id, "undo").json(), Json({{"status", "undone"}}));
  EXPECT_EQ(transaction(coffee_)->tags, "#morning,#cafe");
  // The first undo moved the proposal out of the confirmed state, so a second one has nothing to
  // reverse.
  EXPECT_EQ(act(id, "undo").json()["error"], "not_confirmed");
}

TEST_F(ProposalTest, ConfirmTestsTheTransactionAgain) {
  // Both proposals are valid when made; the ledger is changed afterwards, so only the second check
  // at confirmation can catch it.
  const std::string moved_by_hand = propose(move(coffee_, {{"proposed_category_id", dining_}}));
  const std::string split_later = propose(tag(coffee_, "later"));
  {
    db::Session session(app_.database());
    // Moves the row to a third category, neither the one the proposal started from nor the one it
    // proposes.
    session.execute(R"(UPDATE "transaction" SET category_id = ? WHERE id = ?)",
                    add_category(session, "Hand Picked"), coffee_);
    session.commit();
  }
  auto answer = act(moved_by_hand, "confirm");
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.json()["error"], "transaction_state_changed");
  EXPECT_EQ(status_of(moved_by_hand), "stale");
  EXPECT_NE(transaction(coffee_)->category_id, dining_);

  // Made after the move by hand, so it starts from the current category and the split flag is the
  // only reason left to refuse it.
  const std::string split_move = propose(move(coffee_, {{"proposed_category_id", dining_}}));
  {
    db::Session session(app_.database());
    session.execute(R"(UPDATE "transaction" SET is_split = 1 WHERE id = ?)", coffee_);
    session.commit();
  }
  EXPECT_EQ(act(split_move, "confirm").json()["error"], "split_transaction_protected");
  EXPECT_EQ(act(split_later, "confirm").status, 200);  // a split transaction may take a tag

  const std::string expired = propose(tag(coffee_, "late"));
  base::Clock::advance(61min);
  // The first late confirmation answers 410 and stores the expired status. The next finds a
  // resolved proposal and answers 409 with that status.
  answer = act(expired, "confirm");
  EXPECT_EQ(answer.status, 410);
  EXPECT_EQ(status_of(expired), "expired");
  answer = act(expired, "confirm");
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.json(), Json({{"error", "already_resolved"}, {"status", "expired"}}));
}

TEST_F(ProposalTest, UndoWindowAndDivergedState) {
  const std::string id = propose(move(coffee_, {{"proposed_category_id", dining_}}));
  ASSERT_EQ(act(id, "confirm").status, 200);
  EXPECT_EQ(transaction(coffee_)->category_id, dining_);
  // One second past the ten-second window, so the undo is refused and the category stays as
  // confirmed.
  base::Clock::advance(11s);
  auto answer = act(id, "undo");
  EXPECT_EQ(answer.status, 410);
  EXPECT_EQ(answer.json()["error"], "window_expired");
  EXPECT_EQ(transaction(coffee_)->category_id, dining_);

  const std::string back = propose(move(coffee_, {{"proposed_category_id", groceries_}}));
  ASSERT_EQ(act(back, "confirm").status, 200);
  {
    db::Session session(app_.database());
    // The clock has not moved since the confirmation, so the window is still open and the changed
    // category alone makes the undo fail.
    session.execute(R"(UPDATE "transaction" SET category_id = ? WHERE id = ?)", dining_, coffee_);
    session.commit();
  }
  answer = act(back, "undo");
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.json()["error"], "state_diverged");
  // A refused undo leaves the proposal's status untouched.
  EXPECT_EQ(status_of(back), "confirmed");
}

// A split row's shares add up to its amount and its category is its largest share's, whichever
// road a change comes by: the edit form, the assistant's proposal and its undo, a bulk change.
TEST_F(ProposalTest, ASplitRowKeepsItsSharesOnEveryRoad) {
  const std::int64_t id = add_transaction("Market", "30.00", groceries_);
  // Both proposals must be made before the row is split, because validation refuses to move a
  // split row. One stays pending and the other is confirmed, which puts the row in the dining
  // category.
  const std::string moved = propose(move(id, {{"proposed_category_id", dining_}}));
  const std::string undone = propose(move(id, {{"proposed_category_id", dining_}}));
  ASSERT_EQ(act(undone, "confirm").status, 200);
  {
    db::Session session(app_.database());
    core::Transaction row = *core::Transaction::find(session, id);
    row.is_split = true;
    std::vector<core::TransactionSplit> shares(2);
    shares[0].category_id = groceries_;
    shares[0].amount = base::Decimal("10.00");
    shares[1].category_id = dining_;
    shares[1].amount = base::Decimal("20.00");
    // An empty result means no errors. The shares 10.00 and 20.00 add up to 30.00, and the larger
    // one is in the category the row already has.
    ASSERT_TRUE(ledger::edit_transaction(session, row, shares).empty());
    session.commit();
  }
  const std::string path = "/transactions/edit/" + std::to_string(id);
  // The first share goes to groceries and later ones to dining. With an empty list the form
  // carries no split fields at all, as when only the amount is edited.
  const auto edit = [&](const char* amount, std::vector<const char*> share_amounts) {
    web::Params form{{"amount", amount},
                     {"description", "Market"},
                     {"date", "2025-03-03"},
                     {"category_id", std::to_string(dining_)},
                     {"transaction_type", "expense"}};
    for (std::size_t at = 0; at < share_amounts.size(); ++at) {
      form.add("split_category_ids[]", std::to_string(at == 0 ? groceries_ : dining_));
      form.add("split_amounts[]", share_amounts[at]);
    }
    return client_->post_form(path, form);
  };
  // Each request is kept as a function, so it is sent inside the loop, after the shares have been
  // recorded. The last field is a piece of text the answer must hold.
  struct Road {
    const char* name;
    std::function<test_support::HttpResponse()> take;
    int status;
    std::string says;
  };
  const std::string not_added_up = "Split amounts must equal the transaction total.";
  // Shares of 10.00 and 15.00 make 25.00 against 30.00, and 35.00 no longer fits the stored
  // shares. The pending proposal's starting category has changed too, yet the answer names the
  // split, so that test comes first. The undo is refused although the category is still the one it
  // set. The bulk change succeeds as a request but skips the row.
  const Road roads[] = {
      {"edit form, shares off",
       [&] {
         return edit("30.00", {"10.00", "15.00"});
       },
       400, not_added_up},
      {"edit form, amount alone", [&] { return edit("35.00", {}); }, 400, not_added_up},
      {"proposal", [&] { return act(moved, "confirm"); }, 409, "split_transaction_protected"},
      {"proposal's undo", [&] { return act(undone, "undo"); }, 409, "state_diverged"},
      {"bulk category",
       [&] {
         return client_->post_json("/transactions/bulk-update-category",
                                   {{"ids", {id}}, {"category_id", groceries_}});
       },
       200, "\"skipped_count\":1"},
  };
  const std::string shares_sql =
      "SELECT group_concat(category_id || ':' || amount, ' ') FROM transaction_splits "
      "WHERE transaction_id = " +
      std::to_string(id);
  // Recorded once before the first request. Every road is expected to leave the row as it was, so
  // one reference serves them all.
  const std::string kept = text(shares_sql);
  for (const auto& road : roads) {
    const auto answer = road.take();
    EXPECT_EQ(answer.status, road.status) << road.name;
    EXPECT_NE(answer.body.find(road.says), std::string::npos) << road.name << ": " << answer.body;
    const auto row = transaction(id);
    EXPECT_EQ(row->amount, base::Decimal("30.00")) << road.name;
    EXPECT_EQ(row->category_id, dining_) << road.name;
    EXPECT_EQ(text(shares_sql), kept) << road.name;
  }
}

TEST_F(ProposalTest, DismissOwnershipAndTheWidgetCheck) {
  const std::string id = propose(tag(coffee_, "x"));
  EXPECT_EQ(act(id, "dismiss").json(), Json({{"status", "dismissed"}}));
  // Dismissing twice gives the same answer, whereas a confirmed proposal can no longer be
  // dismissed.
  EXPECT_EQ(act(id, "dismiss").json(), Json({{"status", "dismissed"}}));
  const std::string confirmed = propose(tag(coffee_, "y"));
  ASSERT_EQ(act(confirmed, "confirm").status, 200);
  EXPECT_EQ(act(confirmed, "dismiss").status, 409);

  // Another person's proposal reads exactly like one that does not exist.
  std::string foreign;
  {
    db::Session session(app_.database());
    core::User other;
    other.username = "someone-else";
    other.insert(session);
    // Inserted directly, because persist() stores proposals for the fixture's own user only.
    assistant::AgentProposal row;
    row.id = "00000000-0000-4000-8000-000000000000";
    row.user_id = other.id;
    row.verb = "add_tag";
    row.payload = Json({{"txn_id", coffee_}, {"tag", "z"}}).dump();
    row.insert(session);
    session.commit();
    foreign = row.id;
  }
  for (const std::string& missing : {foreign, std::string("no-such-id")}) {
    const auto answer = act(missing, "confirm");
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.json(), Json({{"error", "not_found"}}));
  }
  // A form post from elsewhere carries neither JSON nor the page's token.
  EXPECT_EQ(client_->post_form("/ai/proposals/" + foreign + "/confirm", {}).status, 400);
}

TEST_F(ProposalTest, TheSwitchTakesOnlyABoolean) {
  EXPECT_EQ(client_->post_json("/ai/proposals/toggle", {{"enabled", "false"}}).status, 400);
  EXPECT_EQ(client_->post_json("/ai/proposals/toggle", {{"enabled", false}}).json(),
            Json({{"enabled", false}}));
  EXPECT_EQ(client_->get("/ai/proposals/toggle").json(), Json({{"enabled", false}}));
  // The proxy offers a valid proposal, so its absence from the answer comes from the switch; the
  // text of the answer still gets through.
  proxy_.ask_answers({{"response", "ok"}, {"proposals", Json::array({tag(coffee_, "t")})}});
  const Json answer = ask({{"question", "q"}}).json();
  EXPECT_EQ(answer["result"], "ok");
  EXPECT_FALSE(answer.contains("proposals"));
}

TEST_F(ProposalTest, TwoConfirmationsAtOnceApplyOnce) {
  // Each round uses a new tag, so an earlier round cannot make the proposal a duplicate.
  for (int round = 0; round < 5; ++round) {
    const std::string id = propose(tag(coffee_, "tap" + std::to_string(round)));
    auto second = app_.client();
    // The second client makes its first request before the threads start, so that only the two
    // confirmations race.
    second->get("/auth/login");
    int statuses[2] = {0, 0};
    // Each thread writes its own array element, and both are joined before the values are read, so
    // no lock is needed.
    std::thread a([&] { statuses[0] = act(id, "confirm").status; });
    std::thread b([&] {
      statuses[1] = second->post_json("/ai/proposals/" + id + "/confirm", Json::object()).status;
    });
    a.join();
    b.join();
    // Either thread may win. A smallest status of 200 and a largest of 409 mean exactly one
    // success and one refusal.
    EXPECT_EQ(std::min(statuses[0], statuses[1]), 200) << round;
    EXPECT_EQ(std::max(statuses[0], statuses[1]), 409) << round;
    const auto tags = transaction(coffee_)->tags.value_or("");
    const std::string added = "#tap" + std::to_string(round);
    // The first and last hit coincide when the tag was not added twice. The rounds run from 0 to
    // 4, so no tag is the beginning of another.
    EXPECT_EQ(tags.find(added), tags.rfind(added)) << tags;
  }
}

}  // namespace
