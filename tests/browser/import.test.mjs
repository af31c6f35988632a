import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

// Dates of this month, so the rows show on the ledger's opening page.
function day(n) {
  const now = new Date();
  const month = String(now.getMonth() + 1).padStart(2, '0');
  return `${now.getFullYear()}-${month}-${String(n).padStart(2, '0')}`;
}

test('upload a CSV, flip the signs, commit and find the rows in the ledger', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/import-statement');

  const csv = [
    'Statement of card',
    '',
    'Date,Description,Amount',
    `${day(1)},Corner Bakery,12.40`,
    `${day(2)},Book Shop,30.00`,
  ].join('\n');
  await page.setInputFiles('#statement_file', { name: 'card.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  await page.selectOption('#account_choice', 'new:');
  await page.fill('#new_account_name', 'Store Card');
  await page.fill('#date_column', 'Date');
  await page.fill('#description_column', 'Description');
  await page.fill('#amount_column', 'Amount');
  await Promise.all([page.waitForURL(/\/transactions\/import-preview/), page.click('#import-submit')]);

  // Nothing about the signs is unusual, so no note; the flip stays at hand.
  assert.equal(await page.locator('[data-sign-verdict]').count(), 0);
  const badges = page.locator('[data-direction-badge]');
  assert.deepEqual(await badges.allInnerTexts(), ['income', 'income']);
  await page.check('#flip_signs');
  assert.deepEqual(await badges.allInnerTexts(), ['expense', 'expense']);

  await Promise.all([page.waitForURL(/\/transactions\/$/), page.click('#import-confirm')]);
  await page.waitForSelector('.alert:has-text("Successfully imported 2 transactions!")');
  const ledger = await page.locator('#ledger-table').innerText();
  assert.match(ledger, /Corner Bakery/);
  assert.match(ledger, /Book Shop/);
  assert.equal(await page.locator('[data-total="expenses"]').innerText(), '$42.40');
});
