// Shared by the browser tests and benchmarks: serves build/web from memory on a free port,
// starts headless Chromium with WebGL 2 in software, opens the game with its trace on and
// reads that trace back from the page's file system.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const root = path.resolve(__dirname, '../..');
let webDir = process.env.WEB_DIR || path.join(root, 'build/web');
const deps = path.join(root, 'build/web-deps');

function findChromium() {
  for (const p of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'])
    if (p && fs.existsSync(p)) return p;
  return null;
}

// What is missing for the browser tests, or null when they can run.
function missing() {
  if (!findChromium()) return 'chromium is not installed';
  if (!fs.existsSync(path.join(webDir, 'torqueline.wasm'))) return 'no web build (run scripts/web-build)';
  if (!fs.existsSync(path.join(deps, 'node_modules/puppeteer-core'))) return 'puppeteer-core is not installed (run scripts/web-build)';
  return null;
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.json': 'application/json', '.svg': 'image/svg+xml', '.data': 'application/octet-stream' };

function serve() {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
      const file = path.join(webDir, path.normalize(name));
      if (!file.startsWith(webDir) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      fs.createReadStream(file).pipe(res);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function launch() {
  const puppeteer = require(path.join(deps, 'node_modules/puppeteer-core'));
  return puppeteer.launch({
    executablePath: findChromium(),
    headless: 'new',
    args: ['--no-sandbox', '--use-angle=' + (process.env.WEB_ANGLE || 'swiftshader'), '--enable-unsafe-swiftshader',
           '--ignore-gpu-blocklist', '--disable-background-timer-throttling', '--disable-renderer-backgrounding'],
  });
}

const phone = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const desktop = { width: 1280, height: 720, deviceScaleFactor: 1, isMobile: false, hasTouch: false };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Opens the game in a new page. `args`: game options; `sensor`: set up an overridable
// accelerometer before the page loads (the browser reads it as device motion).
async function openGame(browser, base, { viewport = phone, args = [], sensor = false, page = null,
                                          query = '' } = {}) {
  page = page || await browser.newPage();
  page.logs = page.logs || [];
  if (!page.listening) {
    page.on('console', (m) => page.logs.push(m.text()));
    page.on('pageerror', (e) => page.logs.push('pageerror: ' + e.message + '\n' + e.stack));
    page.listening = true;
  }
  await page.setViewport(viewport);
  if (sensor) {
    page.cdp = page.cdp || await page.target().createCDPSession();
    await page.cdp.send('Emulation.setSensorOverrideEnabled',
                        { enabled: true, type: 'accelerometer', metadata: { available: true } });
  }
  const all = ['--trace', '/trace.jsonl', '--trace-gui', '--trace-cars', ...args];
  const url = `${base}/index.html?args=${encodeURIComponent(all.join(' '))}${query}`;
  page.openedAt = Date.now();
  page.traceLines = [];
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// The trace so far, as objects. Reads only what was added since the last call.
async function trace(page) {
  const text = await page.evaluate(() => {
    if (typeof Module === 'undefined' || !Module.calledRun || !Module._fflush) return '';
    Module._fflush(0);
    let stream;
    try {
      // The game writes its trace beside the final name and moves it there at the end.
      let name = '/trace.jsonl';
      if (!FS.analyzePath(name).exists) {
        const temp = FS.readdir('/').find((f) => f.startsWith('.trace.jsonl.'));
        if (!temp) return '';
        name = '/' + temp;
      }
      const size = FS.stat(name).size;
      const from = window.traceRead || 0;
      if (size <= from) return '';
      const buf = new Uint8Array(size - from);
      stream = FS.open(name, 'r');
      FS.read(stream, buf, 0, buf.length, from);
      // Only whole lines: the rest is read next time.
      let end = buf.lastIndexOf(10) + 1;
      window.traceRead = from + end;
      return new TextDecoder().decode(buf.subarray(0, end));
    } catch (e) {
      return '';
    } finally {
      if (stream) FS.close(stream);
    }
  });
  page.traceLines = page.traceLines || [];
  for (const l of text.split('\n')) if (l) page.traceLines.push(JSON.parse(l));
  return page.traceLines;
}

// Polls the trace until `pred(lines)` gives something truthy; returns it.
async function waitTrace(page, pred, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const lines = await trace(page);
    const got = pred(lines);
    if (got) return got;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}\n` + page.logs.slice(-15).join('\n'));
    await sleep(100);
  }
}

// The last frame's widgets with this text (the GUI draws every frame).
function lastWidget(lines, pred) {
  for (let i = lines.length - 1; i >= 0; --i)
    if (lines[i].type === 'widget' && pred(lines[i])) return lines[i];
  return null;
}

// A screen-pixel point of the canvas in CSS pixels, for touches.
async function toCss(page, x, y) {
  const k = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return c.getBoundingClientRect().width / c.width;
  });
  return { x: x * k, y: y * k };
}

async function tapWidget(page, widget) {
  const [x, y, w, h] = widget.rect;
  const p = await toCss(page, x + w / 2, y + h / 2);
  await page.touchscreen.tap(p.x, p.y);
}

// Leaves the start overlay as a player does: a touch (phone) or a click (desktop).
async function passOverlay(page) {
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun, { timeout: 60000 });
  const box = await page.evaluate(() => { const r = document.getElementById('overlay').getBoundingClientRect(); return [r.width, r.height]; });
  if (page.viewport().hasTouch) await page.touchscreen.tap(box[0] / 2, box[1] / 2);
  else await page.mouse.click(box[0] / 2, box[1] / 2);
}

module.exports = { root, webDir, missing, serve, launch, phone, desktop, sleep, openGame, trace, waitTrace,
                   lastWidget, toCss, tapWidget, passOverlay };
