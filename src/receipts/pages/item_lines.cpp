/*
 * Checks, stores and deletes single itemised lines of either kind, with a LineKind supplying the
 * table, column and field names, the flags and the refusal texts. read_line_form turns the posted
 * form into a LineForm or a refusal, and add_line or update_line writes that LineForm through the
 * record type that has_quantity selects. The LineKind names are formatted straight into the SQL
 * text, so they must be constants and never user input; ids are passed as parameters.
 */
#include "receipts/pages/item_lines.h"

#include <fmt/format.h>

#include <stdexcept>

#include "base/text.h"
#include "core/pages/money_input.h"
#include "db/session.h"
#include "receipts/item_records.h"
#include "receipts/pages/page_support.h"
#include "web/params.h"

namespace receipts {

// The values are positional and follow LineKind's member order. Many neighbours share a type, so
// swapping two would still compile. The form field "price" feeds the column total_price.
const LineKind RECEIPT_ITEM = {"receipt_items",
                               "item_name",
                               "total_price",
                               "item_name",
                               "price",
                               true,
                               false,
                               "Invalid quantity or price format",
                               "Item name is required",
                               "Price must be greater than zero"};

const LineKind BILL_LINE = {"bill_items",
                            "line_description",
                            "amount",
                            "line_description",
                            "amount",
                            false,
                            true,
                            "Invalid amount format",
                            "Line description is required",
                            "Amount must be greater than zero"};

std::variant<LineForm, core::FieldRefusal> read_line_form(const LineKind& kind,
                                                          const web::Params& form) {
  LineForm line;
  // The first of the numbers that does not read is the one marked.
  std::string unread;
  // A field missing from the form is not an unreadable number: the quantity then stays 1.0, and
  // the money keeps its default and goes on to the check against zero.
  if (kind.has_quantity && form.contains("quantity")) {
    const auto quantity = form_number(form.get("quantity"));
    if (!quantity) unread = "quantity";
    // When the quantity did not read, 1.0 is a mere filler, since the refusal below returns before
    // the line is used.
    line.quantity = quantity.value_or(1.0);
  }
  if (form.contains(kind.money_field)) {
    const core::MoneyInput money = core::read_money_input(form.get(kind.money_field));
    // The quantity was read first, so if neither number reads, it stays the marked field.
    if (!money && unread.empty()) unread = kind.money_field;
    if (money) line.money = *money;
  }
  if (!unread.empty()) return core::FieldRefusal(kind.invalid_number, unread);
  line.name = std::string(base::trim(form.get(kind.name_field)));
  if (line.name.empty()) return core::FieldRefusal(kind.name_required, kind.name_field);
  if (line.money <= 0) return core::FieldRefusal(kind.not_positive, kind.money_field);
  if (kind.has_category) {
    const std::string category(base::trim(form.get("item_category")));
    // A blank category stays unset, and update_line then writes that over any category the bill
    // line had.
    if (!category.empty()) line.category = category;
  }
  return line;
}

std::optional<StoredLine> find_line(db::Session& session, const LineKind& kind, std::int64_t id) {
  db::Statement row =
      session.query(fmt::format("SELECT id, transaction_id, {} FROM {} WHERE id = ?",
                                kind.name_column, kind.table),
                    id);
  if (!row.step()) return std::nullopt;
  // The positions follow the SELECT list: id, transaction_id, then the kind's name column.
  return StoredLine{row.get_int(0), row.get_int(1), row.get_text(2)};
}

int next_line_number(db::Session& session, const LineKind& kind, std::int64_t transaction_id) {
  const auto highest = session.scalar_int(
      fmt::format("SELECT MAX(line_number) FROM {} WHERE transaction_id = ?", kind.table),
      transaction_id);
  return static_cast<int>(highest.value_or(0)) + 1;
}

void add_line(db::Session& session, const LineKind& kind, std::int64_t transaction_id,
              const LineForm& line) {
  // Looked up first, so that an unknown id ends in this message before a line is written.
  if (!session.scalar_int("SELECT 1 FROM \"transaction\" WHERE id = ?", transaction_id)) {
    throw std::out_of_range("no transaction has the id " + std::to_string(transaction_id));
  }
  const int number = next_line_number(session, kind, transaction_id);
  if (kind.has_quantity) {
    // The typed price is stored as the line's total and is not multiplied: quantity 3 with price
    // 12.50 stores 12.50. The unit price and category are not part of this form and stay unset.
    ReceiptItem item{.transaction_id = transaction_id,
                     .item_name = line.name,
                     .quantity = line.quantity,
                     .total_price = line.money,
                     .line_number = number};
    item.insert(session);
  } else {
    BillItem item{.transaction_id = transaction_id,
                  .line_description = line.name,
                  .amount = line.money,
                  .line_number = number,
                  .item_category = line.category};
    item.insert(session);
  }
}

void update_line(db::Session& session, const LineKind& kind, std::int64_t id,
                 const LineForm& line) {
  if (kind.has_quantity) {
    // The row is loaded before it is changed because update writes the full record; this keeps its
    // unit price, line number and category. An id without a row changes nothing.
    if (auto item = ReceiptItem::find(session, id)) {
      item->item_name = line.name;
      item->quantity = line.quantity;
      item->total_price = line.money;
      item->update(session);
    }
  } else if (auto item = BillItem::find(session, id)) {
    item->line_description = line.name;
    item->amount = line.money;
    item->item_category = line.category;
    item->update(session);
  }
}

void delete_line(db::Session& session, const LineKind& kind, std::int64_t id) {
  // An id without a row deletes nothing and is not reported here; the remaining lines keep their
  // numbers.
  session.execute(fmt::format("DELETE FROM {} WHERE id = ?", kind.table), id);
}

std::string money_note(const LineForm& line) {
  return line.name + " ($" + line.money.to_cents_string() + ")";
}

}  // namespace receipts
