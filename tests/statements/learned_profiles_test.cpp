/*
 * Checks how learned bank profiles are identified, stored and turned into import settings. A
 * profile is filed under a fingerprint computed from a statement's column names, in a JSON file
 * that also keeps an index from fingerprint to profile name. The store tests use a file in a
 * temporary folder and often read it directly, so they check the format on disk as well as the
 * returned values. Where timestamps matter, a fixed clock that the test moves forward makes them
 * predictable.
 */
#include "statements/commit/learned_profiles.h"

#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/files.h"
#include "base/log.h"
#include "support/temp_dir.h"

namespace statements {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

TEST(Fingerprint, IgnoresOrderCaseBlanksAndPlaceholderColumns) {
  struct Case {
    std::vector<std::string> headers;
    std::optional<std::string> expected;
  };
  // The first three lists give one fingerprint: order, case, outer blanks and placeholder names
  // drop out. When nothing but placeholders is left, there is none. The literal with \x89 is split
  // because the B of BIT is a hex digit and would be drawn into the escape.
  const std::vector<Case> cases = {
      {{"Date", "Description", "Amount"}, "a94f818ccaa3"},
      {{"Amount", " date ", "DESCRIPTION", ""}, "a94f818ccaa3"},
      {{"Description", "Unnamed: 3", "Amount", "nan", "Date", "None"}, "a94f818ccaa3"},
      {{"Amount", "Amount"}, "850124f23146"},  // duplicates both count: amount|amount
      {{"D\xC3\x89"
        "BIT",
        "Date"},
       "ab4e12cfc281"},  // Unicode lower-casing
      {{"", "  ", "NaN", "UNNAMED: 0", "unnamed:x", "Unnamed"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_fingerprint(c.headers), c.expected) << ::testing::PrintToString(c.headers);
  }
}

class LearnedProfilesTest : public ::testing::Test {
 protected:
  fs::path file() const {
    return folder_.path() / "static" / "data" / "learned_bank_profiles.json";
  }
  ordered_json on_disk() const { return ordered_json::parse(*base::read_file(file())); }

  // folder_ has to stay above store_: members are built in the order they are declared, and store_
  // takes its path from folder_.
  test_support::TempDir folder_;
  LearnedProfiles store_{file()};
};

ordered_json schema(std::string name) {
  return {{"name", std::move(name)}, {"date_column", "Date"}, {"amount_type", "single"}};
}

TEST_F(LearnedProfilesTest, SaveWritesTheFileFormatAndAddsBookkeeping) {
  using namespace std::chrono;
  const base::FixedClock clock(
      base::Clock::LocalTime{local_days{year(2026) / 1 / 15} + hours(14) + microseconds(123456)});
  EXPECT_FALSE(fs::exists(file()));
  ASSERT_EQ(store_.save_profile(schema("Caf\xC3\xA9 Bank"), "a94f818ccaa3"), "a94f818ccaa3");

  const std::string text = *base::read_file(file());
  EXPECT_TRUE(text.starts_with("{\n  \"version\": \"1.0\",\n  \"profiles\": {\n    \"a94f"));
  EXPECT_NE(text.find("Caf\\u00e9 Bank"), std::string::npos);
  const auto data = on_disk();
  const auto& stored = data["profiles"]["a94f818ccaa3"];
  EXPECT_EQ(stored["fingerprint"], "a94f818ccaa3");
  EXPECT_EQ(stored["created_at"], "2026-01-15T14:00:00.123456");
  EXPECT_EQ(stored["last_used"], "2026-01-15T14:00:00.123456");
  // A new profile starts at 0, yet a count the object brings along is kept, as the 4 further down
  // shows.
  EXPECT_EQ(stored["import_count"], 0);
  EXPECT_EQ(data["fingerprint_index"]["a94f818ccaa3"], "Caf\xC3\xA9 Bank");

  // Saving again replaces the profile: created_at survives only when the object carries it.
  base::Clock::advance(std::chrono::minutes(5));
  ordered_json again = schema("Renamed");
  again.erase("name");
  again["import_count"] = 4;
  ASSERT_TRUE(store_.save_profile(again, "a94f818ccaa3"));
  const auto replaced = *store_.find_profile_by_fingerprint("a94f818ccaa3");
  EXPECT_EQ(replaced["created_at"], "2026-01-15T14:05:00.123456");
  EXPECT_EQ(replaced["import_count"], 4);
  EXPECT_EQ(on_disk()["fingerprint_index"]["a94f818ccaa3"], "Unnamed Profile");
  EXPECT_EQ(on_disk()["profiles"].size(), 1u);
}

TEST_F(LearnedProfilesTest, FindListAndDelete) {
  const base::FixedClock clock(base::Clock::now_utc());
  // No profile matches yet, but the fingerprint is returned all the same, so a caller can save a
  // new profile under it. Headers made only of placeholders yield no fingerprint.
  const auto [none, fingerprint] =
      store_.find_profile_by_headers({"Date", "Description", "Amount"});
  EXPECT_FALSE(none);
  EXPECT_EQ(fingerprint, "a94f818ccaa3");
  EXPECT_EQ(store_.find_profile_by_headers({"nan", ""}).second, std::nullopt);

  for (const char* key : {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc"}) {
    ASSERT_TRUE(store_.save_profile(schema(key), key));
    // One second between saves gives each profile its own last_used; the list comes back newest
    // first.
    base::Clock::advance(std::chrono::seconds(1));
  }
  // A profile the file holds without last_used comes last.
  auto data = store_.load_profiles();
  // This entry has no fingerprint field either; the list still reports its key as the fingerprint.
  data["profiles"]["000000000000"] = {{"name", "old"}};
  ASSERT_TRUE(store_.save_profiles(data));

  std::vector<std::string> order;
  for (const auto& profile : store_.get_all_profiles()) {
    order.push_back(profile["fingerprint"].get<std::string>());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"cccccccccccc", "bbbbbbbbbbbb", "aaaaaaaaaaaa",
                                             "000000000000"}));
  const auto [found, same] = store_.find_profile_by_headers({"Amount", "Date", "Description"});
  EXPECT_FALSE(found);

  const std::string before = *base::read_file(file());
  // An unknown key leaves the file byte for byte as it was; a real delete takes the index entry
  // along with the profile.
  EXPECT_EQ(store_.delete_profile("dddddddddddd"), DeleteOutcome::NotFound);
  EXPECT_EQ(*base::read_file(file()), before);
  EXPECT_EQ(store_.delete_profile("bbbbbbbbbbbb"), DeleteOutcome::Deleted);
  EXPECT_FALSE(store_.find_profile_by_fingerprint("bbbbbbbbbbbb"));
  EXPECT_FALSE(on_disk()["fingerprint_index"].contains("bbbbbbbbbbbb"));

  EXPECT_TRUE(store_.update_profile_usage("aaaaaaaaaaaa"));
  EXPECT_EQ((*store_.find_profile_by_fingerprint("aaaaaaaaaaaa"))["import_count"], 1);
  EXPECT_FALSE(store_.update_profile_usage("dddddddddddd"));
}

TEST_F(LearnedProfilesTest, SaveNeedsAFingerprint) {
  base::log::Capture log;
  EXPECT_FALSE(store_.save_profile(schema("x")));
  EXPECT_TRUE(log.contains(base::log::Level::Error, "Cannot save profile without fingerprint"));
  EXPECT_FALSE(fs::exists(file()));
  ordered_json own = schema("own");
  // With no second argument the fingerprint is taken from the object itself; with neither, nothing
  // is saved and no file appears.
  own["fingerprint"] = "ffffffffffff";
  EXPECT_EQ(store_.save_profile(own), "ffffffffffff");
}

TEST_F(LearnedProfilesTest, AFileThatDoesNotParseIsSetAsideNotOverwritten) {
  struct Case {
    std::string content;
    std::string logged;
  };
  for (const Case& c : {Case{"{not json", "Error parsing profiles JSON: "},
                        Case{"[1, 2]", "Invalid profiles file structure, returning default"},
                        Case{"{\"version\": \"1.0\"}", "Invalid profiles file structure"}}) {
    // Clears the copy set aside by the previous case, so that exactly one is counted below.
    fs::remove_all(file().parent_path());
    folder_.write("static/data/learned_bank_profiles.json", c.content);
    base::log::Capture log;
    EXPECT_TRUE(store_.get_all_profiles().empty());
    EXPECT_TRUE(log.contains(c.logged)) << c.content;

    // The save starts a new file that holds just this profile, while the unusable content survives
    // unchanged under a .bad- name.
    ASSERT_TRUE(store_.save_profile(schema("new"), "a94f818ccaa3"));
    EXPECT_EQ(on_disk()["profiles"].size(), 1u);
    int set_aside = 0;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      if (!entry.path().filename().string().starts_with("learned_bank_profiles.json.bad-"))
        continue;
      EXPECT_EQ(*base::read_file(entry.path()), c.content);
      ++set_aside;
    }
    EXPECT_EQ(set_aside, 1) << c.content;
  }
}

TEST_F(LearnedProfilesTest, AFileThatCannotBeReadIsLeftAloneAndTheSaveFails) {
  fs::create_directories(file());  // exists, but reading it fails
  base::log::Capture log;
  EXPECT_FALSE(store_.save_profile(schema("new"), "a94f818ccaa3"));
  // A delete that cannot read the profiles answers WriteFailed, not NotFound, since it cannot tell
  // whether the profile is there.
  EXPECT_EQ(store_.delete_profile("a94f818ccaa3"), DeleteOutcome::WriteFailed);
  EXPECT_TRUE(log.contains("Error loading profiles: "));
  EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(LearnedProfilesTest, AFailedWriteIsReported) {
  folder_.write("static/data/placeholder", "");
  ASSERT_TRUE(store_.save_profile(schema("kept"), "aaaaaaaaaaaa"));
  // placeholder is an ordinary file, so no x.json can be created below it and the write fails
  // whatever the user's permissions.
  const LearnedProfiles unwritable(folder_.path() / "static" / "data" / "placeholder" / "x.json");
  base::log::Capture log;
  EXPECT_FALSE(unwritable.save_profiles(unwritable.load_profiles()));
  EXPECT_TRUE(log.contains(base::log::Level::Error, "Error saving profiles: "));
}

TEST(ProfileToImportConfig, TakesTheAmountLayoutAndOptionalColumns) {
  const ordered_json split = {{"date_column", "Date"},        {"description_column", "Memo"},
                              {"date_format", "%d/%m/%Y"},    {"amount_type", "split"},
                              {"amount_column", "ignored"},   {"amount_debit_column", "Out"},
                              {"amount_credit_column", "In"}, {"check_number_column", ""},
                              {"type_column", nullptr},       {"skip_rows", 2}};
  // The split layout wins over the amount_column that is also set, which comes out null. Optional
  // columns that are empty or null are left out altogether, header_rows falls back to 1 and
  // skip_rows is carried over.
  const ordered_json config = profile_to_import_config(split);
  EXPECT_EQ(config["amount_column"], nullptr);
  EXPECT_EQ(config["amount_debit_column"], "Out");
  EXPECT_EQ(config["amount_credit_column"], "In");
  EXPECT_FALSE(config.contains("type_column"));
  EXPECT_FALSE(config.contains("check_number_column"));
  EXPECT_EQ(config["header_rows"], 1);
  EXPECT_EQ(config["skip_rows"], 2);

  const ordered_json single = {{"amount_type", "single"},
                               {"amount_column", "Amount"},
                               {"type_column", "Kind"},
                               {"type_credit_value", "CR"}};
  // With the single layout it is the debit column that comes out null. A type_column brings both
  // type values with it; the debit value this profile lacks is present as null.
  const ordered_json typed = profile_to_import_config(single);
  EXPECT_EQ(typed["amount_column"], "Amount");
  EXPECT_EQ(typed["amount_debit_column"], nullptr);
  EXPECT_EQ(typed["type_column"], "Kind");
  EXPECT_EQ(typed["type_credit_value"], "CR");
  EXPECT_EQ(typed["type_debit_value"], nullptr);
}

}  // namespace
}  // namespace statements
