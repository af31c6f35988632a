import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

test('profile: home-network switch with its warning, and the default capture account', async () => {
  const context = await app.chrome.browser.newContext();
  const page = await context.newPage();
  await page.goto(app.server.base + '/auth/login');

  // A labelled transaction puts "Everyday" on the capture roster.
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Groceries');
  await page.fill('#amount', '12.40');
  await page.selectOption('#category_id', { index: 1 });
  await page.selectOption('#account_choice', 'new:');
  await page.fill('#new_account_name', 'Everyday');
  await Promise.all([page.waitForURL(/\/transactions\/\?highlight_id=/), page.click('button[type="submit"]')]);

  await page.goto(app.server.base + '/auth/profile');
  await Promise.all([page.waitForURL(/\/auth\/profile$/), page.check('#allow_lan_access')]);
  await page.waitForSelector('.alert:has-text("Home network access is on.")');
  assert.ok(await page.isChecked('#allow_lan_access'));
  assert.match(await page.locator('#lan-no-lock-warning').innerText(), /App Lock password/);
  // The server still listens on this computer only: no address until a restart.
  assert.equal(await page.locator('#home-network-url').count(), 0);
  assert.match(fs.readFileSync(path.join(app.server.folder, '.env'), 'utf8'), /^ALLOW_LAN_ACCESS=True$/m);

  await page.selectOption('#default_capture_account', 'Everyday');
  await Promise.all([page.waitForURL(/\/auth\/profile$/), page.click('form[action="/auth/capture-default"] button')]);
  await page.waitForSelector('.alert:has-text("Default capture account saved.")');
  assert.equal(await page.inputValue('#default_capture_account'), 'Everyday');
  assert.match(await page.locator('body').innerText(), /No phone is paired\./);
  await context.close();
});
