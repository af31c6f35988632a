import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

const COLUMNS = ['date_column', 'description_column', 'amount_column', 'amount_debit_column',
  'amount_credit_column', 'type_column'];

const statement = (name, header = 'Date,Description,Amount') => ({
  name,
  mimeType: 'text/csv',
  buffer: Buffer.from(header + '\n2024-03-02,Corner Bakery,-12.40\n2024-03-03,Book Shop,-30.00\n'),
});

async function openForm() {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/import-statement');
  return page;
}

async function columnValues(page) {
  const values = {};
  for (const name of COLUMNS) values[name] = await page.inputValue('#' + name);
  return values;
}

async function chooseFile(page, name, header) {
  await page.setInputFiles('#statement_file', statement(name, header));
  await page.waitForSelector('[data-scan-result]');
}

async function submit(page) {
  await Promise.all([page.waitForEvent('load'), page.click('#import-submit')]);
}

test('the account opens on a choice to make, even when the ledger has accounts', async () => {
  const page = await openForm();
  await chooseFile(page, 'first.csv');
  await page.selectOption('#account_choice', 'new:');
  await page.fill('#new_account_name', 'Cash wallet');
  await Promise.all([page.waitForURL(/import-preview/), page.click('#import-submit')]);
  await Promise.all([page.waitForURL(/\/transactions\/$/), page.click('#import-confirm')]);

  await page.goto(app.server.base + '/transactions/import-statement');
  assert.equal(await page.inputValue('#account_choice'), '');
  assert.equal(await page.locator('#account_choice option:checked').innerText(), 'Choose an account…');
  assert.ok(await page.locator('#account_choice option[value="l:Cash wallet"]').count());
  // Left as it opened, the account is refused beside the field, the file kept.
  await chooseFile(page, 'second.csv');
  await submit(page);
  assert.equal(await page.getAttribute('#account_choice', 'aria-invalid'), 'true');
  assert.equal(await page.locator('#account_choice ~ [data-refused-message]').innerText(),
    'Please pick an account or name a new one.');
  assert.match(await page.locator('[data-kept-upload]').innerText(), /"second.csv" is kept/);
  assert.equal(await page.inputValue('#account_choice'), '');
  await page.close();
});

// Each refusal brings the form back as typed, with the file kept for the retry.
const refusals = [
  {
    name: 'a refused column mapping',
    typed: { date_column: 'Date', description_column: 'Description', amount_column: '' },
    message: /Please specify all required column names/,
    retry: { amount_column: 'Amount' },
  },
  {
    name: 'a column the file lacks',
    header: 'Date,Xyz,Amount',  // no column word names it, so "Memo" is not taken for it
    typed: { date_column: 'Date', description_column: 'Memo', amount_column: 'Amount' },
    message: /Missing columns: Description column 'Memo'/,
    fromPreview: true,
    retry: { description_column: 'Xyz' },
  },
];

for (const refusal of refusals) {
  test(`${refusal.name} keeps what was typed and the chosen file`, async () => {
    const page = await openForm();
    await chooseFile(page, 'statement.csv', refusal.header);
    await page.selectOption('#account_choice', 'new:');
    await page.fill('#new_account_name', 'Everyday ' + refusal.name);
    for (const [name, value] of Object.entries(refusal.typed)) await page.fill('#' + name, value);
    await submit(page);
    if (refusal.fromPreview) {
      await Promise.all([page.waitForEvent('load'), page.click('a:has-text("Back to the import form")')]);
    }
    assert.match(await page.locator('#flash-messages').innerText(), refusal.message);
    const values = await columnValues(page);
    for (const [name, value] of Object.entries(refusal.typed)) assert.equal(values[name], value, name);
    assert.equal(await page.inputValue('#new_account_name'), 'Everyday ' + refusal.name);
    assert.match(await page.locator('[data-kept-upload]').innerText(), /Your file "statement.csv" is kept/);

    // The retry needs no second choice of the file.
    for (const [name, value] of Object.entries(refusal.retry)) await page.fill('#' + name, value);
    await Promise.all([page.waitForURL(/import-preview/), page.click('#import-submit')]);
    assert.match(await page.locator('[data-row-summary]').innerText(), /Showing all 2 rows/);
    await page.close();
  });
}

// The header scan fills only the fields the person has not typed into.
const scans = [
  {
    name: 'typed before the file is chosen',
    typed: { date_column: 'Booked', amount_column: 'Value' },
    expected: { date_column: 'Booked', description_column: 'Description', amount_column: 'Value' },
  },
  {
    name: 'typed and emptied again',
    typed: { description_column: 'Memo' },
    emptied: ['description_column'],
    expected: { date_column: 'Date', description_column: 'Description', amount_column: 'Amount' },
  },
  {
    name: 'brought back by a refusal',
    refusedFirst: true,
    typed: { date_column: 'Date', description_column: 'Narrative', amount_column: '' },
    expected: { date_column: 'Date', description_column: 'Narrative', amount_column: 'Amount' },
  },
];

for (const scan of scans) {
  test(`the header scan keeps fields ${scan.name}`, async () => {
    const page = await openForm();
    for (const [name, value] of Object.entries(scan.typed)) await page.fill('#' + name, value);
    for (const name of scan.emptied || []) await page.fill('#' + name, '');
    if (scan.refusedFirst) {
      await page.selectOption('#account_choice', 'new:');
      await page.fill('#new_account_name', 'Savings');
      await chooseFile(page, 'refused.csv');
      for (const [name, value] of Object.entries(scan.typed)) await page.fill('#' + name, value);
      await submit(page);
      assert.match(await page.locator('#flash-messages').innerText(), /Please specify all required column names/);
    }
    await chooseFile(page, 'statement.csv');
    const values = await columnValues(page);
    for (const [name, value] of Object.entries(scan.expected)) assert.equal(values[name], value, name);
    await page.close();
  });
}
