// Help and the assistant's prompt name this program's own menus, pages and buttons: each name
// they give is checked against the running program and its templates.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startAppAndBrowser } from './harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const app = startAppAndBrowser();

const read = (file) => fs.readFileSync(path.join(repo, file), 'utf8');
const helpFiles = fs.readdirSync(path.join(repo, 'templates/help')).filter((f) => !f.startsWith('frame_'));
const helpText = helpFiles.map((f) => read(`templates/help/${f}`)).join('\n');

// The navigation text as the program sends it to the model.
const navigation = (() => {
  const source = read('src/assistant/page_context_table.cpp');
  const marker = 'APP_NAVIGATION = R"TEXT(';
  const start = source.indexOf(marker) + marker.length;
  return source.slice(start, source.indexOf(')TEXT"', start));
})();
// The other texts of the prompt that send the person somewhere: the how-to recipes and the
// next-step guidance, their C++ string literals joined.
const recipes = (() => {
  const source = read('src/assistant/snapshot/help_text.cpp');
  const block = source.slice(source.indexOf('HELP_RECIPES'), source.indexOf('PROFILE_HINT'));
  const guidance = read('src/assistant/page_context_table.cpp');
  const next = guidance.slice(guidance.indexOf('NEXT_STEP_GUIDANCE = {{'), guidance.indexOf('}};', guidance.indexOf('NEXT_STEP_GUIDANCE = {{')));
  return (block + next).replace(/"\s*\n\s*"/g, '');
})();

// The page descriptions kept in step with their pages so far.
const pageBlocks = (() => {
  const source = read('src/assistant/page_context_table.cpp');
  return ['DASHBOARD', 'TRANSACTIONS', 'IMPORT_STATEMENT', 'RECEIPTS', 'RECEIPTS_BILLS', 'RUNWAY'].map((name) => {
    const start = source.indexOf(`constexpr Actions ${name} = {`);
    return source.slice(start, source.indexOf('};', start)).replace(/"\s*\n\s*"/g, '');
  }).join('\n');
})();

const links = (text) => [...text.matchAll(/\[([^\]]+)\]\((\/[^)\s]*)\)/g)].map((m) => ({ label: m[1], href: m[2] }));
const quotedIn = (text, pattern) => [...text.matchAll(pattern)].map((m) => m[1]);
const lineOf = (start) => navigation.split('\n').find((line) => line.startsWith(start));

// Every page's own texts (and the addresses the program prints as it starts): a name the help
// or the prompt quotes must stand in one of them.
const templateText = (function all(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).map((entry) => {
    const file = path.join(dir, entry.name);
    return entry.isDirectory() ? all(file) : fs.readFileSync(file, 'utf8');
  }).join('\n');
})(path.join(repo, 'templates')) + read('static/js/chat.js') + read('src/core/settings/startup.cpp');

async function signedInPage() {
  const page = await app.chrome.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(app.server.base + '/');
  await page.waitForSelector('#main-nav', { state: 'attached' });
  return page;
}

test('the top bar and the menus the assistant describes are the program\'s own', async () => {
  const page = await signedInPage();
  const bar = await page.$$eval('#main-nav > ul.me-auto > li', (items) => items.map((li) => {
    const toggle = li.querySelector(':scope > .dropdown-toggle');
    return toggle
      ? { menu: toggle.innerText.trim(), items: [...li.querySelectorAll('.dropdown-item')].map((a) => [a.innerText.trim(), a.getAttribute('href')]) }
      : { label: li.innerText.trim(), href: li.querySelector('a').getAttribute('href') };
  }));
  const told = lineOf('Top bar, left to right:').split(':').slice(1).join(':').split('|').map((part) => part.trim());
  assert.equal(told.length, bar.length, `the prompt names ${told.length} entries, the bar has ${bar.length}`);
  told.forEach((part, i) => {
    const menu = /^(\w+) \(menu\)$/.exec(part);
    if (!menu) {
      assert.deepEqual(links(part).map((l) => [l.label, l.href]), [[bar[i].label, bar[i].href]], part);
      return;
    }
    assert.equal(bar[i].menu, menu[1]);
    const items = links(lineOf(`${menu[1]} menu:`)).map((l) => [l.label, l.href]);
    assert.deepEqual(items, bar[i].items, `${menu[1]} menu`);
  });
  const user = await page.$$eval('#user-menu .dropdown-item', (items) => items.map((a) => [a.innerText.trim(), a.getAttribute('href')]));
  assert.deepEqual(links(lineOf('User menu')).map((l) => [l.label, l.href]), user);
  assert.ok(await page.locator('#nuvik-toggle', { hasText: quotedIn(navigation, /This chat opens from the "([^"]+)"/g)[0] }).isVisible());
  await page.close();
});

test('every button the assistant names stands on the page it names', async () => {
  const page = await signedInPage();
  const pages = navigation.split('\n').filter((line) => line.startsWith('On ['));
  assert.ok(pages.length >= 6);
  for (const line of pages) {
    const [{ href }] = links(line);
    await page.goto(app.server.base + href);
    for (const name of quotedIn(line.slice(line.indexOf(':')), /"([^"]+)"/g)) {
      const found = page.locator('main a, main button', { hasText: name }).first();
      assert.ok(await found.isVisible().catch(() => false), `"${name}" on ${href}`);
    }
  }
  await page.close();
});

test('every page that help and the assistant link to opens', async () => {
  const page = await signedInPage();
  const hrefs = new Set([
    ...links(navigation).map((l) => l.href),
    ...quotedIn(helpText, /href="(\/[^"{]*)"/g),
  ]);
  for (const href of hrefs) {
    const response = await page.goto(app.server.base + href);
    assert.ok(response.status() < 400, `${href}: ${response.status()}`);
    const heading = await page.locator('h1').first().innerText().catch(() => '');
    assert.doesNotMatch(heading, /Page Not Found|Server Error/, href);
  }
  await page.close();
});

test('every button and page name that help and the prompt quote is one of the program\'s', () => {
  const names = [
    ...quotedIn(helpText, /“([^”]+)”/g),
    ...quotedIn(navigation, /"([^"]+)"/g),
    ...quotedIn(recipes, /(?<!\w)'([^']+)'(?!\w)/g),
    ...quotedIn(pageBlocks, /(?<!\w)'([^']+)'(?!\w)/g),
  ];
  assert.ok(names.length > 30);
  const missing = [...new Set(names)].filter((name) => !templateText.includes(name));
  assert.deepEqual(missing, []);
  // The menus they speak of are those of the bar.
  const menus = new Set([...`${helpText}\n${navigation}\n${recipes}`.matchAll(/\b([A-Z]\w+) menu\b/g)].map((m) => m[1]));
  assert.deepEqual([...menus].filter((m) => !['Planning', 'More', 'User'].includes(m)), []);
});

test('help lists its topics by their titles', async () => {
  const page = await signedInPage();
  await page.goto(app.server.base + '/help/');
  const topics = await page.$$eval('nav[aria-label="Help topics"] a', (items) => items.map((a) => [a.innerText.trim(), a.getAttribute('href')]));
  assert.ok(topics.length > 20);
  for (const [title, href] of topics) {
    assert.doesNotMatch(title, /[_-]|^[a-z]/, `${href} is listed as "${title}"`);
    await page.goto(app.server.base + href);
    assert.equal(await page.locator('[data-help-topic="coming-soon"]').count(), 0, `${href} has a page`);
  }
  await page.close();
});
