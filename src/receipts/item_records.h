// The itemised lines of a transaction: the lines read from its receipt and from its bill. Both
// hang on the transaction without ON DELETE: the transaction's delete removes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "db/session.h"

namespace receipts {

struct ReceiptItem {
  std::int64_t id = 0;
  std::int64_t transaction_id = 0;
  std::string item_name;
  std::optional<double> quantity = std::nullopt;
  std::optional<base::Decimal> unit_price = std::nullopt;
  base::Decimal total_price;
  std::optional<std::int64_t> line_number = std::nullopt;
  std::optional<std::string> category = std::nullopt;

  static std::optional<ReceiptItem> find(db::Session& session, std::int64_t id);
  // The transaction's lines, by id.
  static std::vector<ReceiptItem> load_for(db::Session& session, std::int64_t transaction_id);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
};

struct BillItem {
  std::int64_t id = 0;
  std::int64_t transaction_id = 0;
  std::string line_description;
  base::Decimal amount;
  std::optional<std::int64_t> line_number = std::nullopt;
  std::optional<std::string> item_category = std::nullopt;

  static std::optional<BillItem> find(db::Session& session, std::int64_t id);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
};

}  // namespace receipts
