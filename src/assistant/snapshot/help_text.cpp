// The fixed texts of the snapshot: the help section, the profile hint and the runway formula.

#include "assistant/snapshot/help_text.h"

namespace assistant::snapshot {

// These constants are shared with the section builders through the extern declarations in the
// header. A namespace-scope const is otherwise local to its file, so dropping that include would
// break the link.
const std::string_view HELP_HEADING = "=== APP HELP (Corbalt Features & How-To) ===";

// Adjacent literals are joined into one string with nothing between them, so each piece but the
// last needs its own space at the end. help_section writes the result as a single line.
const std::string_view HELP_FEATURES =
    "Features: transactions (statement import of CSV, XLSX and OFX files, manual entry, receipt "
    "and bill uploads), budgets as spending limits per category, bills and subscriptions with "
    "the calendar, income with payment schedules, goals for savings and debt, receipts (OCR of "
    "photos, and local reading of Smith's and Albertsons e-mail and text receipts), the Nuvik "
    "assistant on every page, and the accounting reports (balance sheet, income statement, cash "
    "flow).";

// The size is fixed at 10 here and in the header, and both must change with the list. A forgotten
// comma would join two recipes into one and leave the last element empty, without a compile error.
// help_section indents each entry by two spaces, so the texts start without any.
const std::array<std::string_view, 10> HELP_RECIPES = {
    "Import bank statements: Import (top bar) → choose the account and the file (CSV, OFX/QFX, "
    "XLSX, XLS or PDF) → 'Import' → columns are detected automatically → check the preview, "
    "which marks the rows already in the ledger and the lines it passes over → 'Import "
    "transactions'",
    "Upload receipts: Receipts (top bar) → 'Upload a receipt' → pick the file → e-mail (.eml) "
    "and text (.txt) grocery receipts are read on this computer without OCR or AI, so check "
    "their items; photos (JPG, PNG) go through OCR → the receipt attaches to an existing "
    "transaction or makes a new one; a receipt saved with nothing read still stands on the "
    "Receipts page with its picture",
    "Phone capture: Receipts (top bar) → 'Phone capture' → scan the QR code → add the page to "
    "the home screen after the first scan → each photo of a receipt or bill creates a new "
    "transaction with the extracted details (deposits are detected) → every capture lands on "
    "the Receipts page as 'Needs review' until approved; captures wait on the relay and arrive "
    "at the next start of Corbalt, or at once with the 'Sync Mobile' button",
    "Attach a receipt to a transaction you already have: Transactions → the row's edit button "
    "→ 'Upload receipt'",
    "Create budgets: Planning menu → Budgets → 'Add budget' → category → amount → period "
    "(monthly, quarterly or yearly)",
    "Create subcategories: More menu → Categories → 'Add category' → choose the parent category",
    "Track bills: Planning menu → Bills → 'Add bill' → name, amount, billing cycle, next payment "
    "date → shown on the calendar",
    "Add income: Planning menu → Income → 'Add income source' → amount → frequency → payment "
    "schedule",
    "Set goals: Planning menu → Goals → 'Add goal' → target amount → target date → priority",
    "Voice input: the mic button at the lower right of notes fields → the EN/ES/FR badge "
    "switches the language → speech is appended to the text → needs the local address or "
    "HTTPS → works in Chrome and Edge, not Firefox → the assistant's chat has its own mic "
    "button",
};

// profile_section puts this on the same line after an opening sentence and a space, so it begins
// as a new sentence with no leading blank.
const std::string_view PROFILE_HINT =
    "The user can set a display name on the profile page (user menu → Profile → Edit "
    "Profile). This is optional: mention it only if it helps, and do not press the user about "
    "it.";

// By this formula a start of 1000, income of 3000, expenses of 1200, budgets of 800, reserves of
// 300 and reconciliation of 50 leave 1650 of Living Money.
const std::string_view RUNWAY_FORMULA =
    "IMPORTANT — RUNWAY FORMULA: Living Money = Starting Balance + Income − Expenses − Budgets "
    "− Reserves − Reconciliation.";

// Written as separate lines right below the formula. The second note in numbers: a 50 bill with a
// 50 budget for the same category would lower Living Money by 100 instead of 50.
const std::array<std::string_view, 2> RUNWAY_FORMULA_NOTES = {
    "Bills (Expenses) and Budgets are deducted separately in the runway.",
    "Never recommend a budget for a category that is already tracked as a bill or subscription: "
    "the runway would deduct it twice.",
};

}  // namespace assistant::snapshot
