// The page knowledge the assistant is given: one entry per page of the program, the other
// names people use for the pages, the next-step guidance and the navigation text.

#include <array>

#include "assistant/page_context.h"

namespace assistant {
namespace {

using Actions = std::string_view[];

constexpr Actions DASHBOARD = {
    "'Add transaction' and 'Financial Health' — the buttons at the top",
    "Current balance — all accounts combined, the change since last month, and what is left after "
    "this month's bills",
    "Income this month, Spent this month (bills paid and other spending), Projected at month end "
    "(with the bills still to pay)",
    "Next payday — its date, source and amount, and the bills due before then",
    "Bills for this month — only this month's bills, each marked paid once its payment is found; "
    "early next month's bills below",
    "Budgets — each budget's spending and what is left, with its trend: the period so far against "
    "the same days of the period before",
    "Spending by category — this month's largest categories, as a chart and a list",
    "This month — savings rate, debt to income, fixed and other spending, and a chart of the last "
    "three months' spending",
    "Goals, Reminders this week and Backups (the age of the newest backup), then Insights and "
    "Recent transactions",
};
constexpr Actions TRANSACTIONS = {
    "'Add transaction' — record a transaction by hand",
    "Import in the top bar — bring in a bank statement (CSV, OFX/QFX, XLSX, XLS or PDF)",
    "'Search', 'All transactions', 'Monthly summary', 'Duplicates', 'Reconcile', 'Keyword rules' "
    "— the tools above the list",
    "'Account' — one account's rows, 'All accounts', or the 'No account' rows",
    "Recent months and archived years — links that open All transactions on that month or year",
    "'Edit' (the pencil) on each row — opens the transaction, to change, split or delete it or "
    "attach a receipt",
};
constexpr Actions EDIT_TRANSACTION = {
    "'Description', 'Amount', 'Date', 'Type', 'Category', 'Payment method', 'Account' and, once "
    "income sources exist, 'Income source' — the transaction's fields",
    "'Tags' — comma-separated hashtags; the 'Suggested tags' below it add one with a click",
    "'Receipt' — a picture or PDF of the receipt ('Current receipt' opens the one attached, "
    "'Remove' drops it); 'Notes' — free text",
    "'Split over categories' — 'Add share' adds a share with its category and amount; the shares "
    "must add up to the total; a split transaction also offers to remove the split",
    "'Always put this keyword into this category' — with a short 'Keyword' from the description, "
    "makes a keyword rule for later imports",
    "'Save' — saves; 'Cancel' — back without saving",
    "'Receipt items' — the lines read from a receipt ('Upload receipt' reads one; 'Add item' adds "
    "a line by hand); 'Bill lines' — the same for a bill ('Add line'); either list can be emptied "
    "at once",
    "'Delete' at the foot — deletes the transaction",
};
constexpr Actions ADD_TRANSACTION = {
    "'Description', 'Amount', 'Date', 'Type', 'Category' ('Choose a category' until one is "
    "picked), 'Payment method', 'Income source' — the new transaction's fields",
    "'Account' — starts at 'No account'; 'New account…' lets you type a 'New account name', and a "
    "name that matches an existing account apart from letter case and extra blanks uses that "
    "account",
    "'Tags' — comma-separated hashtags, with 'Suggested tags'; 'Receipt' — a picture or PDF; "
    "'Notes' — free text",
    "'Always put this keyword into this category' — with a short 'Keyword', makes a keyword rule "
    "for later imports",
    "'Save' — saves and returns to the ledger with the new row marked; 'Cancel' — back without "
    "saving",
};
constexpr Actions VIEW_ALL = {
    "'Add' — a new transaction; the ledger tools 'Search', 'Monthly summary', 'Duplicates', "
    "'Reconcile' and 'Keyword rules' above",
    "Income, Spending and Net of the rows shown",
    "'All', 'Income', 'Expense' — the type of rows shown",
    "Filters — 'Account', 'Category', 'Min' and 'Max' amount, 'Dates' ('Last 30 days', 'This "
    "month', 'Custom range' with 'From' and 'To' …), 'Show archived'; 'Filter' applies them",
    "'Balance' column — a running balance, shown on a single account's rows (or a ledger without "
    "accounts); 'Account' column — shown on the rows of several accounts",
    "'Select all' or each row's 'Select' — then the bar above the list: 'Set category…', 'Set "
    "type…', 'Assign to Account…' (or 'No account (remove label)') and 'Delete' change every "
    "selected row",
    "'Date' heading — sorts by date, newest or oldest first; 'Edit' and 'Delete' on each row",
    "Previous and Next below a long list — the other pages of rows; 'Months' and 'Archived years' "
    "— links that open one month or archived year",
};
constexpr Actions FIND_DUPLICATES = {
    "'Days apart (at most)' — how far apart two rows' dates may be (7 by default)",
    "'Amount difference (0.01 = 1%)' — how much two amounts may differ (0.01 by default)",
    "'Description similarity (0.7 = 70%)' — how alike two descriptions must be (0.7 by default)",
    "'Search again' — looks again with these settings",
    "Each pair — both rows with their date, account, description, amount and category, the "
    "similarity, and 'Open' to edit either row",
    "'Keep first' or 'Keep second' — deletes the other row after a confirmation; 'Not duplicates: "
    "keep both' — marks both rows #reviewed_duplicate so later searches skip the pair",
};
constexpr Actions SEARCH_TRANSACTIONS = {
    "'Exact amount' and 'Find' — the rows of that amount, to the cent",
    "'Description contains' — words of the bank text",
    "'Tags (all of them, comma-separated)' — every tag given must be on the row; a missing # is "
    "added",
    "'Minimum amount' and 'Maximum amount' — the same figure in both finds that exact amount",
    "'From' and 'To' — the dates",
    "'Category' — includes its subcategories and the rows split into it",
    "'Type' and 'Account' — income or expense, one account or 'No account'; 'Include archived' — "
    "archived years too",
    "'Search' — shows the rows found with their Income, Spending and Net; 'Amount' and 'Date' "
    "headings sort them",
    "'Select all' or each row's 'Select' — then 'Set category…', 'Set type…', 'Assign to "
    "Account…' and 'Delete' change every selected row",
};
constexpr Actions IMPORT_STATEMENT = {
    "'Statement file' — .csv, .xlsx, .xls, .pdf, .ofx or .qfx",
    "'Bank preset' — optional column names of a known bank for CSV and spreadsheets",
    "'Account' — the account the rows belong to, or 'New account…' with its 'New account name' "
    "and 'Kind of account'",
    "Column fields — 'Date column', 'Description column', 'Amount column', or 'Debit column' and "
    "'Credit column', and 'Type column'",
    "'Category for unmatched expenses' — where rows no keyword rule sorts go",
    "'Remember these columns for this account' and 'Clear saved column mappings'",
    "'Import' — reads the file and opens the preview; nothing is saved until the preview's own "
    "button is pressed",
};
constexpr Actions IMPORT_PREVIEW = {
    "Before the preview, a CSV that seems to have lost its dates or columns in a spreadsheet "
    "program is offered 'Convert to Excel and continue' or 'Continue with the CSV'",
    "The account and file at the top; a warning when rows of this file were imported before, and "
    "notes on the sheet, the encoding and, for a PDF, how well its text was read",
    "Dates that read either way (day or month first) and amounts that read more than one way — a "
    "choice, then 'Read the dates this way' (or the same for the amounts)",
    "'Flip signs (amounts above zero are expenses)' — for a file whose signs run the other way",
    "Counts of the rows to import, the duplicates, the refused rows and the lines passed over; "
    "the refused and passed-over lines listed with their line in the file",
    "The table — 'Line', 'Date', 'Description', 'Amount', 'Type' of every row, each duplicate, "
    "refused or passed-over row marked with its reason",
    "'Previous rows', 'Next rows' and 'Show page' — the other pages of a long file",
    "'Import transactions' — saves the rows to import; 'Cancel' — nothing is saved. When nothing "
    "can be imported the page says why and offers 'Back to the import form'",
};
constexpr Actions CLOSE_YEAR = {
    "'Open years' — each year with its Transactions, Income, Expenses and Net, and its Close "
    "button (e.g. Close 2025): it saves the year's rows as a CSV file and a summary in the "
    "backups folder, then archives them",
    "Closing the running year asks once more on the page, saying what it hides, before it "
    "archives anything",
    "'Archived years' — the closed years; 'Open again' brings a year's rows back into the ledger",
    "'Backups and exports' — the backups page, where the exported files are",
};
constexpr Actions BUDGETS = {
    "'Add budget' — a new spending limit for a category",
    "The totals — Available this period, Spent, Remaining and Used, with a bar for 'All budgets'",
    "A card per budget — its period, spent of available, what remains (or how much over), and the "
    "carried amount when unspent money is carried forward",
    "Bars — green below 80% of the budget, yellow from 80%, red at or over it",
    "'Edit' (the pencil) and 'Delete' (the bin) on each card",
};
constexpr Actions CATEGORIES = {
    "'Add category' — a new category, or a subcategory under a parent",
    "The list — each category with its subcategories below it, their 'Name' and 'Description'; a "
    "category left out of income and spending totals (a transfer, say) is marked Not in totals",
    "'Edit' and 'Delete' on each row — deleting a category deletes its subcategories too",
    "'Keyword rules' — the rules that sort imported rows into categories",
};
constexpr Actions CATEGORY_MAPPINGS = {
    "'Add a mapping' — 'Keywords' (commas for several), 'Category' and an optional 'Payment "
    "method', then 'Add'",
    "'Add many' — one rule a line, as keyword - category, then 'Add all'",
    "The rules, grouped by category — 'Edit' or 'Delete' each",
    "An imported row whose description contains a keyword goes into its category; letter case "
    "does not matter",
};
constexpr Actions TAGS = {
    "The list — each tag with its 'Uses'; the tag opens the transactions that carry it",
    "'Delete' on a row — removes the tag from every transaction",
    "Tick tags, type a name in 'Merge selected into' and press 'Merge' — the ticked tags become "
    "that one",
    "'Tag to rename', 'New name' and 'Rename' — renames a tag on every transaction",
    "'Search a tag' and 'By category' — the tags found, or the tags of each category",
    "'Learned from your descriptions' — the words the program has learned to suggest tags from",
};
constexpr Actions BILLS = {
    "'Add bill' — a new recurring bill; 'Pay bills' — the bills due in the next 30 days (and "
    "overdue), each with 'Paid on', 'Amount' and 'Record payment'",
    "The totals — All bills per month, Monthly bills, Yearly bills and Bi-weekly bills",
    "The list — 'Bill' (with its account and vendor site), 'Amount', 'Cycle', 'Next payment' and "
    "'Status' (Paid, Due, Due soon, Off)",
    "'Mark paid' — finds the payment in the ledger (or records it) and moves the bill to its next "
    "date",
    "'Switch off' — pauses a bill (and the same button switches it on again); 'Edit' (the pencil) "
    "and 'Delete' (the bin)",
    "'Move paid overdue bills to their next date' — for the bills whose payment the ledger "
    "already holds",
};
constexpr Actions INCOME = {
    "'Add income source' — a new source of recurring income",
    "Monthly income, Yearly income and the Next payday with its source and amount",
    "The list — 'Source', 'Each payment', 'Frequency', 'Paid' (the schedule), 'Next payday', 'Per "
    "month', 'Status'",
    "Frequencies — Monthly, Twice a Month (Fixed Days) (the 1st and 15th when no days are given; "
    "either may be the last day of the month), Bi-weekly, Weekly, Yearly; weekly and bi-weekly "
    "pay counts from a payday you know",
    "The 'Status' button — Active or Paused, pressed to switch; 'Edit' (the pencil) and 'Delete' "
    "(the bin)",
};
constexpr Actions GOALS = {
    "'Add goal' — a savings or debt-payoff target",
    "A card per goal — its priority and target date, saved so far of the target, a progress bar, "
    "the days left, and On track, Behind or Completed",
    "'Amount saved so far' and 'Update' — records how much is saved now",
    "'Edit' (the pencil) and 'Delete' (the bin) on each card",
};
constexpr Actions CALENDAR = {
    "Three months at a time — paydays of every income source, bills on their payment dates, "
    "reminders and their notification dates, each in its colour",
    "'Earlier' and 'Later' — the months before or after; 'Today' — back to this month",
    "On a phone each day shows dots, and the month's events follow as a list",
};
constexpr Actions REMINDERS = {
    "'Add reminder' — a reminder with a due date and, if you like, an amount and a pattern to "
    "repeat",
    "The lists — Overdue, Next 30 days and Completed; each reminder with its date, amount, "
    "description and its repeat pattern",
    "'Done' — completes it (a repeating one gets its next date); 'Edit' (the pencil) and 'Delete' "
    "(the bin)",
};
constexpr Actions RECEIPTS = {
    "'Receipt file' — a receipt or bill photo (JPG, PNG), a PDF, an .eml e-mail receipt or a .txt "
    "text receipt",
    "'Match receipt' — the transactions this receipt may belong to, 'Find a transaction', or "
    "'Create a new transaction'",
    "Read lines — item names, quantities and prices to check before saving",
    "A receipt from which nothing was read is still saved with its picture",
};
constexpr Actions RECEIPTS_BILLS = {
    "The list — every transaction with a saved receipt or bill: its picture, date, description, "
    "amount and the lines read (Nothing read when none; Needs review on a phone capture)",
    "'File' — opens the saved file; 'Edit' — the transaction with its receipt items",
    "'Upload a receipt', 'Phone capture' (the QR code for the phone) and 'Sync Mobile' (fetches "
    "phone captures waiting on the relay now)",
    "'Continue with it' — back to the last upload when it is not attached to a transaction yet",
};
constexpr Actions MONTHLY_SUMMARY = {
    "The year's Income, Expenses, Net and Transactions, with 'Year' to choose another year",
    "The months table — 'Month', 'Income', 'Expenses', 'Net', 'Rows' and 'Top spending' (the "
    "month's largest categories with their amounts); the month opens All transactions on that "
    "month",
    "Months without transactions are named below the table, not listed",
    "'Top categories' — the year's largest spending categories",
};
constexpr Actions RUNWAY = {
    "Living money — starting balance + income − bills − budgets − reserves, and the money per day "
    "over the days left (a period still to come: over all its days)",
    "Lines — income, bills, budgets and reserves, each with its checkbox and its status: "
    "'Pending', 'Done' or 'Skipped'",
    "'Fill', 'Sync' and 'Edit' — on the period page; 'Close period' records the bank's real "
    "balance",
    "'Sync All', 'Generate', 'New period', 'Calendar' and 'Credit cards' — on the main Runway page",
    "'From my next payday' on the new period's form — the period from the next payday to the day "
    "before the one after",
};
constexpr Actions RECONCILE = {
    "Account picker — the account to reconcile, or the whole ledger",
    "'As of date' — the statement's closing date (today by default, future dates refused); it "
    "dates the adjustment",
    "App Balance — the account's balance as of that date",
    "Actual Bank Balance — the statement's figure; a credit card shows 'Currently Owed' as a "
    "positive amount",
    "Preview and optional description, then 'Reconcile Balance' — writes the adjustment "
    "transaction",
};
constexpr Actions INSIGHTS = {
    "'Analyze Your Finances' — Category Analysis, Subscription Optimization, Financial Health "
    "Assessment, Savings Opportunities, Income Optimization",
    "Chat with the assistant about your money",
};
constexpr Actions HEALTH = {
    "Health score — 0 to 100 from savings rate, debt-to-income, emergency fund months and "
    "bills-to-income",
    "Status band — Excellent, Good, Fair or Needs Attention",
    "Recommendations — up to four suggestions",
    "Six-month table — the figures behind the score",
};
constexpr Actions ACCOUNTING_DASHBOARD = {
    "Cards — Income Statement, Balance Sheet, Cash Flow, Tax Report, Money Flow, Export Data",
};
constexpr Actions INCOME_STATEMENT = {
    "Period and account filter — the range and the account to report",
    "Income and expense rows by category with their totals and the net",
    "Archived switch — includes archived years",
};
constexpr Actions BALANCE_SHEET = {
    "Assets, liabilities and net worth as of a date",
};
constexpr Actions CASH_FLOW = {
    "Day-by-day money in, money out and running balance over a range",
};
constexpr Actions TAX_REPORT = {
    "Tax year choice — income and deductible spending of the year by category",
};
constexpr Actions MONEY_FLOW = {
    "Planned view — budgets and bills mapped to income sources",
    "Actual view — a chosen month's spending spread over income sources, with Savings",
    "Cards — Monthly Income, Linked to Sources, Unlinked Expenses, Source Health; Income This "
    "Month, Total Spent, Savings, Savings Rate",
};
constexpr Actions EXPORT_DATA = {
    "Range and format — JSON, CSV or Excel export of transactions",
    "'Export' — downloads the file",
};
constexpr Actions BACKUPS = {
    "'Back Up Now' — a plain copy of the database",
    "Encrypt checkbox — a password of at least 8 characters typed twice, and an optional hint",
    "Backup list — download, delete or restore each file; unreadable files are marked",
    "Restore — makes a pre-restore safety copy first, then the program must restart",
    "Warning — a forgotten password cannot be recovered by anyone",
    "Warning — the hint is stored unencrypted in the file, so never put the password in it",
    "'Full Backup' — a zip of the program folder; Settings — a secondary backups folder",
};
constexpr Actions CALCULATORS = {
    "Loan payoff — with extra payments",
    "Mortgage — with tax, insurance and PMI",
    "Credit card payoff — with comparison scenarios",
    "Savings growth and debt strategy (snowball against avalanche)",
};
constexpr Actions PROFILE = {
    "'Edit Profile' — first and last name, e-mail, currency (USD, EUR, GBP)",
    "Network card — the home network access switch and, when active, the phone address",
    "Password — set or change the app lock password",
};
constexpr Actions HELP = {
    "This is a help page, not the feature page itself",
    "Do not say 'click X on this page': the feature's controls are not here",
    "Give directions instead: which place in the navigation holds the feature",
    "You may explain how the feature works",
};
constexpr Actions EDIT_BUDGET = {
    "Category, Budget Amount, Budget Period (Monthly, Quarterly, Yearly)",
    "Carry Forward — rolls unspent budget into the next period; ongoing budgets only",
    "Link to Income Source, Start Date, End Date, Notes",
    "'Save Budget' — saves; 'Back to Budgets' — without saving",
};
constexpr Actions ADD_BUDGET = {
    "Category — one active budget per category",
    "Budget Amount, Budget Period (Monthly, Quarterly, Yearly)",
    "Carry Forward, Link to Income Source, Start Date, End Date (empty repeats each period), Notes",
    "'Save Budget' — saves; 'Back to Budgets' — without saving",
};
constexpr Actions EDIT_GOAL = {
    "Name, Description, Target Amount, Current Amount, Target Date",
    "Priority (High, Medium, Low), Category, Status (In Progress, Completed, On Hold), Notes",
    "'Save Goal' — saves; 'Back to Goals' — without saving",
};
constexpr Actions ADD_GOAL = {
    "Name, Description, Target Amount, Current Amount, Target Date",
    "Priority (High, Medium, Low), Category, Status, Notes",
    "'Save Goal' — saves; 'Back to Goals' — without saving",
};
constexpr Actions EDIT_SUBSCRIPTION = {
    "Subscription Name, Amount, Billing Cycle, Category, Account",
    "Start Date, End Date, Next Payment Date (drives Due today and Overdue)",
    "Description, Notes, Vendor URL, Private Information (kept locally, never sent to the "
    "assistant)",
    "Link to Income Source checkboxes, Active",
    "'Save Subscription' — saves; 'Back to Bills' — without saving",
};
constexpr Actions ADD_SUBSCRIPTION = {
    "Subscription Name, Amount, Billing Cycle, Category, Account ('New account…' to type one)",
    "Start Date, End Date, Next Payment Date",
    "Description, Notes, Vendor URL, Private Information, Link to Income Source, Active",
    "'Save Subscription' — saves; 'Back to Bills' — without saving",
};
constexpr Actions EDIT_INCOME = {
    "Name, Amount (one paycheck), Frequency",
    "Frequencies — 'Twice a Month (Fixed Days)' with First payday and Second payday (the 1st and "
    "15th when both are blank, either may be the last day of the month); weekly or bi-weekly "
    "placed from 'A payday you know'",
    "Payment Schedule Type, Payment Day, Which Occurrence / Day of Week — for monthly and yearly "
    "pay",
    "Category, Notes",
    "'Save' — saves; 'Back to Income' — without saving",
};
constexpr Actions ADD_INCOME = {
    "Name, Amount (one paycheck), Frequency",
    "Frequencies — 'Twice a Month (Fixed Days)' with First payday and Second payday (the 1st and "
    "15th when both are blank, either may be the last day of the month); weekly or bi-weekly "
    "placed from 'A payday you know'",
    "Payment Schedule Type, Payment Day, Which Occurrence / Day of Week — for monthly and yearly "
    "pay",
    "Category (usually Income), Notes",
    "'Add Income Source' — saves; 'Back to Income' — without saving",
};
constexpr Actions EDIT_CATEGORY = {
    "Name, Parent Category, Description, Icon, Color, Exclude from totals",
    "'Save Category' — saves; 'Back to Categories' — without saving",
};
constexpr Actions ADD_CATEGORY = {
    "Name, Parent Category (for a subcategory), Description, Icon, Color, Exclude from totals",
    "'Add Category' — saves; 'Back to Categories' — without saving",
};
constexpr Actions EDIT_REMINDER = {
    "Title, Description, Due Date, Amount, Category",
    "Recurring and its pattern, Notification Date, Completed",
    "'Save Reminder' — saves; 'Back to Reminders' — without saving",
};
constexpr Actions ADD_REMINDER = {
    "Title, Description, Due Date, Amount, Category",
    "Recurring and its pattern, Notification Date",
    "'Add Reminder' — saves; 'Back to Reminders' — without saving",
};

constexpr std::array<PageEntry, 49> ENTRIES = {{
    {"dashboard",
     "Dashboard — the overview of your money: summary cards, payment timeline and AI insights",
     DASHBOARD},
    {"transactions",
     "Transactions — the list of your transactions with the tools to add, import and edit them",
     TRANSACTIONS},
    {"edit_transaction",
     "Edit Transaction — change one transaction's details, split it, map its description, attach "
     "receipt items",
     EDIT_TRANSACTION},
    {"add_transaction", "Add Transaction — record a new transaction by hand", ADD_TRANSACTION},
    {"view_all", "All Transactions — every transaction with filters, bulk actions and pagination",
     VIEW_ALL},
    {"find_duplicates",
     "Find Duplicates — pairs of transactions that may be the same one recorded twice",
     FIND_DUPLICATES},
    {"search_transactions",
     "Search Transactions — find transactions by description, tags, amount, dates, category, type "
     "or account",
     SEARCH_TRANSACTIONS},
    {"import_statement", "Import Bank Statement — bring a bank file's transactions into the ledger",
     IMPORT_STATEMENT},
    {"import_preview", "Import Preview — check the rows read from the file before they are saved",
     IMPORT_PREVIEW},
    {"close_year", "Close Year — archive a finished year's transactions and export its summary",
     CLOSE_YEAR},
    {"budgets", "Budgets — spending limits per category and how much of each is used", BUDGETS},
    {"categories", "Categories — the categories and subcategories transactions are sorted into",
     CATEGORIES},
    {"category_mappings",
     "Category Mappings — keyword rules that put imported transactions in a category",
     CATEGORY_MAPPINGS},
    {"tags", "Manage Tags — the hashtags on your transactions", TAGS},
    {"bills",
     "Bills (Accounts Payable) — your recurring bills and subscriptions with their next payment "
     "dates",
     BILLS},
    {"income", "Income — your income sources, their pay schedules and monthly projection", INCOME},
    {"goals", "Financial Goals — savings and debt-payoff targets and your progress toward them",
     GOALS},
    {"calendar", "Calendar — bills, paydays and reminders, three months at a time", CALENDAR},
    {"reminders", "Reminders — dated reminders of things to pay or do", REMINDERS},
    {"receipts", "Upload Receipt — read a receipt or bill into item lines of a transaction",
     RECEIPTS},
    {"receipts_bills",
     "Receipts & Bills — the inbox of transactions with receipts or bills, phone captures included",
     RECEIPTS_BILLS},
    {"monthly_summary", "Monthly Summary — income, expenses and net month by month",
     MONTHLY_SUMMARY},
    {"runway",
     "Runway — the payday-to-payday planner: Living Money and the per-day rate of each period",
     RUNWAY},
    {"reconcile",
     "Reconcile — compare an account's balance with the bank statement and write the adjustment",
     RECONCILE},
    {"insights", "AI Insights — analyses of your finances and the assistant's chat", INSIGHTS},
    {"health", "Financial Health — your health score and what would raise it", HEALTH},
    {"accounting_dashboard", "Accounting Dashboard — the accounting reports in one place",
     ACCOUNTING_DASHBOARD},
    {"income_statement", "Income Statement — income and expenses by category over a period",
     INCOME_STATEMENT},
    {"balance_sheet", "Balance Sheet — what you own, what you owe and your net worth",
     BALANCE_SHEET},
    {"cash_flow", "Cash Flow — money in and out day by day with the running balance", CASH_FLOW},
    {"tax_report", "Tax Report — a tax year's income and deductible spending", TAX_REPORT},
    {"money_flow", "Money Flow — a Sankey chart of where your money comes from and goes",
     MONEY_FLOW},
    {"export_data", "Export Data — download your transactions as JSON, CSV or Excel", EXPORT_DATA},
    {"backups", "Backup Management — make, download, delete and restore backups of your data",
     BACKUPS},
    {"calculators",
     "Calculators — loan, mortgage, credit card, savings and debt strategy calculators",
     CALCULATORS},
    {"profile", "Profile — your name, e-mail, currency and home network access", PROFILE},
    {"help", "Help — the user is reading about a feature, not using it", HELP},
    {"edit_budget", "Edit Budget — change a budget's category, amount, period or carry forward",
     EDIT_BUDGET},
    {"add_budget", "Add Budget — create a spending limit for a category", ADD_BUDGET},
    {"edit_goal", "Edit Goal — change a goal's target, date, priority or status", EDIT_GOAL},
    {"add_goal", "Add Goal — create a savings or debt-payoff goal", ADD_GOAL},
    {"edit_subscription",
     "Edit Account Payable — change a bill's amount, cycle, next payment date or account",
     EDIT_SUBSCRIPTION},
    {"add_subscription", "Add Account Payable — add a recurring bill or subscription",
     ADD_SUBSCRIPTION},
    {"edit_income", "Edit Income Source — change an income source's amount, frequency or schedule",
     EDIT_INCOME},
    {"add_income", "Add Income Source — add a source of recurring income", ADD_INCOME},
    {"edit_category",
     "Edit Category — rename a category, move it under a parent or exclude it from totals",
     EDIT_CATEGORY},
    {"add_category", "Add Category — create a category or subcategory", ADD_CATEGORY},
    {"edit_reminder", "Edit Reminder — change a reminder's date, amount or pattern", EDIT_REMINDER},
    {"add_reminder", "Add Reminder — create a dated reminder", ADD_REMINDER},
}};

constexpr std::array<PageAlias, 199> ALIASES = {{
    {"home", "dashboard"},
    {"main", "dashboard"},
    {"overview", "dashboard"},
    {"transaction", "transactions"},
    {"import", "import_statement"},
    {"budget", "budgets"},
    {"add budget", "add_budget"},
    {"new budget", "add_budget"},
    {"create budget", "add_budget"},
    {"edit budget", "edit_budget"},
    {"change budget", "edit_budget"},
    {"modify budget", "edit_budget"},
    {"category", "categories"},
    {"add category", "add_category"},
    {"new category", "add_category"},
    {"create category", "add_category"},
    {"edit category", "edit_category"},
    {"change category", "edit_category"},
    {"modify category", "edit_category"},
    {"manage tags", "tags"},
    {"tag", "tags"},
    {"tag management", "tags"},
    {"subscription", "bills"},
    {"subscriptions", "bills"},
    {"recurring", "bills"},
    {"accounts payable", "bills"},
    {"add account payable", "add_subscription"},
    {"edit account payable", "edit_subscription"},
    {"add subscription", "add_subscription"},
    {"new subscription", "add_subscription"},
    {"create subscription", "add_subscription"},
    {"add bill", "add_subscription"},
    {"new bill", "add_subscription"},
    {"create bill", "add_subscription"},
    {"edit subscription", "edit_subscription"},
    {"change subscription", "edit_subscription"},
    {"modify subscription", "edit_subscription"},
    {"edit bill", "edit_subscription"},
    {"change bill", "edit_subscription"},
    {"modify bill", "edit_subscription"},
    {"income source", "income"},
    {"income sources", "income"},
    {"add income source", "add_income"},
    {"new income source", "add_income"},
    {"create income source", "add_income"},
    {"add income", "add_income"},
    {"new income", "add_income"},
    {"create income", "add_income"},
    {"edit income source", "edit_income"},
    {"change income source", "edit_income"},
    {"modify income source", "edit_income"},
    {"edit income", "edit_income"},
    {"change income", "edit_income"},
    {"modify income", "edit_income"},
    {"goal", "goals"},
    {"financial goal", "goals"},
    {"financial goals", "goals"},
    {"add financial goal", "add_goal"},
    {"add goal", "add_goal"},
    {"new goal", "add_goal"},
    {"create goal", "add_goal"},
    {"edit financial goal", "edit_goal"},
    {"edit goal", "edit_goal"},
    {"change goal", "edit_goal"},
    {"modify goal", "edit_goal"},
    {"reminder", "reminders"},
    {"financial reminders", "reminders"},
    {"add reminder", "add_reminder"},
    {"new reminder", "add_reminder"},
    {"create reminder", "add_reminder"},
    {"edit reminder", "edit_reminder"},
    {"change reminder", "edit_reminder"},
    {"modify reminder", "edit_reminder"},
    {"financial calendar", "calendar"},
    {"bill calendar", "calendar"},
    {"reconcile balance", "reconcile"},
    {"reconciliation", "reconcile"},
    {"receipt", "receipts"},
    {"bill upload", "receipts"},
    {"upload receipt", "receipts"},
    {"upload bill", "receipts"},
    {"attached items", "receipts_bills"},
    {"transactions with receipts", "receipts_bills"},
    {"receipts & bills", "receipts_bills"},
    {"receipts and bills", "receipts_bills"},
    {"needs review", "receipts_bills"},
    {"mobile capture inbox", "receipts_bills"},
    {"capture inbox", "receipts_bills"},
    {"mobile capture", "receipts_bills"},
    {"pwa", "receipts_bills"},
    {"phone capture", "receipts_bills"},
    {"capture", "receipts_bills"},
    {"corbalt capture", "receipts_bills"},
    {"ai insights", "insights"},
    {"corbalt nuvik", "insights"},
    {"ai", "insights"},
    {"calculators", "calculators"},
    {"financial calculators", "calculators"},
    {"financial health", "health"},
    {"health score", "health"},
    {"financial health assessment", "health"},
    {"accounting", "accounting_dashboard"},
    {"accounting dashboard", "accounting_dashboard"},
    {"financial reports", "accounting_dashboard"},
    {"reports", "accounting_dashboard"},
    {"export data", "export_data"},
    {"export transactions", "export_data"},
    {"download data", "export_data"},
    {"income statement", "income_statement"},
    {"profit and loss", "income_statement"},
    {"p&l", "income_statement"},
    {"income report", "income_statement"},
    {"balance sheet", "balance_sheet"},
    {"net worth", "balance_sheet"},
    {"assets and liabilities", "balance_sheet"},
    {"cash flow", "cash_flow"},
    {"cash flow statement", "cash_flow"},
    {"money flow", "money_flow"},
    {"sankey", "money_flow"},
    {"flow diagram", "money_flow"},
    {"money flow sankey", "money_flow"},
    {"tax report", "tax_report"},
    {"taxes", "tax_report"},
    {"tax summary", "tax_report"},
    {"tax deductions", "tax_report"},
    {"backup", "backups"},
    {"backup management", "backups"},
    {"backup_management", "backups"},
    {"restore", "backups"},
    {"database backup", "backups"},
    {"backup settings", "backups"},
    {"edit transaction", "edit_transaction"},
    {"edit transactions", "edit_transaction"},
    {"transaction edit", "edit_transaction"},
    {"transaction details", "edit_transaction"},
    {"add transaction", "add_transaction"},
    {"add transactions", "add_transaction"},
    {"new transaction", "add_transaction"},
    {"create transaction", "add_transaction"},
    {"import bank statement", "import_statement"},
    {"import statement", "import_statement"},
    {"import transactions", "import_statement"},
    {"bank import", "import_statement"},
    {"upload statement", "import_statement"},
    {"file import", "import_statement"},
    {"import preview", "import_preview"},
    {"preview import", "import_preview"},
    {"confirm import", "import_preview"},
    {"review import", "import_preview"},
    {"convert statement", "import_preview"},
    {"close year", "close_year"},
    {"year end", "close_year"},
    {"archive year", "close_year"},
    {"year archive", "close_year"},
    {"close year wizard", "close_year"},
    {"search transactions", "search_transactions"},
    {"search transaction", "search_transactions"},
    {"transaction search", "search_transactions"},
    {"search results", "search_transactions"},
    {"find transaction", "search_transactions"},
    {"find transactions", "search_transactions"},
    {"potential duplicate transactions", "find_duplicates"},
    {"find duplicates", "find_duplicates"},
    {"duplicate transactions", "find_duplicates"},
    {"duplicates", "find_duplicates"},
    {"duplicate detection", "find_duplicates"},
    {"category mappings", "category_mappings"},
    {"category mapping", "category_mappings"},
    {"keyword mappings", "category_mappings"},
    {"auto categorize", "category_mappings"},
    {"auto-categorize", "category_mappings"},
    {"edit mapping", "category_mappings"},
    {"all transactions", "view_all"},
    {"view all", "view_all"},
    {"view all transactions", "view_all"},
    {"transaction list", "view_all"},
    {"filtered transactions", "view_all"},
    {"monthly transaction summary", "monthly_summary"},
    {"monthly summary", "monthly_summary"},
    {"monthly overview", "monthly_summary"},
    {"transaction summary", "monthly_summary"},
    {"monthly transactions", "monthly_summary"},
    {"cash flow planning", "runway"},
    {"credit cards", "runway"},
    {"credit card entry", "runway"},
    {"period", "runway"},
    {"living money", "runway"},
    {"new card", "runway"},
    {"edit card", "runway"},
    {"add card entry", "runway"},
    {"add line", "runway"},
    {"edit line", "runway"},
    {"user profile", "profile"},
    {"account", "profile"},
    {"edit profile", "profile"},
    {"app lock", "profile"},
    {"change password", "profile"},
    {"enhanced dashboard", "dashboard"},
    {"financial dashboard", "dashboard"},
}};

constexpr std::array<PageAlias, 5> NEXT_STEP_GUIDANCE = {{
    {"transactions",
     "Import your first bank statement on the Import page — choose the file you downloaded from "
     "your bank (CSV, OFX, a spreadsheet or a PDF) and press 'Import'."},
    {"budgets",
     "Set up budgets for your spending categories on the Budgets page (Planning menu) — click "
     "'Add budget' to create spending limits."},
    {"subscriptions",
     "Add your recurring bills on the Bills page (Planning menu) — this fills the calendar and "
     "helps track upcoming payments."},
    {"income_sources",
     "Add your income sources on the Income page (Planning menu) — click 'Add income source'; "
     "this enables the savings rate and the income vs. expense figures."},
    {"goals",
     "Set a financial goal on the Goals page (Planning menu) — click 'Add goal' to track a savings "
     "target or a debt payoff."},
}};

}  // namespace

std::span<const PageEntry> page_context_map() {
  return ENTRIES;
}
std::span<const PageAlias> page_aliases() {
  return ALIASES;
}

std::string_view next_step_guidance(std::string_view area) {
  for (const PageAlias& entry : NEXT_STEP_GUIDANCE) {
    if (entry.alias == area) return entry.key;
  }
  return {};
}

const std::string_view APP_NAVIGATION = R"TEXT(
APP NAVIGATION (use markdown links when directing users to pages):
Top bar, left to right: [Dashboard](/enhanced) | [Transactions](/transactions/) | [Import](/transactions/import-statement) | [Receipts](/receipts/) | Planning (menu) | [Reports](/accounting/) | More (menu)
Planning menu: [Budgets](/budgets/) | [Bills](/subscriptions/) | [Income](/income/) | [Goals](/goals/) | [Reminders](/reminders/) | [Runway](/runway/)
More menu: [Calculators](/calculators/) | [Categories](/categories/) | [Tags](/manage/tags) | [Help](/help/) | [Backups](/backup/list-backups)
User menu (the button showing the user's username, at the right of the top bar): [Profile](/auth/profile) | [App lock](/auth/app-lock) | [Password](/auth/change_password) | [Log out](/auth/logout)
This chat opens from the "Ask Nuvik" button at the right end of the top bar (on a narrow screen, its speech-bubble icon).

Buttons on the pages that lead further:
On [Dashboard](/enhanced): "Add transaction", "Financial Health"
On [Transactions](/transactions/): "Add transaction", "Search", "All transactions", "Monthly summary", "Duplicates", "Reconcile", "Keyword rules"
On [Receipts](/receipts/): "Upload a receipt", "Phone capture", "Sync Mobile"
On [Runway](/runway/): "Calendar", "Credit cards", "New period"
On [Reports](/accounting/): "Income Statement", "Balance Sheet", "Cash Flow", "Tax Report", "Money Flow", "Export Data"
On [Categories](/categories/): "Add category", "Keyword rules"
On [Backups](/backup/list-backups): "Back up now", "Encrypted backup", "Full backup", "Close a year", "Backup settings"
On [About Corbalt](/about), opened from the version at the foot of every page: "Reset all data"
Pages of their own: [AI Insights](/ai/insights), [Financial Health](/financial-health), [Calendar](/calendar), [Reconcile](/reconcile), [Close a year](/transactions/close-year)

When you send the user to another page, write a Markdown link to it.
  Good: Open [Money Flow](/accounting/money-flow) to see where the money goes.
  Bad: Go to Reports, then click Money Flow.

Access from Other Devices:
  Corbalt is a local server on this computer. When it starts, the window it runs in prints two addresses: "On this computer" (the local host and port) and "On phones/tablets" (the network address and port). The phone address also stands on the profile page ([Profile](/auth/profile)), under the "Home network access" switch, whenever Corbalt is actually reachable on the home network (the setting is on and Corbalt was restarted since). Both devices must be on the same WiFi network. Asked about remote access, explain that the server is local only, for privacy, and that the data never leaves the home network.

Demo data, sample data or a fresh start: "Reset all data" on the [About Corbalt](/about) page deletes all financial data and keeps the user account.

More than one person:
  One Corbalt holds one household's records in one file. Each person can have a login of their own to the same records; a login decides only who may open them, not what they see.

CHAT INPUT OPTIONS:
  The user can type, speak or attach files.
  - Voice: the mic button, in Chrome, Edge and Safari on the desktop. It needs the internet (the browser's speech service). When it fails, check the browser's microphone permission, the system's input device and the connection.
  - Files: the paperclip, or drag and drop. Images (JPG, PNG, GIF, WebP), PDFs, spreadsheets (CSV, XLSX) and text files, at most 10 MB.

AI MODELS:
  By default Gemini 3.1 Pro answers; give that name when asked which model you are, unless the user asks about the fallback. When that provider is unavailable, a backup provider answers automatically and the chat shows a notice. Every provider receives only the financial snapshot, never the database.
)TEXT";

}  // namespace assistant
