// What a start of the real program loads: the libraries only some features use (the HTTP
// client, mail parsing, PDF reading and writing, workbooks, QR codes) bring many others, and
// are opened on their first use, not by the start.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/running_program.h"
#include "support/http_client.h"

namespace {

std::string mapped_files(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  return std::string(std::istreambuf_iterator<char>(maps), {});
}

TEST(StartUp, ServesItsFirstPagesWithoutTheLibrariesOnlySomeFeaturesUse) {
  test_app::RunningProgram program;
  ASSERT_TRUE(program.wait_until_serving());
  test_support::HttpClient browser(program.port());
  ASSERT_EQ(browser.get("/auth/login").status, 302);
  const std::string mapped = mapped_files(program.pid());
  ASSERT_NE(mapped.find("libsqlite3"), std::string::npos) << mapped;
  for (const char* library : {"libcurl", "libgmime", "libglib", "libpoppler", "corbalt_pdf",
                              "libzip", "libxlsxwriter", "libhpdf", "libqrencode"}) {
    EXPECT_EQ(mapped.find(library), std::string::npos) << library;
  }
}

}  // namespace
