/*
 * Maps receipt items and bill lines to their tables through one column list per record type, from
 * which the table definition, loads, inserts and updates are all derived. The methods add just the
 * WHERE clause and work in the caller's session, so several of them can share one commit. A new
 * member is not stored until it is added to its column list.
 */
#include "receipts/item_records.h"

#include "db/record_columns.h"
#include "receipts/schema.h"

namespace receipts {
namespace {

// The std::optional members pair with the columns that lack NOT NULL. The referenced table name is
// quoted because TRANSACTION is an SQL keyword.
const auto kReceiptColumns = db::record_columns<ReceiptItem>(
    "receipt_items", db::key("id", &ReceiptItem::id, "INTEGER PRIMARY KEY"),
    db::column("transaction_id", &ReceiptItem::transaction_id,
               "INTEGER NOT NULL REFERENCES \"transaction\" (id)"),
    db::column("item_name", &ReceiptItem::item_name, "VARCHAR(200) NOT NULL"),
    db::column("quantity", &ReceiptItem::quantity, "FLOAT"),
    db::column("unit_price", &ReceiptItem::unit_price, "NUMERIC(10, 2)"),
    db::column("total_price", &ReceiptItem::total_price, "NUMERIC(10, 2) NOT NULL"),
    db::column("line_number", &ReceiptItem::line_number, "INTEGER"),
    db::column("category", &ReceiptItem::category, "VARCHAR(100)"));

const auto kBillColumns = db::record_columns<BillItem>(
    "bill_items", db::key("id", &BillItem::id, "INTEGER PRIMARY KEY"),
    db::column("transaction_id", &BillItem::transaction_id,
               "INTEGER NOT NULL REFERENCES \"transaction\" (id)"),
    db::column("line_description", &BillItem::line_description, "VARCHAR(200) NOT NULL"),
    db::column("amount", &BillItem::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("line_number", &BillItem::line_number, "INTEGER"),
    db::column("item_category", &BillItem::item_category, "VARCHAR(100)"));

}  // namespace

db::TableDefinition receipt_item_table() {
  return kReceiptColumns.table_definition();
}

db::TableDefinition bill_item_table() {
  return kBillColumns.table_definition();
}

std::optional<ReceiptItem> ReceiptItem::find(db::Session& session, std::int64_t id) {
  return kReceiptColumns.load_one(session, "WHERE id = ?", id);
}

std::vector<ReceiptItem> ReceiptItem::load_for(db::Session& session, std::int64_t transaction_id) {
  // Sorted by id rather than line_number, which may be null and is not declared unique.
  return kReceiptColumns.load(session, "WHERE transaction_id = ? ORDER BY id", transaction_id);
}

void ReceiptItem::insert(db::Session& session) {
  kReceiptColumns.insert(session, *this);
}

void ReceiptItem::update(db::Session& session) const {
  // Pass a record that was loaded first: one built with just a few members set would overwrite the
  // remaining columns with its defaults.
  kReceiptColumns.update(session, *this);
}

std::optional<BillItem> BillItem::find(db::Session& session, std::int64_t id) {
  return kBillColumns.load_one(session, "WHERE id = ?", id);
}

void BillItem::insert(db::Session& session) {
  kBillColumns.insert(session, *this);
}

void BillItem::update(db::Session& session) const {
  kBillColumns.update(session, *this);
}

}  // namespace receipts
