// The real program started in a folder of its own, as a person starts it, for the tests that
// watch it from outside.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/temp_dir.h"

namespace test_app {

namespace fs = std::filesystem;

// Binds to port 0 on the loopback address, which makes the system pick an unused port, reads the
// number back and closes the socket so that the program can bind to it.
inline int free_port() {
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
  // prepare, when given, lays files into the program's folder before it starts (a database).
  explicit RunningProgram(const std::vector<std::string>& settings = {},
                          const std::function<void(const fs::path&)>& prepare = {})
      : port_(free_port()) {
    // The folder exists by now and nothing runs in it yet, so prepare can lay down files that the
    // program finds at its start.
    if (prepare) prepare(folder_.path());
    const fs::path source = CORBALT_SOURCE_DIR;
    std::error_code linked;
    // A hard link saves copying the binary but cannot cross file systems. The error code keeps
    // that failure from throwing, and the copy takes its place.
    fs::create_hard_link(CORBALT_BINARY, folder_.path() / "corbalt", linked);
    if (linked) fs::copy_file(CORBALT_BINARY, folder_.path() / "corbalt");
    fs::create_directory_symlink(source / "templates", folder_.path() / "templates");
    fs::create_directory_symlink(source / "static", folder_.path() / "static");
    const std::string folder = folder_.path().string();
    // This is the whole environment of the program: nothing is inherited from the test's own. HOME
    // and TMPDIR keep what it writes there inside the folder.
    std::vector<std::string> env = {"PORT=" + std::to_string(port_), "LAUNCHED_BY_LAUNCHER=1",
                                    "HOME=" + folder, "TMPDIR=" + folder, "PATH=/usr/bin:/bin"};
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not change from here until the spawn. The
    // list has to end with a null pointer.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = (folder_.path() / "corbalt").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Standard output is opened on the log first and standard error is then made a copy of it, so
    // both end up in one file. The other order would leave errors on the test's own output.
    posix_spawn_file_actions_addopen(&quiet, 1, (folder + "/output.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    // A failed spawn leaves pid_ at 0, which the destructor and wait_until_serving take as
    // "nothing is running".
    if (posix_spawn(&pid_, program.c_str(), &quiet, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&quiet);
  }

  // Kills a program that is still running and collects it, so that no process outlives the test.
  // The folder is removed after this body, when nothing writes to it any more.
  ~RunningProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // Any HTTP status counts as serving, even an error page. It gives up after 1000 tries with 20 ms
  // between them, about 20 s plus the time of the requests.
  bool wait_until_serving() const {
    test_support::HttpClient probe(port_);
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      if (probe.get("/favicon.ico").status > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The exit status after signal, or -1 when it did not exit normally within 30 s.
  int stop(int signal) {
    signal_now(signal);
    return wait_for_exit();
  }

  // Does not wait, so a test can watch the program while it shuts down and call wait_for_exit
  // afterwards.
  void signal_now(int signal) const { ::kill(pid_, signal); }

  // Polls 3000 times, 10 ms apart. Once the program is collected pid_ becomes 0, so the destructor
  // cannot signal a process that was later given the same number. After a timeout pid_ stays, and
  // the destructor ends the program.
  int wait_for_exit() {
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string output() const {
    std::ifstream in(folder_.path() / "output.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path database() const { return folder_.path() / "tolvix_demo.db"; }
  fs::path folder() const { return folder_.path(); }

 private:
  // Declared first, so it exists before the program is started in it and is removed last.
  test_support::TempDir folder_;
  int port_;
  pid_t pid_ = 0;
};
}  // namespace test_app
