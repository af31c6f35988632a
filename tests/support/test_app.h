#pragma once
// The real program, started in-process on a free 127.0.0.1 port over a fresh program folder
// (templates and static files linked in from the source tree, data written beside them).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/create_app.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace test_support {

struct TestAppOptions {
  // Environment seen by the settings loader (nothing leaks in from the test process).
  std::map<std::string, std::string, std::less<>> env;
  app::ConfigOverrides overrides;
  // Called with the program folder before the application is built (to lay down a database).
  std::function<void(const std::filesystem::path&)> prepare;
};

class TestApp {
 public:
  explicit TestApp(TestAppOptions options = {});
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  app::CorbaltApp& app() { return *app_; }
  core::Config& config() { return app_->config(); }
  db::Database& database() { return app_->database(); }
  const std::filesystem::path& folder() const { return folder_.path(); }
  int port() const { return port_; }
  std::string url(std::string_view path) const;

  // A new browser-like client with its own cookie jar.
  std::unique_ptr<HttpClient> client() const;

 private:
  TempDir folder_;
  std::unique_ptr<app::CorbaltApp> app_;
  int port_ = 0;
};

}  // namespace test_support
