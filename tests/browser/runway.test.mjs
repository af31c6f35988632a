import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

const text = async (page, selector) => (await page.locator(selector).first().innerText()).trim();

test('a period from the next payday is filled, logs a card, follows a bill change and closes', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(app.server.base + '/auth/login');

  // Bi-weekly pay on Fridays from Feb 27, and a monthly phone bill due on the 20th.
  await page.goto(app.server.base + '/income/add');
  await page.fill('#name', 'Paycheck');
  await page.fill('#amount', '1200');
  await page.selectOption('#frequency', 'bi-weekly');
  await page.fill('#anchor_date', '2026-02-27');
  await Promise.all([page.waitForURL(/\/income\/$/), page.click('button[type="submit"]')]);
  await page.goto(app.server.base + '/subscriptions/add');
  await page.fill('#name', 'Phone');
  await page.fill('#amount', '100');
  await page.selectOption('#billing_cycle', 'monthly');
  await page.fill('#next_payment_date', '2026-03-20');
  await page.selectOption('#category_id', { index: 1 });
  await Promise.all([page.waitForURL(/\/subscriptions\/$/), page.click('button[type="submit"]')]);

  // The preset starts on the next payday and ends the day before the one after.
  await page.goto(app.server.base + '/runway/period/new');
  await page.click('[data-next-payday]');
  await page.waitForFunction(() => document.getElementById('start_date').value === '2026-03-13');
  assert.equal(await page.locator('#end_date').inputValue(), '2026-03-26');
  assert.match(await text(page, '[data-next-payday-note]'), /Paycheck/);
  await Promise.all([page.waitForURL(/\/runway\/period\/\d+$/), page.click('button[type="submit"]')]);
  await page.waitForSelector('.alert:has-text("Period \\"Mar 13 - Mar 26, 2026\\" created successfully!")');
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Fill")')]);
  await page.waitForSelector('.alert:has-text("Added 2 items")');
  const periodUrl = page.url();

  // Once the period has begun: 1200 - 100 over 11 days left.
  app.server.setClock('2026-03-16 09:00:00');
  await page.goto(periodUrl);
  assert.equal(await text(page, '[data-figure="living_money"]'), '$1,100.00');
  assert.equal(await text(page, '[data-figure="dollars_per_day"]'), '$100.00');
  assert.match(await text(page, '[data-lines="expense"]'), /Phone/);

  // A card with a charge and a payment logged in this period.
  await page.goto(app.server.base + '/runway/cards/new');
  await page.fill('#name', 'Visa');
  await page.fill('#current_balance', '300');
  await page.fill('#credit_limit', '1000');
  await Promise.all([page.waitForURL(/\/runway\/cards$/), page.click('button[type="submit"]')]);
  await page.goto(periodUrl);
  await Promise.all([page.waitForURL(/\/runway\/cc\/new\//), page.click('a:has-text("Charge")')]);
  await page.selectOption('#card_id', { label: 'Visa' });
  await page.fill('#amount', '45.50');
  await page.fill('#description', 'Groceries');
  await Promise.all([page.waitForURL(periodUrl), page.click('button[type="submit"]')]);
  await page.waitForSelector('.alert:has-text("Credit card charge added.")');
  await Promise.all([page.waitForURL(/\/runway\/cc\/new\//), page.click('a:has-text("Payment")')]);
  await page.selectOption('#card_id', { label: 'Visa' });
  await page.fill('#amount', '100');
  await Promise.all([page.waitForURL(periodUrl), page.click('button[type="submit"]')]);
  assert.equal(await text(page, '[data-cc-charges]'), '$45.50');
  assert.equal(await text(page, '[data-cc-payments]'), '$100.00');
  assert.equal(await text(page, '[data-card-balance]'), '$245.50');

  // Skipping the bill moves the figures at once; pending brings it back.
  const phone = page.locator('[data-lines="expense"] tr[data-item]');
  await phone.locator('[data-set-status="skipped"]').click();
  await page.waitForFunction(() => document.querySelector('[data-figure="living_money"]').textContent === '$1,200.00');
  assert.equal(await text(page, '[data-figure="dollars_per_day"]'), '$109.09');
  await phone.locator('[data-set-status="pending"]').click();
  await page.waitForFunction(() => document.querySelector('[data-figure="living_money"]').textContent === '$1,100.00');

  // The bill goes up; Sync takes the new amount.
  await page.goto(app.server.base + '/subscriptions/');
  await Promise.all([page.waitForURL(/\/subscriptions\/edit\//), page.click('a[href^="/subscriptions/edit/"]')]);
  await page.fill('#amount', '120');
  await Promise.all([page.waitForURL(/\/subscriptions\/$/), page.click('button[type="submit"]')]);
  await page.goto(periodUrl);
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Sync")')]);
  await page.waitForSelector('.alert:has-text("Updated 1 item(s) to match current bill amounts.")');
  assert.equal(await text(page, '[data-figure="living_money"]'), '$1,080.00');

  // Closing against the bank's 1,000.00 records the overspending.
  await page.fill('#actual_balance', '1000');
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Close period")')]);
  await page.waitForSelector('.alert:has-text("Period closed. Adjustment: -$80.00 (overspent).")');
  assert.equal(await text(page, '[data-figure="living_money"]'), '$1,000.00');
  assert.match(await text(page, '[data-reconciliation]'), /\$80\.00/);
  await page.waitForSelector('[data-closed]');
  await page.close();
});
