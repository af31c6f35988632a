// The releases the about page lists, newest first. Each highlight is an HTML fragment: a bold
// title, " - " and a plain sentence.

#include "reports/release_notes.h"

namespace reports {

// The list is a function-local static: it is built on the first call, once even when several
// requests arrive together, and later calls cost nothing but the return of a reference. Nothing
// here sorts or filters it, so the order in which the entries are written is the order the about
// page receives, and a new release belongs at the top.
const std::vector<Release>& release_notes() {
  // Each entry fills a Release in the order of its fields: version, date, highlights. Neighbouring
  // string literals are joined with nothing between them, so a wrapped sentence needs its space at
  // the end of the piece: "paid every week or every " and "other week now" give "every other week
  // now". Only a comma ends a highlight; leaving one out compiles without an error and runs two
  // highlights together as one. The texts are HTML, so a quotation mark that should be shown is
  // written as &quot; and a literal ampersand or angle bracket would need its entity too.
  static const std::vector<Release> notes = {
      {"2.8",
       "September 2026",
       {
           "<strong>Weekly and Bi-weekly Pay</strong> - Income sources paid every week or every "
           "other week now place each payday from a payday you know.",
           "<strong>Twice a Month on the Days You Choose</strong> - Pick the two days of the month "
           "you are paid, or the last day of the month, instead of the 1st and the 15th.",
           "<strong>Bills Carry an Account</strong> - A bill can name the account it is paid from, "
           "and only payments from that account count for it.",
           "<strong>Search and Import Know the Account</strong> - Searches can be narrowed to one "
           "account, and imported rows keep the account they came from.",
           "<strong>Password-Encrypted Backups</strong> - Backups can be locked with a password of "
           "your choosing before they leave the computer.",
           "<strong>Your Phone Can File a Capture to an Account</strong> - A receipt photographed "
           "on your phone can be filed straight to the account it was paid from.",
           "<strong>Phone Capture, Described as It Works</strong> - The phone-capture pages now "
           "say plainly where a photo goes and when it arrives.",
           "<strong>Receipts Say What Reads Them</strong> - Each receipt shows whether it was read "
           "on this computer or by the online reader.",
           "<strong>The Chat Microphone Takes Spanish and French Dictation</strong> - Questions "
           "can be dictated in Spanish or French as well as English.",
           "<strong>Sorting and Filtering Keep Your Place</strong> - Lists remember their sort "
           "order and filters when you come back to them.",
           "<strong>Numbers That Mean What They Say</strong> - Totals and labels were reworded so "
           "each figure says exactly what it counts.",
           "<strong>Safer Deletes</strong> - Deleting now always asks first and never removes "
           "anything on a simple link.",
           "<strong>Cleaner Upgrades</strong> - Upgrading keeps your settings and data in place "
           "without manual steps.",
           "<strong>Security</strong> - Forms that change data now carry a token that other sites "
           "cannot forge.",
       }},
      {"2.7",
       "September 2026",
       {
           "<strong>Restore a Backup From Inside the App</strong> - Pick a backup on the Backups "
           "page and restore it without leaving the program.",
           "<strong>Your Current Data Is Saved Before Anything Is Replaced</strong> - A safety "
           "copy of the current database is written before a restore begins.",
           "<strong>The Backups Table Shows What Each Backup Holds</strong> - Each backup lists "
           "how many transactions it holds and the dates they span.",
           "<strong>Backups Help Rewritten for the Restore Button</strong> - The backups help page "
           "now walks through restoring step by step.",
           "<strong>Get Started Checklist on the Dashboard</strong> - New users see four steps on "
           "the dashboard that tick off as they set things up.",
           "<strong>Monthly Expenses Is What You Actually Spent</strong> - The dashboard's monthly "
           "expenses now add up this month's spending, not the budgets.",
           "<strong>Current Balance Shows a Real Direction</strong> - The balance arrow compares "
           "with the end of last month and hides when there is nothing to compare.",
           "<strong>One Plain Sentence Instead of $0.00 Tiles</strong> - An empty dashboard says "
           "what to do first instead of showing rows of zeros.",
           "<strong>A QR Code for Your Phone</strong> - The start-up page shows a QR code of the "
           "home-network address when home network access is on.",
           "<strong>&quot;No account&quot; Replaces &quot;Unlabeled&quot;</strong> - Rows without "
           "an account label are now shown as No account.",
           "<strong>Sync Mobile Reloads When Captures Land</strong> - The page reloads by itself "
           "once new phone captures have arrived.",
           "<strong>Full Application Backup Removed</strong> - Backups now copy the database "
           "alone, which is all a restore needs.",
           "<strong>Security</strong> - Password recovery links now expire sooner and work only "
           "once.",
       }},
      {"2.6.4",
       "September 2026",
       {
           "<strong>Transfers and Card Payments Can Be Left Out of Your Totals</strong> - Mark a "
           "category as left out of totals and its rows stay in the ledger but out of income and "
           "spending.",
           "<strong>Twice a Month (Fixed Days) Income Schedule</strong> - Income paid on two fixed "
           "days of each month has a schedule of its own.",
           "<strong>Your Home-Network Address on the Profile Page</strong> - The profile page "
           "shows the address phones on your network can open.",
           "<strong>What Home Network Access Means, Stated Where You Turn It On</strong> - The "
           "switch for home network access explains who can reach the program once it is on.",
           "<strong>Income Help and Nuvik Guidance Corrected</strong> - The income help and the "
           "assistant's advice on paydays now match how paydays are placed.",
           "<strong>Payment Day No Longer Asked For on Twice-a-Month Income</strong> - The income "
           "form hides the payment day when the schedule does not use it.",
           "<strong>Amount Search Works Again</strong> - Searching for an exact amount finds its "
           "transactions again.",
           "<strong>Financial Health Trend Shows Real Months</strong> - The health page's "
           "six-month table now shows each month's own figures.",
           "<strong>Session-Expiry Warning Removed</strong> - The pop-up warning about an expiring "
           "session is gone.",
           "<strong>Getting-Started Steps in the Assistant Panel</strong> - The assistant panel "
           "lists what is still left to set up.",
           "<strong>Security</strong> - Uploaded file names are cleaned before they are stored.",
       }},
      {"2.6.3",
       "August 2026",
       {
           "<strong>Account Filter Everywhere You View Money</strong> - Every page that shows "
           "money can be narrowed to one account.",
           "<strong>Credit-Card Imports: the Flip Signs Control Is Back and Smarter</strong> - The "
           "import preview offers to flip signs and suggests it when a card statement needs it.",
           "<strong>View All Categories Now Shows the Full Parent-and-Child Hierarchy</strong> - "
           "The category list shows each parent with its subcategories beneath it.",
           "<strong>Import Preview Marks Rows Whose Dates Could Not Be Read</strong> - Rows with "
           "unreadable dates are marked in the preview instead of being dropped.",
           "<strong>Show Archived and Page Size Stay Where You Put Them</strong> - The ledger "
           "remembers whether archived rows are shown and how many rows a page holds.",
           "<strong>Dashboard Yearly Budget Progress Now Matches the Budgets Page</strong> - "
           "Yearly budgets on the dashboard use the same period as the budgets page.",
           "<strong>Month-End Transactions Are Counted Again</strong> - Transactions on the last "
           "day of a month are counted in that month again.",
           "<strong>The Income Statement Now Leaves Out Archived Transactions</strong> - Archived "
           "years no longer appear in the income statement unless asked for.",
           "<strong>Windows Note: a SmartScreen Warning on a Newly Released Installer</strong> - A "
           "new installer may show a SmartScreen warning for a few days after release; it is safe "
           "to run.",
       }},
      {"2.6.2",
       "August 2026",
       {
           "<strong>PDF Imports Stop Losing Your Work</strong> - A PDF import that is interrupted "
           "keeps the rows already read.",
           "<strong>Pick Up an Interrupted PDF Import</strong> - An unfinished PDF import can be "
           "resumed where it stopped.",
           "<strong>Empty Column Mappings No Longer Blank Your Fields</strong> - A column left "
           "unmapped no longer clears the field it would have filled.",
           "<strong>Clearer Wording About Reserves</strong> - The runway pages explain reserves in "
           "plainer words.",
       }},
      {"2.6.1",
       "July 2026",
       {
           "<strong>No More Firewall Prompt on First Launch</strong> - The program listens only on "
           "this computer until home network access is turned on.",
           "<strong>Smoother PDF Imports</strong> - PDF statements are read faster and with fewer "
           "misread rows.",
           "<strong>Password Recovery Fix</strong> - Password recovery e-mails arrive again.",
           "<strong>Nuvik Reach for New Accounts</strong> - New accounts can use the assistant "
           "from their first day.",
       }},
  };
  // The reference stays valid until the program shuts down, and the list is const, so requests on
  // several threads can read it at the same time without a lock.
  return notes;
}

}  // namespace reports
