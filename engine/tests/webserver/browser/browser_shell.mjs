// Drives Debian's chromium (through playwright-core) against a real engine:
// the page loads and shows "Connected"; screenshots of its live program and
// preview show the colours the engine renders, and a take pressed on the
// page changes the program's; a cut's bus events arrive; and after an engine
// restart the page reconnects within about 2 s.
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

// The colour at the centre of an element as a screenshot shows it, read back
// by decoding the screenshot in the page itself.
async function centreColour(page, selector) {
  const png = await page.locator(selector).screenshot();
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(image.width >> 1, image.height >> 1, 1, 1).data.slice(0, 3));
  }, png.toString('base64'));
}

// Encoding shifts a solid colour a little; the named channel stays high and
// the others low.
const COLOURS = { red: 0, green: 1, blue: 2 };
function looksLike([r, g, b], name) {
  const channels = [r, g, b];
  return channels.every((value, index) => (index === COLOURS[name] ? value > 180 : value < 80));
}

async function waitForColour(page, selector, name, deadlineMs) {
  const until = Date.now() + deadlineMs;
  let seen = null;
  while (Date.now() < until) {
    seen = await centreColour(page, selector);
    if (looksLike(seen, name)) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${selector} never showed ${name}; last seen rgb(${seen})`);
}

async function command(page, body) {
  const reply = await page.evaluate((sent) => window.orvaneUi.sendCommand(sent), body);
  if (reply.type === 'error') throw new Error(`${body.cmd} failed: ${reply.message}`);
  return reply;
}

function solid(bus, color) {
  return { cmd: 'layer.add', screen_id: 'main', bus, source: { type: 'solid', color } };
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

  // Red goes to program and blue waits on preview; the page's live pictures
  // come from the engine's encoded atlas stream. Layers go straight to their
  // bus: a cut is applied by the frame loop, so a layer added right after
  // one could land before it.
  await command(page, solid('pgm', [1, 0, 0, 1]));
  await command(page, solid('pvw', [0, 0, 1, 1]));
  await waitForColour(page, '#pgm-canvas', 'red', 20000);
  await waitForColour(page, '#pvw-canvas', 'blue', 10000);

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
    if (cmd === 'switcher.take') await waitForColour(page, '#pgm-canvas', 'blue', 10000);
  }
  if (replies['switcher.cut'] !== 'error') {
    await page.locator('#recent-events').filter({ hasText: 'bus_layers_changed' }).waitFor({ timeout: 10000 });
  }

  // Every attempt the page makes to open the command socket, timed by the
  // page itself (refused attempts never reach the browser's network events).
  await page.evaluate(() => {
    window.commandSocketAttempts = [];
    const Original = window.WebSocket;
    window.WebSocket = class extends Original {
      constructor(url, ...rest) {
        super(url, ...rest);
        if (new URL(url, location.href).pathname === '/ws') window.commandSocketAttempts.push(Date.now());
      }
    };
  });
  const attemptTimes = () => page.evaluate(() => window.commandSocketAttempts);
  await stopEngine(engine);
  engine = null;
  await badge.filter({ hasText: /^Disconnected$/ }).waitFor({ timeout: 10000 });
  // Two retries while the engine is down show the cadence.
  const down = Date.now();
  while ((await attemptTimes()).length < 2 && Date.now() - down < 10000) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  engine = startEngine(port);
  await waitForHttp(url, 15000);
  const back = Date.now();
  await badge.filter({ hasText: /^Connected$/ }).waitFor({ timeout: 10000 });
  const reconnectMs = Date.now() - back;
  // Retries every 2 s with no back-off: each gap between attempts is about
  // 2 s, and the page is back within one gap of the engine answering (the
  // margins cover a loaded two-core machine).
  const attempts = await attemptTimes();
  const gaps = attempts.slice(1).map((at, index) => at - attempts[index]);
  if (gaps.length === 0) throw new Error('the page did not retry while the engine was down');
  for (const gap of gaps) {
    if (gap < 1500 || gap > 3500) throw new Error(`retries ${gaps.join(', ')} ms apart, not every 2 s`);
  }
  if (reconnectMs > 4000) throw new Error(`reconnected only after ${reconnectMs} ms`);
  console.log(`browser shell: take ${replies['switcher.take']}, cut ${replies['switcher.cut']}, retries ${gaps.join(', ')} ms apart, reconnected in ${reconnectMs} ms`);
} catch (error) {
  console.error(`browser shell failed: ${error.stack || error}`);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  if (engine) await stopEngine(engine);
  rmSync(home, { recursive: true, force: true });
}
