import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

test('walk in, set an app lock, and unlock from a fresh browser', async () => {
  const owner = await app.chrome.browser.newContext();
  const page = await owner.newPage();
  await page.goto(app.server.base + '/auth/login');
  assert.equal(new URL(page.url()).pathname, '/enhanced', 'the empty install walks straight in');

  await page.goto(app.server.base + '/auth/app-lock');
  await page.fill('#new_password', 'open sesame');
  await page.fill('#confirm_password', 'open sesame');
  await page.check('#understand_no_recovery');
  await page.click('button[type=submit]:has-text("Save")');
  await page.waitForSelector('.alert:has-text("App lock is on.")');
  await owner.close();

  const visitor = await app.chrome.browser.newContext();
  const door = await visitor.newPage();
  // A page asked for while locked opens once unlocked, even after a wrong password.
  await door.goto(app.server.base + '/transactions/view-all?type=income');
  await door.waitForSelector('button:has-text("Unlock")');
  assert.equal(await door.locator('#main-nav').count(), 0);
  assert.doesNotMatch(await door.locator('body').innerText(), /Signed in as/);

  await door.fill('#password', 'wrong');
  await door.click('button:has-text("Unlock")');
  await door.waitForSelector('.alert:has-text("Incorrect password")');

  await door.fill('#password', 'open sesame');
  await door.click('button:has-text("Unlock")');
  await door.waitForURL((url) => url.pathname === '/transactions/view-all' && url.search === '?type=income');
  await visitor.close();
});
