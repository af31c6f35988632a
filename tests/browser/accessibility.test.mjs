import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { TILL, accessibilityFaults, auditEveryPage, seedRuleAndPlans, startAppAndBrowser, startServer, submitForm, textPdf } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

const LAPTOP = { width: 1280, height: 800 };
const PHONE = { width: 375, height: 740 };

const submit = (page, url, fields, button) => submitForm(page, app.server.base + url, fields, button);

// Something on every page to show: ledger rows with tags and a keyword rule, income, a budget,
// a bill, a goal and a reminder, each entered through its own form.
async function seed(page) {
  await page.goto(app.server.base + '/auth/login');
  await submit(page, '/transactions/add', [['#description', 'Paycheck'], ['#amount', '2400'], ['#transaction_type', 'income'], ['#category_id', { index: 1 }]]);
  await submit(page, '/transactions/add', [['#description', 'Corner Market'], ['#amount', '45.50'], ['#tags', '#food, #weekly'], ['#category_id', { index: 1 }]]);
  await submit(page, '/transactions/add', [['#description', 'Corner Market'], ['#amount', '45.50'], ['#tags', '#food'], ['#category_id', { index: 1 }]]);
  await seedRuleAndPlans(page, app.server.base, ['Rent', '900']);
  // The period's lines, one of them skipped: their table and every status button are audited.
  await page.locator('[data-lines="expense"] [data-set-status="skipped"]').first().click();
  await page.waitForSelector('[data-lines="expense"] tr[data-status="skipped"]');
  await submit(page, '/runway/cards/new', [['#name', 'Travel card']]);
}

const PAGES = [
  '/', '/financial-health', '/transactions/', '/transactions/add', '/transactions/view-all',
  '/transactions/search', '/transactions/find-duplicates', '/reconcile', '/categories/mappings',
  '/transactions/import-statement', '/receipts/', '/receipts/upload', '/budgets/', '/budgets/add',
  '/subscriptions/', '/subscriptions/pay', '/income/', '/income/add', '/goals/', '/reminders/',
  '/runway/', '/calendar', '/accounting/', '/accounting/balance-sheet', '/calculators/',
  '/categories/', '/manage/tags', '/help/', '/backup/list-backups', '/backup/settings', '/ai/insights',
  '/auth/profile', '/auth/app-lock', '/auth/change_password', '/about',
  '/transactions/edit/1', '/transactions/monthly-summary', '/transactions/upload-grocery', '/transactions/close-year',
  '/categories/add', '/categories/mappings/edit/1', '/manage/tags/by-category', '/manage/tags/search?q=food',
  '/receipts/all', '/budgets/edit/1', '/subscriptions/add', '/subscriptions/edit/1', '/income/edit/1', '/goals/add',
  '/goals/edit/1', '/reminders/add', '/reminders/edit/1', '/runway/period/new', '/runway/period/1',
  '/runway/period/1/edit', '/runway/item/new/1', '/runway/cc/new/1', '/runway/cards', '/runway/cards/new',
  '/runway/cards/1/edit', '/accounting/income-statement', '/accounting/cash-flow', '/accounting/tax-report',
  '/accounting/export-data', '/accounting/money-flow', '/debug-insights-view',
  '/help/topic/getting-started', '/auth/edit_profile', '/pwa/', '/splash',
  '/transactions/search?q=Corner', '/transactions/amount-search?amount=45.50', '/transactions/debug-amount/45.50',
  '/transactions/advanced-search-debug', '/help/feature/no-such-feature',
  '/auth/test_session', '/auth/test_logout',
];
const PHONE_PAGES = ['/', '/transactions/', '/transactions/add', '/calendar', '/runway/', '/runway/period/1', '/manage/tags',
  '/transactions/close-year', '/debug-insights-view'];

// The rule engine's faults of the page as it stands, and sideways scroll: nothing but a box of
// its own may scroll sideways, whatever the width.
async function faultsHere(page, label) {
  const faults = await accessibilityFaults(page);
  const { scrolled, width } = await page.evaluate(() => ({ scrolled: document.documentElement.scrollWidth, width: innerWidth }));
  if (scrolled > width) faults.push(`the page scrolls sideways (${scrolled} px in ${width} px)`);
  return faults.map((fault) => `${label} ${fault}`);
}

async function audit(page, url, status = 200) {
  const response = await page.goto(app.server.base + url);
  assert.equal(response.status(), status, url);
  return faultsHere(page, url);
}

// Pages that only show are audited in a few tabs of the one signed-in context at once: the rule
// engine's runs, most of the walk's time, then overlap. The faults keep the order of `urls`.
async function auditEach(context, urls, viewport = LAPTOP, tabs = 3) {
  const pages = await Promise.all(Array.from({ length: tabs }, () => context.newPage()));
  const found = [];
  let next = 0;
  await Promise.all(pages.map(async (page) => {
    await page.setViewportSize(viewport);
    while (next < urls.length) {
      const at = next++;
      found[at] = await audit(page, urls[at]);
    }
  }));
  await Promise.all(pages.map((page) => page.close()));
  return found.flat();
}

// A page reached through a form, at both widths.
async function auditBoth(page, label) {
  const faults = await faultsHere(page, label);
  await page.setViewportSize(PHONE);
  faults.push(...(await faultsHere(page, `phone ${label}`)));
  await page.setViewportSize(LAPTOP);
  return faults;
}

// Receipt uploads are spaced out by the server, and the spacing is checked before the file
// is: each upload here, a refused one too, comes a minute later on its clock, past that
// spacing and well within a session's lifetime, so no browser's session lapses between the
// pages it loads.
function spaceOutUpload() {
  app.server.advanceClock(60);
}

async function uploadReceipt(page, file, url = '/receipts/upload') {
  spaceOutUpload();
  await submit(page, url, [['#receipt_image', file]], '#receipt-upload-form button[type="submit"]');
}

const GROCER = { name: 'grocer_receipt.txt', mimeType: 'text/plain',
  buffer: fs.readFileSync(new URL('../fixtures/receipts/grocer_receipt.txt', import.meta.url)) };

// The receipt pages: a reading with candidates and one without, its review, and what a saved
// or attached receipt shows afterwards.
async function auditReceipts(page) {
  const faults = [];
  await uploadReceipt(page, {
    name: 'till.txt', mimeType: 'text/plain', buffer: Buffer.from('CORNER MARKET\n03/09/2026\nMilk 3.99\nTOTAL 45.99\n'),
  });
  assert.equal(await page.locator('#candidates').count(), 0, 'nothing costs what the till does');
  faults.push(...(await auditBoth(page, '/receipts/match without candidates')));

  await submit(page, '/transactions/add', [['#description', 'Smiths'], ['#amount', '1303.29'], ['#date', '2025-03-07'], ['#category_id', { index: 1 }]]);
  await uploadReceipt(page, GROCER);
  assert.equal(await page.locator('#candidates input').count(), 1, 'the grocer receipt has its candidate');
  faults.push(...(await auditBoth(page, '/receipts/match with candidates')));
  await page.goto(app.server.base + '/receipts/review');
  faults.push(...(await auditBoth(page, '/receipts/review')));
  // The rule engine asks no headers of a small table; a screen reader's column names need them.
  assert.deepEqual(await page.locator('#review-items th').allInnerTexts(), ['Item', 'Quantity', 'Price']);
  await page.selectOption('#category_id', { index: 1 });
  await Promise.all([page.waitForEvent('load'), page.click('#review-form button[type="submit"]')]);
  await page.waitForSelector('.alert:has-text("Receipt saved successfully")');

  // A PDF receipt keeps its file, which the transaction then shows.
  await submit(page, '/transactions/add', [['#description', 'Corner Market'], ['#amount', '20.00'], ['#category_id', { index: 1 }]]);
  const attached = new URL(page.url()).searchParams.get('highlight_id');
  await uploadReceipt(page, {
    name: 'till.pdf', mimeType: 'application/pdf', buffer: textPdf(TILL),
  }, `/receipts/upload?transaction_id=${attached}`);
  await Promise.all([page.waitForEvent('load'), page.click('#attach-form button[type="submit"]')]);
  await page.waitForSelector('.alert:has-text("Added 4 items to transaction")');

  faults.push(...(await audit(page, '/receipts/all')));
  const saved = await page.locator('main a[href^="/transactions/edit/"]').evaluateAll((links) => links.map((a) => a.getAttribute('href')));
  assert.equal(saved.length, 2, 'both receipts are listed');
  for (const url of saved) {
    await page.goto(app.server.base + url);
    faults.push(...(await auditBoth(page, `${url} with receipt items`)));
  }
  faults.push(...(await audit(page, `/transactions/receipt/${attached}`)));
  return faults;
}

// A two-row statement under `header`, uploaded into a new card account with the usual columns.
function uploadStoreCard(page, header) {
  return submit(page, '/transactions/import-statement', [
    ['#statement_file', { name: 'card.csv', mimeType: 'text/csv',
      buffer: Buffer.from(`${header}\n2026-03-02,Corner Bakery,-12.40\n2026-03-03,Refund,30.00\n`) }],
    ['#account_choice', 'new:'], ['#new_account_name', 'Store Card'],
    ['#date_column', 'Date'], ['#description_column', 'Description'], ['#amount_column', 'Amount'],
  ], '#import-submit');
}

// The statement import's preview of a file it reads, and of one that lacks a named column.
async function auditImportPreview(page) {
  const upload = (header) => uploadStoreCard(page, header);
  const faults = [];
  await upload('Date,Description,Amount');
  assert.equal(await page.locator('#preview-table tbody tr').count(), 2);
  faults.push(...(await auditBoth(page, '/transactions/import-preview')));
  await upload('Date,Description,Euros');
  assert.match(await page.locator('[data-preview-error]').innerText(), /Missing columns/);
  faults.push(...(await auditBoth(page, '/transactions/import-preview missing columns')));
  return faults;
}

test('the main pages of every area pass the WCAG 2.1 A and AA rules at laptop and phone width', async () => {
  const context = await app.chrome.browser.newContext({ viewport: LAPTOP });
  await auditEveryPage(context);
  const page = await context.newPage();
  await seed(page);
  const faults = await auditEach(context, PAGES);
  await page.goto(app.server.base + '/help/');
  const topics = await page.locator('main a[href^="/help/topic/"]').evaluateAll((links) => links.map((a) => a.getAttribute('href')));
  faults.push(...(await auditEach(context, [...new Set(topics)].filter((url) => !PAGES.includes(url)))));
  faults.push(...(await audit(page, '/no-such-page', 404)));
  faults.push(...(await auditReceipts(page)));
  faults.push(...(await auditImportPreview(page)));

  faults.push(...(await auditEach(context, PHONE_PAGES, PHONE)).map((fault) => `phone ${fault}`));
  await context.close();
  assert.deepEqual(faults, [], faults.join('\n'));
});

// The pages of an app with a lock: the lock's own settings, the door a fresh browser meets, its
// refusal and the way back in. A server of their own, since the lock holds for every browser.
test('the locked-app pages pass the WCAG 2.1 A and AA rules at laptop and phone width', async () => {
  const server = await startServer({ clock: '2026-03-10 12:00:00' });
  const faults = [];
  // Each page is checked to be the one meant by its heading first.
  const pageAt = async (page, url, heading, label = url) => {
    await page.goto(server.base + url);
    assert.equal(await page.locator('h1').innerText(), heading, label);
    faults.push(...(await auditBoth(page, label)));
  };
  try {
    const owner = await app.chrome.browser.newPage({ viewport: LAPTOP });
    await pageAt(owner, '/auth/register', 'Register');
    await owner.goto(server.base + '/auth/login');
    await owner.goto(server.base + '/auth/app-lock');
    await owner.fill('#new_password', 'open sesame');
    await owner.fill('#confirm_password', 'open sesame');
    await owner.check('#understand_no_recovery');
    await Promise.all([owner.waitForEvent('load'), owner.click('button[type=submit]:has-text("Save")')]);
    await pageAt(owner, '/auth/app-lock', 'App Lock', '/auth/app-lock with a lock');
    assert.equal(await owner.locator('#current_password').count(), 1, 'the lock is on');
    await pageAt(owner, '/auth/change_password', 'Change Password', '/auth/change_password with a lock');
    await owner.close();

    const visitor = await app.chrome.browser.newPage({ viewport: LAPTOP });
    await pageAt(visitor, '/transactions/', 'Corbalt is locked', 'unlock');
    await visitor.fill('#password', 'wrong');
    await Promise.all([visitor.waitForEvent('load'), visitor.click('button:has-text("Unlock")')]);
    await visitor.waitForSelector('.alert:has-text("Incorrect password")');
    faults.push(...(await auditBoth(visitor, 'refused unlock')));
    await pageAt(visitor, '/auth/forgot_password', 'Forgot Password');
    await visitor.close();
  } finally {
    await server.stop();
  }
  assert.deepEqual(faults, [], faults.join('\n'));
});

// What has the keyboard focus: its id, or its text when it has none.
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim());

async function tabTo(page, id, limit = 40) {
  for (let i = 0; i < limit; i++) {
    if ((await focused(page)) === id) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached #${id}; it stopped at ${await focused(page)}`);
}

test('a transaction is added with the keyboard alone, a suggested tag taken, a refusal heard', async () => {
  const page = await app.chrome.browser.newPage({ viewport: LAPTOP });
  await page.goto(app.server.base + '/auth/login');
  // A tagged row teaches the suggestion the walk takes.
  await submit(page, '/transactions/add', [['#description', 'Harbour Bakery'], ['#amount', '7.20'], ['#tags', '#bread'], ['#category_id', { index: 1 }]]);

  await page.goto(app.server.base + '/transactions/add');
  // The first Tab reaches the skip link, which jumps past the whole top bar.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'Skip to main content');
  await page.keyboard.press('Enter');
  assert.equal(await focused(page), 'main-content');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'description');
  await page.keyboard.type('Harbour Bakery');
  await page.keyboard.press('Tab');
  await page.keyboard.type('abc');
  // The category picker opens on "Choose a category"; the arrow key takes the first category.
  await tabTo(page, 'category_id');
  await page.keyboard.press('ArrowDown');
  assert.notEqual(await page.inputValue('#category_id'), '');
  await tabTo(page, 'tags');
  // The suggestion is announced, reached with Tab and taken with Enter; focus comes back.
  const announced = page.locator('[data-tag-suggestions] + [role="status"]');
  await page.waitForFunction(() => /suggested: .*#bread/.test(document.querySelector('[data-tag-suggestions] + [role="status"]').textContent));
  assert.match(await announced.textContent(), /^\d+ tags? suggested: /);
  await tabTo(page, '#bread');
  await page.keyboard.press('Enter');
  assert.equal(await focused(page), 'tags');
  assert.equal(await page.inputValue('#tags'), '#bread');
  await tabTo(page, 'Save');
  await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);

  // Refused: the amount is marked, tied to the message, and holds the focus.
  assert.equal(await focused(page), 'amount');
  assert.equal(await page.getAttribute('#amount', 'aria-invalid'), 'true');
  const message = await page.evaluate(() => {
    const id = document.getElementById('amount').getAttribute('aria-describedby');
    return document.getElementById(id).innerText;
  });
  assert.match(message, /Amount/);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('7.20');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.alert:has-text("Transaction added successfully!")');
  const row = page.locator('#ledger-table tbody tr', { hasText: 'Harbour Bakery' }).first();
  assert.match(await row.innerText(), /#bread/);
  await page.close();
});

test('the menus open from the keyboard with Enter and Space and give focus back on Escape', async () => {
  const page = await app.chrome.browser.newPage({ viewport: LAPTOP });
  await page.goto(app.server.base + '/');
  for (const [key, menu] of [['Enter', 'Planning'], [' ', 'More']]) {
    await tabTo(page, menu);
    await page.keyboard.press(key);
    const toggle = page.locator('#main-nav button.dropdown-toggle', { hasText: menu });
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true', `${menu} opens with ${key}`);
    await page.keyboard.press('ArrowDown');
    assert.notEqual(await focused(page), menu, 'the arrow moves into the menu');
    await page.keyboard.press('Escape');
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    assert.equal(await focused(page), menu, `Escape gives focus back to ${menu}`);
  }
  // Down into the Planning menu and along its first item.
  await page.goto(app.server.base + '/');
  await tabTo(page, 'Planning');
  await page.keyboard.press(' ');
  await page.keyboard.press('ArrowDown');
  const href = await page.evaluate(() => document.activeElement.href);
  await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
  assert.equal(page.url(), href);
  await page.close();
});

// The marked fields of the page, as selectors can name them: the first is the one with focus.
async function refusal(page) {
  return page.evaluate(() => {
    const marked = [...document.querySelectorAll('main [aria-invalid="true"]')];
    const message = (el) => document.getElementById(el.getAttribute('aria-describedby'))?.innerText ?? '';
    return {
      marked: marked.length,
      messages: marked.map(message),
      focusIsFirst: marked.length > 0 && document.activeElement === marked[0],
      flashed: document.querySelector('.flash-area')?.innerText.trim() ?? '',
    };
  });
}

// Submits a form that is refused and checks the marks and focus of the page that comes back;
// gives what axe finds there. `kept`: what the marked field holds again, as typed; `count`: how
// many fields are marked, or a selector of them all; `upload`: the form uploads a receipt.
async function refusedFaults(page, { url, fields, button, marked, count = 1, message, kept, upload }) {
  if (upload) spaceOutUpload();
  await submit(page, url, fields, button);
  const seen = await refusal(page);
  const expected = typeof count === 'string' ? await page.locator(count).count() : count;
  assert.deepEqual({ marked: seen.marked, focusIsFirst: seen.focusIsFirst }, { marked: expected, focusIsFirst: true },
    `${url}, the page saying: ${seen.flashed}`);
  assert.equal(await page.locator(marked).getAttribute('aria-invalid'), 'true', `${url}: ${marked}`);
  assert.match(seen.messages[0], message, url);
  if (kept !== undefined) assert.equal(await page.locator(marked).inputValue(), kept, `${url}: ${marked} as typed`);
  return (await accessibilityFaults(page)).map((fault) => `${url} ${fault}`);
}

test('a refused form of every family marks its field, ties it to the message and puts focus there', async () => {
  const page = await app.chrome.browser.newPage({ viewport: LAPTOP });
  await auditEveryPage(page.context());
  await page.goto(app.server.base + '/auth/login');
  // What the refusals need: a transaction to split, a bill due soon, a card, a period, a
  // category and a tag.
  await submit(page, '/transactions/add', [['#description', 'Hardware store'], ['#amount', '100'], ['#tags', '#tools'], ['#category_id', { index: 1 }]]);
  const transaction = new URL(page.url()).searchParams.get('highlight_id');
  await submit(page, '/subscriptions/add', [['#name', 'Phone'], ['#amount', '40'], ['#billing_cycle', 'monthly'],
    ['#next_payment_date', '2026-03-20'], ['#category_id', { index: 1 }]]);
  await submit(page, '/runway/cards/new', [['#name', 'Travel card']]);
  await submit(page, '/runway/period/new', [['#start_date', '2026-04-01'], ['#end_date', '2026-04-30']]);
  const period = page.url().match(/\/runway\/period\/(\d+)/)[1];
  await submit(page, '/categories/add', [['#name', 'Hobbies']]);
  await submit(page, '/transactions/category-mappings', [['[name="keyword"] >> nth=0', 'hammer'], ['[name="category_id"] >> nth=0', { index: 1 }]]);
  // A receipt read, and two transactions it may belong to, for the receipt pages.
  for (const amount of ['1303.29', '1300']) {
    await submit(page, '/transactions/add', [['#description', 'Smiths'], ['#amount', amount], ['#date', '2025-03-07'], ['#category_id', { index: 1 }]]);
  }
  await uploadReceipt(page, GROCER);
  // An account of the old sample names, which never signs in, holds an e-mail for the account
  // forms to refuse.
  const visitor = await app.chrome.browser.newPage({ viewport: LAPTOP });
  await submit(visitor, '/auth/register', [['#username', 'testuser'], ['#email', 'taken@example.com'],
    ['#password', 'long enough'], ['#password2', 'long enough']]);
  await visitor.close();

  const cases = [
    { url: '/budgets/add', fields: [['#category_id', { index: 1 }], ['#amount', 'lots']], marked: '#amount', message: /Amount must be a number/ },
    { url: '/subscriptions/add', fields: [['#name', 'Gym'], ['#amount', 'forty'], ['#category_id', { index: 1 }]], marked: '#amount', message: /Amount must be a number/ },
    { url: '/subscriptions/pay', fields: [['main form:has([name="payment_amount"]) >> nth=0 >> [name="payment_amount"]', '0']],
      button: 'main form:has([name="payment_amount"]) >> nth=0 >> button', marked: 'main form:has([name="payment_amount"]) >> nth=0 >> [name="payment_amount"]', message: /greater than zero/, kept: '0' },
    { url: '/goals/add', fields: [['#name', 'Bike'], ['#target_amount', '0']], marked: '#target_amount', message: /greater than zero/ },
    { url: '/income/add', fields: [['#name', 'Tutoring'], ['#amount', '80'], ['#frequency', 'weekly']], marked: '#anchor_date', message: /payday/i },
    { url: '/reminders/add', fields: [['#title', '   ']], marked: '#title', message: /Enter a title/ },
    { url: '/runway/period/new', fields: [['#start_date', '2026-06-10'], ['#end_date', '2026-06-01']], marked: '#end_date', message: /End date must be after start date/, kept: '2026-06-01' },
    { url: '/runway/cards/new', fields: [['#name', 'Spare card'], ['#current_balance', 'some']], marked: '#current_balance', message: /Balance must be a number/, kept: 'some' },
    { url: `/runway/cc/new/${period}`, fields: [['#card_id', { label: 'Travel card' }], ['#amount', 'ten']], marked: '#amount', message: /Amount must be a number/ },
    { url: '/categories/add', fields: [['#name', 'Hobbies']], marked: '#name', message: /already exists/, kept: 'Hobbies' },
    { url: '/categories/mappings', fields: [['#mapping-keyword', 'coffee']], marked: '#mapping-category', message: /valid category/ },
    // A rule's own row in the older editor, the keyword emptied.
    { url: '/transactions/category-mappings', fields: [['main tbody form >> nth=0 >> [name="keyword"]', '']],
      button: 'main tbody form >> nth=0 >> button', marked: 'main tbody form >> nth=0 >> [name="keyword"]',
      message: /Missing required information/, kept: '' },
    { url: '/manage/tags', fields: [['#new_tag', 'gear']], button: 'form[action="/manage/tags/rename"] button', marked: '#old_tag', message: /old and new tag/ },
    { url: '/backup/list-backups', fields: [['#backup-password', 'long enough'], ['#backup-password-confirm', 'not the same']],
      button: '#make-encrypted-backup', marked: '#backup-password-confirm', message: /do not match/ },
    { url: '/transactions/search', fields: [['#min_amount', 'cheap']], button: '#search-form button[type="submit"]',
      marked: '#min_amount', message: /Invalid minimum amount value/ },
    { url: '/transactions/view-all', fields: [['#max_amount', 'plenty']], button: 'main form:has(#max_amount) button[type="submit"]',
      marked: '#max_amount', message: /Invalid maximum amount value/ },
    { url: '/reconcile', fields: [['#actual_balance', 'about ten']], button: '#reconcile-form button[type="submit"]',
      marked: '#actual_balance', message: /Error reconciling balance/ },
    { url: '/backup/settings', fields: [['#secondary_backup_path', '/']], marked: '#secondary_backup_path', message: /cannot be/, kept: '/' },
    { url: '/transactions/import-statement', fields: [['#date_column', 'Date']], button: '#import-submit',
      marked: '#statement_file', message: /No file selected/ },
    { url: '/receipts/upload', fields: [['#receipt_image', { name: 'till.doc', mimeType: 'text/plain', buffer: Buffer.from('x') }]],
      button: '#receipt-upload-form button[type="submit"]', marked: '#receipt_image', message: /Invalid file type/, upload: true },
    // Each candidate's choice is marked; the first has the focus.
    { url: '/receipts/match', fields: [], button: '#attach-form button[type="submit"]', marked: '#candidates input >> nth=0',
      count: '#candidates input', message: /Please select a transaction/ },
    { url: '/receipts/review', fields: [['#total', 'lots'], ['#category_id', { index: 1 }]], button: '#review-form button[type="submit"]',
      marked: '#total', message: /Error saving receipt: Total/ },
    { url: `/transactions/edit/${transaction}`, fields: [['#add-receipt-item [name="item_name"]', 'Nails'], ['#add-receipt-item [name="price"]', '0']],
      button: '#add-receipt-item button', marked: '#add-receipt-item [name="price"]', message: /Price must be greater than zero/ },
    // The account forms show the message beside the field.
    { url: '/auth/change_password', fields: [['#current_password', 'nope'], ['#new_password', 'abcd'], ['#confirm_password', 'abcd']],
      marked: '#current_password', message: /Current password is incorrect/ },
    { url: '/auth/edit_profile', fields: [['#email', 'taken@example.com']], marked: '#email', message: /That email is already taken/,
      kept: 'taken@example.com' },
    { url: '/auth/forgot_password', fields: [['#email', 'nobody@example.com']], marked: '#email', message: /Email address not found/,
      kept: 'nobody@example.com' },
    { url: '/auth/app-lock', fields: [['#new_password', 'abcd'], ['#confirm_password', 'abcd'], ['#recovery_email', 'taken@example.com']],
      marked: '#recovery_email', message: /already in use by another account/, kept: 'taken@example.com' },
    { url: '/auth/app-lock', fields: [['#new_password', 'abcd'], ['#confirm_password', 'abcd']], marked: '#recovery_email',
      message: /Add a recovery email/ },
  ];
  const faults = [];
  for (const refused of cases) faults.push(...(await refusedFaults(page, refused)));

  // Shares that do not add up: each counted share's amount is marked, the first has focus, and
  // the warning stays on the page.
  await page.goto(`${app.server.base}/transactions/edit/${transaction}`);
  for (const amount of ['30', '20']) {
    await page.click('[data-add-split]');
    await page.locator('#split-rows select[name="split_category_ids[]"]').last().selectOption({ index: 1 });
    await page.locator('#split-rows input[name="split_amounts[]"]').last().fill(amount);
  }
  await Promise.all([page.waitForEvent('load'), page.click('#edit-form button[type="submit"]:has-text("Save")')]);
  const split = await refusal(page);
  assert.deepEqual({ marked: split.marked, focusIsFirst: split.focusIsFirst }, { marked: 2, focusIsFirst: true });
  assert.equal(await page.evaluate(() => document.activeElement.name), 'split_amounts[]');
  assert.match(split.messages[0], /Split amounts must equal the transaction total/);
  faults.push(...(await accessibilityFaults(page)).map((fault) => `split ${fault}`));

  // The calculators answer in place: the refused input keeps what was typed, is marked and tied
  // to the answer's message, and has focus; a debt's input is found in its own row.
  const calculators = [
    { form: '#loan-form', fill: [['#loan-principal', '-5']], marked: '#loan-principal', message: /Principal must be greater than zero/ },
    { form: '#debts-form', tab: '#tab-debts', fill: [['#debt-rows tr:nth-child(2) [name="min_payment"]', '0']],
      marked: '#debt-rows tr:nth-child(2) [name="min_payment"]', message: /Car Loan: Minimum payment must be greater than zero/ },
  ];
  for (const { form, tab, fill, marked, message } of calculators) {
    await page.goto(app.server.base + '/calculators/');
    if (tab) {
      // The pane fades in; an audit during the fade would read its half-drawn colours.
      await page.click(tab);
      await page.waitForFunction((selector) => getComputedStyle(document.querySelector(selector).closest('.tab-pane')).opacity === '1', form);
    }
    for (const [selector, value] of fill) await page.fill(selector, value);
    await page.click(`${form} button[type="submit"]`);
    await page.locator(`${marked}[aria-invalid="true"]`).waitFor();
    const seen = await refusal(page);
    assert.deepEqual({ marked: seen.marked, focusIsFirst: seen.focusIsFirst }, { marked: 1, focusIsFirst: true }, form);
    assert.match(seen.messages[0], message, form);
    assert.equal(await page.locator(marked).inputValue(), fill[0][1], `${form}: as typed`);
    faults.push(...(await accessibilityFaults(page)).map((fault) => `${form} ${fault}`));
  }

  // Under an app lock: its two forms, and the unlock form of another browser. The lock goes
  // again at the end, as the file's other tests walk in without a password.
  await page.goto(app.server.base + '/auth/app-lock');
  await page.fill('#new_password', 'abcd');
  await page.fill('#confirm_password', 'abcd');
  await page.check('#understand_no_recovery');
  await Promise.all([page.waitForEvent('load'), page.click('main form button[type="submit"]')]);
  const stranger = await app.chrome.browser.newPage({ viewport: LAPTOP });
  try {
    faults.push(...(await refusedFaults(page, { url: '/auth/app-lock', fields: [['#current_password', 'nope'],
      ['#new_password', 'wxyz'], ['#confirm_password', 'wxyz']], marked: '#current_password', message: /Current password is incorrect/ })));
    faults.push(...(await refusedFaults(page, { url: '/auth/app-lock', fields: [['#remove_current_password', 'nope']],
      button: 'form[action="/auth/remove-app-lock"] button', marked: '#remove_current_password', message: /Current password is incorrect/ })));
    faults.push(...(await refusedFaults(stranger, { url: '/auth/login', fields: [['#password', 'nope']], marked: '#password',
      message: /Incorrect password/ })));
  } finally {
    await stranger.close();
    await submit(page, '/auth/app-lock', [['#remove_current_password', 'abcd']], 'form[action="/auth/remove-app-lock"] button');
  }
  assert.match(await page.locator('#flash-messages').innerText(), /App lock removed/);
  await page.close();
  assert.deepEqual(faults, [], faults.join('\n'));
});

// Tab from the skip link's target through the main content: each control it stops at, once, with
// whether its focus shows; and the controls of the main content in document order.
async function keyboardWalk(page) {
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'Skip to main content');
  await page.keyboard.press('Enter');
  const stops = [];
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el.closest('main')) return null;
      const style = getComputedStyle(el);
      const ring = (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== 'none';
      return { control: el.id || el.name || el.textContent.trim(), ring };
    });
    if (!stop) break;
    if (stops.at(-1)?.control !== stop.control) stops.push(stop);
  }
  const controls = await page.evaluate(() => [...document.querySelectorAll(
    'main a[href], main button, main input:not([type="hidden"]), main select, main textarea, main [tabindex]:not([tabindex="-1"])',
  )].filter((el) => !el.disabled && el.checkVisibility()).map((el) => el.id || el.name || el.textContent.trim()));
  return { stops, controls };
}

async function assertWalk(page, label, expected) {
  const { stops, controls } = await keyboardWalk(page);
  assert.deepEqual(stops.map((s) => s.control), controls, `${label}: Tab order`);
  for (const control of expected) assert.ok(controls.includes(control), `${label}: ${control}`);
  assert.deepEqual(stops.filter((s) => !s.ring).map((s) => s.control), [], `${label}: focus that does not show`);
}

test('the receipt review and the import preview are walked with the keyboard, and the preview leads back as typed', async () => {
  const page = await app.chrome.browser.newPage({ viewport: LAPTOP });
  await page.goto(app.server.base + '/auth/login');
  await uploadReceipt(page, GROCER);
  await page.goto(app.server.base + '/receipts/review');
  await assertWalk(page, 'review', ['store_name', 'date', 'total', 'category_id', 'notes', 'Create transaction', 'Back']);

  const upload = (header) => uploadStoreCard(page, header);
  await upload('Date,Description,Amount');
  await assertWalk(page, 'preview', ['flip_signs', 'import-confirm', 'Cancel']);
  await upload('Date,Description,Euros');
  await assertWalk(page, 'missing columns', ['Back to the import form']);

  await Promise.all([page.waitForEvent('load'), page.click('text=Back to the import form')]);
  const seen = await refusal(page);
  assert.deepEqual({ marked: seen.marked, focusIsFirst: seen.focusIsFirst }, { marked: 1, focusIsFirst: true });
  assert.equal(await page.getAttribute('#amount_column', 'aria-invalid'), 'true');
  assert.match(seen.messages[0], /Missing columns: Amount column 'Amount'/);
  const typed = await page.evaluate(() => ['account_choice', 'new_account_name', 'date_column', 'amount_column']
    .map((id) => document.getElementById(id).value));
  assert.deepEqual(typed, ['new:', 'Store Card', 'Date', 'Amount']);
  await page.close();
});
