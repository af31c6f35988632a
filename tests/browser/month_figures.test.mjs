// A month's figures say what they mean: the bills listed under a month are that month's, a
// trend on the 17th weighs the 1st to the 17th against the same days of last month, the monthly
// summary reads at a glance, and every chart names its figures and their currency.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser, submitForm, textOf } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-12-17 12:00:00' });

const text = textOf;
const submit = (page, url, fields) => submitForm(page, app.server.base + url, fields);

let category; // the first category of a fresh install

test('a person in euros with January bills, a budget and three months of groceries', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/auth/login');
  await submit(page, '/auth/edit_profile', [['#currency_preference', 'EUR']]);
  await submit(page, '/income/add', [['#name', 'Salary'], ['#amount', '2500'], ['#payment_day', '20']]);
  await page.goto(app.server.base + '/budgets/add');
  category = (await page.locator('#category_id option').nth(1).innerText()).trim();
  await submit(page, '/budgets/add', [['#category_id', { label: category }], ['#amount', '300']]);
  // Both bills were paid in December already: their next payments are in January.
  for (const [name, amount, due] of [['Rent', '900', '2027-01-01'], ['Phone', '40', '2027-01-05']]) {
    await submit(page, '/subscriptions/add', [['#name', name], ['#amount', amount], ['#billing_cycle', 'monthly'],
      ['#next_payment_date', due], ['#category_id', { index: 1 }]]);
  }
  for (const [day, amount] of [['2026-10-04', '80'], ['2026-11-05', '100'], ['2026-11-25', '400'], ['2026-12-03', '50']]) {
    await submit(page, '/transactions/add', [['#description', 'Corner Market'], ['#amount', amount], ['#date', day],
      ['#transaction_type', 'expense'], ['#category_id', { label: category }]]);
  }
  await page.close();
});

test('December lists no January bill, and nothing is left to pay', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/enhanced');
  assert.equal(await text(page, 'h2:has-text("Bills for")'), 'Bills for December 2026');
  assert.deepEqual(await page.locator('[data-list="current_month_payments"] li').allInnerTexts(), ['No bills due in December 2026.']);
  assert.match(await text(page, 'h3:has-text("Early January 2027") + ul'), /Rent[\s\S]*Phone/);
  assert.equal(await text(page, '[data-figure="remaining_fixed_expenses"]'), '€0.00');
  assert.equal(await text(page, '[data-list="bills_before_payday"]'), 'Nothing due before payday.');
  await page.close();
});

test('on the 17th a trend compares the 1st to the 17th with the same days of November', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/enhanced');
  // 50 so far against November's 100 of its first 17 days; the 400 of the 25th waits its turn.
  assert.equal(await text(page, `[data-budget="${category}"] [data-trend]`), '50% vs Nov 1–17');
  assert.match(await text(page, '[data-list="insights"]'),
    new RegExp(`reducing your ${category} spending by 50\\.0% compared with the same days last month \\(Nov 1–17\\)`));

  // Every chart says what it shows and in which currency, on its axis too.
  for (const id of ['monthly-chart', 'budget-chart', 'category-chart']) {
    assert.match(await text(page, `#${id}-title`), /\(€\)$/, id);
    assert.equal(await page.locator(`#${id}`).getAttribute('aria-labelledby'), `${id}-title`);
  }
  await page.locator('#monthly-chart').scrollIntoViewIfNeeded();
  await page.waitForFunction(() => window.Chart && Chart.getChart(document.getElementById('monthly-chart')));
  const ticks = await page.evaluate(() => Chart.getChart(document.getElementById('monthly-chart')).scales.y.ticks.map((t) => t.label));
  assert.ok(ticks.length > 1 && ticks.every((label) => label.startsWith('€')), ticks.join(' '));

  // On a phone a budget row breaks between its phrases, never inside one.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.reload();
  const lines = await page.locator(`[data-budget="${category}"] .text-nowrap`).evaluateAll((spans) => spans.map((s) => s.getClientRects().length));
  assert.ok(lines.length >= 3 && lines.every((n) => n === 1), `rects per phrase: ${lines}`);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
  assert.ok(overflow <= 0, `the dashboard is ${overflow}px wider than the phone`);
  await page.close();
});

test('the health page draws its chart when it comes into view, titled and in euros', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/financial-health');
  assert.match(await text(page, '#health-chart-title'), /^Income and spending, last six months \(€\)$/);
  await page.locator('#health-chart').scrollIntoViewIfNeeded();
  await page.waitForFunction(() => window.Chart && Chart.getChart(document.getElementById('health-chart')));
  const ticks = await page.evaluate(() => Chart.getChart(document.getElementById('health-chart')).scales.y.ticks.map((t) => t.label));
  assert.ok(ticks.every((label) => label.startsWith('€')), ticks.join(' '));
  await page.close();
});

test('the monthly summary lists each month\'s top spending and folds the empty months away', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/transactions/monthly-summary?year=2026');
  assert.deepEqual(await page.locator('#months-table tbody tr').evaluateAll((rows) => rows.map((r) => r.dataset.month)), ['10', '11', '12']);
  const november = await page.locator('tr[data-month="11"] [data-top-spending] li').allInnerTexts();
  assert.deepEqual(november.map((line) => line.replace(/\s+/g, ' ').trim()), [`${category} €500.00`]);
  assert.equal(await text(page, '#empty-months'),
    'No transactions in January, February, March, April, May, June, July, August, September.');
  await page.close();
});
