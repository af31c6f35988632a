// The one instruction sent with every receipt image; the answer parser reads its layout.
#pragma once

#include <string_view>

namespace receipts {

// Pins the answer to four labels, STORE:, DATE:, TOTAL: and ITEMS:, and to item lines of three
// fields parted by bars. The advice under the layout can be reworded alone, but a changed label,
// field order or separator needs the same change in parse_ai_receipt_response.
inline constexpr std::string_view kReceiptPrompt =
    R"(Extract all information from this receipt image and answer in exactly this layout:

STORE: [store name]
DATE: [date in YYYY-MM-DD format]
TOTAL: [total amount as a bare number, for example 25.99]
ITEMS:
[Item name] | [Quantity] | [Price]
[Item name] | [Quantity] | [Price]

About the TOTAL: it must be the final amount charged to the card, not the subtotal. It
includes tax and tip. Look for labels such as "Card Sale", "Total Due", "Amount Charged" or
"Total Charged"; when there is none, use the last or the largest total on the receipt.

About the ITEMS: give accurate item names, quantities and prices. Leave out item codes and
SKUs. List every item on the receipt, not just a few examples.)";

}  // namespace receipts
