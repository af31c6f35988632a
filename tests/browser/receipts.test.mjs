import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

// A one-page PDF whose text layer holds the lines, top to bottom.
function textPdf(lines) {
  const escape = (s) => s.replace(/[\\()]/g, (c) => '\\' + c);
  const stream = lines.map((line, i) => `BT /F1 11 Tf 60 ${740 - i * 18} Td (${escape(line)}) Tj ET`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let pdf = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  pdf += offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('');
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

const TILL = [
  'CORNER MARKET', '123 Main Street', 'Anytown', '03/10/2025 10:15', 'Cashier 4',
  'Whole Milk 3.99', 'Rye Bread 4.01', 'Cheddar Block 6.50', 'Green Apples 4.50',
  'SUBTOTAL 19.00', 'TAX 1.00', 'TOTAL 20.00', 'VISA 20.00', 'CHANGE 0.00', 'Items sold 4',
  'TC# 1234', 'Thank you', 'Come again', 'www.corner.example',
];

test('a text PDF receipt uploaded from the edit page is attached to that transaction', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Corner Market');
  await page.fill('#amount', '20.00');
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
