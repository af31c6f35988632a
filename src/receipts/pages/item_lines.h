// Single itemised lines of a transaction, edited by hand from its edit page: receipt items
// (name, quantity, price) and bill lines (description, amount, category). Both kinds share
// the rules: the checks in a fixed order, the next line number, the flash texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/decimal.h"
#include "core/pages/field_refusal.h"

namespace db {
class Session;
}
namespace web {
class Params;
}

namespace receipts {

struct LineKind {
  const char* table;         // receipt_items, bill_items
  const char* name_column;   // item_name, line_description
  const char* money_column;  // total_price, amount
  const char* name_field;    // form fields
  const char* money_field;
  bool has_quantity;           // receipt items
  bool has_category;           // bill lines: item_category
  const char* invalid_number;  // the three refusals, in the order they are checked
  const char* name_required;
  const char* not_positive;
};

extern const LineKind RECEIPT_ITEM;
extern const LineKind BILL_LINE;

struct LineForm {
  std::string name;
  double quantity = 1.0;
  base::Decimal money;
  std::optional<std::string> category;  // empty text reads as none
};

// The form's values, or the refusal with the field it refuses.
std::variant<LineForm, core::FieldRefusal> read_line_form(const LineKind& kind,
                                                          const web::Params& form);

struct StoredLine {
  std::int64_t id = 0;
  std::int64_t transaction_id = 0;
  std::string name;
};
std::optional<StoredLine> find_line(db::Session& session, const LineKind& kind, std::int64_t id);

// One above the highest line number of the transaction's lines (1 when there is none).
int next_line_number(db::Session& session, const LineKind& kind, std::int64_t transaction_id);

// Do not commit. add_line throws std::out_of_range for an unknown transaction.
void add_line(db::Session& session, const LineKind& kind, std::int64_t transaction_id,
              const LineForm& line);
void update_line(db::Session& session, const LineKind& kind, std::int64_t id, const LineForm& line);
void delete_line(db::Session& session, const LineKind& kind, std::int64_t id);

// "Added item: <name> ($12.50)" and the like: the money as stored, two places.
std::string money_note(const LineForm& line);

}  // namespace receipts
