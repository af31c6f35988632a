#pragma once
// RELEASE_NOTES: the six newest releases, newest first, for the about page.

#include <string>
#include <vector>

namespace reports {

struct Release {
  std::string version;
  std::string date;                     // "September 2026"; may be empty
  std::vector<std::string> highlights;  // HTML fragments written here, never from outside
};

const std::vector<Release>& release_notes();

}  // namespace reports
