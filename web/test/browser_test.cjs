// Browser tests of the web build: headless Chromium at a phone's viewport (844 x 390 CSS
// pixels, 3 device pixels each, touch, landscape) and at a desktop's. Run by scripts/test
// (skipped, with the reason, when Chromium or the web build is missing) or on its own:
//   node web/test/browser_test.cjs [name-filter]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness.cjs');

const G = 9.80665;
const filter = process.argv[2] || '';
const native = path.join(h.root, 'build/release/app/torqueline');

function assert(cond, msg) { if (!cond) throw new Error(msg); }

// The main menu as the desktop build draws it at this size (null without a native build).
function nativeMenu(width, height) {
  if (!fs.existsSync(native)) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tl-web-'));
  const png = path.join(dir, 'menu.png');
  // Through the start-up scene, as the browser goes; the menu slides in for a moment.
  execFileSync(native, ['--headless', '--seconds', '3', '--size', `${width}x${height}`, '--screenshot', png,
                        '--store', path.join(dir, 's.db')],
               { env: { ...process.env, LP_NUM_THREADS: '4', ALSOFT_DRIVERS: 'null', SDL_AUDIODRIVER: 'dummy' },
                 stdio: 'ignore' });
  return fs.readFileSync(png);
}

// Mean absolute difference (0..255, over RGB) of two PNGs scaled to w x h, and the spread
// of the first one's pixels (a blank picture has none).
async function compare(browser, pngA, pngB, w, h2) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (a, b, w, h) => {
      const load = (src) => new Promise((ok, bad) => { const i = new Image(); i.onload = () => ok(i); i.onerror = bad; i.src = src; });
      const pixels = (img) => {
        const c = document.createElement('canvas'); c.width = w; c.height = h;
        const g = c.getContext('2d'); g.imageSmoothingQuality = 'high'; g.drawImage(img, 0, 0, w, h);
        return g.getImageData(0, 0, w, h).data;
      };
      const pa = pixels(await load(a));
      const pb = b ? pixels(await load(b)) : null;
      let diff = 0, sum = 0, sum2 = 0, n = 0;
      for (let i = 0; i < pa.length; i += 4)
        for (let k = 0; k < 3; ++k) {
          if (pb) diff += Math.abs(pa[i + k] - pb[i + k]);
          sum += pa[i + k]; sum2 += pa[i + k] * pa[i + k]; ++n;
        }
      const mean = sum / n;
      return { diff: pb ? diff / n : null, spread: Math.sqrt(sum2 / n - mean * mean) };
    }, 'data:image/png;base64,' + pngA.toString('base64'), pngB ? 'data:image/png;base64,' + pngB.toString('base64') : null, w, h2);
  } finally {
    await page.close();
  }
}

const raceButton = (w) => w.texture === 'race_button';
const isScene = (name) => (lines) => lines.find((l) => l.type === 'scene' && l.name === name);

async function menuDrawsLikeNative(ctx, viewport, label) {
  const page = await h.openGame(ctx.browser, ctx.base, { viewport });
  await h.passOverlay(page);
  await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu');
  await h.sleep(3000);  // the menu's slide-in is over
  const shot = await page.screenshot({ type: 'png' });
  const size = await page.evaluate(() => [canvas.width, canvas.height]);
  await page.close();
  const ref = nativeMenu(size[0], size[1]);
  const r = await compare(ctx.browser, shot, ref, 240, Math.round(240 * size[1] / size[0]));
  assert(r.spread > 20, `${label}: the canvas is nearly uniform (spread ${r.spread.toFixed(1)})`);
  if (!ref) return `no native build to compare with (spread ${r.spread.toFixed(1)})`;
  // Software WebGL and llvmpipe filter and blend a little differently; a wrong layout,
  // missing text or black textures differ by far more.
  assert(r.diff < 10, `${label}: differs from the native menu by ${r.diff.toFixed(2)} (of 255) per channel`);
  return `canvas ${size[0]}x${size[1]}, mean difference from native ${r.diff.toFixed(2)}/255`;
}

const tests = [
  ['phone: the main menu draws as the native build does', (ctx) => menuDrawsLikeNative(ctx, h.phone, 'phone')],
  ['desktop: the main menu draws as the native build does', (ctx) => menuDrawsLikeNative(ctx, h.desktop, 'desktop')],

  ['phone: RACE, the intro, tilt and pause by touch', async (ctx) => {
    const page = await h.openGame(ctx.browser, ctx.base, { sensor: true });
    const cdp = page.cdp;
    const tilt = async (t) => {
      // The reading a device gives when held with its screen's x axis tilted by t (in g):
      // the browser reports the force holding it up, in its portrait axes.
      const a = (await page.evaluate(() => screen.orientation.angle)) * Math.PI / 180;
      const sx = -t * G;  // along the screen's x
      await cdp.send('Emulation.setSensorOverrideReadings', { type: 'accelerometer',
        reading: { xyz: { x: sx * Math.cos(a), y: -sx * Math.sin(a), z: G * Math.sqrt(Math.max(0, 1 - t * t)) } } });
    };
    await tilt(0);
    await h.passOverlay(page);
    const race = await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu');
    await h.tapWidget(page, race);
    await h.waitTrace(page, isScene('CarScene'), 'the race scene', 60000);
    // The camera circles the car for 40 s unless touched; the race is not on yet.
    await h.waitTrace(page, (l) => l.filter((x) => x.type === 'car').length > 30, 'the car in the trace');
    let lines = await h.trace(page);
    assert(!lines.some((l) => l.type === 'car' && l.go), 'the race began before the intro ended');
    const vp = page.viewport();
    await page.touchscreen.tap(vp.width / 2, vp.height * 0.3);
    const tapped = Date.now();
    await h.waitTrace(page, (l) => l.find((x) => x.type === 'car' && x.go), 'the start after the tap', 15000);
    const startS = (Date.now() - tapped) / 1000;

    // Tilt steers: to the right, then to the left.
    const meanSteer = async () => {
      const from = (await h.trace(page)).length;
      await h.sleep(1200);
      const cars = (await h.trace(page)).slice(from).filter((l) => l.type === 'car');
      return cars.slice(cars.length / 2).reduce((s, c) => s + c.steer, 0) / Math.max(1, cars.length / 2);
    };
    // Gently: past a small steer per frame the game ignores tilt once the car is quick
    // (the threshold is per frame, so a slow software-rendered frame reaches it sooner).
    await tilt(0.05);
    const right = await meanSteer();
    await tilt(-0.05);
    const left = await meanSteer();
    await tilt(0);
    assert(right > 0.2 && left < -0.2, `tilt does not steer: ${right.toFixed(2)} deg tilted right, ${left.toFixed(2)} tilted left`);

    // The pause button stops the game's clock; frames go on.
    const pause = h.lastWidget(await h.trace(page), (w) => w.skin === 'hud_pause');
    assert(pause, 'no pause button on the race screen');
    await h.tapWidget(page, pause);
    await h.sleep(800);
    lines = await h.trace(page);
    const before = lines[lines.length - 1];
    await h.sleep(2500);
    lines = await h.trace(page);
    const after = lines[lines.length - 1];
    assert(after.frame - before.frame >= 3, `frames stopped while paused (${before.frame} -> ${after.frame})`);
    assert(after.time - before.time < 1e-6, `the game clock ran on while paused: ${before.time} -> ${after.time}`);
    await page.close();
    return `started ${startS.toFixed(1)} s after the tap; steer ${right.toFixed(2)} / ${left.toFixed(2)} deg`;
  }],

  ['phone: both pedals by two fingers while tilting (manual throttle)', async (ctx) => {
    const page = await h.openGame(ctx.browser, ctx.base, { sensor: true });
    const cdp = page.cdp;
    const a = async () => (await page.evaluate(() => screen.orientation.angle)) * Math.PI / 180;
    const angle = await a();
    const sx = -0.05 * G;  // tipped a little to the right
    await cdp.send('Emulation.setSensorOverrideReadings', { type: 'accelerometer',
      reading: { xyz: { x: sx * Math.cos(angle), y: -sx * Math.sin(angle), z: G } } });
    await h.passOverlay(page);
    const menuWidget = (texture) => (l) => h.lastWidget(l, (w) => (w.texture || '').startsWith(texture));
    await h.tapWidget(page, await h.waitTrace(page, menuWidget('side_menu_SETTINGS'), 'the side menu'));
    await h.tapWidget(page, await h.waitTrace(page, (l) => h.lastWidget(l, (w) => w.text === 'Manual'), 'the settings'));
    await h.waitTrace(page, (l) => l.find((x) => x.type === 'store' && x.key === 'tranmission' && x.value === 0), 'manual throttle stored');
    await h.tapWidget(page, await h.waitTrace(page, menuWidget('side_menu_HOME'), 'the side menu'));
    await h.tapWidget(page, await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu'));
    await h.waitTrace(page, isScene('CarScene'), 'the race scene', 60000);
    await h.waitTrace(page, (l) => l.some((x) => x.type === 'car'), 'the car');
    const vp = page.viewport();
    await page.touchscreen.tap(vp.width / 2, vp.height * 0.3);
    await h.waitTrace(page, (l) => l.find((x) => x.type === 'car' && x.go), 'the start', 15000);
    const lines = await h.trace(page);
    const size = await page.evaluate(() => [canvas.width, canvas.height]);
    const frame = lines[lines.length - 1].frame - 1;  // the last whole frame
    const buttons = lines.filter((l) => l.type === 'widget' && l.kind === 'repeat_button' && l.frame === frame);
    const at = (pred) => buttons.find((b) => pred(b.rect[0] + b.rect[2] / 2, b.rect[1] + b.rect[3] / 2));
    const gas = at((x, y) => x > size[0] * 0.75 && y > size[1] * 0.6);
    const brake = at((x, y) => x < size[0] * 0.25 && y > size[1] * 0.75);  // the pause button sits above it
    assert(gas && brake, 'no accelerator or brake pedal on the race screen');
    const point = async (w, id) => {
      const p = await h.toCss(page, w.rect[0] + w.rect[2] / 2, w.rect[1] + w.rect[3] / 2);
      return { x: p.x, y: p.y, id };
    };
    const g = await point(gas, 1), b = await point(brake, 2);
    const torque = async () => {
      const from = (await h.trace(page)).length;
      await h.sleep(1200);
      const fresh = (await h.trace(page)).slice(from);
      const cars = fresh.filter((l) => l.type === 'car');
      const tail = cars.slice(cars.length / 2);
      const last = tail[tail.length - 1] || {};
      // Which pedals were held in most frames of the second half (repeat buttons fire
      // while held).
      const pass = fresh.filter((l) => l.type === 'widget' && l.frame >= (tail[0] || {}).frame);
      const held = (w) => {
        const mine = pass.filter((l) => l.kind === w.kind && l.skin === w.skin);
        return mine.length > 0 && mine.filter((l) => l.fired).length * 2 > mine.length;
      };
      return { speed: last.speed, gear: last.gear, gas: held(gas), brake: held(brake),
               height: await page.evaluate(() => canvas.height),
               torque: tail.reduce((s, c) => s + c.torque, 0) / Math.max(1, tail.length),
               steer: tail.reduce((s, c) => s + c.steer, 0) / Math.max(1, tail.length) };
    };
    const idle = await torque();
    // One finger on the accelerator, then a second on the brake while the first stays.
    // (DevTools' touch emulation lifts fingers only all together.)
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [g] });
    const gasOnly = await torque();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [g, b] });
    const both = await torque();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const none = await torque();
    await page.close();
    const f = (r) => `${r.torque.toFixed(0)} Nm (gear ${r.gear}, ${Number(r.speed).toFixed(1)} m/s)`;
    assert(Math.abs(idle.torque) < 1e-3, `torque with no pedal held in manual mode: ${f(idle)}`);
    assert(gasOnly.gas && !gasOnly.brake && gasOnly.torque > 0, `the accelerator alone gives ${f(gasOnly)}`);
    assert(both.gas && both.brake, `two fingers (canvas ${gasOnly.height} then ${both.height} px high): accelerator ${both.gas ? '' : 'not '}held, brake ${both.brake ? '' : 'not '}held`);
    assert(both.torque < 0, `the brake pressed by a second finger gives ${f(both)}`);
    assert(!none.gas && !none.brake && Math.abs(none.torque) < 1e-3, `after both fingers lift: ${f(none)}`);
    assert([gasOnly, both].every((r) => r.steer > 0.1), 'tilt stopped steering while the pedals were held');
    return `torque ${f(idle)} idle, ${f(gasOnly)} gas, ${f(both)} both; steer ${gasOnly.steer.toFixed(2)} deg`;
  }],

  ['desktop: a click on RACE, a key ends the intro, the arrow keys steer', async (ctx) => {
    const page = await h.openGame(ctx.browser, ctx.base, { viewport: h.desktop });
    await h.passOverlay(page);
    const race = await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu');
    const [x, y, w, hh] = race.rect;
    const p = await h.toCss(page, x + w / 2, y + hh / 2);
    await page.mouse.click(p.x, p.y);
    await h.waitTrace(page, isScene('CarScene'), 'the race scene', 60000);
    await h.waitTrace(page, (l) => l.filter((c) => c.type === 'car').length > 30, 'the car in the trace');
    await page.keyboard.press('Space');
    await h.waitTrace(page, (l) => l.find((c) => c.type === 'car' && c.go), 'the start after the key', 15000);
    const steerWith = async (key) => {
      await page.keyboard.down(key);
      const from = (await h.trace(page)).length;
      await h.sleep(1200);
      const cars = (await h.trace(page)).slice(from).filter((l) => l.type === 'car');
      await page.keyboard.up(key);
      await h.sleep(600);
      return cars.slice(cars.length / 2).reduce((s, c) => s + c.steer, 0) / Math.max(1, cars.length / 2);
    };
    const right = await steerWith('ArrowRight');
    const left = await steerWith('ArrowLeft');
    await page.close();
    assert(right > 1 && left < -1, `the arrow keys do not steer: ${right.toFixed(2)} deg with Right, ${left.toFixed(2)} with Left`);
    return `steer ${right.toFixed(2)} / ${left.toFixed(2)} deg`;
  }],

  ['desktop: 90 s of each race scene simulate exactly as in the native build', async (ctx) => {
    if (!fs.existsSync(native)) return 'skipped: no native build to compare with';
    const simulation = (text) => text.split('\n').filter((l) => /"type":"(car|opponent|trigger|message)"/.test(l));
    const notes = [];
    for (const scene of ['CarScene', 'desrt', 'Map3']) {
      const args = ['--headless', '--scene', scene, '--autopilot', '--seconds', '90', '--trace-cars'];
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tl-web-'));
      execFileSync(native, [...args, '--trace', path.join(dir, 't.jsonl'), '--store', path.join(dir, 's.db')],
                   { env: { ...process.env, ALSOFT_DRIVERS: 'null', SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore' });
      const want = simulation(fs.readFileSync(path.join(dir, 't.jsonl'), 'utf8'));
      // Headless in the page: main() runs the whole race before it returns to the browser.
      const page = await ctx.browser.newPage();
      page.setDefaultTimeout(180000);
      await page.goto(`${ctx.base}/index.html?args=${encodeURIComponent([...args, '--trace', '/t.jsonl'].join(' '))}`,
                      { waitUntil: 'domcontentloaded' });
      await page.waitForFunction(() => {
        try { return Module.calledRun && FS.readFile('/t.jsonl', { encoding: 'utf8' }).includes('"type":"end"'); } catch (e) { return false; }
      }, { polling: 500, timeout: 180000 });
      const got = simulation(await page.evaluate(() => FS.readFile('/t.jsonl', { encoding: 'utf8' })));
      await page.close();
      assert(want.length > 4000, `${scene}: the native race wrote only ${want.length} simulation lines`);
      const i = want.findIndex((l, k) => l !== got[k]);
      assert(i < 0 && got.length === want.length,
             `${scene}: the browser build's race differs from line ${i < 0 ? want.length : i} of ${want.length}:\n` +
             `  native:  ${(want[i] || '').slice(0, 200)}\n  browser: ${(got[i] || '(none)').slice(0, 200)}`);
      notes.push(`${scene} ${want.length} lines`);
    }
    return `identical: ${notes.join(', ')}`;
  }],

  ['phone: progress survives a page reload', async (ctx) => {
    // A context of its own: an empty IndexedDB.
    const context = await ctx.browser.createBrowserContext();
    try {
      const page = await h.openGame(ctx.browser, ctx.base, { page: await context.newPage() });
      await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu');
      const first = (await h.trace(page)).filter((l) => l.type === 'store').map((l) => l.key);
      // On an empty store the menu stores its lap count, 3.
      assert(first.includes('NumberofLap'), `the first visit stored no lap count (${first.join(', ')})`);
      await page.waitForFunction(() => Module.storeSyncs > 0, { timeout: 10000 });
      await h.sleep(500);
      await h.openGame(ctx.browser, ctx.base, { page });  // the same address again: a reload
      await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu after the reload');
      const second = (await h.trace(page)).filter((l) => l.type === 'store').map((l) => l.key);
      // Read back, the lap count is there already: it is not stored again.
      assert(!second.includes('NumberofLap'),
             `after the reload the store started empty again (stored ${second.join(', ')})`);
      await page.close();
      return `first visit stored ${first.length} keys, the reload ${second.length}`;
    } finally {
      await context.close();
    }
  }],

  ['phone: sound reaches a running audio context after the first touch', async (ctx) => {
    const page = await h.openGame(ctx.browser, ctx.base);
    await h.waitTrace(page, (l) => l.find((x) => x.type === 'sound' && x.clip === 'menuMusic' && x.playing), 'the menu music');
    const before = await page.evaluate(() => AL.currentCtx ? AL.currentCtx.audioCtx.state : 'none');
    await h.passOverlay(page);
    await page.waitForFunction(() => AL.currentCtx && AL.currentCtx.audioCtx.state === 'running', { timeout: 10000 });
    // Listen to what leaves the game's master gain.
    const rms = await page.evaluate(() => new Promise((done) => {
      const ac = AL.currentCtx.audioCtx;
      const an = ac.createAnalyser();
      an.fftSize = 2048;
      AL.currentCtx.gain.connect(an);
      const buf = new Float32Array(an.fftSize);
      let best = 0, n = 0;
      const id = setInterval(() => {
        an.getFloatTimeDomainData(buf);
        let s = 0;
        for (const v of buf) s += v * v;
        best = Math.max(best, Math.sqrt(s / buf.length));
        if (++n === 20) { clearInterval(id); done(best); }
      }, 50);
    }));
    await page.close();
    assert(rms > 1e-3, `the audio context is running but silent (rms ${rms})`);
    return `context ${before} before the touch, running after; rms ${rms.toFixed(4)}`;
  }],
];

(async () => {
  const why = h.missing();
  if (why) {
    console.log(`web tests skipped: ${why}`);
    return;
  }
  const server = await h.serve();
  const browser = await h.launch();
  const ctx = { browser, base: `http://127.0.0.1:${server.address().port}` };
  let failed = 0, ran = 0;
  try {
    for (const [name, fn] of tests) {
      if (filter && !name.includes(filter)) continue;
      ++ran;
      const t0 = Date.now();
      try {
        const note = await fn(ctx);
        console.log(`PASS ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)${note ? ': ' + note : ''}`);
      } catch (e) {
        ++failed;
        console.log(`FAIL ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s): ${e.message}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`web tests: ${ran - failed} of ${ran} passed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
