// A runway period as a person in euros meets it: made from the next payday, ten days ahead,
// filled with a budget and a bill, and readable by everyone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { accessibilityFaults, startAppAndBrowser, submitForm, textOf } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-12-17 12:00:00' });

const text = textOf;
const submit = (page, url, fields) => submitForm(page, app.server.base + url, fields);

test('a period from the next payday, ten days ahead, in euros', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/auth/login');
  await submit(page, '/auth/edit_profile', [['#currency_preference', 'EUR']]);
  await submit(page, '/income/add', [['#name', 'Salary'], ['#amount', '2500'], ['#payment_day', '27']]);
  await submit(page, '/budgets/add', [['#category_id', { index: 1 }], ['#amount', '110']]);
  await submit(page, '/subscriptions/add', [['#name', 'Phone'], ['#amount', '40'], ['#billing_cycle', 'monthly'],
    ['#next_payment_date', '2027-01-05'], ['#category_id', { index: 1 }]]);

  // The page's text and the preset tell one story: the period begins on the next payday.
  await page.goto(app.server.base + '/runway/');
  assert.match(await text(page, '.empty-state'), /Start with the period that begins on your next payday/);
  await page.goto(app.server.base + '/runway/period/new');
  await page.click('[data-next-payday]');
  await page.waitForFunction(() => document.getElementById('start_date').value === '2026-12-27');
  assert.equal(await page.locator('#end_date').inputValue(), '2027-01-26');
  await Promise.all([page.waitForURL(/\/runway\/period\/\d+$/), page.click('button[type="submit"]')]);
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Fill")')]);
  await page.waitForSelector('.alert:has-text("Added 3 items")');

  // Not "31 day(s) left, today included": it has not begun.
  assert.equal(await text(page, '[data-days-note]'), 'Starts in 10 days · 31 days long');
  const budget = page.locator('[data-lines="budget"] tr[data-item]');
  assert.match(await budget.innerText(), /€110\/mo budget/);
  assert.match(await budget.innerText(), /€113\.67/);
  // Every amount of the page is in euros.
  const main = await text(page, 'main');
  assert.doesNotMatch(main, /\$/);
  // 2500 - 40 - 113.67 over the period's 31 days.
  assert.equal(await text(page, '[data-figure="dollars_per_day"]'), '€75.69');
  // The close note names the buttons as they read and where they are.
  assert.match(await text(page, '[data-close]'), /press “Sync All” on the Runway page; this page's “Sync” updates this period only/);

  // Every cell of the lines has a header, every status button reads on its background.
  const headers = await page.locator('[data-lines="budget"] thead th').allInnerTexts();
  assert.equal(headers.length, await budget.locator('td').count());
  await page.locator('[data-lines="expense"] [data-set-status="skipped"]').click();
  await page.waitForSelector('[data-lines="expense"] tr[data-status="skipped"]');
  for (const viewport of [{ width: 1366, height: 768 }, { width: 390, height: 844 }]) {
    await page.setViewportSize(viewport);
    assert.deepEqual(await accessibilityFaults(page), [], `${viewport.width} px`);
  }
  await page.close();
});

test('every keyboard stop of a date field shows a focus ring, its calendar button included', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  for (const [url, ids] of [['/transactions/add', ['date']], ['/runway/period/new', ['start_date', 'end_date']]]) {
    await page.goto(app.server.base + url);
    for (const id of ids) {
      await page.focus(`#${id}`);
      // The month, the day, the year and the calendar button, then the next field.
      for (let stop = 0; stop < 8; stop += 1) {
        const ring = await page.evaluate((name) => {
          const field = document.getElementById(name);
          return document.activeElement === field ? getComputedStyle(field).outlineStyle : null;
        }, id);
        if (ring === null) break;
        assert.equal(ring, 'solid', `${url} #${id}, stop ${stop}`);
        await page.keyboard.press('Tab');
      }
    }
  }
  await page.close();
});
