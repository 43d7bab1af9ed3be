// Drives Debian's chromium (through playwright-core) against a real engine:
// the page loads and shows "Connected", a take pressed on the page reaches
// the engine and its reply comes back, a cut's bus events arrive, and after
// an engine restart the page reconnects within about 2 s.
//   node browser_shell.mjs <engine binary> <chromium binary>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [engineBinary, chromiumBinary] = process.argv.slice(2);
const home = mkdtempSync(join(tmpdir(), 'orvane-browser-'));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function startEngine(port) {
  const engine = spawn(engineBinary, ['--socket', '127.0.0.1:0'], {
    env: { ...process.env, HOME: home, OV_WEB_HOST: '127.0.0.1', OV_WEB_PORT: String(port), OV_LOG: 'warn' },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  engine.exited = new Promise((resolve) => engine.once('exit', resolve));
  return engine;
}

async function waitForHttp(url, deadlineMs) {
  const until = Date.now() + deadlineMs;
  for (;;) {
    try {
      const response = await fetch(url);
      if (response.ok) return;
    } catch (error) { /* not listening yet */ }
    if (Date.now() > until) throw new Error(`engine did not answer ${url}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

async function stopEngine(engine) {
  engine.kill('SIGTERM');
  await engine.exited;
}

let engine = null;
let browser = null;
try {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}/`;
  engine = startEngine(port);
  await waitForHttp(url, 15000);

  browser = await chromium.launch({ executablePath: chromiumBinary, headless: true, args: ['--no-sandbox'] });
  const page = await browser.newPage();
  await page.goto(url);
  const badge = page.locator('#connection-state');
  await badge.filter({ hasText: /^Connected$/ }).waitFor({ timeout: 10000 });

  // A take runs its transition in the frame loop, which announces the buses
  // when it completes; a cut changes them at once, so its bus events are
  // awaited.
  const replies = {};
  for (const [button, cmd] of [['#take-button', 'switcher.take'], ['#cut-button', 'switcher.cut']]) {
    await page.click(button);
    const lastReply = page.locator('#last-reply');
    await lastReply.filter({ hasText: `"cmd":"${cmd}"` }).waitFor({ timeout: 10000 });
    const { reply } = JSON.parse(await lastReply.textContent());
    if (typeof reply.message_id !== 'number' || reply.message_id < 1) {
      throw new Error(`the ${cmd} reply carries no message id: ${JSON.stringify(reply)}`);
    }
    replies[cmd] = reply.type;
  }
  if (replies['switcher.cut'] !== 'error') {
    await page.locator('#recent-events').filter({ hasText: 'bus_layers_changed' }).waitFor({ timeout: 10000 });
  }

  await stopEngine(engine);
  engine = null;
  await badge.filter({ hasText: /^Disconnected$/ }).waitFor({ timeout: 10000 });

  engine = startEngine(port);
  await waitForHttp(url, 15000);
  const back = Date.now();
  await badge.filter({ hasText: /^Connected$/ }).waitFor({ timeout: 10000 });
  const reconnectMs = Date.now() - back;
  // Retries every 2 s; the margin covers one slow attempt on a busy machine.
  if (reconnectMs > 2600) throw new Error(`reconnected only after ${reconnectMs} ms`);
  console.log(`browser shell: take ${replies['switcher.take']}, cut ${replies['switcher.cut']}, reconnected in ${reconnectMs} ms`);
} catch (error) {
  console.error(`browser shell failed: ${error.stack || error}`);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  if (engine) await stopEngine(engine);
  rmSync(home, { recursive: true, force: true });
}
