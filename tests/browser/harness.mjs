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

// With `clock` ("YYYY-MM-DD HH:MM:SS") the server's clock starts there through libfaketime,
// and `setClock` moves it while the server runs.
function clockEnv(folder, clock) {
  if (!clock) return {};
  fs.writeFileSync(path.join(folder, 'faketime'), `@${clock}\n`);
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
      fs.writeFileSync(path.join(folder, 'faketime'), `@${text}\n`);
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
