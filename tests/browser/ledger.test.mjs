import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

async function addTransaction(page, { description, amount, type, rule, categoryIndex }) {
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', description);
  await page.fill('#amount', amount);
  await page.selectOption('#transaction_type', type);
  // The picker opens on "Choose a category"; the categories follow it.
  await page.selectOption('#category_id', { index: (categoryIndex ?? 0) + 1 });
  if (rule) {
    await page.check('#create_mapping');
    await page.fill('input[name="mapping_keyword"]', rule);
  }
  await Promise.all([page.waitForURL(/\/transactions\/\?highlight_id=/), page.click('button[type="submit"]')]);
}

test('add, see the month with totals and balances, split an edit, the form stores a keyword rule', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');
  await addTransaction(page, { description: 'Paycheck', amount: '1000', type: 'income' });
  await addTransaction(page, {
    description: 'Corner Market', amount: '45.50', type: 'expense', rule: 'market', categoryIndex: 2,
  });

  assert.equal(await page.locator('[data-total="income"]').innerText(), '$1,000.00');
  assert.equal(await page.locator('[data-total="expenses"]').innerText(), '$45.50');
  assert.equal(await page.locator('[data-total="net"]').innerText(), '$954.50');
  const balances = await page.locator('[data-balance]').allInnerTexts();
  assert.deepEqual(balances.map((b) => b.trim()), ['$954.50', '$1,000.00']);

  // Edit the expense into two shares.
  await page.locator('#ledger-table tbody tr').first().locator('a[aria-label="Edit"]').click();
  await page.click('[data-add-split]');
  await page.click('[data-add-split]');
  const shares = page.locator('input[name="split_amounts[]"]');
  await shares.nth(0).fill('30.50');
  await shares.nth(1).fill('15.00');
  await page.locator('select[name="split_category_ids[]"]').nth(1).selectOption({ index: 1 });
  await page.click('#edit-form button[type="submit"]:not([name])');
  await page.waitForSelector('.alert:has-text("Transaction updated successfully!")');
  assert.match(await page.locator('#ledger-table').innerText(), /split/);

  // The keyword typed on the second add became a rule for the category chosen there.
  await page.goto(app.server.base + '/categories/mappings');
  assert.match(await page.locator('body').innerText(), /MARKET/);

  // A new row opens on "Choose a category"; the rule's category is offered as its description is
  // typed, and taken back when the description no longer matches.
  await page.goto(app.server.base + '/transactions/add');
  const picker = page.locator('#category_id');
  assert.equal(await picker.inputValue(), '');
  const ruled = await picker.locator('option').nth(3).getAttribute('value');
  await page.fill('#description', 'Market hall');
  await page.waitForFunction((id) => document.getElementById('category_id').value === id, ruled);
  await page.fill('#description', 'Bakery');
  await page.waitForFunction(() => document.getElementById('category_id').value === '');
  await page.close();
});
