import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startAppAndBrowser } from './harness.mjs';
import { lighthouseReports, seedHousehold } from './lighthouse_pages.mjs';

const app = startAppAndBrowser({ clock: '2026-03-10 12:00:00' });

// Only audits whose outcome does not hang on the machine's speed: the scores live in the bench.
const AUDITS = ['uses-text-compression', 'uses-long-cache-ttl', 'cumulative-layout-shift',
  'image-size-responsive', 'uses-responsive-images'];

function offenders(audit) {
  return (audit.details?.items || []).map((item) => item.url || item.node?.snippet || JSON.stringify(item));
}

test('on a phone the main pages go out compressed, keep their assets, hold still and fit their images', async () => {
  const cookie = await seedHousehold(app.chrome.browser, app.server.base);
  const reports = await lighthouseReports(app.server.base, cookie, AUDITS);
  for (const [page, lhr] of Object.entries(reports)) {
    assert.equal(lhr.runtimeError, undefined, `${page}: ${lhr.runtimeError?.message}`);
    assert.equal(new URL(lhr.finalDisplayedUrl).pathname === '/auth/login', false, `${page} is signed in`);
    for (const id of ['uses-text-compression', 'uses-long-cache-ttl', 'image-size-responsive', 'uses-responsive-images']) {
      assert.deepEqual(offenders(lhr.audits[id]), [], `${page}: ${id}`);
    }
    const shift = lhr.audits['cumulative-layout-shift'].numericValue;
    assert.ok(shift <= 0.1, `${page}: layout shift ${shift}`);
  }
});
