// Benchmarks of the web build, one "NAME VALUE UNIT" line each (run by scripts/bench when
// build/web exists):
//   web_download_kb      what the page downloads, gzipped (level 9) as a server would send it
//   web_menu_ms          from opening the page to the first frame with the main menu (phone
//                        viewport; median of 3 loads, download from localhost included)
//   web_race_fps_phone   frames a second racing Mountain Valley at the phone viewport
//                        (844x390, ratio 3), reached through the menus, the autopilot driving
//   web_race_canvas_height_phone  the drawing height the page settled at for it (780 at the
//                        ratio cap of 2, 390 at one pixel per CSS pixel)
// Frame rates are of headless Chromium's software WebGL (SwiftShader) on this machine.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness.cjs');

const raceButton = (w) => w.texture === 'race_button';

async function menuMs(ctx) {
  const page = await h.openGame(ctx.browser, ctx.base);
  const t0 = page.openedAt;
  await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu', 60000);
  const ms = Date.now() - t0;
  await page.close();
  return ms;
}

async function raceFps(ctx) {
  const page = await h.openGame(ctx.browser, ctx.base, { args: ['--autopilot'] });
  await h.passOverlay(page);
  const race = await h.waitTrace(page, (l) => h.lastWidget(l, raceButton), 'the main menu', 60000);
  await h.tapWidget(page, race);
  await h.waitTrace(page, (l) => l.find((x) => x.type === 'scene' && x.name === 'CarScene'), 'the race', 90000);
  const vp = page.viewport();
  await page.touchscreen.tap(vp.width / 2, vp.height * 0.3);  // ends the intro
  await h.waitTrace(page, (l) => l.find((x) => x.type === 'car' && x.go), 'the start', 30000);
  await h.sleep(6000);  // the page lowers the drawing resolution while frames are slow
  const frameNow = async () => { const l = await h.trace(page); return l[l.length - 1].frame; };
  const f0 = await frameNow(), t0 = Date.now();
  await h.sleep(10000);
  const f1 = await frameNow(), t1 = Date.now();
  const size = await page.evaluate(() => [canvas.width, canvas.height]);
  await page.close();
  return { fps: (f1 - f0) / ((t1 - t0) / 1000), size };
}

(async () => {
  const why = h.missing();
  if (why) {
    console.log(`web benchmarks skipped: ${why}`);
    return;
  }
  let bytes = 0;
  for (const f of fs.readdirSync(h.webDir))
    bytes += zlib.gzipSync(fs.readFileSync(path.join(h.webDir, f)), { level: 9 }).length;
  console.log(`web_download_kb ${(bytes / 1024).toFixed(0)} KB`);

  const server = await h.serve();
  const browser = await h.launch();
  const ctx = { browser, base: `http://127.0.0.1:${server.address().port}` };
  try {
    const runs = [];
    for (let i = 0; i < 3; ++i) runs.push(await menuMs(ctx));
    runs.sort((a, b) => a - b);
    console.log(`web_menu_ms ${runs[1]} ms`);
    const race = await raceFps(ctx);
    console.log(`web_race_fps_phone ${race.fps.toFixed(1)} fps`);
    console.log(`web_race_canvas_height_phone ${race.size[1]} px`);
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
