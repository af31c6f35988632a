#include "support/qr_reader.h"

#include <stdio.h>

#include <array>
#include <stdexcept>

#include "support/temp_dir.h"

namespace test_support {

std::string read_qr_code(std::string_view png) {
  const TempDir folder;
  const auto image = folder.write("code.png", png);
  // The path is a folder of our own (mkdtemp), so it needs no quoting beyond the plain quotes.
  const std::string command =
      "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + image.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run zbarimg");
  std::string text;
  std::array<char, 4096> buffer{};
  while (const std::size_t read = fread(buffer.data(), 1, buffer.size(), pipe)) {
    text.append(buffer.data(), read);
  }
  pclose(pipe);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace test_support
