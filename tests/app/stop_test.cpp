// The real program stopped the way a person stops it (Ctrl+C, or SIGTERM from the system):
// it exits with 0, leaves no log beside the database, and the database file copied alone
// holds every write it acknowledged.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The program in a folder of its own (a source run keeps its data beside the program).
class RunningProgram {
 public:
  RunningProgram() : port_(free_port()) {
    const fs::path source = CORBALT_SOURCE_DIR;
    std::error_code linked;
    fs::create_hard_link(CORBALT_BINARY, folder_.path() / "corbalt", linked);
    if (linked) fs::copy_file(CORBALT_BINARY, folder_.path() / "corbalt");
    fs::create_directory_symlink(source / "templates", folder_.path() / "templates");
    fs::create_directory_symlink(source / "static", folder_.path() / "static");
    const std::string folder = folder_.path().string();
    std::vector<std::string> env = {"PORT=" + std::to_string(port_), "LAUNCHED_BY_LAUNCHER=1",
                                    "HOME=" + folder, "TMPDIR=" + folder, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = (folder_.path() / "corbalt").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, (folder + "/output.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    if (posix_spawn(&pid_, program.c_str(), &quiet, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&quiet);
  }

  ~RunningProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  bool wait_until_serving() const {
    test_support::HttpClient probe(port_);
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      if (probe.get("/favicon.ico").status > 0) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The exit status after signal, or -1 when it did not exit normally within 30 s.
  int stop(int signal) {
    ::kill(pid_, signal);
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  int port() const { return port_; }
  fs::path database() const { return folder_.path() / "tolvix_demo.db"; }
  fs::path folder() const { return folder_.path(); }

 private:
  test_support::TempDir folder_;
  int port_;
  pid_t pid_ = 0;
};

std::int64_t first_category(const fs::path& file) {
  std::int64_t id = 0;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(handle, "SELECT id FROM category ORDER BY id LIMIT 1", -1, &row, nullptr);
    if (row && sqlite3_step(row) == SQLITE_ROW) id = sqlite3_column_int64(row, 0);
    sqlite3_finalize(row);
  }
  sqlite3_close(handle);
  return id;
}

std::vector<std::string> stored_descriptions(const fs::path& file) {
  std::vector<std::string> descriptions;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(handle, R"(SELECT description FROM "transaction" ORDER BY id)", -1, &rows,
                       nullptr);
    while (rows && sqlite3_step(rows) == SQLITE_ROW) {
      descriptions.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(handle);
  return descriptions;
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, TheDatabaseFileAloneHoldsEveryAcknowledgedAdd) {
  RunningProgram program;
  ASSERT_TRUE(program.wait_until_serving());
  test_support::HttpClient browser(program.port());
  ASSERT_EQ(browser.get("/auth/login").status, 302);
  const std::string category = std::to_string(first_category(program.database()));
  std::vector<std::string> acknowledged;
  for (int i = 0; i < 40; ++i) {
    const std::string description = "Stop add " + std::to_string(i);
    const auto added = browser.post_form("/transactions/add", {{"amount", "3.10"},
                                                               {"description", description},
                                                               {"date", "2025-03-10"},
                                                               {"category_id", category},
                                                               {"transaction_type", "expense"}});
    if (added.status == 302) acknowledged.push_back(description);
  }
  ASSERT_EQ(acknowledged.size(), 40u);

  EXPECT_EQ(program.stop(GetParam()), 0);
  EXPECT_FALSE(fs::exists(program.database().string() + "-wal"));
  test_support::TempDir elsewhere;
  const fs::path copy = elsewhere.path() / "copied.db";
  fs::copy_file(program.database(), copy);
  EXPECT_EQ(stored_descriptions(copy), acknowledged);
}

INSTANTIATE_TEST_SUITE_P(SigintAndSigterm, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "Sigint" : "Sigterm";
                         });

}  // namespace
