import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2028-03-15 12:00:00' });

async function addTransaction(page, { description, amount, type, date, account, newAccount }) {
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', description);
  await page.fill('#amount', amount);
  await page.fill('#date', date);
  await page.selectOption('#transaction_type', type);
  await page.selectOption('#category_id', { index: 1 });
  if (newAccount) {
    await page.selectOption('#account_choice', 'new:');
    await page.fill('#new_account_name', newAccount);
  } else if (account) {
    await page.selectOption('#account_choice', { label: account });
  }
  await Promise.all([page.waitForURL(/\/transactions\/\?highlight_id=/), page.click('button[type="submit"]')]);
}

test('last year\'s income statement, its account filter and the money-flow chart', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(app.server.base + '/auth/login');
  await addTransaction(page, { description: 'Paycheck', amount: '2000', type: 'income', date: '2027-05-01', newAccount: 'Checking' });
  await addTransaction(page, { description: 'Rent', amount: '300', type: 'expense', date: '2027-05-02', account: 'Checking' });
  await addTransaction(page, { description: 'Market', amount: '50', type: 'expense', date: '2027-05-20', newAccount: 'Visa' });

  await page.goto(app.server.base + '/accounting/');
  await Promise.all([page.waitForURL(/income-statement/), page.click('text=Income Statement')]);
  await page.fill('#start_date', '2027-01-01');
  await page.fill('#end_date', '2027-12-31');
  await Promise.all([page.waitForURL(/start_date=2027-01-01/), page.click('.report-filter button[type="submit"]')]);
  assert.equal(await page.locator('[data-total="income"]').innerText(), '$2,000.00');
  assert.equal(await page.locator('[data-total="expenses"]').innerText(), '$350.00');
  assert.equal(await page.locator('[data-total="net"]').innerText(), '$1,650.00');

  // Choosing an account applies at once and keeps the period.
  await Promise.all([page.waitForURL(/account=l%3AVisa/), page.selectOption('#account', 'l:Visa')]);
  assert.equal(await page.locator('[data-total="income"]').innerText(), '$0.00');
  assert.equal(await page.locator('[data-total="expenses"]').innerText(), '$50.00');
  assert.equal(await page.inputValue('#start_date'), '2027-01-01');

  await page.goto(app.server.base + '/accounting/money-flow?view=actual&month=2027-05');
  const canvas = page.locator('#money-flow-chart');
  await page.waitForFunction(() => document.getElementById('money-flow-chart')?.dataset.drawn);
  const chart = await canvas.evaluate((c) => {
    const drawn = window.Chart.getChart(c);
    return { type: drawn.config.type, flows: drawn.data.datasets[0].data.length };
  });
  // The rows carry no income source: Other Income to the spending's category and to Savings.
  assert.deepEqual(chart, { type: 'sankey', flows: 2 });
  assert.equal(await page.locator('[data-flow-table] tbody tr').count(), 2);
  assert.equal(await page.locator('[data-total="savings"]').innerText(), '$1,650.00');

  // At phone width the page, chart included, still fits the screen.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.reload();
  await page.waitForFunction(() => document.getElementById('money-flow-chart')?.dataset.drawn);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 1, `page wider than the screen by ${overflow}px`);
});
