#include "formats/xls_repair.h"

#include <cstdint>
#include <string_view>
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

// A stream of the compound file, read and written in place through its sector chain.
class Stream {
 public:
  Stream(std::string& file, std::vector<std::size_t> sectors, std::size_t sector_size,
         std::size_t size)
      : file_(file), sectors_(std::move(sectors)), sector_size_(sector_size), size_(size) {}

  std::size_t size() const { return size_; }
  unsigned u8(std::size_t at) const { return static_cast<unsigned char>(file_[where(at)]); }
  unsigned u16(std::size_t at) const { return u8(at) | (u8(at + 1) << 8); }
  std::uint32_t u32(std::size_t at) const { return u16(at) | (std::uint32_t{u16(at + 2)} << 16); }
  void set_u16(std::size_t at, unsigned value) {
    file_[where(at)] = static_cast<char>(value & 0xFF);
    file_[where(at + 1)] = static_cast<char>((value >> 8) & 0xFF);
  }
  void set_u32(std::size_t at, std::uint32_t value) {
    set_u16(at, value & 0xFFFF);
    set_u16(at + 2, value >> 16);
  }

 private:
  std::size_t where(std::size_t at) const {
    return sectors_[at / sector_size_] + at % sector_size_;
  }

  std::string& file_;
  std::vector<std::size_t> sectors_;  // file offset of each sector, in stream order
  std::size_t sector_size_;
  std::size_t size_;
};

// Walks the compound file's tables; every offset is checked before use.
class CompoundFile {
 public:
  explicit CompoundFile(std::string& bytes) : bytes_(bytes) {}

  // The "Workbook" stream, or none when the file is not one this walk can follow (a small
  // workbook in the mini stream is left to the library).
  std::optional<Stream> workbook() {
    if (bytes_.size() < 512 || !bytes_.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
      return std::nullopt;
    }
    const unsigned shift = static_cast<unsigned char>(bytes_[0x1E]);
    if (shift != 9 && shift != 12) return std::nullopt;
    sector_size_ = std::size_t{1} << shift;
    if (!read_fat()) return std::nullopt;
    const auto directory = chain(read_u32(bytes_, 0x30));
    if (!directory) return std::nullopt;
    const std::uint32_t cutoff = read_u32(bytes_, 0x38);
    for (const std::size_t sector : *directory) {
      for (std::size_t entry = sector; entry + 128 <= sector + sector_size_; entry += 128) {
        if (!names_workbook(entry) || bytes_[entry + 0x42] != 2) continue;
        const std::uint32_t size = read_u32(bytes_, entry + 0x78);
        if (size < cutoff) return std::nullopt;
        auto sectors = chain(read_u32(bytes_, entry + 0x74));
        if (!sectors || sectors->size() * sector_size_ < size) return std::nullopt;
        return Stream(bytes_, std::move(*sectors), sector_size_, size);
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

  bool names_workbook(std::size_t entry) const {
    static constexpr std::string_view kName = "Workbook";
    if (read_u32(bytes_, entry + 0x40) % 0x10000 != (kName.size() + 1) * 2) return false;
    for (std::size_t i = 0; i < kName.size(); ++i) {
      if (bytes_[entry + 2 * i] != kName[i] || bytes_[entry + 2 * i + 1] != '\0') return false;
    }
    return true;
  }

  std::string& bytes_;
  std::size_t sector_size_ = 512;
  std::vector<std::uint32_t> fat_;
};

bool is_cell_record(unsigned type) {
  for (const unsigned cell : kCellRecords) {
    if (type == cell) return true;
  }
  return false;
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
  bool widen(Stream& stream) const {
    if (dimension == 0) return false;
    const std::size_t at = dimension;
    if (stream.u32(at + 4) >= rows && stream.u16(at + 10) >= columns) return false;
    stream.set_u32(at + 4, std::max(stream.u32(at + 4), rows));
    stream.set_u16(at + 10, std::max(stream.u16(at + 10), columns));
    return true;
  }
};

}  // namespace

std::optional<std::string> widen_xls_dimensions(std::string bytes) {
  CompoundFile file(bytes);
  std::optional<Stream> stream = file.workbook();
  if (!stream) return std::nullopt;
  bool widened = false;
  bool in_sheet = false;  // between a worksheet's BOF and its EOF
  SheetExtent sheet;
  for (std::size_t at = 0; at + 4 <= stream->size();) {
    const unsigned type = stream->u16(at);
    const std::size_t length = stream->u16(at + 2);
    const std::size_t body = at + 4;
    if (body + length > stream->size()) break;
    if (type == kBof && length >= 4) {
      in_sheet = stream->u16(body + 2) == kWorksheet;
      sheet = {};
    } else if (in_sheet && type == kEof) {
      widened = sheet.widen(*stream) || widened;
      in_sheet = false;
    } else if (in_sheet && type == kDimension && length == 14) {
      sheet.dimension = body;
    } else if (in_sheet && is_cell_record(type) && length >= 4) {
      sheet.cover(stream->u16(body), stream->u16(body + 2));
    } else if (in_sheet && (type == kMulRk || type == kMulBlank) && length >= 6) {
      sheet.cover(stream->u16(body), stream->u16(body + length - 2));
    }
    at = body + length;
  }
  if (!widened) return std::nullopt;
  return bytes;
}

}  // namespace formats
