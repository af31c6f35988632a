// A picture of a receipt from which nothing could be read (no AI is set up) is still a saved
// receipt: the Receipts page lists it with its picture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

// A one-pixel picture: a file that reads as an image and holds no text.
const PICTURE = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('a receipt saved with nothing read stands on the Receipts page with its picture', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/receipts/all');
  assert.match(await page.locator('h1').innerText(), /\(0\)/);

  await page.goto(app.server.base + '/receipts/upload');
  await page.setInputFiles('#receipt_image', { name: 'lunch.png', mimeType: 'image/png', buffer: PICTURE });
  await Promise.all([page.waitForURL(/\/receipts\/match$/), page.click('#receipt-upload-form button[type="submit"]')]);
  await Promise.all([page.waitForURL(/\/receipts\/review$/), page.click('a:has-text("Create a new transaction")')]);
  await page.fill('#store_name', 'Noodle bar');
  await page.fill('#date', '2026-03-09');
  await page.fill('#total', '14.80');
  await page.selectOption('#category_id', { index: 1 });
  await Promise.all([page.waitForEvent('load'), page.click('#review-form button[type="submit"]')]);
  // No success that hides what happened: nothing was read.
  const saved = (await page.locator('.flash-area .alert').first().innerText()).trim();
  assert.match(saved, /Receipt saved with its picture\. The transaction has no item lines: nothing was read from the receipt\./);

  await page.goto(app.server.base + '/receipts/all');
  assert.match(await page.locator('h1').innerText(), /\(1\)/);
  const row = page.locator('#attached-list tbody tr');
  assert.equal(await row.count(), 1);
  assert.match(await row.innerText(), /Noodle bar[\s\S]*14\.80[\s\S]*Nothing read/);
  const picture = row.locator('img.receipt-thumb');
  assert.equal(await picture.getAttribute('alt'), 'Receipt of Noodle bar');
  // The picture is the saved file, and it loads.
  await page.waitForFunction(() => document.querySelector('img.receipt-thumb').naturalWidth === 1);
  await page.close();
});
