// Lighthouse mobile performance of the five pages a person opens most, signed in on a seeded
// household: node bench/lighthouse.mjs [runs]. Prints each page's score and its main figures
// (the median run's, by score); the figures depend on the machine, so nothing here fails.
import { launchBrowser, startServer } from '../tests/browser/harness.mjs';
import { lighthouseReports, seedHousehold } from '../tests/browser/lighthouse_pages.mjs';

const runs = Number(process.argv[2] || 3);
const FIGURES = {
  'first-contentful-paint': 'FCP', 'largest-contentful-paint': 'LCP', 'total-blocking-time': 'TBT',
  'cumulative-layout-shift': 'CLS', 'speed-index': 'SI', 'mainthread-work-breakdown': 'main thread',
};

const server = await startServer({ clock: '2026-03-10 12:00:00' });
try {
  const chrome = await launchBrowser();
  const cookie = await seedHousehold(chrome.browser, server.base);
  await chrome.close();
  const byPage = {};
  for (let run = 0; run < runs; ++run) {
    for (const [name, lhr] of Object.entries(await lighthouseReports(server.base, cookie))) {
      (byPage[name] ||= []).push(lhr);
    }
  }
  console.log(`Lighthouse ${Object.values(byPage)[0][0].lighthouseVersion}, mobile, ${runs} run(s) per page`);
  for (const [name, reports] of Object.entries(byPage)) {
    const scores = reports.map((r) => Math.round(r.categories.performance.score * 100));
    const median = [...reports].sort((a, b) => a.categories.performance.score - b.categories.performance.score)[reports.length >> 1];
    const figures = Object.entries(FIGURES).map(([id, label]) => `${label} ${median.audits[id].displayValue}`);
    console.log(`${name.padEnd(12)} performance ${scores.join(' / ')}  (${figures.join(', ')})`);
  }
} finally {
  await server.stop();
}
