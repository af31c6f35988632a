// Small legacy spreadsheets (BIFF8) made by the tests themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_xls {

// Builds a tiny legacy workbook: a BIFF8 "Workbook" stream inside a compound file.
class BiffWriter {
 public:
  void u8(std::string& out, unsigned value) { out += static_cast<char>(value & 0xFF); }
  void u16(std::string& out, unsigned value) {
    u8(out, value);
    u8(out, value >> 8);
  }
  void u32(std::string& out, std::uint32_t value) {
    u16(out, value & 0xFFFF);
    u16(out, value >> 16);
  }
  void record(std::string& out, unsigned type, const std::string& body) {
    u16(out, type);
    u16(out, static_cast<unsigned>(body.size()));
    out += body;
  }
  std::string bof(unsigned kind) {
    std::string b;
    u16(b, 0x0600);
    u16(b, kind);
    u16(b, 0x0DBB);
    u16(b, 0x07CC);
    u32(b, 0);
    u32(b, 6);
    return b;
  }
  std::string xf(unsigned format, bool style) {
    std::string b;
    u16(b, 0);
    u16(b, format);
    u16(b, style ? 0xFFF5 : 0x0001);
    b += std::string(14, '\0');
    return b;
  }
  // Strings are stored as UTF-16 (ASCII and Latin-1 letters only in these tests).
  std::string sst(const std::vector<std::u16string>& strings) {
    std::string b;
    u32(b, static_cast<std::uint32_t>(strings.size()));
    u32(b, static_cast<std::uint32_t>(strings.size()));
    for (const auto& s : strings) {
      u16(b, static_cast<unsigned>(s.size()));
      u8(b, 1);
      for (const char16_t c : s) u16(b, c);
    }
    return b;
  }
  std::string cell_header(unsigned row, unsigned col, unsigned xf_index) {
    std::string b;
    u16(b, row);
    u16(b, col);
    u16(b, xf_index);
    return b;
  }

  std::string workbook(const std::vector<std::u16string>& strings, const std::string& cells,
                       unsigned rows, unsigned cols) {
    std::string globals;
    record(globals, 0x0809, bof(0x0005));
    std::string codepage;
    u16(codepage, 1200);
    record(globals, 0x0042, codepage);
    std::string datemode;
    u16(datemode, 0);
    record(globals, 0x0022, datemode);
    for (int i = 0; i < 15; ++i) record(globals, 0x00E0, xf(0, true));
    record(globals, 0x00E0, xf(0, false));   // 15: general
    record(globals, 0x00E0, xf(14, false));  // 16: date
    const std::string name = "Sheet1";
    std::string sheet_entry;
    const std::size_t boundsheet_size = 4 + 4 + 2 + 2 + name.size();
    const std::size_t sst_size = 4 + sst(strings).size();
    u32(sheet_entry, static_cast<std::uint32_t>(globals.size() + boundsheet_size + sst_size + 4));
    u8(sheet_entry, 0);
    u8(sheet_entry, 0);
    u8(sheet_entry, static_cast<unsigned>(name.size()));
    u8(sheet_entry, 0);
    sheet_entry += name;
    record(globals, 0x0085, sheet_entry);
    record(globals, 0x00FC, sst(strings));
    record(globals, 0x000A, "");

    std::string sheet;
    record(sheet, 0x0809, bof(0x0010));
    std::string dims;
    u32(dims, 0);
    u32(dims, rows);
    u16(dims, 0);
    u16(dims, cols);
    u16(dims, 0);
    record(sheet, 0x0200, dims);
    sheet += cells;
    record(sheet, 0x000A, "");
    return globals + sheet;
  }

  std::string label(unsigned row, unsigned col, unsigned index) {
    std::string b = cell_header(row, col, 15);
    u32(b, index);
    std::string r;
    record(r, 0x00FD, b);
    return r;
  }
  std::string number(unsigned row, unsigned col, double value, unsigned xf_index = 15) {
    std::string b = cell_header(row, col, xf_index);
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    b.append(bytes, 8);
    std::string r;
    record(r, 0x0203, b);
    return r;
  }
  std::string rk_integer(unsigned row, unsigned col, std::int32_t value) {
    std::string b = cell_header(row, col, 15);
    u32(b, (static_cast<std::uint32_t>(value) << 2) | 0x02);
    std::string r;
    record(r, 0x027E, b);
    return r;
  }

  // Compound file: sector 0 the allocation table, 1 the directory, 2.. the stream.
  std::string compound_file(std::string stream) {
    if (stream.size() < 4096) stream.resize(4096, '\0');  // below 4096 would need a mini stream
    return without_mini_stream(std::move(stream));
  }

  // The same with a stream of any size, as some writers keep a small one in regular sectors
  // too and write no mini stream.
  std::string without_mini_stream(std::string stream) {
    const std::size_t stream_size = stream.size();
    stream.resize((stream.size() + 511) / 512 * 512, '\0');
    const std::size_t stream_sectors = stream.size() / 512;
    const std::string header = compound_header(0xFFFFFFFE, 0);  // no mini allocation table

    std::string fat;
    u32(fat, 0xFFFFFFFD);
    u32(fat, 0xFFFFFFFE);
    for (std::size_t i = 0; i < stream_sectors; ++i) {
      u32(fat, i + 1 == stream_sectors ? 0xFFFFFFFE : static_cast<std::uint32_t>(i + 3));
    }
    while (fat.size() < 512) u32(fat, 0xFFFFFFFF);

    std::string dir;
    dir += entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
    dir += entry(u"Workbook", 2, 0xFFFFFFFF, 2, static_cast<std::uint32_t>(stream_size));
    dir += entry(u"", 0, 0xFFFFFFFF, 0, 0);
    dir += entry(u"", 0, 0xFFFFFFFF, 0, 0);
    return header + fat + dir + stream;
  }

  // A workbook stream below 4096 bytes kept, as writers keep it, in the mini stream: sector
  // 0 the allocation table, 1 the directory, 2 the mini allocation table, 3.. the root
  // entry's stream holding the mini sectors of 64 bytes.
  std::string small_compound_file(std::string stream) {
    const std::size_t stream_size = stream.size();
    stream.resize((stream.size() + 63) / 64 * 64, '\0');
    const std::size_t mini_sectors = stream.size() / 64;
    const std::size_t container_size = stream.size();
    stream.resize((stream.size() + 511) / 512 * 512, '\0');
    const std::size_t container_sectors = stream.size() / 512;
    const std::string header = compound_header(2, 1);

    std::string fat;
    u32(fat, 0xFFFFFFFD);
    u32(fat, 0xFFFFFFFE);
    u32(fat, 0xFFFFFFFE);
    for (std::size_t i = 0; i < container_sectors; ++i) {
      u32(fat, i + 1 == container_sectors ? 0xFFFFFFFE : static_cast<std::uint32_t>(i + 4));
    }
    while (fat.size() < 512) u32(fat, 0xFFFFFFFF);
    std::string mini_fat;
    for (std::size_t i = 0; i < mini_sectors; ++i) {
      u32(mini_fat, i + 1 == mini_sectors ? 0xFFFFFFFE : static_cast<std::uint32_t>(i + 1));
    }
    while (mini_fat.size() < 512) u32(mini_fat, 0xFFFFFFFF);

    std::string dir;
    dir += entry(u"Root Entry", 5, 1, 3, static_cast<std::uint32_t>(container_size));
    dir += entry(u"Workbook", 2, 0xFFFFFFFF, 0, static_cast<std::uint32_t>(stream_size));
    dir += entry(u"", 0, 0xFFFFFFFF, 0, 0);
    dir += entry(u"", 0, 0xFFFFFFFF, 0, 0);
    return header + fat + dir + mini_fat + stream;
  }

 private:
  // Version 3, 512-byte sectors, one allocation table sector (sector 0) and the directory at
  // sector 1; the mini allocation table where given.
  std::string compound_header(std::uint32_t first_mini_table_sector,
                              std::uint32_t mini_table_sectors) {
    std::string header;
    header += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    header += std::string(16, '\0');
    u16(header, 0x003E);
    u16(header, 0x0003);
    u16(header, 0xFFFE);
    u16(header, 9);
    u16(header, 6);
    header += std::string(6, '\0');
    u32(header, 0);     // directory sectors (version 3)
    u32(header, 1);     // allocation table sectors
    u32(header, 1);     // first directory sector
    u32(header, 0);     // transaction signature
    u32(header, 4096);  // mini stream cut-off
    u32(header, first_mini_table_sector);
    u32(header, mini_table_sectors);
    u32(header, 0xFFFFFFFE);  // no extra allocation-table index
    u32(header, 0);
    u32(header, 0);  // the allocation table is sector 0
    for (int i = 1; i < 109; ++i) u32(header, 0xFFFFFFFF);
    return header;
  }

  std::string entry(const std::u16string& name, unsigned type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
    std::string e;
    for (const char16_t c : name) u16(e, c);
    e.resize(64, '\0');
    u16(e, name.empty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
    u8(e, type);
    u8(e, 1);
    u32(e, 0xFFFFFFFF);
    u32(e, 0xFFFFFFFF);
    u32(e, child);
    e += std::string(16 + 4 + 16, '\0');
    u32(e, start);
    u32(e, size);
    u32(e, 0);
    return e;
  }
};

}  // namespace test_xls
