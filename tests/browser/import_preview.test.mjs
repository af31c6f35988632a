import { test } from 'node:test';
import assert from 'node:assert/strict';
import { accessibilityFaults, startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

const LAPTOP = { width: 1366, height: 768 };
const PHONE = { width: 390, height: 844 };

const SEED = 'Date,Description,Amount\n2026-03-02,Corner Bakery,-12.40\n';

// A preamble, a blank line and the header (lines 1 to 3), an opening balance (line 4), the
// seeded row again (line 5), then 60 rows of which the last (line 65) cannot be read.
function statement() {
  const lines = ['Everyday Checking', '', 'Date,Description,Amount', '2026-03-01,Opening balance,1000.00', '2026-03-02,Corner Bakery,-12.40'];
  for (let i = 1; i <= 59; i++) {
    const day = String((i % 28) + 1).padStart(2, '0');
    lines.push(i === 30 ? `2026-03-${day},Salary,2500.00` : `2026-03-${day},Shop ${i},-${i}.25`);
  }
  lines.push('2026-03-28,Mystery,TBD');
  return lines.join('\n') + '\n';
}

// Into a new account, or into one imported into before: a row repeats the rows of its account.
async function upload(page, name, text, account, { again = false } = {}) {
  await page.goto(app.server.base + '/transactions/import-statement');
  await page.setInputFiles('#statement_file', { name, mimeType: 'text/csv', buffer: Buffer.from(text) });
  if (again) {
    await page.selectOption('#account_choice', `l:${account}`);
  } else {
    await page.selectOption('#account_choice', 'new:');
    await page.fill('#new_account_name', account);
  }
  await page.fill('#date_column', 'Date');
  await page.fill('#description_column', 'Description');
  await page.fill('#amount_column', 'Amount');
  await Promise.all([page.waitForURL(/\/transactions\/import-preview/), page.click('#import-submit')]);
}

// Each shown row: its line in the file, and its fate badge's words ('' for a row imported).
function rowsShown(page) {
  return page.locator('#preview-table tbody tr').evaluateAll((rows) => rows.map((row) => ({
    line: row.dataset.line,
    fate: row.querySelector('[data-fate]')?.textContent.trim() ?? '',
  })));
}

// The date cells whose text takes more than one line.
function brokenDates(page) {
  return page.locator('#preview-table tbody tr td:nth-child(2)').evaluateAll((cells) => cells.filter((cell) => {
    const range = document.createRange();
    range.selectNodeContents(cell);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
  }).map((cell) => cell.textContent));
}

test('the preview pages through every row with its line and fate, and lists the lines left out', async () => {
  const page = await app.chrome.browser.newPage({ viewport: LAPTOP });
  await page.goto(app.server.base + '/auth/login');
  await upload(page, 'seed.csv', SEED, 'Everyday');
  await Promise.all([page.waitForURL(/\/transactions\/$/), page.click('#import-confirm')]);

  await upload(page, 'everyday.csv', statement(), 'Everyday', { again: true });
  assert.match(await page.locator('[data-row-summary]').innerText(), /^Showing rows 1–50 of 61; 59 will be imported; 1 is already in your records and will be skipped; 1 cannot be read/);
  assert.equal(await page.locator('[data-encoding]').innerText(), 'Read as Unicode (UTF-8).');
  // Expenses below zero and income above it: nothing to say about the signs.
  assert.equal(await page.locator('[data-sign-verdict]').count(), 0);
  const first = await rowsShown(page);
  assert.equal(first.length, 50);
  assert.deepEqual(first.slice(0, 2), [{ line: '5', fate: 'duplicate' }, { line: '6', fate: '' }]);
  assert.deepEqual(await page.locator('#preview-table th').allInnerTexts(), ['Line', 'Date', 'Description', 'Amount', 'Type']);
  assert.equal(await page.locator('[data-line-number]').first().innerText(), '5');
  assert.deepEqual(first.filter((row) => row.fate && row.line !== '5'), []);
  assert.deepEqual(await page.locator('[data-skipped-lines] li').allInnerTexts(), [
    'Line 1: preamble', 'Line 2: preamble', 'Line 3: the header',
    'Row 1 ("Opening balance"): a balance line, not a transaction (line 4 of the file)',
  ]);
  assert.deepEqual(await page.locator('[data-refused-lines] li').allInnerTexts(),
    ['Row 62: amount "TBD" could not be read (line 65 of the file)']);
  assert.deepEqual(await accessibilityFaults(page), []);
  await page.setViewportSize(PHONE);
  assert.deepEqual(await brokenDates(page), []);
  assert.deepEqual(await accessibilityFaults(page), []);

  // The flip ticked here stays on the next page, where the rest of the rows are.
  await page.check('#flip_signs');
  await Promise.all([page.waitForEvent('load'), page.click('text=Next rows')]);
  assert.match(await page.locator('[data-row-summary]').innerText(), /^Showing rows 51–61 of 61;/);
  assert.ok(await page.isChecked('#flip_signs'));
  const second = await rowsShown(page);
  assert.equal(second.length, 11);
  assert.deepEqual(second.at(-1), { line: '65', fate: 'refused' });
  assert.match(await page.locator('tr[data-line="65"]').innerText(), /TBD[\s\S]*Row 62: amount "TBD" could not be read/);
  assert.deepEqual(await brokenDates(page), []);

  await page.fill('#preview-page', '1');
  await Promise.all([page.waitForEvent('load'), page.click('#preview-page-go')]);
  assert.match(await page.locator('[data-row-summary]').innerText(), /^Showing rows 1–50 of 61;/);
  assert.ok(await page.isChecked('#flip_signs'));
  await page.close();
});

test('a file whose rows are all stored says that nothing will be imported, and offers no import', async () => {
  const page = await app.chrome.browser.newPage({ viewport: PHONE });
  await page.goto(app.server.base + '/auth/login');
  const stored = 'Date,Description,Amount\n2026-04-01,Rent,-800.00\n';
  await upload(page, 'rent.csv', stored, 'Rent');
  await Promise.all([page.waitForURL(/\/transactions\/$/), page.click('#import-confirm')]);
  await upload(page, 'again.csv', stored, 'Rent', { again: true });
  assert.equal(await page.locator('[data-nothing-to-import]').innerText(),
    'Nothing will be imported from this file: every row of it is already in your records.');
  assert.equal(await page.locator('#import-confirm').count(), 0);
  assert.deepEqual(await rowsShown(page), [{ line: '2', fate: 'duplicate' }]);
  assert.deepEqual(await accessibilityFaults(page), []);
  await Promise.all([page.waitForEvent('load'), page.click('text=Back to the import form')]);
  assert.match(page.url(), /\/transactions\/import-statement$/);
  await page.close();
});
