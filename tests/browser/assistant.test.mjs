import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { accessibilityFaults, startAppAndBrowser } from './harness.mjs';

// The cloud proxy on loopback: every question is answered with one proposal, to tag the
// first transaction the prompt's snapshot lists. Its other services (the capture relay the
// update check asks, say) answer 404, as a proxy without them does.
let proxy;
let proxyUrl = '';
const asked = [];

before(async () => {
  proxy = http.createServer((req, res) => {
    if (req.method !== 'POST' || !req.url.startsWith('/ask')) {
      res.statusCode = 404;
      res.end();
      return;
    }
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const { question: prompt = '', requested_model: model } = JSON.parse(body);
      asked.push({ auth: req.headers.authorization, prompt, model });
      const id = Number((/\[ID:(\d+)\]/.exec(prompt) || [])[1] || 0);
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({
        response: `You spent **$12.40** at [Corner Bakery](/transactions/edit/${id}). <img src=x onerror=alert(1)>`,
        model_used: 'fake-model',
        proposals: [{ verb: 'add_tag', args: { subject_id: id, proposed_tag: '#treats', rationale: 'A bakery visit.' } }],
      }));
    });
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  proxyUrl = `http://127.0.0.1:${proxy.address().port}/ask`;
});
after(() => new Promise((resolve) => proxy.close(resolve)));

const app = startAppAndBrowser({
  env: () => ({ USE_AI_PROXY: 'true', AI_PROXY_URL: proxyUrl, CLOUD_PROXY_KEY: 'browser-credential' }),
});

test('ask the assistant on the ledger, confirm its tag, see it on the transaction, undo it', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('dialog', () => assert.fail('the answer ran a script'));
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Corner Bakery');
  await page.fill('#amount', '12.40');
  await page.selectOption('#category_id', { index: 1 });
  await page.selectOption('#transaction_type', 'expense');
  await Promise.all([page.waitForURL(/\/transactions\/\?highlight_id=/), page.click('button[type="submit"]')]);

  await page.click('#nuvik-toggle');
  await page.locator('#nuvik-model option').first().waitFor({ state: 'attached' });
  await page.selectOption('#nuvik-model', 'gemini-3.1-flash-lite');
  await page.fill('#nuvik-question', 'What did I spend at the bakery?');
  await page.click('#nuvik-send');
  const card = page.locator('.nuvik-proposal');
  await card.waitFor();
  assert.match(await card.innerText(), /Add the tag #treats to Corner Bakery/);
  assert.match(await card.innerText(), /A bakery visit\./);
  const answer = page.locator('.nuvik-assistant .nuvik-answer').last();
  assert.match(await answer.innerText(), /You spent \$12\.40 at Corner Bakery\. <img src=x onerror=alert\(1\)>/);
  assert.equal(await answer.locator('img').count(), 0);
  assert.match(await answer.locator('a').getAttribute('href'), /^\/transactions\/edit\/\d+$/);
  assert.equal(asked[0].auth, 'Bearer browser-credential');
  assert.match(asked[0].prompt, /What did I spend at the bakery\?/);
  assert.equal(asked[0].model, 'gemini-3.1-flash-lite');

  await card.locator('.nuvik-confirm').click();
  await card.locator('.nuvik-undo').waitFor();
  const ledger = await page.request.get(app.server.base + '/transactions/');
  assert.match(await ledger.text(), /#treats/);

  await card.locator('.nuvik-undo').click();
  await card.locator('.nuvik-proposal-status', { hasText: 'Undone.' }).waitFor();
  await page.goto(app.server.base + '/transactions/');
  assert.doesNotMatch(await page.locator('#ledger-table').innerText(), /#treats/);
  await page.close();
});

test('a proposal refused on confirmation says why, where the focus is', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/transactions/add');
  await page.fill('#description', 'Corner Bakery');
  await page.fill('#amount', '8.10');
  await page.selectOption('#category_id', { index: 1 });
  await Promise.all([page.waitForURL(/\/transactions\/\?highlight_id=/), page.click('button[type="submit"]')]);
  await page.click('#nuvik-toggle');
  await page.locator('#nuvik-model option').first().waitFor({ state: 'attached' });
  await page.fill('#nuvik-question', 'Anything to tidy?');
  await page.click('#nuvik-send');
  const card = page.locator('.nuvik-proposal').last();
  await card.waitFor();
  // Meanwhile the tag is added by hand, in another window.
  const edit = await page.locator('.nuvik-assistant .nuvik-answer a').last().getAttribute('href');
  const other = await app.chrome.browser.newPage();
  await other.goto(app.server.base + '/auth/login');
  await other.goto(app.server.base + edit);
  await other.fill('#tags', '#treats');
  await Promise.all([other.waitForEvent('load'), other.click('#edit-form button[type="submit"]:has-text("Save")')]);
  await other.close();

  await card.locator('.nuvik-confirm').click();
  const note = card.locator('.nuvik-proposal-status');
  await note.filter({ hasText: 'Not applied (tag_already_present).' }).waitFor();
  assert.equal(await note.getAttribute('role'), 'status');
  assert.ok(await note.evaluate((el) => document.activeElement === el), 'focus is on the message');
  assert.deepEqual(await accessibilityFaults(page), []);
  await page.close();
});

test('with AI switched off the widget says so', async () => {
  const page = await app.chrome.browser.newPage();
  await page.goto(app.server.base + '/auth/login');
  await page.route('**/ai/models', (route) => route.fulfill({
    contentType: 'application/json',
    body: JSON.stringify({ models: [], default_model: null, ai_disabled: true }),
  }));
  await page.goto(app.server.base + '/ai/insights');
  await page.click('#nuvik-toggle');
  await page.locator('#nuvik-status', { hasText: 'switched off' }).waitFor();
  await page.close();
});
