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
  const shareCategories = page.locator('select[name="split_category_ids[]"]');
  // The editor counts a typed share as the server reads it: "15,50" is 15.50, not 1,550.
  await shares.nth(1).fill('15.00');
  await shares.nth(0).fill('15,50');
  assert.equal(await page.locator('[data-split-status]').innerText(), 'Left to assign: $15.00');
  await shares.nth(0).fill('30,-');
  assert.equal(await page.locator('[data-split-status]').innerText(), 'Left to assign: $0.50');
  await shares.nth(0).fill('30.50');
  assert.equal(await page.locator('[data-split-status]').innerText(), 'Shares add up.');
  // A new share opens on "Choose a category"; one left there with its amount typed is refused
  // beside its own picker, and nothing is stored.
  assert.equal(await shareCategories.nth(0).inputValue(), '');
  await shareCategories.nth(1).selectOption({ index: 1 });
  await Promise.all([page.waitForEvent('load'), page.click('#edit-form button[type="submit"]:not([name])')]);
  await page.waitForSelector('.alert:has-text("Share 1: choose a category from the list.")');
  assert.equal(await shareCategories.nth(0).getAttribute('aria-invalid'), 'true');
  assert.equal(await shares.nth(0).inputValue(), '30.50');
  await shareCategories.nth(0).selectOption({ index: 2 });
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

test('a double click on Save adds one row: the button is disabled once pressed', async () => {
  const page = await app.chrome.browser.newPage();
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Double clicked');
  await page.fill('#amount', '12.00');
  await page.selectOption('#category_id', { index: 1 });
  // The post is held back a moment, so the page is still there for the second click.
  let posts = 0;
  await page.route('**/transactions/add', async (route) => {
    if (route.request().method() === 'POST') {
      posts += 1;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    await route.continue();
  });
  // The page is left once the post is answered; what the button went through is noted where the
  // next page can read it.
  await page.evaluate(() => {
    const button = document.querySelector('main form button[type="submit"]');
    new MutationObserver(() => {
      if (button.disabled) sessionStorage.setItem('save-disabled', 'yes');
    }).observe(button, { attributes: true });
  });
  await page.locator('main form button[type="submit"]').dblclick();
  await page.waitForURL(/\/transactions\/\?highlight_id=/);
  assert.equal(await page.evaluate(() => sessionStorage.getItem('save-disabled')), 'yes');
  assert.equal(posts, 1);
  assert.equal(await page.locator('#ledger-table tbody tr', { hasText: 'Double clicked' }).count(), 1);
  await page.close();
});
