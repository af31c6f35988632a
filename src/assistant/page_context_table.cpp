// The page knowledge the assistant is given: one entry per page of the program, the other
// names people use for the pages, the next-step guidance and the navigation text.

#include <array>

#include "assistant/page_context.h"

namespace assistant {
namespace {

using Actions = std::string_view[];

// The array takes its length from its initialiser and the span in PageEntry picks that length up,
// so a line can be added without changing a count. Each string becomes one "  - " bullet, which is
// why a long one is split into adjacent literals without a comma between them. The dashboard entry
// comes first in ENTRIES, so a title like "My dashboard" stops here in the contained-key pass;
// "Accounting dashboard" is an exact alias and is settled earlier.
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
// The key "transactions" is second in the contained-key pass, so "Old transactions 2024" is read
// as this page. Pages with the same word in their titles, such as "Search transactions" or "All
// transactions", depend on an exact alias to be found before that pass.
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
// "Edit Transaction - Corbalt" is cut to "edit transaction", which is an exact alias, and the
// block is headed "Edit_Transaction". The rule on shares is there for sums the assistant may be
// asked about: 100.00 split into 60.00 and 30.00 still lacks a share of 10.00.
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
// The account line spells out when a typed name is not a new account: with "My Bank" on file, "my
// bank" means the same account, since letter case and extra blanks do not count. Without that, the
// assistant could promise a second account.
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
// "All transactions", "Transaction list" and "Filtered transactions" come here as exact aliases. A
// longer title such as "View all rows" holds no key, since the key is spelled with an underscore,
// and is found in the last pass through the alias "view all".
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
// The amount setting is a share and not a sum of money: 0.01 lets two amounts near 200.00 differ
// by about 2.00, not by one cent. The defaults are written out so the assistant can say which way
// to move them when too many or too few pairs appear.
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
// Tags narrow the result: by this text "food, trip" finds the rows that carry both #food and
// #trip, not the rows with either. Minimum and maximum both set to 12.50 find exactly 12.50, the
// same as the exact amount field.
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
// The bare title "Import" is an alias of this page, and "Import file" reaches it in the
// contained-alias pass. The column line offers two layouts: one signed amount column, or separate
// debit and credit columns. The last line matters most for advice, as it places the saving in the
// preview and not here.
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
// The date question arises where both readings are possible: 03/04 may be 3 April or 4 March,
// while 25/04 has one reading. At 50 rows a page, a file of 120 rows fills three pages, the last
// with 20. "Import preview" needs its exact alias, because the shorter alias "import" stands
// earlier in the table and leads to the import form.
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
    "'Previous rows', 'Next rows' and 'Show page' — the other pages of a long file; 'Show all "
    "rows' lists every row on one page, and 'Show 50 rows a page' goes back to pages",
    "'Import transactions' — saves the rows to import; 'Cancel' — nothing is saved. When nothing "
    "can be imported the page says why and offers 'Back to the import form'",
};
// The first line gives the order of closing, export first and archiving after it, so the assistant
// can say where the rows went. "Close year 2024" holds no key but contains the alias "close year",
// and so still finds this page.
constexpr Actions CLOSE_YEAR = {
    "'Open years' — each year with its Transactions, Income, Expenses and Net, and its Close "
    "button (e.g. Close 2025): it saves the year's rows as a CSV file and a summary in the "
    "backups folder, then archives them",
    "Closing the running year asks once more on the page, saying what it hides, before it "
    "archives anything",
    "'Archived years' — the closed years; 'Open again' brings a year's rows back into the ledger",
    "'Backups and exports' — the backups page, where the exported files are",
};
// The colour limits meet without a gap: with a budget of 100, spending 79 is green, 80 is yellow,
// and 100 or more is red. The available figure can be larger than the budget itself when money was
// carried forward, as the card line says.
constexpr Actions BUDGETS = {
    "'Add budget' — a new spending limit for a category",
    "The totals — Available this period, Spent, Remaining and Used, with a bar for 'All budgets'",
    "A card per budget — its period, spent of available, what remains (or how much over), and the "
    "carried amount when unspent money is carried forward",
    "Bars — green below 80% of the budget, yellow from 80%, red at or over it",
    "'Edit' (the pencil) and 'Delete' (the bin) on each card",
};
// The plural is the key and the singular an alias, so "Category: Food" is found in the last pass.
// The warning that deleting a category takes its subcategories along belongs in the text, since
// the assistant may be asked how to tidy the list.
constexpr Actions CATEGORIES = {
    "'Add category' — a new category, or a subcategory under a parent",
    "The list — each category with its subcategories below it, their 'Name' and 'Description'; a "
    "category left out of income and spending totals (a transfer, say) is marked Not in totals",
    "'Edit' and 'Delete' on each row — deleting a category deletes its subcategories too",
    "'Keyword rules' — the rules that sort imported rows into categories",
};
// The keyword only has to be contained in the description, whatever its letter case: "market" also
// takes a row described as "SUPERMARKET 12". That is why the assistant should suggest longer
// keywords when a rule takes too much.
constexpr Actions CATEGORY_MAPPINGS = {
    "'Add a mapping' — 'Keywords' (commas for several), 'Category' and an optional 'Payment "
    "method', then 'Add'",
    "'Add many' — one rule a line, as keyword - category, then 'Add all'",
    "The rules, grouped by category — 'Edit' or 'Delete' each",
    "An imported row whose description contains a keyword goes into its category; letter case "
    "does not matter",
};
// Merging and renaming are told apart here: ticking #cafe and #coffee and merging them into
// #drinks leaves one tag, while renaming handles a single tag. Deleting takes the tag off the
// transactions; nothing in the text says that transactions are deleted.
constexpr Actions TAGS = {
    "The list — each tag with its 'Uses'; the tag opens the transactions that carry it",
    "'Delete' on a row — removes the tag from every transaction",
    "Tick tags, type a name in 'Merge selected into' and press 'Merge' — the ticked tags become "
    "that one",
    "'Tag to rename', 'New name' and 'Rename' — renames a tag on every transaction",
    "'Search a tag' and 'By category' — the tags found, or the tags of each category",
    "'Learned from your descriptions' — the words the program has learned to suggest tags from",
};
// "Pay bills" comes here because it contains the key "bills". That key stands before "receipts" in
// ENTRIES, so the title "Receipts & Bills" is kept for its own page by an exact alias and not by
// the contained-key pass.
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
// Weekly and bi-weekly pay needs one known payday as its start: from 3 January, bi-weekly paydays
// fall on 17 January, 31 January and 14 February. "Income statement" and "Income report" also
// contain this key, and exact aliases take them to the report first.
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
// "My goal" holds the alias "goal" and not the key "goals", so it is found one pass later than "My
// goals". Progress is what is saved so far against the target: 250 of 1000 is a quarter of the
// bar.
constexpr Actions GOALS = {
    "'Add goal' — a savings or debt-payoff target",
    "A card per goal — its priority and target date, saved so far of the target, a progress bar, "
    "the days left, and On track, Behind or Completed",
    "'Amount saved so far' and 'Update' — records how much is saved now",
    "'Edit' (the pencil) and 'Delete' (the bin) on each card",
};
// "Bill calendar" is an exact alias, and "Bill calendar 2025" still ends here, because it contains
// the key "calendar" but not "bills" in the plural. The text names three kinds of event, so a
// plain transaction is not to be looked for on this page.
constexpr Actions CALENDAR = {
    "Three months at a time — paydays of every income source, bills on their payment dates, "
    "reminders and their notification dates, each in its colour",
    "'Earlier' and 'Later' — the months before or after; 'Today' — back to this month",
    "On a phone each day shows dots, and the month's events follow as a list",
};
// "Done" means two things in this text: it ends a reminder that does not repeat, but moves a
// repeating one to its next date. "Reminder for rent" holds no key and is found through the alias
// "reminder".
constexpr Actions REMINDERS = {
    "'Add reminder' — a reminder with a due date and, if you like, an amount and a pattern to "
    "repeat",
    "The lists — Overdue, Next 30 days and Completed; each reminder with its date, amount, "
    "description and its repeat pattern",
    "'Done' — completes it (a repeating one gets its next date); 'Edit' (the pencil) and 'Delete' "
    "(the bin)",
};
// This is the upload step for one file; the list of saved receipts has its own entry,
// RECEIPTS_BILLS. The last line covers a scan that reads nothing, so the assistant does not ask
// the person to upload the same picture again.
constexpr Actions RECEIPTS = {
    "'Receipt file' — a receipt or bill photo (JPG, PNG), a PDF, an .eml e-mail receipt or a .txt "
    "text receipt",
    "'Match receipt' — the transactions this receipt may belong to, 'Find a transaction', or "
    "'Create a new transaction'",
    "Read lines — item names, quantities and prices to check before saving",
    "A receipt from which nothing was read is still saved with its picture",
};
// Titles about phone captures lead here and not to the profile page, although PROFILE also
// describes a "Phone capture" section: the aliases "phone capture", "mobile capture" and "capture"
// name this key. "Phone capture settings" is matched the same way in the last pass.
constexpr Actions RECEIPTS_BILLS = {
    "The list — every transaction with a saved receipt or bill: its picture, date, description, "
    "amount and the lines read (Nothing read when none; Needs review on a phone capture)",
    "'File' — opens the saved file; 'Edit' — the transaction with its receipt items",
    "'Upload a receipt', 'Phone capture' (the QR code for the phone) and 'Sync Mobile' (fetches "
    "phone captures waiting on the relay now)",
    "'Continue with it' — back to the last upload when it is not attached to a transaction yet",
};
// "Monthly overview" is an exact alias of this page. It has to be settled in that pass, since the
// loose one would stop at "overview" first and answer with the dashboard. Months without rows are
// mentioned so that a gap in the table is not taken for lost data.
constexpr Actions MONTHLY_SUMMARY = {
    "The year's Income, Expenses, Net and Transactions, with 'Year' to choose another year",
    "The months table — 'Month', 'Income', 'Expenses', 'Net', 'Rows' and 'Top spending' (the "
    "month's largest categories with their amounts); the month opens All transactions on that "
    "month",
    "Months without transactions are named below the table, not listed",
    "'Top categories' — the year's largest spending categories",
};
// The first line is a sum the assistant can work through: 500 to start + 2000 income − 800 bills −
// 600 budgets − 100 reserves leaves 1000, which is 100 a day with 10 days left. For a period not
// yet begun, the same 1000 is divided over its whole length.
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
// One adjustment covers the whole difference: with 950 in the app and 1000 on the statement it is
// 50, and with 1000 in both nothing is written. For a credit card both figures are the amount
// owed, so the person should not be told to type the available credit.
constexpr Actions RECONCILE = {
    "'Account' — 'Whole ledger' or one account, each with its number of rows; the page follows "
    "the choice at once",
    "'Statement closing date' — the statement's last day: today by default, never a future day; "
    "the balance and the adjustment are dated on it",
    "The balance in this app as of that day — for a credit card, what you owe on it",
    "'Balance on the statement' (for a credit card, the amount owed on it) and 'Description of "
    "the adjustment' (optional)",
    "'Reconcile' — writes one adjustment transaction for the difference; when the two already "
    "agree, nothing is written",
    "Rows without an account cannot be reconciled: assign them to an account on All transactions "
    "first",
};
// These nine names repeat the labels that insights() in chat_routes.cpp passes to the page. The
// two lists are not linked in code, so a label renamed or added there must be changed here too, or
// the assistant will point to a button that is not on the page.
constexpr Actions INSIGHTS = {
    "'Analyses' — 'Spending patterns', 'Budget review', 'Trends', 'Income', 'Bills', 'Goals', "
    "'Insights', 'Anomalies' and 'Predictions': each asks Nuvik for that analysis of your figures, "
    "and the answer appears in the chat",
    "'Deep dive into a category' — 'All spending' or one category, then 'Deep dive'",
    "'financial calculators' — a link to the calculators",
    "With AI features switched off on this computer, the buttons are disabled",
};
// Four parts of up to 25 points make the 100. Parts of 20, 18, 10 and 15 add up to 63, which falls
// in the Good band, as that starts at 60. The emergency fund is recognised by the goal's name, and
// the goal form's text repeats that name for the same reason.
constexpr Actions HEALTH = {
    "'How the score works' — the help page on the score",
    "Your score — 0 to 100, and its band: Excellent (80 or more), Good (60 or more), Fair (40 or "
    "more) or Needs Attention",
    "'The four parts' — savings rate this month, debt payments to income (monthly bills in a debt "
    "category or named like a loan or card), emergency fund in months of spending (the amount "
    "saved in a goal named Emergency Fund) and monthly bills to income; up to 25 points each",
    "Balance, income and spending this month, and the expected monthly income of the income "
    "sources",
    "'Recommendations' — up to four things that would raise the score",
    "Income and spending, last six months — a chart and a table of 'Month', 'Income', 'Spent' and "
    "'Savings rate'",
};
// The six lines stand for six pages that have entries of their own further down. The title
// "Reports" leads here through an alias, and so do "Accounting" and "Financial reports". The
// shared line of report buttons is left out, since this is the list those buttons lead back to.
constexpr Actions ACCOUNTING_DASHBOARD = {
    "'Income Statement' — income and spending for any period, by category and source",
    "'Balance Sheet' — net worth from every counted row, bills owed and monthly income",
    "'Cash Flow' — day by day through one month",
    "'Tax Report' — one calendar year's totals",
    "'Money Flow' — where the money goes, planned and actual",
    "'Export Data' — transactions as JSON, CSV or a spreadsheet",
};
// The buttons above every report but the dashboard of reports.
constexpr std::string_view REPORT_BUTTONS =
    "'Reports' — back to the list of reports; 'Print' — prints the report";
// The shared buttons line is a constant copied in as a view of the same literal, so it must be
// defined above the arrays that use it. Net income is a plain difference: 3000 of income and 2200
// of expenses give 800. "P&L" and "Profit and loss" are aliases of this page.
constexpr Actions INCOME_STATEMENT = {
    REPORT_BUTTONS,
    "'From' and 'To' (this month so far by default), 'Account' ('All accounts', one account or "
    "the rows without one), 'Archived years' and 'Show'",
    "Income, Expenses and Net income — the period's totals of the rows that count toward totals",
    "Income by source (income under the income source it came from, the rest as Other Income) and "
    "Expenses by category",
    "Income transactions and Expense transactions — lists to unfold, each row with its date, "
    "description, category, account and amount",
};
// Net worth here is a running total and not a list of possessions: 50,000 of counted income less
// 42,000 of counted expenses gives 8,000. The text says that no assets or debts are kept apart, so
// the assistant does not send anyone looking for a house or a loan on this page.
constexpr Actions BALANCE_SHEET = {
    REPORT_BUTTONS,
    "Net worth as of today — all income less all expenses of the rows that count toward totals, "
    "every date and archived year included; no accounts of assets or debts are kept apart",
    "Monthly income — each active income source's 'Frequency' and amount 'Per month', and the "
    "total",
    "Accounts payable (active bills) — each bill's 'Cycle', 'Next payment' and 'Amount', and the "
    "total",
};
// Each day's balance carries on from the day before: 500, then a day with 200 in and 50 out, ends
// at 650. "Cash flow planning" is an exact alias of the runway and is settled before the alias
// "cash flow" could be found inside it.
constexpr Actions CASH_FLOW = {
    REPORT_BUTTONS,
    "'Month', 'Year' and 'Show' — the month to show, this month by default",
    "Every day of the month — 'Income', 'Expenses', 'Net' and the 'Balance' at the end of the day",
};
// The choice covers five calendar years: in 2025 it runs from 2021 to 2025. The closing words keep
// the assistant from presenting the category totals as deductions, which the text says the report
// does not mark.
constexpr Actions TAX_REPORT = {
    REPORT_BUTTONS,
    "'Year' and 'Show' — this year or one of the four before it",
    "Income, Expenses and Net of the calendar year, then Income by source and Expenses by "
    "category; nothing is marked as deductible",
};
// This list names its own print button and does not use the shared buttons line. In the planned
// view, a source of 2000 with 2300 allocated has nothing left and is marked as over by the rule in
// the second line. The actual view shows one chosen month, so its figures need not agree with the
// plan.
constexpr Actions MONEY_FLOW = {
    "'Planned' and 'Actual' — the two views; 'Print' — prints the page",
    "Planned — the income sources flowing to the budgets and bills paid from them: planned "
    "monthly income, what is allocated to income and what is not linked to it, and a table of "
    "each source's 'Income', 'Allocated' and 'Left' (marked over when more is allocated than "
    "comes in)",
    "Actual — 'Year', 'Month' and 'Show' choose a month: income received, spent and saved, and "
    "the other income that came from no income source",
    "The chart — a Sankey diagram of the flows, and the Flows table ('From', 'To', 'Amount') "
    "below it",
};
// The default period depends on the day of use: on 10 March it runs from 1 January to 10 March of
// the same year. Earlier years therefore need the start date changed by hand, which is worth
// saying when someone expects a complete export.
constexpr Actions EXPORT_DATA = {
    "'Reports' — back to the list of reports",
    "'From' and 'To' — every transaction dated in the period, archived years included; the start "
    "of this year to today by default",
    "'Format' — 'CSV', 'Spreadsheet (.xlsx)' or 'JSON'",
    "'Export' — downloads the file",
};
// Three kinds of backup are kept apart, because they hold different things: the data file in plain
// form, the data behind a password, and the program folder without data. The warnings on the
// password and the hint are part of the text so that the assistant repeats them before someone
// relies on either.
constexpr Actions BACKUPS = {
    "'Close a year' and 'Backup settings' (a 'Secondary backup folder' every new backup is also "
    "copied to)",
    "'Database backup' — 'Back up now' makes a plain copy of the data file",
    "'Encrypted backup' — 'Password' (8 characters or more), 'Password again' and an optional "
    "'Hint', then 'Encrypted backup'. A forgotten password cannot be recovered by anyone, and the "
    "hint is stored in the clear, so never put the password in it",
    "'Full backup' — a zip of the program folder, without keys, settings or data files",
    "The list — each backup's 'Name', 'Kind', 'Size', 'Created' and whether it can be restored "
    "(why not, when it cannot); 'Download', 'Restore' and 'Delete'",
    "'Restore' — keeps the current data as a safety copy first, then replaces it; an encrypted "
    "backup asks for its password, shows what it holds and asks for the password again; Corbalt "
    "must be restarted afterwards",
};
// Percent fields take a percentage and not an amount: a down payment of 20 on a price of 300,000
// means 60,000. The key itself answers the title "Calculators" in the first pass, so the alias of
// the same spelling further down is not needed for it.
constexpr Actions CALCULATORS = {
    "'Loan Payoff' — loan amount, 'Interest rate (% a year)', 'Term (months)' and an extra "
    "payment each month: the payment, payoff time and interest with and without the extra",
    "'Mortgage' — home price, 'Down payment (%)', interest rate, 'Term (years)', 'Property tax (% "
    "of price a year)', home insurance a year and an extra payment: the monthly payment and its "
    "parts",
    "'Credit Card' — card balance, 'APR (%)' and a monthly payment: payoff time, interest, the "
    "payment schedule and other payments compared",
    "'Savings Growth' — starting amount, monthly contribution, 'Return (% a year)' and 'Years': "
    "the future value, year by year",
    "'Debt Strategy' — 'Add debt' for each debt with its 'Name', balance, APR and minimum payment, "
    "an extra amount each month, then 'Compare strategies': snowball against avalanche",
    "'Calculate' — shows the figures under the form; nothing typed here is stored",
};
// Several settings share this page, so titles such as "App lock" and "Change password" are aliases
// of it. The text treats home network access and the phone's default account as separate settings:
// one opens the app to other devices, the other picks an account for new captures.
constexpr Actions PROFILE = {
    "'Edit Profile' — 'Username', 'Email (optional)', 'First Name (optional)', 'Last Name "
    "(optional)' and 'Display Currency' ('$ US Dollar', '€ Euro' or '£ British Pound', the symbol "
    "of every amount), then 'Update Profile'; 'Back to profile' returns",
    "'Set App Lock' — a password Corbalt asks for when it opens; once set, it can be changed or "
    "removed there, and the password changed",
    "'Anonymous usage counter' — 'Count this install (no personal data is sent)'",
    "'Home network access' — 'Allow devices on my home network to open Corbalt'; once Corbalt is "
    "reachable there, the address to open on a phone and its QR code",
    "'Phone capture' — 'Default capture account', the account a phone picks first for a new "
    "capture, and 'Save'; a paired phone can be forgotten here",
};
// match_page() returns this key by name before it looks at the tables, so the entry must keep the
// key "help". The lines are instructions and not a list of controls: a help title often names a
// feature, and the assistant would otherwise describe buttons the person cannot see there.
constexpr Actions HELP = {
    "This is a help page, not the feature page itself: the feature's controls are not here",
    "'All topics' and the topics beside it — 'Getting started', 'Importing statements', 'More "
    "than one user' and one for each part of the program",
    "Do not tell the person to click something on this page; give directions instead: the menu "
    "and page that hold the feature, as a link",
    "You may explain how the feature works",
};
// The fields of the budget form, the same when adding and editing.
constexpr std::string_view BUDGET_AMOUNT =
    "'Category' (its subcategories count too), 'Amount per period' and 'Period' ('Monthly', "
    "'Quarterly' or 'Yearly')";
// Kept apart from the amount so that the add and edit lists can share it. A yearly budget with an
// end date is the special case: it covers its one term, while without an end date the next period
// follows.
constexpr std::string_view BUDGET_TERM =
    "'Start date' and 'End date (optional)' — without an end date the budget runs on; a yearly "
    "budget with an end date covers just that term";
// Worked through: a budget of 200 with 170 spent carries 30, so the next period has 230 available.
// If a finished period is overspent instead, the carried money is reset, and a low available
// figure then has this as its explanation.
constexpr std::string_view BUDGET_CARRY =
    "'Carry unspent money forward to the next period' — overspending a finished period resets "
    "what was carried";
// The link to income sources is explained by its use: it feeds the planned view described in
// MONEY_FLOW. Left empty, the budget is among the things that view reports as not linked to
// income.
constexpr std::string_view BUDGET_SOURCES =
    "'Notes', and Paid from — the income sources the budget is paid from, for the Money Flow plan";
// The four shared constants keep this list and ADD_BUDGET the same, so a field renamed on the form
// is changed in one place for both. The line on carried money stands here alone, as a new budget
// has no finished periods to carry from.
constexpr Actions EDIT_BUDGET = {
    "With carry forward on: what was carried from finished periods, and a button that resets it",
    BUDGET_AMOUNT,
    BUDGET_TERM,
    BUDGET_CARRY,
    BUDGET_SOURCES,
    "'Save changes' — saves; 'Cancel' — back to Budgets without saving",
};
// "Add budget", "New budget" and "Create budget" are exact aliases of this page. They need that
// pass: the alias "budget" stands before them in the table and would otherwise send the title to
// the list of budgets.
constexpr Actions ADD_BUDGET = {
    BUDGET_AMOUNT,
    BUDGET_TERM,
    BUDGET_CARRY,
    BUDGET_SOURCES,
    "'Add budget' — saves; 'Cancel' — back to Budgets without saving",
};
// The fields of the goal form.
constexpr std::string_view GOAL_AMOUNTS =
    "'Name', 'Target' and 'Saved so far' — the progress is what is saved so far; a goal named "
    "Emergency Fund is the emergency fund of the Financial Health score";
// "Reach it by" is marked as optional so that the assistant does not insist on a date. The three
// priorities are listed in full, since the goal cards show the chosen one.
constexpr std::string_view GOAL_DETAILS =
    "'Description', 'Reach it by (optional)', 'Priority' (low, medium or high), 'Category' and "
    "'Notes'";
// The status line is what sets this list apart from ADD_GOAL: by the text a goal can be marked as
// completed here, but not while it is being created. The shared constants carry the other fields
// for both.
constexpr Actions EDIT_GOAL = {
    GOAL_AMOUNTS,
    GOAL_DETAILS,
    "'Status' — 'In progress' or 'Completed'",
    "'Save changes' — saves; 'Cancel' — back to Goals without saving",
};
// A goal meant to count in the health score must be given the name Emergency Fund, which
// GOAL_AMOUNTS says at the point where the name is chosen. "Add financial goal" and "New goal"
// lead here as exact aliases.
constexpr Actions ADD_GOAL = {
    GOAL_AMOUNTS,
    GOAL_DETAILS,
    "'Add goal' — saves; 'Cancel' — back to Goals without saving",
};
// The fields of the bill form.
constexpr std::string_view BILL_AMOUNT =
    "'Name', 'Amount', 'Cycle' ('Weekly', 'Bi-weekly', 'Monthly', 'Quarterly' or 'Yearly') and "
    "'Description'";
// "Next payment" and "Started" are easily mixed up: the first moves on with each payment, the
// second does not. Someone correcting a wrong due date should therefore be sent to "Next payment".
constexpr std::string_view BILL_DATES =
    "'Next payment' (the date the bill is due next; paying it moves the date on), 'Started' and "
    "'Ends (optional)'";
// "New account…" is listed because the account can be created from within the form, so the
// assistant need not send the person to another page first.
constexpr std::string_view BILL_ACCOUNT =
    "'Category' and 'Paid from account' — 'No account', an account or 'New account…' with its "
    "name";
// The income sources named here are the bill's side of the planned Money Flow view, as
// BUDGET_SOURCES is the budget's side. "Active" is the form's counterpart of switching a bill off
// in the list.
constexpr std::string_view BILL_OTHER =
    "'Vendor website', 'Active', 'Notes', and Paid from income — the income sources that pay it";
// The key says subscription while the text says bill, so "Edit bill" and "Edit subscription" are
// both aliases. The block is headed "Edit_Subscription" and its description opens with "Edit
// bill". The line on private details names the field but holds none of its contents, so the
// assistant knows it exists and does not ask for account numbers in the chat.
constexpr Actions EDIT_SUBSCRIPTION = {
    BILL_AMOUNT,
    BILL_DATES,
    BILL_ACCOUNT,
    BILL_OTHER,
    "'Private details (account numbers and the like)' — shown on this page only and never given "
    "to the assistant",
    "'Save changes' — saves; 'Cancel' — back to Bills without saving",
};
// The private details field is described for editing and not for adding, so the lists differ by
// more than their buttons. "Add account payable" is an alias too, next to the titles with "bill"
// and "subscription".
constexpr Actions ADD_SUBSCRIPTION = {
    BILL_AMOUNT,
    BILL_DATES,
    BILL_ACCOUNT,
    BILL_OTHER,
    "'Add bill' — saves; 'Cancel' — back to Bills without saving",
};
// The fields of the income source form.
constexpr std::string_view INCOME_AMOUNT = "'Name', 'Amount of one payment' and 'Description'";
// Twice a month and bi-weekly are kept apart because they give different totals: 24 payments a
// year against 26. With payments of 1000 that is 24,000 or 26,000, so the assistant must not treat
// the two as one.
constexpr std::string_view INCOME_SCHEDULE =
    "'How often' ('Monthly', 'Twice a Month (Fixed Days)', 'Bi-weekly', 'Weekly' or 'Yearly') and "
    "'Pay schedule' ('Same day each month', 'A weekday of the month (e.g. last Friday)', 'Every "
    "week', 'Every two weeks' or 'Two fixed days each month'); choosing one sets the other to "
    "match";
// Each schedule has fields of its own, and the text pairs them so that the assistant names the
// right ones. Payment day 31 pays on 30 April and on the last day of February. For a schedule
// counted from a known payday, moving that one date shifts the paydays that follow from it.
constexpr std::string_view INCOME_DAYS =
    "The schedule's own fields — 'Payment day' for the same day each month (a day past the "
    "month's end pays on its last day); 'Occurrence' and 'Day of week' for a weekday of the "
    "month; 'A payday you know' for pay every week or every two weeks, every other payday counted "
    "from it; 'First payday' and 'Second payday' for two fixed days ('1st (default)' and '15th "
    "(default)', either may be 'Last day of the month')";
// The words after "Active" explain why a paused source can make a total drop: the text ties
// paydays, planning and totals to this switch.
constexpr std::string_view INCOME_OTHER =
    "'Category', 'Active (counts in paydays, planning and totals)' and 'Notes'";
// The opening line is specific to editing, as it describes a schedule already saved. Its note is
// the thing to look for when weekly or bi-weekly pay shows no next payday: "A payday you know" is
// then still empty.
constexpr Actions EDIT_INCOME = {
    "Above the form — the schedule now and the next payday, and a note when weekly or bi-weekly "
    "pay has no payday to count from",
    INCOME_AMOUNT,
    INCOME_SCHEDULE,
    INCOME_DAYS,
    INCOME_OTHER,
    "'Save changes' — saves; 'Cancel' — back to Income without saving",
};
// The four shared constants keep the fields in step with EDIT_INCOME. "Add income" and "Add income
// source" are exact aliases and have to be, since both contain the key "income" and the loose pass
// would stop at the list of sources.
constexpr Actions ADD_INCOME = {
    INCOME_AMOUNT,
    INCOME_SCHEDULE,
    INCOME_DAYS,
    INCOME_OTHER,
    "'Add income source' — saves; 'Cancel' — back to Income without saving",
};
// The fields of the category form.
constexpr std::string_view CATEGORY_PLACE =
    "'Name' and 'Parent category' — 'None (top level)', or a top-level category to make this one "
    "its subcategory";
// The examples show the expected form of each value, an icon name and a hex colour with its #, so
// the assistant can suggest something that may be typed as it stands.
constexpr std::string_view CATEGORY_LOOK =
    "'Description', 'Icon' (an icon name such as fa-tag) and 'Colour' (such as #6c757d)";
// Without this mark, moving 500 from one of your own accounts to another could show as 500 of
// spending and 500 of income, though nothing was earned or spent. The balances need both rows,
// which is why the text says they still count.
constexpr std::string_view CATEGORY_TOTALS =
    "'Leave out of income and spending totals' — for transfers between your own accounts; "
    "balances still count them";
// Moving a category is done through "Parent category" in the first shared line, where "None (top
// level)" lifts a subcategory out again. Since a parent must itself be at the top level, the text
// allows two levels and no more.
constexpr Actions EDIT_CATEGORY = {
    CATEGORY_PLACE,
    CATEGORY_LOOK,
    CATEGORY_TOTALS,
    "'Save' — saves; 'Cancel' — back to Categories without saving",
};
// Subcategories are made with this same form by choosing a parent, so there is no separate entry
// for them. "Create category" and "New category" are exact aliases, settled before the alias
// "category" can match inside them.
constexpr Actions ADD_CATEGORY = {
    CATEGORY_PLACE,
    CATEGORY_LOOK,
    CATEGORY_TOTALS,
    "'Add' — saves; 'Cancel' — back to Categories without saving",
};
// The fields of the reminder form.
constexpr std::string_view REMINDER_DATES =
    "'Title', 'Due', 'Amount (optional)', 'Description' and 'Remind me on (optional)'";
// "Category" shares this line although it has nothing to do with repeating; the constants group
// the form's fields for reuse and not by subject.
constexpr std::string_view REMINDER_REPEAT =
    "'Repeats' — 'Does not repeat', daily, weekly, biweekly, monthly or yearly; 'Category'";
// The last line points to the list for marking a reminder done, because this form has no control
// for it in the text. "Change reminder" and "Modify reminder" come here as exact aliases.
constexpr Actions EDIT_REMINDER = {
    REMINDER_DATES,
    REMINDER_REPEAT,
    "'Save changes' — saves; 'Cancel' — back to Reminders without saving; a reminder is marked "
    "done on the Reminders page",
};
// The due date and "Remind me on" are two dates, and the second is optional: a bill due on the
// 20th can have its notice on the 17th. The shared constants give the same fields as
// EDIT_REMINDER.
constexpr Actions ADD_REMINDER = {
    REMINDER_DATES,
    REMINDER_REPEAT,
    "'Add reminder' — saves; 'Cancel' — back to Reminders without saving",
};

// The order matters in the contained-key pass, where the first key found inside the title wins, so
// a new entry with a short or common key belongs after the ones it could hide. Keys must be lower
// case, because the title is lowered before the comparison. The size is written out: too many rows
// do not compile, but too few leave rows with an empty key at the end, which a substring search
// finds in any title. Change the 49 with the rows.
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
     "Reconcile — compare the balance on a statement's closing date with the statement and write "
     "the adjustment",
     RECONCILE},
    {"insights",
     "AI Insights — ask the assistant for analyses of your own figures; the answers appear in the "
     "chat",
     INSIGHTS},
    {"health", "Financial Health — your score out of 100, its four parts and what would raise it",
     HEALTH},
    {"accounting_dashboard",
     "Accounting Dashboard — the six reports, opened from Reports in the top bar",
     ACCOUNTING_DASHBOARD},
    {"income_statement",
     "Income Statement — a period's income and expenses by category, with their rows",
     INCOME_STATEMENT},
    {"balance_sheet",
     "Balance Sheet — net worth from every counted row, with the monthly income and the active "
     "bills",
     BALANCE_SHEET},
    {"cash_flow", "Cash Flow — one month day by day: income, expenses and the balance", CASH_FLOW},
    {"tax_report", "Tax Report — one calendar year's income and expenses by category", TAX_REPORT},
    {"money_flow",
     "Money Flow — a Sankey chart of where the money comes from and where it goes, planned or in "
     "one month",
     MONEY_FLOW},
    {"export_data", "Export Data — download a period's transactions as CSV, a spreadsheet or JSON",
     EXPORT_DATA},
    {"backups", "Backup Management — make, download, restore and delete backups of your data",
     BACKUPS},
    {"calculators",
     "Financial Calculators — loan, mortgage, credit card, savings and debt strategy "
     "calculators",
     CALCULATORS},
    {"profile",
     "Profile — your name, e-mail and display currency, the app lock, home network access and "
     "phone capture",
     PROFILE},
    {"help", "Help — the user is reading about a feature, not using it", HELP},
    {"edit_budget",
     "Edit budget — change a budget's category, amount, period, dates or carry forward",
     EDIT_BUDGET},
    {"add_budget", "Add budget — a spending limit for a category", ADD_BUDGET},
    {"edit_goal", "Edit goal — change a goal's target, amount saved, date, priority or status",
     EDIT_GOAL},
    {"add_goal", "Add goal — a savings or debt-payoff target", ADD_GOAL},
    {"edit_subscription", "Edit bill — change a bill's amount, cycle, next payment or account",
     EDIT_SUBSCRIPTION},
    {"add_subscription", "Add bill — a recurring bill or subscription", ADD_SUBSCRIPTION},
    {"edit_income", "Edit income source — change an income source's amount or pay schedule",
     EDIT_INCOME},
    {"add_income", "Add income source — a source of recurring income and its pay schedule",
     ADD_INCOME},
    {"edit_category",
     "Edit category — rename a category, move it under a parent or leave it out of totals",
     EDIT_CATEGORY},
    {"add_category", "Add category — a category or a subcategory", ADD_CATEGORY},
    {"edit_reminder", "Edit reminder — change a reminder's date, amount or repeat", EDIT_REMINDER},
    {"add_reminder", "Add reminder — a dated reminder", ADD_REMINDER},
}};

// Searched twice: first for an alias equal to the title, then for one contained in it. Row order
// counts in the second search alone, where "edit budget for food" stops at "budget" before it
// reaches "edit budget". Matching goes by substring and not by word, so a short alias added near
// the top can take titles from the rows below. Aliases must be lower case, each key should exist
// in ENTRIES or the raw title is echoed, and the 196 must follow the number of rows.
constexpr std::array<PageAlias, 196> ALIASES = {{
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
    {"edit profile", "profile"},
    {"app lock", "profile"},
    {"change password", "profile"},
    {"enhanced dashboard", "dashboard"},
    {"financial dashboard", "dashboard"},
}};

// PageAlias is reused here as a plain pair: "alias" holds the setup area and "key" holds the
// sentence to show, not a page key. The setup lines cover seven areas and this table five;
// categories and receipts have no row, so they give no recommendation.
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

// The span looks at a constant with static storage, so callers may keep it, and the views inside
// it, for as long as the program runs.
std::span<const PageEntry> page_context_map() {
  return ENTRIES;
}
std::span<const PageAlias> page_aliases() {
  return ALIASES;
}

// The area must equal the stored name letter for letter: "income_sources" is found, "Income
// Sources" is not.
std::string_view next_step_guidance(std::string_view area) {
  for (const PageAlias& entry : NEXT_STEP_GUIDANCE) {
    if (entry.alias == area) return entry.key;
  }
  // An empty view means there is no advice for this area; append_setup() relies on it to leave out
  // both the blank line and the heading.
  return {};
}

// The text opens with a line break, so joining it to the lines before leaves a blank line above
// its heading. The raw literal ends at its TEXT delimiter, which lets quotes and brackets stand
// unescaped. The links are plain text that no code checks: when a route moves, such as "/insights"
// in chat_routes.cpp, its link here has to be changed by hand. The good and bad examples show the
// assistant the link form to use.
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
