import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TILL, startAppAndBrowser, textPdf } from './harness.mjs';

const app = startAppAndBrowser();

test('a text PDF receipt uploaded from the edit page is attached to that transaction', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Corner Market');
  await page.fill('#amount', '20.00');
  await page.selectOption('#category_id', { index: 1 });
  await page.selectOption('#transaction_type', 'expense');
  await Promise.all([page.waitForURL(/highlight_id=/), page.click('button[type="submit"]')]);
  const id = new URL(page.url()).searchParams.get('highlight_id');

  await page.goto(`${app.server.base}/transactions/edit/${id}`);
  await Promise.all([page.waitForURL(/\/receipts\/upload\?transaction_id=/), page.click('#upload-receipt-link')]);
  await page.setInputFiles('#receipt_image', { name: 'till.pdf', mimeType: 'application/pdf', buffer: textPdf(TILL) });
  await Promise.all([page.waitForURL(/\/receipts\/match$/), page.click('#receipt-upload-form button[type="submit"]')]);
  await page.waitForSelector('.alert:has-text("Found 4 items")');
  const first = page.locator('#candidates [data-transaction-id]').first();
  assert.equal(await first.getAttribute('data-transaction-id'), id);
  assert.equal(await first.locator('input[type="radio"]').isChecked(), true);
  assert.match(await page.locator('#receipt-items').innerText(), /Cheddar Block/);

  await Promise.all([page.waitForURL(/\/transactions\/$/), page.click('#attach-form button[type="submit"]')]);
  await page.waitForSelector('.alert:has-text("Added 4 items to transaction")');
  await page.goto(`${app.server.base}/transactions/edit/${id}`);
  const names = await page.locator('#receipt-items input[name="item_name"]').evaluateAll((inputs) => inputs.map((i) => i.value));
  assert.deepEqual(names, ['Whole Milk', 'Rye Bread', 'Cheddar Block', 'Green Apples']);

  // One more line by hand.
  await page.fill('#add-receipt-item input[name="item_name"]', 'Paper bag');
  await page.fill('#add-receipt-item input[name="price"]', '0.10');
  await page.click('#add-receipt-item button[type="submit"]');
  await page.waitForSelector('.alert:has-text("Added item: Paper bag ($0.10)")');
  await page.close();
});
