import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startAppAndBrowser } from './harness.mjs';

// The learned layouts stay in the test's own folder, not in the source tree's static files.
const app = startAppAndBrowser({
  env: (folder) => ({ LEARNED_PROFILES_PATH: path.join(folder, 'learned_bank_profiles.json') }),
});

const oddFile = {
  name: 'odd_bank.csv',
  mimeType: 'text/csv',
  buffer: Buffer.from('Booked On,Narrative,Money Out,Money In\n15/01/2026,RENT,500.00,\n16/01/2026,PAY,,900.00\n'),
};

async function chooseFile(page) {
  await page.goto(app.server.base + '/transactions/import-statement');
  await page.setInputFiles('#statement_file', oddFile);
  await page.waitForSelector('[data-scan-result]');
}

test('a file with unknown headers: suggested columns, the layout saved, recognised next time', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');

  await chooseFile(page);
  assert.match(await page.locator('[data-columns-found]').innerText(),
    /Booked On, Narrative, Money Out, Money In/);
  assert.equal(await page.locator('[data-scan-result] .alert-success').count(), 0);

  // The person confirms the columns and keeps the layout.
  await page.fill('#date_column', 'Booked On');
  await page.fill('#description_column', 'Narrative');
  await page.fill('#amount_column', '');
  await page.fill('#amount_debit_column', 'Money Out');
  await page.fill('#amount_credit_column', 'Money In');
  await page.fill('#layout_name', 'Odd <b>Bank</b>');
  await page.click('#save-layout');
  await page.waitForSelector('[data-save-status].text-success');

  // Next time the same headers are recognised and fill the form.
  await chooseFile(page);
  assert.equal(await page.locator('[data-scan-result] .alert-success').innerText(),
    'Recognised saved layout: Odd <b>Bank</b>');
  assert.equal(await page.locator('[data-scan-result] b').count(), 0);
  assert.equal(await page.inputValue('#date_column'), 'Booked On');
  assert.equal(await page.inputValue('#description_column'), 'Narrative');
  assert.equal(await page.inputValue('#amount_debit_column'), 'Money Out');
  assert.equal(await page.inputValue('#amount_credit_column'), 'Money In');
  assert.equal(await page.inputValue('#amount_column'), '');

  // The saved layouts can be forgotten again.
  const saved = page.locator('[data-saved-layouts]');
  await saved.locator('summary').click();
  assert.match(await saved.innerText(), /Odd <b>Bank<\/b>/);
  await saved.locator('button:has-text("Forget")').click();
  await saved.waitFor({ state: 'detached' });
  await chooseFile(page);
  assert.equal(await page.locator('[data-scan-result] .alert-success').count(), 0);
  await page.close();
});

test('a file without a header: columns by position with a sample each, suggested from the cells', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/import-statement');
  await page.setInputFiles('#statement_file', {
    name: 'umsaetze.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from('AT12;Einbehaltene KESt;01.01.2014;31.12.2013;-0,42;EUR\n' +
      'AT12;Zinsen 2013;01.01.2014;31.12.2013;1,68;EUR\n'),
  });
  await page.waitForSelector('[data-scan-result]');
  assert.match(await page.locator('[data-columns-found]').innerText(),
    /Column 1 \(AT12\), Column 2 \(Einbehaltene KESt\), Column 3 \(01\.01\.2014\)/);
  assert.equal(await page.locator('[data-no-header]').count(), 1);
  assert.equal(await page.inputValue('#date_column'), 'Column 3');
  assert.equal(await page.inputValue('#description_column'), 'Column 2');
  assert.equal(await page.inputValue('#amount_column'), 'Column 5');
  await page.close();
});
