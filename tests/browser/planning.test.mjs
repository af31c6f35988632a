import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

test('a bi-weekly income shows its next payday; a budget shows progress and carries into April', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(app.server.base + '/auth/login');

  // Choosing bi-weekly pay switches the form to the anchor date.
  await page.goto(app.server.base + '/income/add');
  await page.fill('#name', 'Paycheck');
  await page.fill('#amount', '1200');
  await page.selectOption('#frequency', 'bi-weekly');
  assert.equal(await page.locator('#payment_schedule_type').inputValue(), 'bi_weekly');
  assert.equal(await page.locator('#payment_day').isVisible(), false);
  await page.fill('#anchor_date', '2026-02-27');
  await Promise.all([page.waitForURL(/\/income\/$/), page.click('button[type="submit"]')]);
  await page.waitForSelector('.alert:has-text("Income source added successfully!")');
  assert.equal((await page.locator('[data-next-payday]').innerText()).trim(), 'Mar 13, 2026');
  assert.match(await page.locator('tbody').innerText(), /Every other Friday/);

  // A monthly budget for the first category, with carry-forward.
  await page.goto(app.server.base + '/budgets/add');
  const category = await page.locator('#category_id option').nth(1).innerText();
  await page.selectOption('#category_id', { index: 1 });
  await page.fill('#amount', '200');
  await page.check('#carry_forward');
  await Promise.all([page.waitForURL(/\/budgets\/$/), page.click('button[type="submit"]')]);

  // Spend 50 of it in the ledger.
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Groceries run');
  await page.fill('#amount', '50');
  await page.selectOption('#transaction_type', 'expense');
  await page.selectOption('#category_id', { label: category.trim() });
  await Promise.all([page.waitForURL(/\/transactions\//), page.click('button[type="submit"]')]);

  await page.goto(app.server.base + '/budgets/');
  assert.equal(await page.locator('[data-spent]').innerText(), '$50.00');
  assert.equal(await page.locator('[data-remaining]').innerText(), '$150.00');
  assert.equal(await page.locator('[data-percentage]').innerText(), '25%');

  // Next month the unspent 150 is carried.
  app.server.setClock('2026-04-03 09:00:00');
  await page.goto(app.server.base + '/budgets/');
  assert.equal(await page.locator('[data-carried]').innerText(), '$150.00');
  assert.equal(await page.locator('[data-available]').innerText(), '$350.00');
  assert.equal(await page.locator('[data-spent]').innerText(), '$0.00');
  await page.close();
});

test('a monthly bill paid from the pay page moves to next month; a weekly reminder and a goal', async () => {
  app.server.setClock('2026-03-10 12:00:00');
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(app.server.base + '/auth/login');

  await page.goto(app.server.base + '/subscriptions/add');
  await page.fill('#name', 'Rent');
  await page.fill('#amount', '900');
  await page.selectOption('#billing_cycle', 'monthly');
  await page.fill('#next_payment_date', '2026-03-15');
  await page.selectOption('#category_id', { index: 1 });
  await Promise.all([page.waitForURL(/\/subscriptions\/$/), page.click('button[type="submit"]')]);

  await page.goto(app.server.base + '/subscriptions/pay');
  await Promise.all([page.waitForURL(/\/subscriptions\/pay$/), page.click('button:has-text("Record payment")')]);
  await page.waitForSelector('.alert:has-text("Payment for Rent recorded successfully!")');
  await page.goto(app.server.base + '/subscriptions/');
  assert.equal((await page.locator('[data-next]').innerText()).trim(), 'Apr 15, 2026');

  // "Mark paid" pressed twice sends one post: one payment, the date moved one cycle.
  let posts = 0;
  await page.route('**/subscriptions/mark_paid/*', async (route) => {
    posts += 1;
    await new Promise((resolve) => setTimeout(resolve, 300));
    await route.continue();
  });
  await Promise.all([page.waitForEvent('load'), page.locator('button:has-text("Mark paid")').dblclick()]);
  await page.waitForSelector('.alert:has-text("Payment for Rent recorded successfully!")');
  assert.equal(posts, 1);
  assert.equal((await page.locator('[data-next]').innerText()).trim(), 'May 15, 2026');
  await page.unroute('**/subscriptions/mark_paid/*');

  await page.goto(app.server.base + '/reminders/add');
  await page.fill('#title', 'Water plants');
  await page.fill('#due_date', '2026-03-11');
  await page.selectOption('#recurrence_pattern', 'weekly');
  await Promise.all([page.waitForURL(/\/reminders\/$/), page.click('button[type="submit"]')]);
  // The page is already on the list, so wait for the list that comes back after the post.
  await Promise.all([page.waitForEvent('load'), page.click('#upcoming button:has-text("Done")')]);
  assert.match(await page.locator('#upcoming').innerText(), /Mar 18, 2026/);
  assert.match(await page.locator('#completed').innerText(), /Water plants/);

  await page.goto(app.server.base + '/goals/add');
  await page.fill('#name', 'Emergency fund');
  await page.fill('#target_amount', '500');
  await Promise.all([page.waitForURL(/\/goals\/$/), page.click('button[type="submit"]')]);
  await page.fill('input[name="current_amount"]', '500');
  // Already on the list: wait for the list the update brings back, not for the address.
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Update")')]);
  assert.match(await page.locator('[data-status]').innerText(), /Completed/);
  assert.equal(await page.locator('[data-progress]').innerText(), '100%');
  await page.close();
});
