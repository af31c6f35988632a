import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

test('the home page renders inside the layout with local assets', async () => {
  const page = await app.chrome.browser.newPage();
  const external = [];
  page.on('request', (req) => {
    if (!req.url().startsWith(app.server.base) && !req.url().startsWith('data:')) external.push(req.url());
  });
  const res = await page.goto(app.server.base + '/');
  assert.equal(res.status(), 200);
  await page.waitForSelector('nav.navbar');
  assert.match(await page.locator('nav .navbar-brand').innerText(), /Corbalt/);
  // Bootstrap's stylesheet is applied: the navbar is a flex container.
  const display = await page.locator('nav.navbar').evaluate((el) => getComputedStyle(el).display);
  assert.equal(display, 'flex');
  assert.deepEqual(external, [], 'nothing is loaded from the internet');
  await page.close();
});

test('an unknown page shows the error page inside the layout', async () => {
  const page = await app.chrome.browser.newPage();
  const res = await page.goto(app.server.base + '/no-such-page');
  assert.equal(res.status(), 404);
  assert.match(await page.locator('h1').innerText(), /Page Not Found/);
  await page.close();
});
