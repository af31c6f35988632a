// The fixed texts of the snapshot: the help section, the profile hint and the runway formula.

#include "assistant/snapshot/help_text.h"

namespace assistant::snapshot {

const std::string_view HELP_HEADING = "=== APP HELP (Corbalt Features & How-To) ===";

const std::string_view HELP_FEATURES =
    "Features: transactions (statement import of CSV, XLSX and OFX files, manual entry, receipt "
    "and bill uploads), budgets as spending limits per category, bills and subscriptions with "
    "the calendar, income with payment schedules, goals for savings and debt, receipts (OCR of "
    "photos, and local reading of Smith's and Albertsons e-mail and text receipts), the Nuvik "
    "assistant on every page, and the accounting reports (balance sheet, income statement, cash "
    "flow).";

const std::array<std::string_view, 10> HELP_RECIPES = {
    "Import bank statements: Transactions page → 'Import Bank Statement' → choose CSV, Excel, "
    "OFX/QFX or PDF → columns are detected automatically → check the preview → 'Import "
    "Transactions' (duplicates are detected and skipped)",
    "Upload receipts (desktop): Transactions page → 'Upload Receipt' → pick the file → e-mail "
    "(.eml) and text (.txt) grocery receipts are read on this computer without OCR or AI, so "
    "check their items; photos (JPG, PNG) go through OCR → the receipt attaches to an existing "
    "transaction",
    "Phone capture: Manage menu → 'Mobile Capture' → scan the QR code → add the page to the "
    "home screen after the first scan → each photo of a receipt or bill creates a new "
    "transaction with the extracted details (deposits are detected) → every capture lands in "
    "the Receipts & Bills inbox as 'Needs Review' until approved; captures wait on the relay "
    "and arrive at the next start of Corbalt, or at once with the inbox's 'Sync Mobile' button",
    "Upload bills: Transactions page → 'Upload Bill' → paste the bill text into a .txt file and "
    "upload it → it is parsed into line items → attached to an existing transaction",
    "Create budgets: Budgets page → 'Add Budget' → category → amount → period (monthly, "
    "quarterly or yearly)",
    "Create subcategories: Categories page → 'Add Category' → choose the Parent Category",
    "Track bills: Subscriptions page → 'Add Subscription' → name, amount, billing cycle, next "
    "payment date → shown on the calendar",
    "Add income: Income page → 'Add Income Source' → amount → frequency → payment schedule",
    "Set goals: Goals page → 'Add Goal' → target amount → target date → priority",
    "Voice input: the mic button at the lower right of notes fields → the EN/ES/FR badge "
    "switches the language → speech is appended to the text → needs the local address or "
    "HTTPS → works in Chrome and Edge, not Firefox → the assistant's chat has its own mic "
    "button",
};

const std::string_view PROFILE_HINT =
    "The user can set a display name on the profile page (user-name menu → Profile → Edit "
    "Profile). This is optional: mention it only if it helps, and do not press the user about "
    "it.";

const std::string_view RUNWAY_FORMULA =
    "IMPORTANT — RUNWAY FORMULA: Living Money = Starting Balance + Income − Expenses − Budgets "
    "− Reserves − Reconciliation.";

const std::array<std::string_view, 2> RUNWAY_FORMULA_NOTES = {
    "Bills (Expenses) and Budgets are deducted separately in the runway.",
    "Never recommend a budget for a category that is already tracked as a bill or subscription: "
    "the runway would deduct it twice.",
};

}  // namespace assistant::snapshot
