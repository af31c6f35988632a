import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

test('backup: the page says a backup is being made until the answer comes', async () => {
  const context = await app.chrome.browser.newContext();
  const page = await context.newPage();
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/backup/list-backups');
  // Pressed and read in one step from the page itself, before the answer can replace it.
  const shown = await page.evaluate(() => {
    document.getElementById('make-plain-backup').click();
    const working = document.getElementById('backup-working');
    return {
      visible: !working.classList.contains('d-none'),
      role: working.getAttribute('role'),
      text: working.innerText,
      held: document.getElementById('make-full-backup').disabled,
    };
  });
  assert.equal(shown.visible, true);
  assert.equal(shown.role, 'status');
  assert.match(shown.text, /Making the database backup/);
  assert.equal(shown.held, true);
  await page.waitForSelector('.alert:has-text("Database backup created successfully")');
  assert.equal(await page.locator('#backup-working').isVisible(), false);
  assert.equal(await page.locator('#make-full-backup').isDisabled(), false);
  await context.close();
});

test('backup: an encrypted backup with a hint is listed, unlocked and restored', async () => {
  const context = await app.chrome.browser.newContext();
  const page = await context.newPage();
  await page.goto(app.server.base + '/auth/login');

  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Rent');
  await page.fill('#amount', '900.00');
  await page.selectOption('#category_id', { index: 1 });
  await Promise.all([page.waitForURL(/\/transactions\/\?highlight_id=/), page.click('button[type="submit"]')]);

  await page.goto(app.server.base + '/backup/list-backups');
  const form = page.locator('#encrypted-backup-form');
  await form.locator('input[name="password"]').fill('correct horse');
  await form.locator('input[name="password_confirm"]').fill('correct horse');
  await form.locator('input[name="hint"]').fill('the <b>usual</b> phrase');
  await Promise.all([page.waitForURL(/\/backup\/list-backups$/), page.click('#make-encrypted-backup')]);
  await page.waitForSelector('.alert:has-text("Encrypted backup created successfully")');
  const row = page.locator('#backup-files tr', { hasText: '.enc' });
  assert.match(await row.innerText(), /Encrypted Database/);
  assert.equal(await row.locator('[data-hint]').innerText(), 'Hint: the <b>usual</b> phrase');

  // A wrong password re-opens the unlock card with the hint, shown as text.
  await row.locator('input[name="password"]').fill('wrong horse');
  await Promise.all([page.waitForLoadState('load'), row.locator('button:has-text("Restore")').click()]);
  await page.waitForSelector('#enc-unlock');
  assert.match(await page.locator('#enc-unlock-error').innerText(), /Wrong password, or the file is damaged\./);
  assert.equal(await page.locator('#enc-unlock-hint').innerText(), 'Hint: the <b>usual</b> phrase');

  await page.fill('#unlock-password', 'correct horse');
  await Promise.all([page.waitForLoadState('load'), page.click('#enc-unlock button[type="submit"]')]);
  await page.waitForSelector('#enc-confirm');
  assert.equal(await page.locator('#enc-confirm-count').innerText(), '1');

  await page.fill('#confirm-password', 'correct horse');
  await Promise.all([page.waitForLoadState('load'), page.click('#enc-confirm-restore')]);
  await page.waitForSelector('h1:has-text("Restart Corbalt to finish the restore")');
  assert.match(await page.locator('#restore-summary').innerText(), /Restored 1 transactions from corbalt_backup_/);

  // Every later page is the restart page until the program restarts.
  await page.goto(app.server.base + '/transactions/');
  await page.waitForSelector('h1:has-text("Restart Corbalt to finish the restore")');
  await context.close();
});
