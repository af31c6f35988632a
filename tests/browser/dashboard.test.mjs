import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

async function doneSteps(page) {
  return page.locator('#setup-checklist [data-step][data-done]').evaluateAll((items) => items.map((i) => i.dataset.step));
}

test('a fresh install lands on the dashboard, the checklist follows the setup, and hides', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(app.server.base + '/');
  assert.equal(new URL(page.url()).pathname, '/enhanced');
  assert.deepEqual(await doneSteps(page), []);
  assert.equal(await page.locator('[data-figure="current_balance"]').innerText(), '$0.00');

  await page.goto(app.server.base + '/income/add');
  await page.fill('#name', 'Salary');
  await page.fill('#amount', '3000');
  await page.fill('#payment_day', '15');
  await Promise.all([page.waitForURL(/\/income\/$/), page.click('button[type="submit"]')]);
  await page.goto(app.server.base + '/enhanced');
  assert.deepEqual(await doneSteps(page), ['income']);
  assert.match(await page.locator('[data-figure="next_payday"]').innerText(), /Mar 15, 2026 · Salary · \$3,000\.00/);

  await page.goto(app.server.base + '/budgets/add');
  const category = (await page.locator('#category_id option').nth(1).innerText()).trim();
  await page.selectOption('#category_id', { index: 1 });
  await page.fill('#amount', '200');
  await Promise.all([page.waitForURL(/\/budgets\/$/), page.click('button[type="submit"]')]);
  await page.goto(app.server.base + '/enhanced');
  assert.deepEqual(await doneSteps(page), ['income', 'budget']);

  // The page is already the dashboard, so wait for the one that comes back after the post.
  await Promise.all([page.waitForEvent('load'), page.click('[data-dismiss-checklist]')]);
  assert.equal(await page.locator('#setup-checklist').count(), 0);

  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Groceries run');
  await page.fill('#amount', '50');
  await page.selectOption('#transaction_type', 'expense');
  await page.selectOption('#category_id', { label: category });
  await Promise.all([page.waitForURL(/\/transactions\//), page.click('button[type="submit"]')]);

  await page.goto(app.server.base + '/enhanced');
  assert.equal(await page.locator('#setup-checklist').count(), 0, 'hidden for good');
  assert.equal(await page.locator('[data-figure="month_expenses"]').innerText(), '$50.00');
  assert.equal(await page.locator('[data-figure="current_balance"]').innerText(), '-$50.00');
  assert.match(await page.locator(`[data-budget="${category}"]`).innerText(), /\$50\.00 \/ \$200\.00 · 25%/);
  // The category chart is drawn from the chart-data endpoint.
  await page.waitForFunction(() => window.Chart && Chart.getChart(document.getElementById('category-chart')));
  await page.close();
});

test('on a phone the dashboard keeps to the screen width', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/enhanced');
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `page is ${overflow}px wider than the screen`);
  await page.goto(app.server.base + '/financial-health');
  assert.match(await page.locator('[data-figure="health_status"]').innerText(), /Fair|Good|Excellent|Needs Attention/);
  await page.close();
});
