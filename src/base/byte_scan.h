#pragma once
// Finding the first byte of a small set, eight bytes at a time: most texts that a writer
// quotes or escapes hold none of those bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101;
inline constexpr std::uint64_t kByteHighBits = 0x8080808080808080;

// Each test is exact about whether the word holds such a byte (not about which one).
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned char limit) {  // limit <= 0x80
  return (word - kByteOnes * limit) & ~word & kByteHighBits;
}
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char value) {
  return bytes_below(word ^ (kByteOnes * value), 1);
}

// The first byte at or after `from` that `Marked::is` takes, or npos. `Marked::in(word)` says
// whether eight bytes hold one.
template <class Marked>
std::size_t first_marked(std::string_view text, std::size_t from) {
  std::size_t at = from;
  for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (Marked::in(word)) break;
  }
  for (; at < text.size(); ++at) {
    if (Marked::is(static_cast<unsigned char>(text[at]))) return at;
  }
  return std::string_view::npos;
}

}  // namespace base
