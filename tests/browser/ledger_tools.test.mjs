import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

async function addTransaction(page, { description, amount, tags }) {
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', description);
  await page.fill('#amount', amount);
  await page.selectOption('#transaction_type', 'expense');
  await page.selectOption('#category_id', { index: 1 });
  if (tags) await page.fill('#tags', tags);
  await Promise.all([page.waitForURL(/\/transactions\/\?highlight_id=/), page.click('button[type="submit"]')]);
}

test('search by tag and amount, re-categorise the results in bulk, reconcile and see the adjustment', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(app.server.base + '/auth/login');
  await addTransaction(page, { description: 'Corner Cafe', amount: '4.50', tags: '#cafe' });
  await addTransaction(page, { description: 'Cafe beans', amount: '4.51', tags: '#cafe,#home' });
  await addTransaction(page, { description: 'Corner Cafe', amount: '9.00', tags: '#cafe' });
  await addTransaction(page, { description: 'Rent', amount: '900.00' });

  await page.goto(app.server.base + '/transactions/search');
  await page.fill('#tags', 'cafe');
  await page.fill('#min_amount', '4.50');
  await page.fill('#max_amount', '4.50');
  await Promise.all([page.waitForURL(/search\?/), page.click('#search-form button[type="submit"]')]);
  const rows = page.locator('#search-results tbody tr[data-id]');
  assert.equal(await rows.count(), 2);
  assert.equal(await page.locator('[data-total="expenses"]').innerText(), '$9.01');

  // Tick both and move them to another category through the bulk bar.
  await page.check('[data-bulk-all]');
  assert.equal(await page.locator('#bulk-count').innerText(), '2');
  const target = page.locator('#bulk-category option').nth(3);
  const targetName = (await target.innerText()).trim();
  await Promise.all([
    page.waitForEvent('load'),
    page.selectOption('#bulk-category', await target.getAttribute('value')),
  ]);
  const categories = await page.locator('#search-results [data-category]').allInnerTexts();
  assert.deepEqual(categories.map((c) => c.trim()), [targetName, targetName]);

  // The ledger stands at -918.01; the statement says -900.00.
  await page.goto(app.server.base + '/reconcile');
  assert.equal(await page.locator('#app-balance').innerText(), '-$918.01');
  await page.fill('#actual_balance', '-900.00');
  await Promise.all([
    page.waitForURL((url) => !url.pathname.startsWith('/reconcile')),
    page.click('#reconcile-form button[type="submit"]'),
  ]);
  await page.goto(app.server.base + '/transactions/view-all');
  const adjustment = page.locator('#all-table tbody tr', { hasText: 'Adjustment (increase): Balance reconciliation' });
  assert.equal(await adjustment.count(), 1);
  assert.equal((await adjustment.locator('[data-amount]').innerText()).trim(), '$18.01');
});
