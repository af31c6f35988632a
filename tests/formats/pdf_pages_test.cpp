#include "formats/pdf_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/pdf_documents.h"

namespace fs = std::filesystem;
using formats::pdf::PopplerSearch;

namespace {

// Creates the parent folders first, because opening the stream would fail without them. When
// executable is set, the permissions are replaced by read, write and run for the owner alone.
void touch(const fs::path& file, const std::string& content = "", bool executable = false) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << content;
  if (executable) fs::permissions(file, fs::perms::owner_all);
}

// Gives the starting point that each case then changes: the program lies in root/program and the
// two callbacks look at the real disk. Fields not set here keep their defaults.
PopplerSearch search_in(const fs::path& root) {
  PopplerSearch search;
  search.program_root = root / "program";
  search.executable = root / "program" / "corbalt";
  search.file_exists = [](const fs::path& p) { return fs::is_regular_file(p); };
  search.folder_exists = [](const fs::path& p) { return fs::is_directory(p); };
  return search;
}

TEST(PopplerLookup, FolderTreesInOrder) {
  test_pdf::TempFolder dir;
  const fs::path root = dir.path();
  // The trees overlap on purpose, so a case passes only if the right place is tried first. Only
  // program/poppler/bin also holds pdftoppm.exe, and env-poppler is empty.
  touch(root / "Bundle/Contents/Resources/poppler/pdftoppm");
  touch(root / "site/poppler/bin/pdftoppm");
  touch(root / "program/poppler/bin/pdftoppm");
  touch(root / "program/poppler/bin/pdftoppm.exe");
  touch(root / "dist/poppler/bin/pdftoppm");
  fs::create_directories(root / "env-poppler");

  struct Case {
    const char* name;
    std::function<void(PopplerSearch&)> set_up;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"macOS bundle first",
       [&](PopplerSearch& s) {
         s.platform = PopplerSearch::Platform::MacOS;
         // The program lies in Contents/MacOS, and the tools are expected beside it in
         // Contents/Resources/poppler.
         s.executable = root / "Bundle/Contents/MacOS/corbalt";
       },
       root / "Bundle/Contents/Resources/poppler"},
      {"bundle only on macOS",
       [&](PopplerSearch& s) { s.executable = root / "Bundle/Contents/MacOS/corbalt"; },
       root / "program/poppler/bin"},
      {"package folder's parent before the program root",
       [&](PopplerSearch& s) { s.app_package_folder = root / "site/corbalt"; },
       root / "site/poppler/bin"},
      {"program root", [](PopplerSearch&) {}, root / "program/poppler/bin"},
      {"runtime folder's parent",
       [&](PopplerSearch& s) {
         // A program root that does not exist makes the earlier place fail, so the search goes on
         // to dist, the parent of the runtime folder.
         s.program_root = root / "nowhere";
         s.runtime_folder = root / "dist/_runtime";
       },
       root / "dist/poppler/bin"},
      {"Windows looks for pdftoppm.exe",
       [&](PopplerSearch& s) {
         s.platform = PopplerSearch::Platform::Windows;
         // site has pdftoppm without the .exe ending, so it must be passed over; the match comes
         // from program, the parent of the runtime folder.
         s.program_root = root / "site";
         s.runtime_folder = root / "program/_runtime";
       },
       root / "program/poppler/bin"},
      {"POPPLER_PATH when it exists, whatever it holds",
       [&](PopplerSearch& s) {
         s.program_root = root / "nowhere";
         // The folder is empty, which shows that a folder named by the variable only has to exist.
         s.poppler_path_env = (root / "env-poppler").string();
       },
       root / "env-poppler"},
      {"nothing found",
       [&](PopplerSearch& s) {
         s.program_root = root / "nowhere";
         s.poppler_path_env = (root / "missing").string();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh search for each case keeps the settings of one from leaking into the next.
    PopplerSearch search = search_in(root);
    c.set_up(search);
    EXPECT_EQ(formats::pdf::find_poppler_path(search), c.expected) << c.name;
  }
}

TEST(PopplerLookup, SearchPathSkipsRelativeFolders) {
  test_pdf::TempFolder dir;
  touch(dir / "bin/tool", "#!/bin/sh\n", true);
  touch(dir / "plain/tool", "not executable");
  // The list holds a relative folder, an empty entry, a folder whose tool cannot be run, and
  // finally the one that matches, so each kind of entry before it must be skipped.
  const std::string list =
      "relative/bin::" + (dir / "plain").string() + ":" + (dir / "bin").string();
  EXPECT_EQ(formats::pdf::find_on_search_path("tool", list), dir / "bin/tool");
  EXPECT_EQ(formats::pdf::find_on_search_path("tool", "bin:."), std::nullopt);
}

TEST(PdfPageImages, RendersTheFirstPagesAsPng) {
  test_pdf::TempFolder dir;
  test_pdf::PdfBuilder pdf;
  for (int i = 0; i < 3; ++i) pdf.new_page().text(72, 72, "Page " + std::to_string(i + 1));
  pdf.save(dir / "three.pdf");

  formats::pdf::RenderOptions options;
  options.dpi = 20;  // small images; the count is what matters here
  options.max_pages = 2;
  // The real search path is handed over, so this test needs pdftoppm installed.
  options.search_path = std::getenv("PATH");
  const auto rendered = formats::pdf::render_pages_png(dir / "three.pdf", options);
  ASSERT_FALSE(rendered.error) << *rendered.error;
  ASSERT_EQ(rendered.png_pages.size(), 2u);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(rendered.png_pages[0].substr(1, 3), "PNG");

  options.max_pages = 10;  // past the end: every page
  EXPECT_EQ(formats::pdf::render_pages_png(dir / "three.pdf", options).png_pages.size(), 3u);
}

TEST(PdfPageImages, FailuresAreReported) {
  test_pdf::TempFolder dir;
  // exec lets sleep take over the shell's own process, so stopping that process ends the wait and
  // leaves no child behind.
  touch(dir / "slow/pdftoppm", "#!/bin/sh\nexec sleep 10\n", true);
  touch(dir / "broken/pdftoppm", "#!/bin/sh\nexit 3\n", true);
  // The content does not matter, since neither script reads the file.
  touch(dir / "doc.pdf", "whatever");

  formats::pdf::RenderOptions options;
  // With an empty search path and no folder given there is nowhere to find the tool.
  options.search_path = "";
  EXPECT_EQ(formats::pdf::render_pages_png(dir / "doc.pdf", options).error, "pdftoppm not found");

  options.poppler_folder = dir / "broken";
  EXPECT_EQ(formats::pdf::render_pages_png(dir / "doc.pdf", options).error,
            "pdftoppm failed with exit code 3");

  options.poppler_folder = dir / "slow";
  // The script sleeps for 10 seconds, so finishing within 5 shows that the limit of 200 ms cut it
  // short, with ample room for a slow machine.
  options.time_limit = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(formats::pdf::render_pages_png(dir / "doc.pdf", options).error,
            "pdftoppm did not finish in time");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
