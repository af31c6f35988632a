// The assistant's button covers nothing a person needs, at a laptop's size and a phone's, on the
// pages with the most controls and amounts, wherever the page is scrolled to.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

// The rows go in through the add form, filled as a person fills it; the page sends each one
// itself, as its button would, and reads the ledger that answers without showing it: the
// ledger's dozens of loads are not what this file tests.
async function addRows(page, rows) {
  await page.goto(app.server.base + '/transactions/add');
  for (const [description, amount, type = 'expense'] of rows) {
    await page.fill('#description', description);
    await page.fill('#amount', amount);
    await page.selectOption('#transaction_type', type);
    await page.selectOption('#category_id', { index: 1 });
    const answered = await page.evaluate(async () => {
      const form = document.querySelector('main form');
      const sent = new FormData(form, form.querySelector('button[type="submit"]'));
      return (await fetch(form.action, { method: 'POST', body: sent })).url;
    });
    assert.ok(new URL(answered).searchParams.has('highlight_id'), `${description} is added: ${answered}`);
  }
}

// What lies under the button: controls, amounts and figures outside the button itself.
function coveredBy() {
  const button = document.getElementById('nuvik-toggle');
  const box = button.getBoundingClientRect();
  const needed = 'a, button, input, select, textarea, [tabindex]:not([tabindex="-1"]), .amount, .text-end, [data-figure]';
  return [...document.querySelectorAll(needed)]
    .filter((el) => !el.contains(button) && !button.contains(el) && el.getClientRects().length)
    .filter((el) => {
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top;
    })
    .map((el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${(el.innerText || el.value || '').trim().slice(0, 30)}"`);
}

test('the assistant button covers no control and no amount', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/auth/login');
  const visits = Array.from({ length: 30 }, (_, i) => [`Corner Market visit ${i + 1}`, `${(12.5 * (i + 1)).toFixed(2)}`]);
  await addRows(page, [['Salary', '3200', 'income'], ...visits]);
  const pages = ['/enhanced', '/transactions/', '/transactions/view-all', '/accounting/income-statement', '/budgets/add'];
  for (const viewport of [{ width: 1366, height: 768 }, { width: 390, height: 844 }]) {
    await page.setViewportSize(viewport);
    for (const url of pages) {
      await page.goto(app.server.base + url);
      await page.locator('#nuvik-toggle').waitFor();
      const height = await page.evaluate(() => document.documentElement.scrollHeight);
      for (let top = 0; top <= height; top += Math.floor(viewport.height / 2)) {
        await page.evaluate((y) => window.scrollTo(0, y), top);
        const covered = await page.evaluate(coveredBy);
        assert.deepEqual(covered, [], `${viewport.width} px ${url} scrolled to ${top}`);
      }
    }
  }
  // The panel still opens and closes from it.
  await page.goto(app.server.base + '/enhanced');
  await page.click('#nuvik-toggle');
  assert.ok(await page.locator('#nuvik-panel').isVisible());
  await page.click('#nuvik-toggle');
  assert.ok(await page.locator('#nuvik-panel').isHidden());
  await page.close();
});
