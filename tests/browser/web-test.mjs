// The web build played in headless Chromium, as a player on a phone would: the page is loaded from
// 127.0.0.1, the start button is tapped with a finger, then a press, a hold and a release on the
// monster fire a shot. The game's state (the same dump as --dump-state, exposed to the page as
// holdfire.state()) says what happened; a screenshot is checked for the scene and the bars.
//
//   node web-test.mjs [SITE] [--screenshot FILE]      SITE: the built page (default build/web)
//
// Chromium is the system's own: $HF_CHROMIUM, else the first chromium on PATH.
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFile, stat, writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const shotAt = args.indexOf('--screenshot');
const shotFile = shotAt >= 0 ? args.splice(shotAt, 2)[1] : '';
const site = path.resolve(args[0] || path.join(here, '..', '..', 'build', 'web'));

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) ++passed; else ++failed;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  return ok;
}

function findChromium() {
  if (process.env.HF_CHROMIUM) return process.env.HF_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim(); } catch { }
  }
  throw new Error('no chromium on PATH (set HF_CHROMIUM, or run scripts/install-deps --web)');
}

// A static server for the page on a free port of 127.0.0.1 only.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
function serve(root) {
  const server = createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Content-Length': body.length });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const sleep = ms => new Promise(r => setTimeout(r, ms));
async function waitFor(page, what, fn, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const s = await page.evaluate(() => window.holdfire.state());
    if (fn(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(s).slice(0, 400)}`);
    await sleep(50);
  }
}

// Replay coordinates (canvas pixels, y up) to the page's CSS pixels.
async function toPage(page, x, y) {
  return page.evaluate(([x, y]) => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return { x: r.left + x / c.width * r.width, y: r.top + (c.height - y) / c.height * r.height };
  }, [x, y]);
}

// One finger through the page's touch events (CDP's touch input, as a phone's screen gives them).
async function touch(cdp, type, p) {
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y, id: 1 }] });
}

for (const f of ['index.html', 'holdfire.js', 'holdfire.wasm', 'holdfire.data']) {
  try { await stat(path.join(site, f)); } catch { console.error(`web-test: ${path.join(site, f)} missing: run make web`); process.exit(1); }
}

const server = await serve(site);
const url = `http://127.0.0.1:${server.address().port}/`;
const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const browser = await chromium.launch({ executablePath: findChromium(), args: flags, timeout: 60000 });
const errors = [];
try {
  // A phone held sideways: 720 x 360 CSS pixels is wider than the game, so bars stand left and right.
  const context = await browser.newContext({ viewport: { width: 720, height: 360 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  // A preference the game cannot read must cost only that value.
  await context.addInitScript(() => { if (!sessionStorage.getItem('hf-seeded')) { sessionStorage.setItem('hf-seeded', '1'); localStorage.setItem('holdfire/prefs/controlSpeed', 'f:fast'); } });
  const page = await context.newPage();
  page.on('pageerror', e => errors.push(e.message));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });

  const t0 = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.holdfireFirstPicture, null, { timeout: 60000 });
  const firstPicture = await page.evaluate(() => window.holdfireFirstPicture);
  console.log(`web-test: first frame on the canvas ${firstPicture.toFixed(0)} ms after navigation (${Date.now() - t0} ms wall)`);

  let s = await page.evaluate(() => window.holdfire.state());
  check(Array.isArray(s.screen) && s.screen[0] === 1280 && s.screen[1] === 720, 'the screen is the canvas at the device pixel ratio', JSON.stringify(s.screen));
  check((s.log || []).some(l => l.includes('holdfire/prefs/controlSpeed') && l.includes('default')), 'an unreadable preference is a log line', '');
  check(s.window === 'lobby', 'the game opens on the lobby', s.window);

  const cdp = await context.newCDPSession(page);
  const go = (s.buttons || []).find(b => b.name === 'Btn_Go');
  if (check(!!go, 'the lobby offers Btn_Go', JSON.stringify(s.buttons || []).slice(0, 200))) {
    const p = await toPage(page, go.x, go.y);
    await touch(cdp, 'touchStart', p);
    await sleep(80);
    await touch(cdp, 'touchEnd', p);
    s = await waitFor(page, 'the in-game window', st => st.window === 'ingame').catch(e => (errors.push(e.message), s));
    check(s.window === 'ingame', 'a tap on Btn_Go switches lobby -> ingame', s.window);
  }

  // The monster stands in the middle of the view; input opens half a second (30 frames) after the
  // run starts. A software-drawn page may run below 60 frames a second, so the wait counts frames.
  const startFrame = s.frame;
  const before = await waitFor(page, 'input to open', st => st.frame >= startFrame + 45, 30000);
  const mid = await toPage(page, before.screen[0] / 2, before.screen[1] / 2);
  await touch(cdp, 'touchStart', mid);
  const held = await waitFor(page, 'the scope to zoom', st => st.b_zoom === true, 15000).catch(e => (errors.push(e.message), null));
  check(!!held, 'holding the finger zooms the scope', held ? `fov ${before.camera_fov} -> ${held.camera_fov}` : '');
  await touch(cdp, 'touchMove', { x: mid.x + 2, y: mid.y + 1 });
  if (held) await waitFor(page, 'a held moment', st => st.frame >= held.frame + 10, 15000);
  await touch(cdp, 'touchEnd', { x: mid.x + 2, y: mid.y + 1 });
  const after = await waitFor(page, 'the shot', st => st.bullet < before.bullet || st.hp < before.hp, 15000)
    .catch(e => (errors.push(e.message), null));
  check(!!after, 'releasing fires a shot', after ? `bullet ${before.bullet} -> ${after.bullet}, hp ${before.hp} -> ${after.hp}` : '');

  // Sound starts with the first touch; the store is the browser's local storage.
  const audio = await page.evaluate(() => Module.hfAudio && Module.hfAudio.ctx && Module.hfAudio.ctx.state);
  check(audio === 'running', 'the first touch starts the sound', String(audio));
  const stored = await page.evaluate(() => Object.keys(localStorage).filter(k => k.startsWith('holdfire/prefs/')));
  check(stored.includes('holdfire/prefs/best_stage'), 'the preferences are saved in local storage', stored.join(' '));

  await sleep(300);
  const png = await page.screenshot();
  if (shotFile) await writeFile(shotFile, png);
  // The screenshot read back in the page: the canvas shows a scene (many colours, not one fill) and
  // the bars beside it are black.
  const look = await page.evaluate(async b64 => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const r = document.getElementById('canvas').getBoundingClientRect();
    const k = img.width / window.innerWidth;
    const colours = new Set();
    let lit = 0, n = 0;
    const data = g.getImageData(Math.ceil(r.left * k), Math.ceil(r.top * k), Math.floor(r.width * k), Math.floor(r.height * k)).data;
    for (let i = 0; i < data.length; i += 4 * 7) {
      colours.add((data[i] >> 3) << 10 | (data[i + 1] >> 3) << 5 | data[i + 2] >> 3);
      if (data[i] + data[i + 1] + data[i + 2] > 60) ++lit;
      ++n;
    }
    const bar = g.getImageData(0, 0, Math.max(1, Math.floor(r.left * k) - 1), img.height).data;
    let barMax = 0;
    for (let i = 0; i < bar.length; i += 4) barMax = Math.max(barMax, bar[i], bar[i + 1], bar[i + 2]);
    return { colours: colours.size, lit: lit / n, left: r.left, width: r.width, height: r.height, barMax };
  }, png.toString('base64'));
  check(Math.abs(look.width / look.height - 16 / 9) < 0.01 && look.left >= 30, 'the canvas keeps the game\'s aspect with bars', JSON.stringify(look));
  check(look.barMax < 8, 'the bars are black', `brightest ${look.barMax}`);
  check(look.colours >= 40 && look.lit > 0.3, 'the screenshot shows the scene', `${look.colours} colours, ${(look.lit * 100).toFixed(0)}% lit`);

  // A reload finds what was saved: the unreadable value was written over with the default.
  await page.reload();
  await page.waitForFunction(() => window.holdfireFirstPicture && window.holdfire, null, { timeout: 60000 });
  const again = await page.evaluate(() => window.holdfire.state());
  check(!(again.log || []).some(l => l.includes('reads as its default')) && again.best_stage === s.best_stage,
        'a reload reads the saved preferences', `best_stage ${again.best_stage}`);

  // Held upright, the page asks to turn the phone.
  await page.setViewportSize({ width: 390, height: 780 });
  const turn = await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
  check(turn !== 'none', 'a phone held upright is asked to turn', turn);
  check(errors.length === 0, 'no page errors', errors.join(' | '));
} catch (e) {
  check(false, 'the run', e && e.stack || String(e));
} finally {
  await browser.close();
  server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
