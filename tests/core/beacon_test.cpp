/*
 * Runs Beacon against a local fake server and a temporary data folder to check which events are
 * sent, when, and what is left on disk. Small marker files in that folder carry the state from one
 * process to the next: the install id, the opt-out, the activation and the carried-over mark. A
 * second start() on the same folder therefore plays the part of a restart. The fire methods return
 * a future: an invalid one means nothing was sent, and a valid one yields whether the server
 * accepted the event.
 */
#include "core/account/beacon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/files.h"
#include "base/log.h"
#include "core/settings/config.h"
#include "core/settings/platform.h"
#include "support/fake_peer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using core::Beacon;
using test_support::FakePeer;
using test_support::ScriptedAnswer;

// The defaults describe a compiled build that is not installed and not on a Mac, for which the
// beacon is on.
struct Build {
  bool compiled = true;
  bool installed = false;
  bool mac = false;
};

class BeaconTest : public ::testing::Test {
 protected:
  void SetUp() override { make_config({}); }

  // Replaces config_, so call it before start(), which builds the beacon from it. The data folder
  // stays the same, and markers written earlier in a test remain.
  void make_config(Build build) {
    core::LoadTimeValues values;
    values.user_data_dir = dir_.path() / "data";  // created by the first marker write
    values.is_compiled = build.compiled;
    values.is_installed = build.installed;
    values.is_mac = build.mac;
    config_ = std::make_unique<core::Config>(values);
    config_->set("BEACON_URL", peer_.url("/beacon"));
  }
  // A new process on the same data folder.
  std::unique_ptr<Beacon> start() { return std::make_unique<Beacon>(*config_, env_); }

  fs::path file(const char* name) const { return config_->load_time().user_data_dir / name; }
  bool has(const char* name) const { return fs::exists(file(name)); }
  // The bodies in the order the server lists its requests; a body that is not JSON throws and
  // fails the test.
  std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : peer_.requests())
      bodies.push_back(nlohmann::json::parse(request.body));
    return bodies;
  }

  // Members are destroyed from the last to the first, so the config goes before the server and the
  // folder it points to.
  test_support::TempDir dir_;
  FakePeer peer_;
  core::MapEnvironment env_;
  std::unique_ptr<core::Config> config_;
};

TEST_F(BeaconTest, EnabledOnlyForBuildsOrTheExactDeveloperSwitch) {
  struct Case {
    Build build;
    const char* force;  // nullptr: not set
    bool opted_out;
    bool enabled;
  };
  // Either kind of build is enough by itself. Without one, only the exact text "1" switches the
  // beacon on, not "true", and an opt-out beats a build that would otherwise send.
  const std::vector<Case> cases = {
      {{true, false}, nullptr, false, true},   {{false, true}, nullptr, false, true},
      {{false, false}, nullptr, false, false}, {{false, false}, "true", false, false},
      {{false, false}, "1", false, true},      {{true, false}, nullptr, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases.data()));
    make_config(c.build);
    // Starts from an empty environment, or the switch of an earlier case would carry over.
    env_ = core::MapEnvironment();
    if (c.force) env_.set("TOLVIX_BEACON_FORCE", c.force);
    const auto beacon = start();
    // Set in each round, for false as well, because the choice is kept in the data folder that the
    // cases share.
    beacon->set_opted_out(c.opted_out);
    EXPECT_EQ(beacon->is_opted_out(), c.opted_out);
    EXPECT_EQ(beacon->is_enabled(), c.enabled);
    EXPECT_EQ(beacon->fire_app_opened().valid(), c.enabled);
  }
  // Three of the six cases are enabled. Their futures were not waited for, so the requests may
  // still be on their way.
  ASSERT_TRUE(peer_.wait_for_requests(3));
  EXPECT_EQ(peer_.request_count(), 3u);
}

TEST_F(BeaconTest, OptedOutSendsNothingAndMakesNoId) {
  const auto beacon = start();
  beacon->set_opted_out(true);
  EXPECT_EQ(base::read_file(file(Beacon::kOptOutFile)), "1");
  EXPECT_FALSE(beacon->fire_app_opened().valid());
  EXPECT_FALSE(beacon->fire_first_transaction().valid());
  // The id is made only when it is needed, so an opted-out user never gets one.
  EXPECT_FALSE(has(Beacon::kInstallIdFile));
  EXPECT_EQ(peer_.request_count(), 0u);
}

TEST_F(BeaconTest, NewInstallSendsEachEventOnceWithTheSameId) {
  const auto beacon = start();
  // With 0 transactions both calls recognise a new install and write nothing; even the data folder
  // is not there yet.
  beacon->backfill_activation_flag_if_needed(0);
  beacon->classify_install_origin(0);
  EXPECT_FALSE(fs::exists(config_->load_time().user_data_dir));

  auto opened = beacon->fire_app_opened();
  ASSERT_TRUE(opened.valid());
  EXPECT_TRUE(opened.get());
  // Once per process: the same beacon does not send app_opened again.
  EXPECT_FALSE(beacon->fire_app_opened().valid());
  const std::string id = base::read_file(file(Beacon::kInstallIdFile)).value_or("");
  EXPECT_TRUE(base::is_uuid(id)) << id;
  // The file holds the bare id, 32 hex digits and 4 hyphens, with no newline after it.
  EXPECT_EQ(id.size(), 36u);

  auto first = beacon->fire_first_transaction();
  ASSERT_TRUE(first.valid());
  EXPECT_TRUE(first.get());
  EXPECT_EQ(base::read_file(file(Beacon::kActivatedFile)), "1");
  // The marker on disk now stops a later process as well.
  EXPECT_FALSE(start()->fire_first_transaction().valid());

  const auto requests = peer_.requests();
  // The first event was waited for before the second was fired, so their order here is certain.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/beacon");
  EXPECT_FALSE(requests[0].headers.contains("Authorization"));
  const auto bodies = events();
  // Compares the whole object, so an extra field fails too; a new install sends no install_origin.
  EXPECT_EQ(bodies[0], (nlohmann::json{{"install_id", id},
                                       {"event", "app_opened"},
                                       {"app_version", "2.8"},
                                       {"platform", "win"}}));
  EXPECT_EQ(bodies[1]["event"], "first_transaction_added");
  EXPECT_EQ(bodies[1]["install_id"], id);
}

TEST_F(BeaconTest, PlatformIsMacOnlyOnMac) {
  make_config({.compiled = true, .installed = false, .mac = true});
  EXPECT_TRUE(start()->fire_app_opened().get());
  EXPECT_EQ(events().at(0)["platform"], "mac");
}

TEST_F(BeaconTest, ExistingDataWithoutIdIsCarriedOverAndNeverFirst) {
  base::log::Capture log;
  const auto beacon = start();
  // Existing transactions without an id mean data from before the beacon. Both calls come before
  // the first event, since that event creates the id by which classify_install_origin would see a
  // known install.
  beacon->backfill_activation_flag_if_needed(12);
  beacon->classify_install_origin(12);
  EXPECT_TRUE(has(Beacon::kActivatedFile));
  EXPECT_TRUE(beacon->is_carried_over());
  EXPECT_TRUE(log.contains(base::log::Level::Warning,
                           "Activation-flag backfill: existing-data install (12 txns) marked "
                           "already-activated"));
  EXPECT_TRUE(log.contains(base::log::Level::Warning,
                           "Install origin: existing-data install (12 txns) minting a first "
                           "identity \xE2\x80\x94 marked carried-over, not a new install"));

  // The first transaction was made long ago, so the backfilled marker keeps this event from being
  // sent.
  EXPECT_FALSE(beacon->fire_first_transaction().valid());
  EXPECT_TRUE(beacon->fire_app_opened().get());
  EXPECT_EQ(events().at(0)["install_origin"], "upgrade");
  EXPECT_FALSE(beacon->mark_already_activated());
}

TEST_F(BeaconTest, ExistingIdIsNeverRelabelled) {
  // The padding around the id checks that it is trimmed when read.
  dir_.write("data/install_id.txt", "  11111111-2222-4333-8444-555555555555\n");
  const auto beacon = start();
  beacon->backfill_activation_flag_if_needed(3);
  beacon->classify_install_origin(3);
  // The activation marker is still filled in, because it depends on the transactions; the
  // carried-over mark is only for installs without an id.
  EXPECT_TRUE(has(Beacon::kActivatedFile));
  EXPECT_FALSE(has(Beacon::kCarriedOverFile));
  EXPECT_EQ(beacon->get_install_id(), "11111111-2222-4333-8444-555555555555");
}

TEST_F(BeaconTest, MarkAlreadyActivatedWritesOnce) {
  const auto beacon = start();
  EXPECT_TRUE(beacon->mark_already_activated());
  EXPECT_FALSE(beacon->mark_already_activated());
  EXPECT_EQ(peer_.request_count(), 0u);
}

TEST_F(BeaconTest, FailedFirstTransactionIsRetriedOnlyByALaterProcess) {
  // The answer takes 4 seconds, longer than the beacon waits. Finishing within 3.9 shows that it
  // gave up by itself.
  peer_.answer_once("/beacon", ScriptedAnswer{.status = 200, .delay = std::chrono::seconds(4)});
  const auto before = std::chrono::steady_clock::now();
  const auto beacon = start();
  EXPECT_FALSE(beacon->fire_first_transaction().get());  // timed out
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3900));
  EXPECT_FALSE(has(Beacon::kActivatedFile));
  // A failed try still uses up this process's one attempt; without a marker on disk, a later
  // process may try again.
  EXPECT_FALSE(beacon->fire_first_transaction().valid());

  // An error status counts as a failure just like a timeout. It is scripted for one request only,
  // so the third process gets the normal answer and writes the marker.
  peer_.answer_once("/beacon", ScriptedAnswer{.status = 503});
  EXPECT_FALSE(start()->fire_first_transaction().get());
  EXPECT_FALSE(has(Beacon::kActivatedFile));
  EXPECT_TRUE(start()->fire_first_transaction().get());
  EXPECT_TRUE(has(Beacon::kActivatedFile));
}

TEST_F(BeaconTest, EmptyIdFileIsFilledUnreadableOneIsLeftAlone) {
  // A file with nothing but white space counts as having no id, and the new one is written into
  // it.
  dir_.write("data/install_id.txt", " \n");
  const std::string made = start()->get_install_id();
  EXPECT_TRUE(base::is_uuid(made));
  EXPECT_EQ(base::read_file(file(Beacon::kInstallIdFile)), made);

  fs::remove(file(Beacon::kInstallIdFile));
  fs::create_directory(file(Beacon::kInstallIdFile));  // exists, but cannot be read as a file
  const auto beacon = start();
  // With no way to read or store an id, the beacon makes one and keeps it in memory, so it stays
  // the same for this process. What stands at the path is left untouched.
  const std::string own = beacon->get_install_id();
  EXPECT_TRUE(base::is_uuid(own));
  EXPECT_EQ(beacon->get_install_id(), own);
  EXPECT_TRUE(fs::is_directory(file(Beacon::kInstallIdFile)));
}

}  // namespace
