import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

const screens = [
  { name: 'laptop', viewport: { width: 1280, height: 800 } },
  { name: 'phone', viewport: { width: 375, height: 740 } },
];

// Opens the collapsed bar on a phone; nothing to do on a laptop.
async function openBar(page) {
  const toggler = page.locator('.navbar-toggler');
  if (await toggler.isVisible()) {
    await toggler.click();
    await page.locator('#main-nav.show').waitFor();
  }
}

// Follows one link and checks the page it opens: no error page, nothing wider than the screen.
async function follow(page, where, click) {
  const [response] = await Promise.all([page.waitForNavigation(), click()]);
  assert.ok(response.status() < 400, `${where}: status ${response.status()}`);
  const heading = await page.locator('h1').first().innerText().catch(() => '');
  assert.doesNotMatch(heading, /Page Not Found|Server Error/, where);
  const [scroll, inner] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(scroll <= inner, `${where}: the page is ${scroll}px wide on a ${inner}px screen`);
}

// The bar's areas as [menu label or null, label] pairs.
async function areas(page) {
  return page.$$eval('#main-nav > ul.me-auto > li', (items) => items.flatMap((li) => {
    const toggle = li.querySelector(':scope > .dropdown-toggle');
    if (!toggle) return [[null, li.innerText.trim()]];
    return [...li.querySelectorAll('.dropdown-item')].map((a) => [toggle.innerText.trim(), a.innerText.trim()]);
  }));
}

for (const screen of screens) {
  test(`every area is reachable from the navigation on a ${screen.name}`, async () => {
    const context = await app.chrome.browser.newContext({ viewport: screen.viewport });
    const page = await context.newPage();
    await page.goto(app.server.base + '/');
    await page.waitForSelector('#main-nav', { state: 'attached' });
    // A row with a long description, so the lists have something to lay out.
    await page.goto(app.server.base + '/transactions/add');
    await page.fill('#description', `Weekly groceries at the corner market (${screen.name})`);
    await page.fill('#amount', '1,234.56');
    await page.selectOption('#category_id', { index: 1 });
    await Promise.all([page.waitForNavigation(), page.click('main button[type="submit"]')]);
    await page.goto(app.server.base + '/');
    const found = await areas(page);
    for (const label of ['Transactions', 'Import', 'Tags', 'Categories']) {
      assert.ok(found.some(([, name]) => name === label), `${label} is in the navigation`);
    }

    for (const [menu, label] of found) {
      await openBar(page);
      if (menu) await page.locator('#main-nav .dropdown-toggle', { hasText: menu }).click();
      const link = page.locator(menu ? '#main-nav .dropdown-item' : '#main-nav .nav-link:not(.dropdown-toggle)', { hasText: label }).first();
      await follow(page, `${screen.name} ${label}`, () => link.click());
      // Only the area just opened is marked as the current one.
      const current = await page.$$eval('#main-nav [aria-current="page"]', (links) => links.map((a) => a.innerText.trim()));
      assert.deepEqual(current, [label], `${screen.name} ${label}: marked ${current}`);
    }

    for (const label of ['Profile', 'App lock', 'Password']) {
      await openBar(page);
      await page.locator('#user-menu .dropdown-toggle').click();
      await follow(page, `${screen.name} ${label}`, () => page.locator('#user-menu .dropdown-item', { hasText: label }).click());
    }

    await openBar(page);
    await follow(page, `${screen.name} Transactions`, () => page.locator('#main-nav .nav-link', { hasText: 'Transactions' }).click());
    const tools = await page.$$eval('#ledger-tools a', (links) => links.map((a) => a.innerText.trim()));
    assert.deepEqual(tools, ['Search', 'All transactions', 'Monthly summary', 'Duplicates', 'Reconcile', 'Keyword rules']);
    for (const tool of tools) {
      await page.goto(app.server.base + '/transactions/');
      await follow(page, `${screen.name} ${tool}`, () => page.locator('#ledger-tools a', { hasText: tool }).click());
      if (tool !== 'All transactions') continue;
      // Every row keeps its edit and delete buttons in view, not scrolled out of the table's box.
      const frame = await page.locator('#all-table').locator('xpath=..').boundingBox();
      for (const label of ['Edit', 'Delete']) {
        const box = await page.locator(`#all-table [aria-label="${label}"]`).first().boundingBox();
        assert.ok(box && box.x + box.width <= frame.x + frame.width, `${screen.name}: ${label} button is cut off`);
      }
    }

    await openBar(page);
    await page.locator('#user-menu .dropdown-toggle').click();
    await follow(page, `${screen.name} Log out`, () => page.locator('#user-menu .dropdown-item', { hasText: 'Log out' }).click());
    await context.close();
  });
}
