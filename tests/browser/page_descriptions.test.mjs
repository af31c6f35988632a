// The assistant is told, for the page a person has open, what stands on it. Each entry of its
// page table is checked on the pages it describes: the page's title leads the assistant to that
// entry, and every control the entry quotes ('…') is a button, link, label, heading or choice
// of one of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { TILL, seedRuleAndPlans, startAppAndBrowser, submitForm, textPdf } from './harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

// The table as the program holds it, and the entry each title leads to: a small executable built
// beside the program prints both.
function pageTable(titles) {
  const binary = process.env.CORBALT_BINARY || path.join(repo, 'build', 'release', 'corbalt');
  const tool = path.join(path.dirname(binary), 'tests', 'assistant', 'page_context_entries');
  return JSON.parse(execFileSync(tool, titles, { encoding: 'utf8' }));
}

const submit = (page, url, fields, button) => submitForm(page, app.server.base + url, fields, button);

// Something for every page to show: rows (a pair of likely duplicates, tags, a receipt, a keyword
// rule, a row of last year), income, a budget, a bill, a goal, a reminder, a runway period with
// lines, a closed year and a backup.
async function seed(page) {
  await page.goto(app.server.base + '/auth/login');
  const rows = [
    ['Paycheck', '2400', 'income', '2026-03-01', ''], ['Corner Market', '45.50', 'expense', '2026-03-02', '#food'],
    ['Corner Market', '45.50', 'expense', '2026-03-03', '#food, #weekly'], ['Rent', '900', 'expense', '2025-11-05', ''],
  ];
  for (const [description, amount, type, date, tags] of rows) {
    await submit(page, '/transactions/add', [['#description', description], ['#amount', amount],
      ['#transaction_type', type], ['#date', date], ['#tags', tags], ['#category_id', { index: 1 }]]);
  }
  await submit(page, '/transactions/edit/2', [['#receipt_image', { name: 'till.pdf', mimeType: 'application/pdf', buffer: textPdf(TILL) }]],
    'main form button[type="submit"]:has-text("Save")');
  await seedRuleAndPlans(page, app.server.base, ['Streaming', '12']);
  await page.goto(app.server.base + '/transactions/close-year');
  page.once('dialog', (dialog) => dialog.accept());
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Close 2025")')]);
  await submit(page, '/backup/list-backups', [], '#make-plain-backup');
}

// A statement read into a new account: the import's preview.
function importPreview(lines) {
  return (page) => submit(page, '/transactions/import-statement', [
    ['#statement_file', { name: 'card.csv', mimeType: 'text/csv', buffer: Buffer.from(['Date,Description,Amount', ...lines].join('\n') + '\n') }],
    ['#account_choice', 'new:'], ['#new_account_name', 'Store Card'],
    ['#date_column', 'Date'], ['#description_column', 'Description'], ['#amount_column', 'Amount'],
  ], '#import-submit');
}
// Sixty rows whose dates read either way, one of them refused: two pages and the date choice.
const LONG_STATEMENT = Array.from({ length: 60 }, (_, i) => `03/${String((i % 12) + 1).padStart(2, '0')}/2026,Shop ${i + 1},${i === 59 ? 'TBD' : `-${i + 1}.25`}`);
const follow = (name) => (page) => Promise.all([page.waitForEvent('load'), page.click(`a:has-text("${name}")`)]);
// Dates as a spreadsheet program writes them out: the CSV is offered as a spreadsheet first.
const SPREADSHEET_DATES = ['Tuesday March 3 2026,Corner Market,-45.50'];

// A till receipt read from its text, which leads to the match and then the review.
async function receiptMatch(page) {
  // Uploads are spaced out by the server's clock.
  app.server.advanceClock(60);
  await submit(page, '/receipts/upload', [['#receipt_image', {
    name: 'till.txt', mimeType: 'text/plain', buffer: Buffer.from('CORNER MARKET\n03/02/2026\nMilk 3.99\nTOTAL 45.50\n'),
  }]], '#receipt-upload-form button[type="submit"]');
}

// The pages each entry describes, as the person reaches them: an address, or the steps that
// lead there.
const PAGES = {
  dashboard: ['/enhanced'],
  transactions: ['/transactions/'],
  edit_transaction: ['/transactions/edit/2'],
  add_transaction: ['/transactions/add'],
  view_all: ['/transactions/view-all'],
  find_duplicates: ['/transactions/find-duplicates'],
  search_transactions: ['/transactions/search', '/transactions/search?search_term=Corner'],
  import_statement: ['/transactions/import-statement'],
  import_preview: [importPreview(LONG_STATEMENT), follow('Next rows'), follow('Show all rows'), importPreview(['2026-03-05,Mystery,TBD']), importPreview(SPREADSHEET_DATES)],
  close_year: ['/transactions/close-year'],
  budgets: ['/budgets/'],
  categories: ['/categories/'],
  category_mappings: ['/categories/mappings', '/categories/mappings/edit/1'],
  tags: ['/manage/tags', '/manage/tags/by-category', '/manage/tags/search?tag=food'],
  bills: ['/subscriptions/', '/subscriptions/pay'],
  income: ['/income/'],
  goals: ['/goals/'],
  calendar: ['/calendar'],
  reminders: ['/reminders/'],
  receipts: ['/receipts/upload', receiptMatch],
  receipts_bills: ['/receipts/'],
  monthly_summary: ['/transactions/monthly-summary'],
  runway: ['/runway/', '/runway/period/1', '/runway/period/new', '/runway/period/1/edit', '/runway/item/new/1',
    '/runway/cc/new/1', '/runway/cards', '/runway/cards/new'],
  reconcile: ['/reconcile'],
  insights: ['/ai/insights'],
  health: ['/financial-health'],
  accounting_dashboard: ['/accounting/'],
  income_statement: ['/accounting/income-statement'],
  balance_sheet: ['/accounting/balance-sheet'],
  cash_flow: ['/accounting/cash-flow'],
  tax_report: ['/accounting/tax-report'],
  money_flow: ['/accounting/money-flow', '/accounting/money-flow?view=actual'],
  export_data: ['/accounting/export-data'],
  backups: ['/backup/list-backups', '/backup/settings'],
  calculators: ['/calculators/'],
  profile: ['/auth/profile', '/auth/edit_profile', '/auth/app-lock', '/auth/change_password'],
  help: ['/help/', '/help/topic/budgets'],
  edit_budget: ['/budgets/edit/1'],
  add_budget: ['/budgets/add'],
  edit_goal: ['/goals/edit/1'],
  add_goal: ['/goals/add'],
  edit_subscription: ['/subscriptions/edit/1'],
  add_subscription: ['/subscriptions/add'],
  edit_income: ['/income/edit/1'],
  add_income: ['/income/add'],
  edit_category: ['/categories/edit/1'],
  add_category: ['/categories/add'],
  edit_reminder: ['/reminders/edit/1'],
  add_reminder: ['/reminders/add'],
};

// The names a person can see or hear for the page's controls and headings, in its DOM whether
// shown yet or not (a bulk bar waits for a selection): texts as shown, less a required mark, a
// closing colon or a count in brackets, and the names icon buttons carry.
function controlNames(page) {
  return page.evaluate(() => {
    const names = new Set();
    const add = (text) => {
      const name = (text || '').replace(/\s+/g, ' ').trim().replace(/\s*[:*]$/, '');
      if (name) names.add(name).add(name.replace(/\s*\(\d+\)$/, ''));
    };
    const controls = 'a, button, label, legend, summary, option, th, caption, h1, h2, h3, h4, h5, h6, [role="button"], [role="tab"], input[type="submit"], input[type="button"]';
    for (const el of document.querySelectorAll(controls)) {
      add(el.textContent);
      if (el.tagName === 'INPUT') add(el.value);
    }
    for (const el of document.querySelectorAll('[aria-label], [title]')) {
      add(el.getAttribute('aria-label'));
      add(el.getAttribute('title'));
    }
    return [...names];
  });
}

const quoted = (text) => [...text.matchAll(/(?<!\w)'([^']+)'(?!\w)/g)].map((m) => m[1]);

test('every page description names its page\'s own controls, and the page\'s title leads to it', async () => {
  const context = await app.chrome.browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  await seed(page);

  const seen = {};
  for (const [key, visits] of Object.entries(PAGES)) {
    seen[key] = { titles: [], names: new Set() };
    for (const visit of visits) {
      if (typeof visit === 'string') {
        const response = await page.goto(app.server.base + visit);
        assert.ok(response.status() < 400, `${visit}: ${response.status()}`);
      } else {
        await visit(page);
      }
      // The title as the chat widget sends it.
      seen[key].titles.push({ at: page.url(), title: (await page.title()).replace(/\s*·\s*Corbalt$/, '').trim() });
      for (const name of await controlNames(page)) seen[key].names.add(name);
    }
  }
  await context.close();

  const { entries, matches } = pageTable(Object.values(seen).flatMap(({ titles }) => titles.map((t) => t.title)));
  assert.deepEqual(entries.map((e) => e.key).filter((key) => !PAGES[key]), [], 'every entry has its pages here');
  const faults = [];
  for (const { key, actions } of entries) {
    for (const { at, title } of seen[key].titles) {
      if (matches[title] !== key) faults.push(`${at}: the title "${title}" leads to ${matches[title]}, not ${key}`);
    }
    for (const name of actions.flatMap(quoted)) {
      if (!seen[key].names.has(name)) faults.push(`${key}: '${name}' is on none of its pages`);
    }
  }
  assert.deepEqual(faults, [], faults.join('\n'));
});
