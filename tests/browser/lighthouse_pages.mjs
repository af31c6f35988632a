// Lighthouse (mobile, signed in) on the pages a person opens most, for the browser test and the
// bench: a household seeded through the forms, then one report per page.
import lighthouse from 'lighthouse';
import * as chromeLauncher from 'chrome-launcher';

export const PAGES = {
  home: '/',
  ledger: '/transactions/',
  dashboard: '/enhanced',
  'import form': '/transactions/import-statement',
  runway: '/runway/',
};

// The harness's chromium flags; chrome-launcher adds its own quiet defaults.
const CHROME_FLAGS = [
  '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function submit(page, base, url, fields) {
  await page.goto(base + url);
  for (const [selector, value] of fields) {
    const tag = await page.locator(selector).evaluate((el) => el.tagName);
    if (tag === 'SELECT') await page.selectOption(selector, value);
    else await page.fill(selector, value);
  }
  await Promise.all([page.waitForEvent('load'), page.click('main form button[type="submit"]')]);
}

// Two months of rows, income, a budget, a bill, a goal and a runway period; returns the
// signed-in session's Cookie header.
export async function seedHousehold(browser, base) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(base + '/auth/login');
  const rows = [
    ['Paycheck', '2400', 'income', '2026-02-01'], ['Paycheck', '2400', 'income', '2026-03-01'],
    ['Corner Market', '45.50', 'expense', '2026-02-03'], ['Fuel stop', '60', 'expense', '2026-02-09'],
    ['Corner Market', '38.20', 'expense', '2026-02-17'], ['Rent', '900', 'expense', '2026-02-05'],
    ['Corner Market', '52.10', 'expense', '2026-03-02'], ['Rent', '900', 'expense', '2026-03-05'],
    ['Pharmacy', '12.99', 'expense', '2026-03-06'],
  ];
  for (const [description, amount, type, date] of rows) {
    await submit(page, base, '/transactions/add', [['#description', description], ['#amount', amount],
      ['#transaction_type', type], ['#date', date], ['#category_id', { index: 2 }]]);
  }
  await submit(page, base, '/income/add', [['#name', 'Salary'], ['#amount', '2400'], ['#frequency', 'monthly']]);
  await submit(page, base, '/budgets/add', [['#category_id', { index: 2 }], ['#amount', '300']]);
  await submit(page, base, '/subscriptions/add', [['#name', 'Streaming'], ['#amount', '12'], ['#billing_cycle', 'monthly'],
    ['#next_payment_date', '2026-03-15'], ['#category_id', { index: 2 }]]);
  await submit(page, base, '/goals/add', [['#name', 'Emergency fund'], ['#target_amount', '5000']]);
  await submit(page, base, '/runway/period/new', [['#start_date', '2026-03-01'], ['#end_date', '2026-03-31']]);
  const cookies = await context.cookies(base);
  await context.close();
  return cookies.map((c) => `${c.name}=${c.value}`).join('; ');
}

// One chromium for every report; `audits` limits the reports to those audits (all of the
// performance category when absent).
export async function lighthouseReports(base, cookie, audits) {
  const chrome = await chromeLauncher.launch({
    chromePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium', chromeFlags: CHROME_FLAGS,
  });
  const settings = { port: chrome.port, output: 'json', logLevel: 'error', extraHeaders: { Cookie: cookie } };
  if (audits) settings.onlyAudits = audits;
  else settings.onlyCategories = ['performance'];
  const reports = {};
  try {
    for (const [name, path] of Object.entries(PAGES)) {
      const result = await lighthouse(base + path, settings);
      reports[name] = result.lhr;
    }
  } finally {
    await chrome.kill();
  }
  return reports;
}
