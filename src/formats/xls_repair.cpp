#include "formats/xls_repair.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace formats {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderDifatEntries = 109;

// Record types of the BIFF8 workbook stream that matter here.
constexpr unsigned kBof = 0x0809;
constexpr unsigned kEof = 0x000A;
constexpr unsigned kDimension = 0x0200;
constexpr unsigned kWorksheet = 0x0010;
constexpr unsigned kMulRk = 0x00BD;
constexpr unsigned kMulBlank = 0x00BE;
// Records that start with the row and column of one cell.
constexpr unsigned kCellRecords[] = {0x0006, 0x00D6, 0x00FD, 0x0201,
                                     0x0203, 0x0204, 0x0205, 0x027E};

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

unsigned read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

// Where a stream of the compound file lies: the file offset of each of its sectors (regular
// or mini), in stream order.
struct StreamLayout {
  std::vector<std::size_t> sectors;
  std::size_t sector_size = 512;
  std::size_t size = 0;

  std::size_t where(std::size_t at) const { return sectors[at / sector_size] + at % sector_size; }
};

// A stream read in place through its layout.
class Stream {
 public:
  Stream(std::string_view file, StreamLayout layout) : file_(file), layout_(std::move(layout)) {}

  std::size_t size() const { return layout_.size; }
  unsigned u8(std::size_t at) const { return static_cast<unsigned char>(file_[where(at)]); }
  unsigned u16(std::size_t at) const { return u8(at) | (u8(at + 1) << 8); }
  std::uint32_t u32(std::size_t at) const { return u16(at) | (std::uint32_t{u16(at + 2)} << 16); }
  std::size_t where(std::size_t at) const { return layout_.where(at); }

 private:
  std::string_view file_;
  StreamLayout layout_;
};

// Writes into the file a stream of it lies in.
void set_u16(std::string& file, const Stream& stream, std::size_t at, unsigned value) {
  file[stream.where(at)] = static_cast<char>(value & 0xFF);
  file[stream.where(at + 1)] = static_cast<char>((value >> 8) & 0xFF);
}
void set_u32(std::string& file, const Stream& stream, std::size_t at, std::uint32_t value) {
  set_u16(file, stream, at, value & 0xFFFF);
  set_u16(file, stream, at + 2, value >> 16);
}

constexpr std::string_view kCompoundSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Walks the compound file's tables; every offset is checked before use.
class CompoundFile {
 public:
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  // The workbook stream ("Workbook", or "Book" of the older format), regular or in the mini
  // stream; none when the file is not one this walk can follow.
  std::optional<Stream> workbook() {
    if (bytes_.size() < 512 || !bytes_.starts_with(kCompoundSignature)) return std::nullopt;
    const unsigned shift = read_u16(bytes_, 0x1E);
    if (shift != 9 && shift != 12) return std::nullopt;
    sector_size_ = std::size_t{1} << shift;
    if (!read_fat()) return std::nullopt;
    const auto directory = chain(read_u32(bytes_, 0x30));
    if (!directory) return std::nullopt;
    const std::uint32_t cutoff = read_u32(bytes_, 0x38);
    std::optional<std::size_t> root;
    for (const std::size_t sector : *directory) {
      for (std::size_t entry = sector; entry + 128 <= sector + sector_size_; entry += 128) {
        if (!root && bytes_[entry + 0x42] == 5) root = entry;
        if (bytes_[entry + 0x42] != 2 || !(names(entry, u"Workbook") || names(entry, u"Book"))) {
          continue;
        }
        const std::uint32_t size = read_u32(bytes_, entry + 0x78);
        const std::uint32_t start = read_u32(bytes_, entry + 0x74);
        // Some writers keep a small stream in regular sectors and write no mini stream at
        // all: there is then nowhere else it can be.
        auto layout = size < cutoff && has_mini_stream(root) ? mini_layout(root, start)
                                                             : regular_layout(start);
        if (!layout || layout->sectors.size() * layout->sector_size < size) return std::nullopt;
        layout->size = size;
        return Stream(bytes_, std::move(*layout));
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<std::size_t> sector_offset(std::uint32_t sector) const {
    const std::size_t offset = (std::size_t{sector} + 1) * sector_size_;
    if (sector > kLastRegularSector || offset + sector_size_ > bytes_.size()) return std::nullopt;
    return offset;
  }

  bool read_fat() {
    std::vector<std::uint32_t> fat_sectors;
    const std::uint32_t fat_count = read_u32(bytes_, 0x2C);
    for (std::size_t i = 0; i < kHeaderDifatEntries && fat_sectors.size() < fat_count; ++i) {
      fat_sectors.push_back(read_u32(bytes_, 0x4C + 4 * i));
    }
    std::uint32_t difat = read_u32(bytes_, 0x44);
    for (std::size_t guard = 0; fat_sectors.size() < fat_count && difat != kEndOfChain; ++guard) {
      const auto offset = sector_offset(difat);
      if (!offset || guard > bytes_.size() / sector_size_) return false;
      const std::size_t per_sector = sector_size_ / 4 - 1;
      for (std::size_t i = 0; i < per_sector && fat_sectors.size() < fat_count; ++i) {
        fat_sectors.push_back(read_u32(bytes_, *offset + 4 * i));
      }
      difat = read_u32(bytes_, *offset + sector_size_ - 4);
    }
    for (const std::uint32_t sector : fat_sectors) {
      const auto offset = sector_offset(sector);
      if (!offset) return false;
      for (std::size_t i = 0; i < sector_size_; i += 4)
        fat_.push_back(read_u32(bytes_, *offset + i));
    }
    return true;
  }

  // The file offsets of a chain's sectors; none for a broken or looping chain.
  std::optional<std::vector<std::size_t>> chain(std::uint32_t sector) const {
    std::vector<std::size_t> offsets;
    while (sector != kEndOfChain) {
      const auto offset = sector_offset(sector);
      if (!offset || sector >= fat_.size() || offsets.size() > fat_.size()) return std::nullopt;
      offsets.push_back(*offset);
      sector = fat_[sector];
    }
    return offsets;
  }

  std::optional<StreamLayout> regular_layout(std::uint32_t start) const {
    auto sectors = chain(start);
    if (!sectors) return std::nullopt;
    return StreamLayout{std::move(*sectors), sector_size_};
  }

  bool has_mini_stream(std::optional<std::size_t> root) const {
    return root && read_u32(bytes_, *root + 0x78) > 0 &&
           read_u32(bytes_, *root + 0x74) <= kLastRegularSector;
  }

  // A small stream's mini sectors, found through the mini allocation table inside the root
  // entry's stream.
  std::optional<StreamLayout> mini_layout(std::optional<std::size_t> root,
                                          std::uint32_t start) const {
    if (!root) return std::nullopt;
    const unsigned mini_shift = read_u16(bytes_, 0x20);
    if (mini_shift != 6) return std::nullopt;
    const std::size_t mini_size = std::size_t{1} << mini_shift;
    const auto container = chain(read_u32(bytes_, *root + 0x74));
    const auto table_sectors = chain(read_u32(bytes_, 0x3C));
    if (!container || !table_sectors) return std::nullopt;
    const std::size_t container_size =
        std::min<std::size_t>(read_u32(bytes_, *root + 0x78), container->size() * sector_size_);
    std::vector<std::uint32_t> mini_fat;
    for (const std::size_t sector : *table_sectors) {
      for (std::size_t i = 0; i < sector_size_; i += 4)
        mini_fat.push_back(read_u32(bytes_, sector + i));
    }
    StreamLayout layout{{}, mini_size};
    for (std::uint32_t mini = start; mini != kEndOfChain; mini = mini_fat[mini]) {
      const std::size_t at = std::size_t{mini} * mini_size;
      if (mini >= mini_fat.size() || at + mini_size > container_size ||
          layout.sectors.size() > mini_fat.size()) {
        return std::nullopt;
      }
      layout.sectors.push_back((*container)[at / sector_size_] + at % sector_size_);
    }
    return layout;
  }

  bool names(std::size_t entry, std::u16string_view name) const {
    if (read_u16(bytes_, entry + 0x40) != (name.size() + 1) * 2) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (read_u16(bytes_, entry + 2 * i) != name[i]) return false;
    }
    return true;
  }

  std::string_view bytes_;
  std::size_t sector_size_ = 512;
  std::vector<std::uint32_t> fat_;
};

bool is_cell_record(unsigned type) {
  for (const unsigned cell : kCellRecords) {
    if (type == cell) return true;
  }
  return false;
}

// Calls `visit(type, body, length)` for each whole record of the stream, in order.
template <class Visit>
void for_each_record(const Stream& stream, Visit visit) {
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const unsigned type = stream.u16(at);
    const std::size_t length = stream.u16(at + 2);
    const std::size_t body = at + 4;
    if (body + length > stream.size()) return;
    visit(type, body, length);
    at = body + length;
  }
}

// One worksheet's DIMENSION record and the extent of the cells it should cover.
struct SheetExtent {
  std::size_t dimension = 0;  // the record's body; 0 (inside the BOF) when none was met
  std::uint32_t rows = 0;     // one past the last used row
  unsigned columns = 0;       // one past the last used column

  void cover(std::uint32_t row, unsigned last_column) {
    rows = std::max(rows, row + 1);
    columns = std::max(columns, last_column + 1);
  }

  // Widens the record when it leaves cells out; true when it did.
  bool widen(std::string& file, const Stream& stream) const {
    if (dimension == 0) return false;
    const std::size_t at = dimension;
    if (stream.u32(at + 4) >= rows && stream.u16(at + 10) >= columns) return false;
    set_u32(file, stream, at + 4, std::max(stream.u32(at + 4), rows));
    set_u16(file, stream, at + 10, std::max(stream.u16(at + 10), columns));
    return true;
  }
};

// A sheet's grid may claim these cells whatever its stream holds (the library spends 16 bytes
// on each: 4 MiB), and one more for each byte of the workbook stream. A sheet's used range
// is mostly filled and each cell takes several bytes, so no real sheet comes near that.
constexpr std::uint64_t kCellsClaimedFreely = std::uint64_t{1} << 18;
// The shortest shared string takes three bytes: its length and its flags.
constexpr std::uint64_t kBytesPerSharedString = 3;
constexpr unsigned kSst = 0x00FC;

// A DIMENSION record's claim: one past the last row and column (BIFF8, or the older
// format's 16-bit rows).
std::optional<std::pair<std::uint64_t, std::uint64_t>> claimed_grid(const Stream& stream,
                                                                    std::size_t body,
                                                                    std::size_t length) {
  if (length == 14)
    return std::pair{std::uint64_t{stream.u32(body + 4)}, std::uint64_t{stream.u16(body + 10)}};
  if (length == 10)
    return std::pair{std::uint64_t{stream.u16(body + 2)}, std::uint64_t{stream.u16(body + 6)}};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> xls_claims_refusal(std::string_view bytes) {
  // Anything else the library refuses by itself.
  if (!bytes.starts_with(kCompoundSignature)) return std::nullopt;
  const std::optional<Stream> stream = CompoundFile(bytes).workbook();
  if (!stream) return std::string();
  const std::uint64_t room = kCellsClaimedFreely + stream->size();
  std::optional<std::string> refusal;
  for_each_record(*stream, [&](unsigned type, std::size_t body, std::size_t length) {
    if (refusal) return;
    if (type == kDimension) {
      const auto grid = claimed_grid(*stream, body, length);
      if (grid && grid->first * grid->second > room) {
        refusal = "a sheet claims " + std::to_string(grid->first) + " rows and " +
                  std::to_string(grid->second) + " columns, far more than the file holds";
      }
    } else if (type == kSst && length >= 8) {
      const std::uint64_t claimed = std::max(stream->u32(body), stream->u32(body + 4));
      if (claimed * kBytesPerSharedString > stream->size()) {
        refusal = "its table of texts claims " + std::to_string(claimed) +
                  " entries, far more than the file holds";
      }
    }
  });
  return refusal;
}

std::optional<std::string> widen_xls_dimensions(std::string bytes) {
  const std::optional<Stream> stream = CompoundFile(bytes).workbook();
  if (!stream) return std::nullopt;
  bool widened = false;
  bool in_sheet = false;  // between a worksheet's BOF and its EOF
  SheetExtent sheet;
  for_each_record(*stream, [&](unsigned type, std::size_t body, std::size_t length) {
    if (type == kBof && length >= 4) {
      in_sheet = stream->u16(body + 2) == kWorksheet;
      sheet = {};
    } else if (in_sheet && type == kEof) {
      widened = sheet.widen(bytes, *stream) || widened;
      in_sheet = false;
    } else if (in_sheet && type == kDimension && length == 14) {
      sheet.dimension = body;
    } else if (in_sheet && is_cell_record(type) && length >= 4) {
      sheet.cover(stream->u16(body), stream->u16(body + 2));
    } else if (in_sheet && (type == kMulRk || type == kMulBlank) && length >= 6) {
      sheet.cover(stream->u16(body), stream->u16(body + length - 2));
    }
  });
  if (!widened) return std::nullopt;
  return bytes;
}

}  // namespace formats
