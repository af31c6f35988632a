import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

const phone = { width: 390, height: 844 };

async function submit(page, url) {
  await Promise.all([page.waitForURL(url), page.click('main button[type="submit"]')]);
}

// A bill, pay, a goal, a reminder, a runway period filled from them and a backup file.
async function fillRecords(page) {
  await page.goto(app.server.base + '/income/add');
  await page.fill('#name', 'Paycheck from the regional hospital');
  await page.fill('#amount', '2400');
  await page.selectOption('#frequency', 'bi-weekly');
  await page.fill('#anchor_date', '2026-02-27');
  await submit(page, /\/income\/$/);
  await page.goto(app.server.base + '/subscriptions/add');
  await page.fill('#name', 'Internet and television bundle');
  await page.fill('#amount', '89.99');
  await page.fill('#next_payment_date', '2026-03-13');
  await page.selectOption('#category_id', { index: 1 });
  await submit(page, /\/subscriptions\/$/);
  await page.goto(app.server.base + '/goals/add');
  await page.fill('#name', 'Emergency fund');
  await page.fill('#target_amount', '5000');
  await submit(page, /\/goals\/$/);
  await page.goto(app.server.base + '/reminders/add');
  await page.fill('#title', 'Renew the car insurance');
  await page.fill('#due_date', '2026-03-14');
  await submit(page, /\/reminders\/$/);
  await page.goto(app.server.base + '/runway/period/new');
  await page.fill('#name', 'March paydays');
  await page.fill('#start_date', '2026-03-01');
  await page.fill('#end_date', '2026-03-31');
  await submit(page, /\/runway\/period\/\d+$/);
  const period = page.url();
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Fill")')]);
  await page.goto(app.server.base + '/backup/list-backups');
  await Promise.all([page.waitForURL(/\/backup\/list-backups$/), page.click('#make-plain-backup')]);
  return period;
}

// Nothing wider than the screen, no table wider than its box, and every control of every row
// inside the screen and its table's box.
async function checkLayout(page, where) {
  const faults = await page.evaluate(() => {
    const found = [];
    const width = window.innerWidth;
    if (document.documentElement.scrollWidth > width) {
      found.push(`the page is ${document.documentElement.scrollWidth}px wide`);
    }
    for (const table of document.querySelectorAll('main table')) {
      const box = table.parentElement.getBoundingClientRect();
      const own = table.getBoundingClientRect();
      if (own.width > box.width + 1) found.push(`a table is ${own.width}px in a ${box.width}px box`);
      for (const control of table.querySelectorAll('tbody tr button, tbody tr a.btn')) {
        const at = control.getBoundingClientRect();
        if (at.width === 0) continue;
        if (at.right > Math.min(width, box.right) + 1) found.push(`"${control.innerText || control.getAttribute('aria-label')}" is cut off`);
      }
    }
    return found;
  });
  assert.deepEqual(faults, [], where);
}

// Wherever the page is scrolled, the chat button sits over no control and no amount.
async function checkChatButton(page, where) {
  const covered = await page.evaluate(() => {
    const chat = document.getElementById('nuvik-toggle');
    if (!chat) return [];
    const found = new Set();
    const end = document.documentElement.scrollHeight;
    for (const top of [0, end / 2, end]) {
      window.scrollTo({ top, behavior: 'instant' });
      const c = chat.getBoundingClientRect();
      for (const control of document.querySelectorAll('main button, main a, main input, main select, main .amount')) {
        const r = control.getBoundingClientRect();
        if (r.width > 0 && r.left < c.right && r.right > c.left && r.top < c.bottom && r.bottom > c.top) {
          found.add(control.innerText || control.getAttribute('aria-label') || control.name);
        }
      }
    }
    return [...found];
  });
  assert.deepEqual(covered, [], `${where}: the chat button covers a control`);
}

test('at phone width the planning pages keep every row and its buttons in view', async () => {
  const context = await app.chrome.browser.newContext({ viewport: phone });
  const page = await context.newPage();
  await page.goto(app.server.base + '/auth/login');
  const period = await fillRecords(page);

  const pages = [
    period, '/runway/', '/runway/cards', '/subscriptions/', '/subscriptions/pay', '/budgets/',
    '/income/', '/goals/', '/reminders/', '/calendar', '/backup/list-backups', '/receipts/all',
    '/calculators/', '/accounting/', '/transactions/add',
  ];
  for (const path of pages) {
    const url = path.startsWith('http') ? path : app.server.base + path;
    const response = await page.goto(url);
    assert.ok(response.status() < 400, `${path}: status ${response.status()}`);
    await page.waitForSelector('#nuvik-toggle', { state: 'attached' }).catch(() => {});
    await checkLayout(page, path);
    await checkChatButton(page, path);
  }

  // The runway lines keep their names on one line and their status buttons in view.
  await page.goto(period);
  const line = page.locator('[data-lines="expense"] tr[data-item]').first();
  const name = await line.locator('[data-name]').boundingBox();
  assert.ok(name.width > 100, `the line name is squeezed to ${name.width}px`);
  for (const status of ['pending', 'done', 'skipped']) {
    const box = await line.locator(`[data-set-status="${status}"]`).boundingBox();
    assert.ok(box.x + box.width <= phone.width, `${status} is off the screen`);
  }
  // The whole week shows in the calendar, Sunday included.
  await page.goto(app.server.base + '/calendar');
  const sunday = await page.locator('.calendar-grid th', { hasText: 'Sun' }).first().boundingBox();
  assert.ok(sunday.x + sunday.width <= phone.width, 'Sunday is off the screen');
  // Its labels break between words only, never inside a word or an amount.
  const broken = await page.evaluate(() => {
    const found = [];
    const labels = [...document.querySelectorAll('main [data-event], main [data-agenda-event]')]
      .filter((label) => label.getClientRects().length > 0);
    for (const label of labels) {
      const text = label.lastChild;
      for (const match of text.textContent.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(text, match.index);
        range.setEnd(text, match.index + match[0].length);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        if (lines.size > 1) found.push(match[0]);
      }
    }
    return { found, shown: labels.map((label) => label.textContent) };
  });
  assert.deepEqual(broken.found, [], 'calendar labels break inside words');
  assert.ok(broken.shown.some((label) => label.includes('Internet and television bundle: $89.99')),
    broken.shown.join(' | '));
  // The calendar is not the dashboard.
  assert.deepEqual(await page.$$eval('#main-nav [aria-current="page"]', (links) => links.length), 0);
  await context.close();
});

test('every link of every help page leads to a page that exists', async () => {
  const page = await app.chrome.browser.newPage();
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/help/');
  const topics = await page.$$eval('main a[href^="/help/"]', (links) => [...new Set(links.map((a) => a.getAttribute('href')))]);
  assert.ok(topics.length > 10, `only ${topics.length} help links`);
  const checked = new Set();
  for (const topic of topics) {
    await page.goto(app.server.base + topic);
    const links = await page.$$eval('main a[href^="/"]', (found) => found.map((a) => a.getAttribute('href')));
    for (const link of links) {
      if (checked.has(link)) continue;
      checked.add(link);
      const response = await page.request.get(app.server.base + link);
      assert.ok(response.status() < 400, `${topic}: ${link} answers ${response.status()}`);
    }
  }
  // The insights help leads to the insights page, not the diagnostic one.
  await page.goto(app.server.base + '/help/topic/insights');
  assert.equal(await page.locator('main a.btn', { hasText: 'Insights' }).getAttribute('href'), '/ai/insights');
  await page.close();
});
