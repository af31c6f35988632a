// Starts the real program in a throw-away program folder and drives Debian's chromium.
import { before, after } from 'node:test';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function waitForServer(url, child, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`server exited with ${child.exitCode}`);
    try {
      const res = await fetch(url, { redirect: 'manual' });
      if (res.status > 0) return;
    } catch { /* not up yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('server did not start in time');
}

const FAKETIME_LIBRARY = '/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1';

// With `clock` ("YYYY-MM-DD HH:MM:SS") the server's clock starts there through libfaketime and
// runs on from there. `setClock` sets it while the server runs; `advanceClock` moves it on from
// where it has run to. The file is replaced whole, so the server never reads half of it.
function writeClock(folder, clock) {
  const file = path.join(folder, 'faketime');
  fs.writeFileSync(`${file}.new`, `@${clock}\n`);
  fs.renameSync(`${file}.new`, file);
  return { clock, setAt: Date.now() };
}

function clockAfter({ clock, setAt }, seconds) {
  const [day, time] = clock.split(' ');
  const moved = new Date(Date.parse(`${day}T${time}Z`) + (Date.now() - setAt) + seconds * 1000);
  return moved.toISOString().slice(0, 19).replace('T', ' ');
}

function clockEnv(folder, clock) {
  if (!clock) return {};
  return {
    LD_PRELOAD: FAKETIME_LIBRARY,
    FAKETIME_TIMESTAMP_FILE: path.join(folder, 'faketime'),
    FAKETIME_NO_CACHE: '1',
  };
}

// A source run keeps its data beside the program, so each test run gets its own folder.
// The session records live in the temporary folder, so each server gets its own: a server on
// a set clock would otherwise see its sessions pruned by another server on the real one.
// `env(folder)` may add settings that depend on that folder.
export async function startServer({ env = () => ({}), clock } = {}) {
  const binary = process.env.CORBALT_BINARY || path.join(repo, 'build', 'release', 'corbalt');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'corbalt-browser-'));
  fs.copyFileSync(binary, path.join(folder, 'corbalt'));
  fs.chmodSync(path.join(folder, 'corbalt'), 0o755);
  fs.symlinkSync(path.join(repo, 'templates'), path.join(folder, 'templates'));
  fs.symlinkSync(path.join(repo, 'static'), path.join(folder, 'static'));
  const port = await freePort();
  let clockSet = clock && writeClock(folder, clock);
  const child = spawn(path.join(folder, 'corbalt'), [], {
    cwd: folder,
    env: {
      ...process.env, PORT: String(port), LAUNCHED_BY_LAUNCHER: '1', HOME: folder, TMPDIR: folder,
      ...clockEnv(folder, clock), ...env(folder),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const base = `http://127.0.0.1:${port}`;
  await waitForServer(base + '/favicon.ico', child);
  return {
    base,
    folder,
    output: () => output,
    setClock(text) {
      clockSet = writeClock(folder, text);
    },
    advanceClock(seconds) {
      clockSet = writeClock(folder, clockAfter(clockSet, seconds));
    },
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

// Playwright starts chromium with a fresh temporary profile of its own.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  return {
    browser,
    async close() {
      await browser.close();
    },
  };
}

// One server and one browser for the tests of a file: started before the first test and
// stopped after the last. Tests read `app.server` and `app.chrome` once it has started.
export function startAppAndBrowser(serverOptions) {
  const app = {};
  before(async () => {
    app.server = await startServer(serverOptions);
    app.chrome = await launchBrowser();
  });
  after(async () => {
    await app.chrome?.close();
    await app.server?.stop();
  });
  return app;
}

const AXE_SCRIPT = path.join(repo, 'node_modules', 'axe-core', 'axe.min.js');
const WCAG_21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// Pages opened in `context` from now on carry the rule engine from their start, before their own
// scripts: a context that audits many pages takes it so, as putting it into a page afterwards
// costs more than the audit itself. Elsewhere `accessibilityFaults` puts it in.
export function auditEveryPage(context) {
  return context.addInitScript({ path: AXE_SCRIPT });
}

// Runs the rule engine's WCAG 2.1 A and AA rules on the page as it stands and returns the
// violations that shut someone out (critical or serious), one line per element.
export async function accessibilityFaults(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE_SCRIPT });
  const violations = await page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return result.violations;
  }, WCAG_21_AA);
  return violations
    .filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .flatMap((v) => v.nodes.map((n) => `${v.id} at ${n.target.join(' ')}: ${n.failureSummary.split('\n').slice(1).join(' ').trim()}`));
}

// Opens the form at `url` (a whole address), fills its fields ([selector, value]; a select takes
// its value, { label } or { index }, a file field a { name, mimeType, buffer }) and sends it,
// waiting for the page that answers.
export async function submitForm(page, url, fields, button = 'main form button[type="submit"]') {
  await page.goto(url);
  for (const [selector, value] of fields) {
    const tag = await page.locator(selector).evaluate((el) => el.tagName);
    if (tag === 'SELECT') await page.selectOption(selector, value);
    else if (value.buffer) await page.setInputFiles(selector, value);
    else await page.fill(selector, value);
  }
  await Promise.all([page.waitForEvent('load'), page.click(button)]);
}

// Seeds through the forms at `base`: a row whose add also files the keyword rule "fuel", then one
// of each planning record (an income source, a budget, the monthly bill [name, amount] `bill`, a
// goal, a reminder) and a runway period of March 2026 filled from them.
export async function seedRuleAndPlans(page, base, [bill, billAmount]) {
  await page.goto(base + '/transactions/add');
  await page.fill('#description', 'Fuel stop');
  await page.fill('#amount', '60');
  await page.selectOption('#category_id', { index: 1 });
  await page.check('#create_mapping');
  await page.fill('input[name="mapping_keyword"]', 'fuel');
  await Promise.all([page.waitForEvent('load'), page.click('main form button[type="submit"]')]);
  const submit = (url, fields) => submitForm(page, base + url, fields);
  await submit('/income/add', [['#name', 'Salary'], ['#amount', '2400'], ['#frequency', 'monthly']]);
  await submit('/budgets/add', [['#category_id', { index: 1 }], ['#amount', '300']]);
  await submit('/subscriptions/add', [['#name', bill], ['#amount', billAmount], ['#billing_cycle', 'monthly'], ['#next_payment_date', '2026-03-15'], ['#category_id', { index: 1 }]]);
  await submit('/goals/add', [['#name', 'Emergency fund'], ['#target_amount', '5000']]);
  await submit('/reminders/add', [['#title', 'Water plants'], ['#due_date', '2026-03-12']]);
  await submit('/runway/period/new', [['#start_date', '2026-03-01'], ['#end_date', '2026-03-31']]);
  await Promise.all([page.waitForEvent('load'), page.click('button:has-text("Fill")')]);
}

// The trimmed text of the first element the selector finds.
export async function textOf(page, selector) {
  return (await page.locator(selector).first().innerText()).trim();
}

// A one-page PDF whose text layer holds the lines, top to bottom.
export function textPdf(lines) {
  const escape = (s) => s.replace(/[\\()]/g, (c) => '\\' + c);
  const stream = lines.map((line, i) => `BT /F1 11 Tf 60 ${740 - i * 18} Td (${escape(line)}) Tj ET`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let pdf = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  pdf += offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('');
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

// A till receipt's lines, as a text PDF carries them: four items, 20.00 in all.
export const TILL = [
  'CORNER MARKET', '123 Main Street', 'Anytown', '03/10/2025 10:15', 'Cashier 4',
  'Whole Milk 3.99', 'Rye Bread 4.01', 'Cheddar Block 6.50', 'Green Apples 4.50',
  'SUBTOTAL 19.00', 'TAX 1.00', 'TOTAL 20.00', 'VISA 20.00', 'CHANGE 0.00', 'Items sold 4',
  'TC# 1234', 'Thank you', 'Come again', 'www.corner.example',
];
