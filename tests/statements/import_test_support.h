/*
 * Gives an import test what statements::ImportContext asks for: a database session, a folder for
 * files and a way to look up rules. A test fills rules_, puts its file in place with write(),
 * passes context() to the code under test and reads the outcome with ledger() or category_id().
 */
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "statements/commit/import_result.h"
#include "statements/fate_checks.h"

namespace statements_test {

// A database with every table, a temporary imports folder and keyword rules kept in a
// map (keyword contained in the upper-cased description -> rule).
class ImportTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    folder_ = path_.parent_path() / (path_.stem().string() + "_imports");
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    DatabaseTest::TearDown();
  }

  statements::ImportContext context() {
    // The lambda holds this, so the context must not outlive the fixture. It reads rules_ at each
    // call, so rules added after context() still count.
    return {session(), folder_,
            [this](std::string_view description) -> std::optional<statements::RuleMatch> {
              std::string upper(description);
              for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
              // Keywords are tried in the map's sorted order and the first hit wins; one with an
              // ASCII lower-case letter can never match.
              for (const auto& [keyword, rule] : rules_) {
                if (upper.find(keyword) != std::string::npos) return rule;
              }
              return std::nullopt;
            }};
  }

  std::filesystem::path write(const std::string& name, const std::string& content) {
    const auto file = folder_ / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  std::vector<core::Transaction> ledger() {
    return core::Transaction::load(session(), "ORDER BY date, id");  // the ledger's order
  }

  std::int64_t category_id(const std::string& name) {
    const auto found = core::Category::find_by_name(session(), name);
    return found ? found->id : 0;
  }

  std::filesystem::path folder_;
  std::map<std::string, statements::RuleMatch> rules_;
};

}  // namespace statements_test
