import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startAppAndBrowser } from './harness.mjs';

// The AI provider on loopback: every vision request reads the same receipt.
let provider;
let providerBase = '';
const READING = 'STORE: Corner Cafe\nDATE: 2025-03-09\nTOTAL: 7.25\nITEMS:\nLatte | 1 | 4.75\nBagel | 1 | 2.50';

before(async () => {
  provider = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ content: [{ type: 'text', text: READING }] }));
    });
  });
  await new Promise((resolve) => provider.listen(0, '127.0.0.1', resolve));
  providerBase = `http://127.0.0.1:${provider.address().port}`;
});
after(() => new Promise((resolve) => provider.close(resolve)));

const app = startAppAndBrowser({
  env: () => ({ ANTHROPIC_API_KEY: 'browser-test-key', ANTHROPIC_API_BASE: providerBase }),
});

test('a photo sent from the phone page becomes a transaction marked for review', async () => {
  const page = await app.chrome.browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.server.base + '/auth/login');
  await page.goto(app.server.base + '/pwa/');
  await page.check('#capture-receipt', { force: true });
  await page.setInputFiles('#capture-image', { name: 'cafe.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('jpeg bytes') });
  await page.click('#capture-send');
  await page.waitForSelector('#capture-answer.alert-success');
  assert.match(await page.locator('#capture-answer').innerText(), /Receipt captured successfully \(2 items\)/);

  await page.goto(app.server.base + '/receipts/all');
  const row = page.locator('#attached-list tr', { hasText: 'Corner Cafe' });
  assert.match(await row.innerText(), /Needs review/);
  assert.match(await row.innerText(), /2 receipt items/);

  await page.goto(app.server.base + '/transactions/view-all');
  assert.match(await page.locator('body').innerText(), /Corner Cafe/);
  await page.close();
});
