import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';

const app = startAppAndBrowser();

// The chart drawn on a result panel: its type and, per dataset, how many points it holds.
async function chartOf(page, panel) {
  return page.locator(panel + ' canvas[data-chart]').evaluate((canvas) => {
    const chart = window.Chart.getChart(canvas);
    return chart && { type: chart.config.type, points: chart.data.datasets.map((d) => d.data.length) };
  });
}

test('a loan with an extra payment, a refused card and a snowball-against-avalanche chart', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/calculators/');

  await page.fill('#loan-principal', '200,000');
  await page.fill('#loan-rate', '6');
  await page.fill('#loan-term', '360');
  await page.fill('#loan-extra', '100');
  await page.click('#loan-form button[type="submit"]');
  const loan = '[data-result-for="loan-form"]';
  await page.locator(loan + ' [data-insight]').waitFor();
  assert.equal(await page.locator(loan + ' [data-figure="standard_payment"]').innerText(), '$1,199.10');
  assert.match(await page.locator(loan + ' [data-insight]').innerText(),
    /^By paying \$100.00 extra each month, you'll save \$[\d,.]+ in interest and pay off your loan \d+ years/);
  assert.deepEqual(await chartOf(page, loan), { type: 'bar', points: [2, 2] });

  // A payment that only covers the interest is refused with the server's own sentence.
  await page.click('#tab-card');
  await page.fill('#card-balance', '1000');
  await page.fill('#card-apr', '24');
  await page.fill('#card-payment', '20.00');
  await page.click('#card-form button[type="submit"]');
  assert.equal(await page.locator('[data-result-for="card-form"] [data-error]').innerText(),
    'Monthly payment ($20.00) must be greater than the monthly interest ($20.00) to pay off the balance.');

  await page.click('#tab-debts');
  await page.click('#add-debt');
  const third = page.locator('#debt-rows tbody tr').nth(2);
  await third.locator('input[name="name"]').fill('Store Card');
  await third.locator('input[name="balance"]').fill('800');
  await third.locator('input[name="apr"]').fill('9');
  await third.locator('input[name="min_payment"]').fill('40');
  await page.click('#debts-form button[type="submit"]');
  const debts = '[data-result-for="debts-form"]';
  await page.locator(debts + ' [data-winner]').waitFor();
  assert.equal(await page.locator(debts + ' [data-winner]').getAttribute('data-winner'), 'avalanche');
  assert.equal(await page.locator(debts + ' [data-insight]').innerText(),
    'The Avalanche method saves you $440.05 in interest by targeting high-APR debt first. ' +
    'Avalanche pays off debt 2 months faster.');
  // Month 0 and every month after it, for each strategy.
  assert.deepEqual(await chartOf(page, debts), { type: 'line', points: [30, 28] });
});
