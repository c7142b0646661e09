// The web build played in headless Chromium as a player on a phone would. The page is served by the
// project's own server (scripts/serve-web, 127.0.0.1 only, compressed copies), in a phone-shaped
// context (touch, a device pixel ratio near 3, 915 x 412 CSS pixels):
//   1. first visit, held sideways: the canvas fills the page with no bars and the lobby's banner strip
//      is drawn where the game lays it out (hidden in a run, as in the window); a tap on Btn_Go, a shot by
//      touch (the phone vibrates), two more until the result window; its share goes to the share
//      sheet with one PNG of the canvas's size, and downloads where there is no sheet. The bytes the
//      browser received stay under the cap; the manifest is valid, with a wide and a narrow install
//      screenshot of the sizes it gives, and the service worker activates.
//   The stored data is asked to be kept (navigator.storage.persist, counted) at the first purchase
//   of the profile (section 2), once; the options show INSTALL after a synthetic beforeinstallprompt,
//   and its tap calls the offer's prompt() (section 3).
//   2. a second page on the same profile: it says progress is not being saved, and a purchase in it
//      changes nothing stored; once the first page is closed a new page owns the profile. In that
//      page the storage fills up between the keys of a purchase: after a reload the stored profile
//      holds all of the purchase or none of it.
//   3. the vibration switch off in the options, then the network gone: the page reloads from its
//      offline copy into the lobby with the stored profile; held upright it fills the page again, with
//      its banner strip, and a shot does not vibrate.
//   4. a second build on the server (the built page copied, re-stamped with a new build id): a
//      5-second session after the deploy asks for version.json past the worker, and its lobby offers
//      "Update ready — tap to restart" once the new build is in its own cache; a page in a run shows
//      nothing; the tap restarts into the new build, with only its cache left.
//   5. a browser without WebGL 2: the page says so, with no hint meant for the desktop.
//   6. the score server's client on the page, against a stubbed server on another origin
//      (scoresOnThePage).
// The game's state is the same dump as --dump-state, exposed to the page as holdfire.state().
//
//   node web-test.mjs [SITE] [--screenshot FILE]      SITE: the built page (default build/web)
// --screenshot keeps the page at 915x412, 412x915 and 1280x720 as FILE with -915x412 etc. before
// its extension.
//
// Chromium is the system's own: $HF_CHROMIUM, else the first chromium on PATH.
import { chromium } from 'playwright-core';
import { spawn, execFileSync } from 'node:child_process';
import { cp, mkdtemp, readFile, rm, stat, symlink, unlink, writeFile } from 'node:fs/promises';
import os from 'node:os';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..', '..');
const args = process.argv.slice(2);
const shotAt = args.indexOf('--screenshot');
const shotFile = shotAt >= 0 ? args.splice(shotAt, 2)[1] : '';
const site = path.resolve(args[0] || path.join(repo, 'build', 'web'));
// What a first visit may transfer, headers and bodies, as the browser counted them.
const FIRST_VISIT_CAP = 1.2e6;
const PHONE = { width: 915, height: 412 };
const PHONE_DPR = 2.625;
const MAX_SCALE = 2;  // the page's cap on canvas pixels per CSS pixel

let passed = 0, failed = 0;
const began = Date.now();
function check(ok, what, detail = '') {
  if (ok) ++passed; else ++failed;
  const at = ((Date.now() - began) / 1000).toFixed(1).padStart(5);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${at}s ${what}${detail ? ': ' + detail : ''}`);
  return ok;
}

function findChromium() {
  if (process.env.HF_CHROMIUM) return process.env.HF_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim(); } catch { }
  }
  throw new Error('no chromium on PATH (set HF_CHROMIUM, or run scripts/install-deps --web)');
}

// The project's server on `port` (0: a free one), serving whatever `root` links to.
function startServer(root, port) {
  const child = spawn(path.join(repo, 'scripts', 'serve-web'), ['--quiet', '--port', String(port), root],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', d => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ child, port: Number(m[1]), url: m[0] });
    });
    child.on('exit', code => reject(new Error(`serve-web exited (${code}) before it listened`)));
  });
}
function stopServer(s) {
  if (s.child.exitCode !== null || s.child.signalCode !== null) return Promise.resolve();
  return new Promise(resolve => { s.child.once('exit', resolve); s.child.kill('SIGTERM'); });
}

const sleep = ms => new Promise(r => setTimeout(r, ms));
const state = page => page.evaluate(() => window.holdfire.state());
async function waitFor(page, what, fn, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const s = await state(page);
    if (fn(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(s).slice(0, 400)}`);
    await sleep(50);
  }
}
// `n` more frames of the game.
async function frames(page, n) {
  const s = await state(page);
  return waitFor(page, `${n} frames`, st => st.frame >= s.frame + n, 15000);
}
async function started(page) {
  await page.waitForFunction(() => window.holdfireFirstPicture && window.holdfire, null, { timeout: 60000 });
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
// A tap on the button of that name that takes a click now; false when there is none.
async function tap(page, cdp, name) {
  const s = await state(page);
  const b = (s.buttons || []).find(b => b.name === name);
  if (!b) return false;
  const p = await toPage(page, b.x, b.y);
  await touch(cdp, 'touchStart', p);
  await sleep(60);
  await touch(cdp, 'touchEnd', p);
  return true;
}
async function tapUntil(page, cdp, name, what, fn) {
  if (!check(await tap(page, cdp, name), `${name} takes a tap`, JSON.stringify((await state(page)).buttons || []).slice(0, 300))) return null;
  return waitFor(page, what, fn).catch(e => (check(false, what, e.message), null));
}

// Press in the middle, hold until the scope zooms, drag by (dx, dy) CSS pixels, lift: one shot.
async function shoot(page, cdp, dx = 2, dy = 1) {
  const before = await state(page);
  const mid = await toPage(page, before.screen[0] / 2, before.screen[1] / 2);
  await touch(cdp, 'touchStart', mid);
  const held = await waitFor(page, 'the scope to zoom', st => st.b_zoom === true, 15000);
  for (let i = 1; i <= 4; ++i) {
    await touch(cdp, 'touchMove', { x: mid.x + dx * i / 4, y: mid.y + dy * i / 4 });
    await sleep(30);
  }
  await waitFor(page, 'a held moment', st => st.frame >= held.frame + 10, 15000);
  await touch(cdp, 'touchEnd', { x: mid.x + dx, y: mid.y + dy });
  const after = await waitFor(page, 'the shot', st => st.bullet < before.bullet || st.hp < before.hp, 15000);
  return { before, held, after };
}
// Input opens half a second (30 frames) after a stage is set up and after each shot's zoom-out;
// a software-drawn page may run below 60 frames a second, so the wait counts frames.
async function inputOpen(page, frames = 40) {
  const s = await state(page);
  return waitFor(page, 'input to open', st => st.frame >= s.frame + frames && st.b_zoom === false, 30000);
}

// The page out of sight, as a phone's home button or an incoming call does it: document.hidden and
// its visibilitychange (headless Chromium never hides a page of its own).
async function setHidden(page, hidden) {
  await page.evaluate(h => {
    if (h) {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    } else {
      delete document.hidden;
      delete document.visibilityState;
    }
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}
const audioState = page => page.evaluate(() => Module.hfAudio && Module.hfAudio.ctx && Module.hfAudio.ctx.state);

// Two screenshots of the page compared as the window's pictures are (bench/sdl/compare-shots.py): a
// pixel of either passes when the other has one of nearly its colour (each channel within 8) at
// most 2 pixels away. The count of pixels that differ and of those that fail.
async function comparePictures(page, a, b) {
  return page.evaluate(async ([a, b]) => {
    const decode = async b64 => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const [p, q] = [await decode(a), await decode(b)];
    if (p.w !== q.w || p.h !== q.h) return { differ: -1, fail: -1, size: [p.w, p.h, q.w, q.h] };
    const near = (x, y, from, to) => {
      const i = (y * p.w + x) * 4;
      for (let yy = Math.max(0, y - 2); yy <= Math.min(p.h - 1, y + 2); ++yy)
        for (let xx = Math.max(0, x - 2); xx <= Math.min(p.w - 1, x + 2); ++xx) {
          const j = (yy * p.w + xx) * 4;
          if (Math.abs(from[i] - to[j]) <= 8 && Math.abs(from[i + 1] - to[j + 1]) <= 8 && Math.abs(from[i + 2] - to[j + 2]) <= 8) return true;
        }
      return false;
    };
    let differ = 0, fail = 0;
    for (let y = 0; y < p.h; ++y)
      for (let x = 0; x < p.w; ++x) {
        const i = (y * p.w + x) * 4;
        if (p.d[i] === q.d[i] && p.d[i + 1] === q.d[i + 1] && p.d[i + 2] === q.d[i + 2]) continue;
        ++differ;
        if (!near(x, y, p.d, q.d) || !near(x, y, q.d, p.d)) ++fail;
      }
    return { differ, fail, size: [p.w, p.h] };
  }, [a.toString('base64'), b.toString('base64')]);
}
const glContext = (page, what) => page.evaluate(what => {
  const gl = document.getElementById('canvas').getContext('webgl2');
  window.hfLoseContext = window.hfLoseContext || gl.getExtension('WEBGL_lose_context');
  if (what === 'lose') window.hfLoseContext.loseContext();
  if (what === 'restore') window.hfLoseContext.restoreContext();
  return { lost: gl.isContextLost(), error: gl.getError() };
}, what);
// The WebGL context lost and given back: while it is away nothing runs; after, the renderer is
// rebuilt and the picture is the one before. Returns the figures for the check's detail.
// `still`: nothing on the screen moves, so the pictures must match; else (the zoomed scope sways
// between the two) the picture after is the game's, still zoomed.
async function loseAndRestore(page, what, still) {
  await frames(page, 3);
  const before = await page.screenshot();
  const lost = await glContext(page, 'lose');
  await sleep(300);  // the browser tells the page a moment later
  const during = await state(page);
  await sleep(400);
  const later = await state(page);
  await glContext(page, 'restore');
  const resumed = await frames(page, 4).catch(() => null);
  const after = await page.screenshot();
  const now = await glContext(page, 'look');
  const diff = await comparePictures(page, before, after);
  const same = still ? diff.fail === 0 : !!resumed && resumed.b_zoom === true;
  check(lost.lost && during.frame === later.frame && !now.lost && now.error === 0 && !!resumed && same,
        `${what}: the WebGL context lost and restored, the game waits meanwhile and then draws ${still ? 'the same picture' : 'on'}`,
        `lost ${lost.lost}, frames ${during.frame} -> ${later.frame} while lost; after: lost ${now.lost}, error ${now.error}, zoomed ${resumed && resumed.b_zoom}; ` +
        `${diff.differ} pixels differ, ${diff.fail} beyond 2 px`);
  if (!still) await looksLikeTheGame(page, `${what} after the context came back`, '');
}

// A phone's interruptions in a run, input open: the notification shade pulled down mid-aim (the
// browser cancels the touch), then the page hidden for 2 s (the home button, a call).
async function interruptionsInARun(page, cdp) {
  await inputOpen(page);
  let before = await state(page);
  const mid = await toPage(page, before.screen[0] / 2, before.screen[1] / 2);
  await touch(cdp, 'touchStart', mid);
  const zoomed = await waitFor(page, 'the scope to zoom', st => st.b_zoom === true, 15000).catch(() => null);
  await touch(cdp, 'touchMove', { x: mid.x + 3, y: mid.y + 2 });
  if (zoomed) await loseAndRestore(page, 'zoomed', false);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  let after = await frames(page, 20);
  check(!!zoomed && after.bullet === before.bullet && after.hp === before.hp && after.b_zoom === false && after.camera_fov === 60 &&
        after.window === 'ingame', 'a touch cancelled while zoomed fires nothing and the scope zooms out',
        `zoomed ${!!zoomed}; bullet ${before.bullet} -> ${after.bullet}, hp ${before.hp} -> ${after.hp}, b_zoom ${after.b_zoom}, fov ${after.camera_fov}`);

  const ran = await page.evaluate(() => window.hfFrameCallbacks);
  await setHidden(page, true);
  await sleep(300);
  const hid = { audio: await audioState(page), state: await state(page), callbacks: await page.evaluate(() => window.hfFrameCallbacks) };
  await sleep(2000);
  const later = { state: await state(page), callbacks: await page.evaluate(() => window.hfFrameCallbacks) };
  check(hid.audio === 'suspended' && hid.state.window === 'pause', 'hidden: the sound is suspended and the run opens its pause window',
        `audio ${hid.audio}, window ${hid.state.window}`);
  check(later.state.frame === hid.state.frame && later.callbacks === hid.callbacks && ran < hid.callbacks + 3,
        'hidden for 2 s: no frame runs or is drawn', `frames ${hid.state.frame} -> ${later.state.frame}, frame callbacks ${ran} -> ${hid.callbacks} -> ${later.callbacks}`);
  await setHidden(page, false);
  await frames(page, 5).catch(() => null);
  const back = { audio: await audioState(page), state: await state(page) };
  check(back.audio === 'running' && back.state.window === 'pause', 'shown again: the sound runs and the run waits in its pause window',
        `audio ${back.audio}, window ${back.state.window}`);
  if (back.state.window === 'pause') await tapUntil(page, cdp, 'Btn_Resume', 'Btn_Resume goes back to the run', st => st.window === 'ingame');

  // The phone's back in a run is the game's back key: the pause window, the page still here.
  await frames(page, 3);
  const url = page.url();
  await page.evaluate(() => history.back());
  const paused = await waitFor(page, 'the pause window', st => st.window === 'pause', 5000).catch(() => null);
  check(!!paused && page.url() === url, 'the back button in a run opens the pause window and the page stays', `${paused && paused.window} at ${page.url()}`);
  if (paused) await tapUntil(page, cdp, 'Btn_Resume', 'Btn_Resume goes back to the run', st => st.window === 'ingame');
}
// Draw only what changed: a still lobby draws no frame for a second while its frame callbacks go
// on; a finger on a button wakes it within a frame (the button's pressed look), and lifted off the
// button it clicks nothing.
async function stillLobby(page, cdp) {
  await waitFor(page, 'the banner', st => !!st.banner, 20000).catch(() => null);
  await frames(page, 30);
  const count = () => page.evaluate(() => [window.hfFrameCallbacks, window.hfDrawingCallbacks]);
  const [c0, d0] = await count();
  await sleep(1000);
  const [c1, d1] = await count();
  check(c1 - c0 >= 20 && d1 === d0, 'a still lobby draws no frame for a second', `${c1 - c0} frame callbacks, ${d1 - d0} of them drew`);
  const s = await state(page);
  const go = (s.buttons || []).find(b => b.name === 'Btn_Go');
  if (!go) return;
  const p = await toPage(page, go.x, go.y);
  // Counted from the frame callbacks the page had had when the touch reached it.
  await page.evaluate(() => {
    window.hfTouchAt = null;
    window.hfWokeAt = null;
    window.addEventListener('touchstart', () => { window.hfTouchAt = window.hfFrameCallbacks; }, { capture: true, once: true });
  });
  await touch(cdp, 'touchStart', p);
  let woke = null;
  for (let end = Date.now() + 2000; woke === null && Date.now() < end; await sleep(5))
    woke = await page.evaluate(() => window.hfWokeAt == null ? null : window.hfWokeAt - window.hfTouchAt);
  await touch(cdp, 'touchMove', { x: 5, y: 5 });
  await touch(cdp, 'touchEnd', { x: 5, y: 5 });
  check(woke !== null && woke <= 1, 'a finger on the still lobby wakes its drawing within a frame', `drawn in frame callback ${woke} after the touch`);
  await frames(page, 5);
}

// The phone's back in the lobby asks before the game leaves; STAY (or back again) keeps it.
async function backInTheLobby(page, cdp) {
  await page.evaluate(() => history.back());
  const asked = await waitFor(page, 'the leave question', st => st.window === 'leave', 5000).catch(() => null);
  check(!!asked && (asked.buttons || []).some(b => b.name === 'Btn_Leave'), 'the back button in the lobby asks "Leave the game?"', asked ? asked.window : 'no question');
  if (asked) await tapUntil(page, cdp, 'Btn_Close', 'STAY keeps the game', st => st.window === 'lobby');
}

// The canvas against the page: its rectangle, and its pixels as the game reports the screen.
async function fillsPage(page, what) {
  // The page's own resize handler first gives the canvas its pixels, then the game takes them.
  await page.waitForFunction(max => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    const scale = Math.min(window.devicePixelRatio || 1, max);
    return window.holdfire && c.width === Math.max(1, Math.round(r.width * scale)) && c.height === Math.max(1, Math.round(r.height * scale)) &&
           window.holdfire.state().screen[0] === c.width && window.holdfire.state().screen[1] === c.height;
  }, MAX_SCALE, { timeout: 20000 }).catch(() => { });
  const g = await page.evaluate(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, vw: innerWidth, vh: innerHeight,
             px: [c.width, c.height], screen: window.holdfire.state().screen,
             turn: getComputedStyle(document.getElementById('turn')).display, dpr: devicePixelRatio };
  });
  const scale = Math.min(g.dpr, MAX_SCALE);
  check(g.left === 0 && g.top === 0 && g.width === g.vw && g.height === g.vh && g.turn === 'none',
        `${what}: the canvas fills the page with no bars`, JSON.stringify(g));
  check(g.screen[0] === Math.round(g.vw * scale) && g.screen[1] === Math.round(g.vh * scale),
        `${what}: the game's screen is the canvas's pixels`, JSON.stringify(g.screen));
}

// The page as a picture: the canvas shows a scene (many colours, not one fill). With `banner` (the
// state dump's strip, canvas pixels, y up) the strip is drawn where the game says: its light fill
// across the bottom of the picture, the scene just above it.
async function looksLikeTheGame(page, what, file, banner = null) {
  const png = await page.screenshot();
  if (file) await writeFile(file, png);
  const canvasPx = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  const look = await page.evaluate(async ([b64, banner, canvasPx]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const colours = new Set();
    let lit = 0, n = 0;
    const data = g.getImageData(0, 0, img.width, img.height).data;
    for (let i = 0; i < data.length; i += 4 * 7) {
      colours.add((data[i] >> 3) << 10 | (data[i + 1] >> 3) << 5 | data[i + 2] >> 3);
      if (data[i] + data[i + 1] + data[i + 2] > 60) ++lit;
      ++n;
    }
    const out = { colours: colours.size, lit: lit / n };
    if (banner) {
      // The share of pixels of the strip's fill (#f2f2f2) in a band: the strip's lower quarter
      // (under its label) and a band as high just above its top edge.
      const k = img.width / canvasPx[0];
      const top = Math.round(img.height - (banner.y + banner.height) * k), bottom = Math.round(img.height - banner.y * k);
      const band = Math.max(2, Math.round((bottom - top) / 4));
      const fill = (y0, y1) => {
        let hits = 0, all = 0;
        for (let y = Math.max(0, y0); y < Math.min(img.height, y1); y += 2)
          for (let x = Math.round(banner.x * k); x < Math.min(img.width, Math.round((banner.x + banner.width) * k)); x += 5) {
            const i = (y * img.width + x) * 4;
            if (Math.abs(data[i] - 242) + Math.abs(data[i + 1] - 242) + Math.abs(data[i + 2] - 242) < 24) ++hits;
            ++all;
          }
        return all ? hits / all : 0;
      };
      out.strip = fill(bottom - band, bottom);
      out.above = fill(top - band - 2, top - 2);
      out.rows = [top, bottom, img.height];
    }
    return out;
  }, [png.toString('base64'), banner, canvasPx]);
  check(look.colours >= 40 && look.lit > 0.3, `${what}: the screenshot shows the scene`, `${look.colours} colours, ${(look.lit * 100).toFixed(0)}% lit`);
  if (banner)
    check(look.strip > 0.95 && look.above < 0.2, `${what}: the banner strip is drawn across the bottom as the game lays it out`,
          `${banner.network}; strip rows ${look.rows}: ${(look.strip * 100).toFixed(0)}% strip colour in it, ${(look.above * 100).toFixed(0)}% just above`);
}
// The stand-in banner arrives a moment after the lobby opens (its simulated load): the strip the
// game draws, as the state dump gives it.
async function bannerUp(page, what) {
  const s = await waitFor(page, `${what}: the banner`, st => !!st.banner, 20000).catch(e => (check(false, `${what}: the lobby shows the banner`, e.message), null));
  return s && s.banner;
}
const shotName = size => shotFile ? shotFile.replace(/(\.png)?$/i, `-${size}.png`) : '';

for (const f of ['index.html', 'holdfire.js', 'holdfire.wasm', 'holdfire.data', 'sw.js', 'manifest.webmanifest', 'holdfire.wasm.br']) {
  try { await stat(path.join(site, f)); } catch { console.error(`web-test: ${path.join(site, f)} missing: run make web`); process.exit(1); }
}

// ---- the score server's client on the page (the server stubbed on another origin) ----
// The player's id made and kept at the first visit; the board the server gives shown with its
// verified marks (a control character in a name dropped); a display name set in the options through
// the browser's prompt; a save keeps the session's journal, the
// tab goes away before the session ends, and the next visit sends that journal: its first attempt
// fails and it waits in local storage, the next one is accepted. Every call carries the page's
// origin and is answered as holdfire-scores --allow-origin answers it.
async function scoresOnThePage(browser, pageUrl, errors) {
  const SCORES = 'http://scores.test:8080';
  const origin = new URL(pageUrl).origin;
  const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: PHONE_DPR, hasTouch: true, isMobile: true,
                                             serviceWorkers: 'block' });
  await context.addInitScript(server => { window.holdfireSettings = ['leaderboardServer=' + server]; }, SCORES);
  const seen = [];
  let failPosts = 1;
  await context.route(SCORES + '/**', async route => {
    const req = route.request();
    const u = new URL(req.url());
    const cors = { 'Access-Control-Allow-Origin': origin, 'Vary': 'Origin' };
    const json = (status, body) => route.fulfill({ status, headers: cors, contentType: 'application/json', body: JSON.stringify(body) });
    seen.push({ method: req.method(), path: u.pathname, origin: req.headers()['origin'] || '', body: req.postData() || '' });
    if (req.method() === 'OPTIONS')
      return route.fulfill({ status: 204, headers: { ...cors, 'Access-Control-Allow-Methods': 'GET, POST', 'Access-Control-Allow-Headers': 'Content-Type' } });
    if (req.method() === 'POST' && u.pathname === '/v1/runs') {
      if (failPosts-- > 0) return route.abort('connectionrefused');
      return json(201, { accepted: true, score: 0, rank: 0 });
    }
    if (/^\/v1\/boards\/[^/]+\/top$/.test(u.pathname))
      return json(200, { scores: [{ rank: 1, player: 'a', name: 'Stub Ace', score: 77, verified: true },
                                  { rank: 2, player: 'b', name: 'Bell\u0007Ringer', score: 5, verified: true }] });
    if (/^\/v1\/boards\/[^/]+\/players\//.test(u.pathname)) return json(404, { error: 'no verified score for this player' });
    return json(404, { error: 'no such resource' });
  });
  const open = async () => {
    const page = await context.newPage();
    page.on('pageerror', e => errors.push('scores page: ' + e.message));
    await page.goto(pageUrl);
    await started(page);
    return { page, cdp: await context.newCDPSession(page) };
  };
  try {
    let { page, cdp } = await open();
    const player = await page.evaluate(() => localStorage.getItem('holdfire/scores-player'));
    const id = (/^([0-9a-f]{32})\n/.exec(player || '') || [])[1];
    // The player's key is kept beside the id, which is derived from it (the first 32 hex digits of
    // the SHA-256 of the key's 64).
    const secret = (/\n([0-9a-f]{64})\n$/.exec(player || '') || [])[1];
    check(!!id && !!secret && /\nPlayer [0-9a-f]{4}\n[0-9a-f]{64}\n$/.test(player) &&
          createHash('sha256').update(secret).digest('hex').slice(0, 32) === id,
          'the page makes a player key and its id at the first visit and keeps them', JSON.stringify(player));

    const board = await tapUntil(page, cdp, 'Btn_Rank', 'Btn_Rank shows the score server\'s board',
                                 st => st.window === 'leaderboard' && st.leaderboard && st.leaderboard.top.length > 0);
    if (board) {
      const top = board.leaderboard.top;
      check(top.length === 2 && top[0].player === 'Stub Ace' && top[0].score === 77 && top[0].verified && top[1].player === 'BellRinger' &&
            board.leaderboard.mine.length === 0, 'the leaderboard shows the server\'s rows with their verified marks', JSON.stringify(board.leaderboard));
    }
    if ((await state(page)).window === 'leaderboard') await tapUntil(page, cdp, 'Btn_Close', 'Btn_Close closes the leaderboard', st => st.window === 'lobby');
    check(seen.some(r => r.method === 'GET' && r.path.endsWith(`/players/${id}`)), 'the player\'s own row is asked for by id',
          JSON.stringify(seen.map(r => r.method + ' ' + r.path)));

    // A save (the vibration switch) keeps the journal as it stands.
    let left = null;
    if (await tapUntil(page, cdp, 'Btn_Option', 'Btn_Option opens the options', st => st.window === 'options')) {
      // The name field asks through the browser's prompt (a phone has no keyboard for the game's
      // field); what comes back is cleaned as the server cleans names.
      page.once('dialog', d => d.accept('  Web\u0007 Player  '));
      await tap(page, cdp, 'btn_Name');
      const named = await waitFor(page, 'the name from the prompt', st => st.displayName === 'Web Player', 10000).catch(() => null);
      const kept = await page.evaluate(() => localStorage.getItem('holdfire/scores-player'));
      check(!!named && kept === `${id}\nWeb Player\n${secret}\n`, 'the options\' name field takes a name from the prompt and keeps it',
            JSON.stringify(kept));
      await tap(page, cdp, 'btn_Vibration');
      await page.waitForFunction(() => localStorage.getItem('holdfire/prefs/vibration') === 'i:0', null, { timeout: 10000 }).catch(() => { });
      for (let i = 0; i < 100 && !left; ++i, await sleep(50)) left = await page.evaluate(() => localStorage.getItem('holdfire/scores-left'));
    }
    let body = null;
    try { body = JSON.parse(left); } catch { }
    const session = body && (/\nsession ([0-9a-f]+)\n/.exec(body.replay || '') || [])[1];
    check(!!body && body.player === id && body.name === 'Web Player' && body.board === 'HF_LB_TOTAL_DAMAGE' && !!session && /\nprofile \d+\n/.test(body.replay) &&
          /\nend \d+\n$/.test(body.replay), 'a save keeps the session\'s journal in local storage', String(left).slice(0, 300));
    check(!seen.some(r => r.method === 'POST'), 'nothing is submitted before a run or the session ends');
    await page.close();

    // The next visit sends what the closed tab kept; the first attempt fails and it waits in local storage.
    ({ page, cdp } = await open());
    const posted = () => seen.filter(r => r.method === 'POST' && r.path === '/v1/runs');
    for (let end = Date.now() + 1000; posted().length < 1 && Date.now() < end;) await sleep(50);
    const early = await state(page);  // the log's recent lines, before this visit's own fill it
    for (let end = Date.now() + 20000; posted().length < 2 && Date.now() < end;) await sleep(50);
    // What waits: the queue, and a kept journal of the last visit's session (this visit keeps its own).
    const queued = async () => page.evaluate(last => Object.keys(localStorage).filter(k => k.startsWith('holdfire/scores-queue/') ||
      (k === 'holdfire/scores-left' && (localStorage.getItem(k) || '').includes(`\\nsession ${last}\\n`))), session);
    let rest = await queued();
    for (let end = Date.now() + 5000; rest.length > 0 && Date.now() < end; await sleep(50)) rest = await queued();
    const bodies = posted().map(r => { try { return JSON.parse(r.body); } catch { return {}; } });
    check(!!body && bodies.length === 2 && bodies.every(b => b.replay === body.replay && b.player === id && b.score === body.score),
          'the next visit sends the kept journal, again after a failed attempt', JSON.stringify(bodies.map(b => (b.replay || '').length)));
    check(rest.length === 0, 'once accepted nothing waits in local storage', rest.join(' '));
    const cross = seen.filter(r => r.method !== 'OPTIONS');
    check(cross.length > 0 && cross.every(r => r.origin === origin), 'every call to the score server carries the page\'s origin',
          JSON.stringify([...new Set(cross.map(r => r.origin))]));
    check([...(early.log || []), ...((await state(page)).log || [])].some(l => l.includes('did not reach its end')),
          'the log says the last visit is sent as it stood');
    await page.close();
  } finally {
    await context.close();
  }
}

// The server serves tmp/current, a link to the build; the second build is a copy beside it.
const tmp = await mkdtemp(path.join(os.tmpdir(), 'hf-web-test-'));
const current = path.join(tmp, 'current');
await symlink(site, current);
let server = await startServer(current, 0);
const url = server.url;
const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const browser = await chromium.launch({ executablePath: findChromium(), args: flags, timeout: 60000 });
const errors = [];
try {
  const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: PHONE_DPR, hasTouch: true, isMobile: true });
  // A preference the game cannot read must cost only that value. The phone's share sheet and motor
  // are stubs that note what they were given.
  await context.addInitScript(() => {
    if (location.protocol === 'about:') return;  // where the game's leave goes back to
    if (!sessionStorage.getItem('hf-seeded')) { sessionStorage.setItem('hf-seeded', '1'); localStorage.setItem('holdfire/prefs/controlSpeed', 'f:fast'); }
    // Frame callbacks the page asked for and got, and those that drew (called WebGL to draw).
    window.hfFrameCallbacks = 0;
    window.hfDrawingCallbacks = 0;
    let drew = false;
    const proto = window.WebGL2RenderingContext && WebGL2RenderingContext.prototype;
    for (const name of ['drawArrays', 'drawElements', 'clear', 'blitFramebuffer']) {
      if (!proto || !proto[name]) continue;
      const f = proto[name];
      proto[name] = function (...a) { drew = true; return f.apply(this, a); };
    }
    const raf = window.requestAnimationFrame.bind(window);
    window.hfFrameStarts = [];  // when the first callbacks began (the start-up's steps run in them)
    window.requestAnimationFrame = cb => raf(t => {
      if (window.hfFrameStarts.length < 400) window.hfFrameStarts.push(performance.now());
      ++window.hfFrameCallbacks;
      drew = false;
      cb(t);
      if (!drew) return;
      ++window.hfDrawingCallbacks;
      // The first callback that drew after a watched touch (see stillLobby).
      if (window.hfTouchAt != null && window.hfWokeAt == null) window.hfWokeAt = window.hfFrameCallbacks;
    });
    // The screen wake lock as a phone's browser gives it: what is held now, and every request.
    window.hfWake = { held: 0, requests: 0 };
    Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: { request: async type => {
      ++window.hfWake.requests;
      ++window.hfWake.held;
      const handlers = [];
      let released = false;
      return { type, get released() { return released; }, addEventListener: (n, f) => { if (n === 'release') handlers.push(f); },
               release: async () => { if (released) return; released = true; --window.hfWake.held; handlers.forEach(f => f()); } };
    } } });
    // Asks to keep the stored data (navigator.storage.persist), counted.
    window.hfPersist = 0;
    if (navigator.storage) navigator.storage.persist = async () => (++window.hfPersist, true);
    window.hfVibrations = [];
    navigator.vibrate = pattern => (window.hfVibrations.push(pattern), true);
    window.hfShared = [];
    navigator.canShare = data => !window.hfNoShareSheet && !!data && Array.isArray(data.files) && data.files.length > 0;
    navigator.share = async data => {
      const files = [];
      for (const f of data.files) {
        const img = await createImageBitmap(f);
        files.push({ name: f.name, type: f.type, size: f.size, width: img.width, height: img.height });
      }
      window.hfShared.push({ title: data.title, text: data.text, files });
    };
  });
  // Every response the browser received, the page's and the service worker's, with its size on the wire.
  const received = [], counting = [];
  context.on('requestfinished', req => counting.push((async () => {
    try {
      const sizes = await req.sizes();
      const resp = await req.response();
      received.push({ url: req.url(), bytes: sizes.responseHeadersSize + sizes.responseBodySize,
                      encoding: resp ? (await resp.allHeaders())['content-encoding'] || '' : '', worker: !!req.serviceWorker() });
    } catch { }
  })()));
  const openPage = async () => {
    const p = await context.newPage();
    p.on('pageerror', e => errors.push(e.message));
    p.on('console', m => { if (m.type() === 'error') errors.push(m.text() + (m.location() && m.location().url ? ' (' + m.location().url + ')' : '')); });
    return p;
  };
  let page = await openPage();

  // ---- 1. first visit, held sideways ----
  const t0 = Date.now();
  await page.goto(url);
  await started(page);
  const firstPicture = await page.evaluate(() => window.holdfireFirstPicture);
  console.log(`web-test: first frame on the canvas ${firstPicture.toFixed(0)} ms after navigation (${Date.now() - t0} ms wall)`);

  // The start-up runs a step per frame callback, after main() has returned: the browser draws the
  // loading picture and takes input between the steps, and the lobby's first picture follows them.
  const boot = await page.evaluate(() => ({ steps: (Module.holdfireStartup || []).map(s => [s.step, s.at]),
                                            starts: window.hfFrameStarts, first: window.holdfireFirstPicture }));
  const callbackOf = at => boot.starts.filter(t => t <= at).length;  // 0: before any frame callback
  const stepNames = ['content', 'clip', 'world', 'settings', 'open', 'store', 'scene: read', 'scene: build', 'scene: wake'];
  const callbacks = boot.steps.map(([, at]) => callbackOf(at));
  const named = [...new Set(boot.steps.map(([n]) => n.replace(/^clip .*/, 'clip')))];
  check(JSON.stringify(named) === JSON.stringify(stepNames) && boot.steps.filter(([n]) => n.startsWith('clip ')).length > 1 && callbacks[0] > 0 &&
        callbacks.every((c, i) => i === 0 || c > callbacks[i - 1]) && boot.first > boot.steps[boot.steps.length - 1][1],
        'the start-up runs a step per frame callback after main() returned, and the first picture follows its last',
        JSON.stringify(boot.steps.map(([n], i) => [n, callbacks[i]])));

  let s = await state(page);
  check((s.log || []).some(l => l.includes('holdfire/prefs/controlSpeed') && l.includes('default')), 'an unreadable preference is a log line');
  check(s.window === 'lobby', 'the game opens on the lobby', s.window);
  await fillsPage(page, 'landscape');
  await looksLikeTheGame(page, 'landscape lobby', shotName('915x412'), await bannerUp(page, 'landscape'));
  await loseAndRestore(page, 'lobby', true);
  // A context that stays away: after a few seconds the page offers a reload.
  await glContext(page, 'lose');
  const offered = await page.waitForFunction(() => getComputedStyle(document.getElementById('gpu-lost')).display !== 'none', null, { timeout: 6000 })
    .then(() => true, () => false);
  await glContext(page, 'restore');
  const gone = await page.waitForFunction(() => getComputedStyle(document.getElementById('gpu-lost')).display === 'none', null, { timeout: 3000 })
    .then(() => true, () => false);
  check(offered && gone, 'a context that does not come back is a message with a reload button, gone when it does', `shown ${offered}, hidden again ${gone}`);
  await frames(page, 3);

  let cdp = await context.newCDPSession(page);
  await stillLobby(page, cdp);
  s = await tapUntil(page, cdp, 'Btn_Go', 'a tap on Btn_Go switches lobby -> ingame', st => st.window === 'ingame') || s;
  check(s.window === 'ingame', 'a tap on Btn_Go switches lobby -> ingame', s.window);
  const wakeInRun = await page.waitForFunction(() => window.hfWake.held === 1, null, { timeout: 5000 }).then(() => true, () => false);
  check(wakeInRun, 'a run holds the screen wake lock', JSON.stringify(await page.evaluate(() => window.hfWake)));
  s = await waitFor(page, 'the banner to go', st => st.banner === null, 10000).catch(() => s);
  check(s.banner === null, 'in a run the game hides the banner (as in the window)', JSON.stringify(s.banner));
  check(await page.evaluate(() => !!window.holdfireFullscreenAsked), 'the first tap asks for full screen');

  await inputOpen(page);
  const first = await shoot(page, cdp).catch(e => (errors.push(e.message), null));
  check(!!first, 'holding the finger zooms the scope, releasing fires', first ? `fov ${first.before.camera_fov} -> ${first.held.camera_fov}; bullet ${first.before.bullet} -> ${first.after.bullet}, hp ${first.before.hp} -> ${first.after.hp}` : '');
  const buzzed = await page.evaluate(() => window.hfVibrations.slice());
  check(buzzed.length >= 1, 'a shot vibrates (the switch is on by default on a touch screen)', JSON.stringify(buzzed));

  const audio = await page.evaluate(() => Module.hfAudio && Module.hfAudio.ctx && Module.hfAudio.ctx.state);
  check(audio === 'running', 'the first touch starts the sound', String(audio));
  await interruptionsInARun(page, cdp);

  // The rest of the bullets into the sky (the finger dragged up), then the result window and its share.
  // Only the way to the result window: played on a page of half the size (a phone turned or a window
  // resized mid-run), where a software-drawn frame costs a quarter; the phone's size comes back for
  // the result window.
  await page.setViewportSize({ width: Math.round(PHONE.width / 2), height: Math.round(PHONE.height / 2) });
  await page.waitForFunction(() => window.holdfire.state().screen[0] === document.getElementById('canvas').width, null, { timeout: 20000 }).catch(() => { });
  for (let n = 0; n < 8; ++n) {
    s = await state(page);
    if (s.window !== 'ingame' || s.bullet <= 0) break;
    await inputOpen(page, 20);
    await shoot(page, cdp, 0, -90).catch(e => errors.push(e.message));
  }
  s = await waitFor(page, 'the result window', st => st.window === 'result', 60000).catch(e => (errors.push(e.message), s));
  await page.setViewportSize(PHONE);
  await fillsPage(page, 'landscape again');
  if (check(s.window === 'result', 'the last bullet opens the result window', s.window)) {
    const canvasPx = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    // It first offers to continue after a video; closing that shows the result with its share.
    await tapUntil(page, cdp, 'btn_AdClose', 'btn_AdClose shows the result', st => (st.buttons || []).some(b => b.name === 'btn_Share'));
    if (check(await tap(page, cdp, 'btn_Share'), 'the result window offers btn_Share')) {
      await page.waitForFunction(() => window.hfShared.length > 0, null, { timeout: 15000 }).catch(() => { });
      const shared = await page.evaluate(() => window.hfShared);
      const f = shared[0] && shared[0].files;
      check(shared.length === 1 && f.length === 1 && f[0].type === 'image/png' && f[0].width === canvasPx[0] && f[0].height === canvasPx[1],
            'the share sheet receives one PNG of the canvas\'s size', JSON.stringify(shared) + ' canvas ' + canvasPx + '; log ' + JSON.stringify(((await state(page)).log || []).slice(-6)));
    }
    await page.evaluate(() => { window.hfNoShareSheet = true; });
    const download = page.waitForEvent('download', { timeout: 15000 }).catch(() => null);
    await frames(page, 2);
    await tap(page, cdp, 'btn_Share');
    const d = await download;
    check(!!d && /\.png$/.test(d.suggestedFilename()), 'without a share sheet the picture downloads', d ? d.suggestedFilename() : 'no download');
    s = await tapUntil(page, cdp, 'btn_Home', 'btn_Home goes back to the lobby', st => st.window === 'lobby') || s;
    const wake = await page.evaluate(() => window.hfWake);
    check(wake.held === 0 && wake.requests >= 1, 'the lobby lets go of the screen wake lock', JSON.stringify(wake));
    await backInTheLobby(page, cdp);
  }

  // The ranking signs in and reports the run's score to the stand-in leaderboard, which keeps it.
  if (await tapUntil(page, cdp, 'Btn_Rank', 'Btn_Rank shows the leaderboard', st => st.window === 'leaderboard')) {
    await page.waitForFunction(() => Object.keys(localStorage).some(k => k.startsWith('holdfire/scores/')), null, { timeout: 15000 }).catch(() => { });
    await tapUntil(page, cdp, 'Btn_Close', 'Btn_Close closes the leaderboard', st => st.window === 'lobby');
  }
  const stored = await page.evaluate(() => Object.keys(localStorage).filter(k => k.startsWith('holdfire/')));
  check(stored.includes('holdfire/prefs/best_stage'), 'the preferences are saved in local storage', stored.join(' '));
  check(stored.some(k => k.startsWith('holdfire/scores/')), 'the stand-in leaderboard\'s scores are kept in local storage', stored.join(' '));

  // Installable: the manifest the page links, its icons, and a service worker in control.
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    if (!link) return { error: 'no manifest link' };
    const r = await fetch(link.href);
    const m = await r.json();
    const icons = [];
    for (const icon of m.icons || []) {
      const img = new Image();
      img.src = new URL(icon.src, link.href).href;
      try { await img.decode(); icons.push({ sizes: icon.sizes, got: `${img.naturalWidth}x${img.naturalHeight}`, purpose: icon.purpose }); } catch { icons.push({ sizes: icon.sizes, got: 'unreadable' }); }
    }
    return { type: r.headers.get('content-type'), m, icons };
  });
  const m = manifest.m || {};
  check(!manifest.error && /manifest\+json/.test(manifest.type) && m.name && m.short_name && m.start_url && ['fullscreen', 'standalone'].includes(m.display) &&
        m.theme_color && m.background_color &&
        manifest.icons.some(i => i.sizes === '192x192' && i.got === '192x192') && manifest.icons.some(i => i.sizes === '512x512' && i.got === '512x512') &&
        manifest.icons.filter(i => i.sizes !== 'any').every(i => i.got === i.sizes),
        'the page links a valid manifest with its icons', JSON.stringify({ error: manifest.error, type: manifest.type, display: m.display, icons: manifest.icons }));
  const sw = await page.evaluate(async () => {
    const reg = await navigator.serviceWorker.ready;
    for (let i = 0; i < 200 && !navigator.serviceWorker.controller; ++i) await new Promise(r => setTimeout(r, 50));
    return { active: reg.active && reg.active.state, controlled: !!navigator.serviceWorker.controller, caches: await caches.keys(), build: window.holdfireBuild };
  });
  check(sw.active === 'activated' && sw.controlled && sw.caches.length === 1 && sw.caches[0] === 'holdfire-' + sw.build,
        'the service worker activates with this build\'s cache', JSON.stringify(sw));

  // Bytes on the wire: everything the first visit took, the worker's copy included.
  await Promise.all(counting);
  const total = received.reduce((n, r) => n + r.bytes, 0);
  const big = received.filter(r => /\.(wasm|data|js)$/.test(new URL(r.url).pathname));
  console.log('web-test: first visit received ' + total + ' bytes: ' +
              received.map(r => `${new URL(r.url).pathname}${r.worker ? ' (worker)' : ''} ${r.bytes}${r.encoding ? ' ' + r.encoding : ''}`).join(', '));
  check(total > 0 && total <= FIRST_VISIT_CAP, `a first visit receives at most ${FIRST_VISIT_CAP} bytes`, `${total} bytes`);
  check(big.length > 0 && big.every(r => r.encoding === 'br' || r.bytes < 1000), 'the script, wasm and data come Brotli-encoded (or revalidated)',
        big.map(r => `${new URL(r.url).pathname} ${r.encoding || '-'} ${r.bytes}`).join(', '));
  // The manifest's install screenshots: a wide one and a narrow one, each a picture of the size it
  // gives. Fetched here, after the count: the browser takes them only to show its install question.
  const shots = await page.evaluate(async list => {
    const out = [];
    for (const shot of list) {
      const img = new Image();
      img.src = new URL(shot.src, new URL('manifest.webmanifest', location.href)).href;
      try { await img.decode(); out.push({ ...shot, got: `${img.naturalWidth}x${img.naturalHeight}`, w: img.naturalWidth, h: img.naturalHeight }); } catch { out.push({ ...shot, got: 'unreadable' }); }
    }
    return out;
  }, m.screenshots || []);
  const form = f => shots.find(s => s.form_factor === f);
  check(shots.length === 2 && shots.every(s => s.got === s.sizes && s.type === 'image/png' && s.w >= 320 && s.h >= 320) &&
        form('wide') && form('wide').w > form('wide').h && form('narrow') && form('narrow').h > form('narrow').w,
        'the manifest\'s screenshots, one wide and one narrow, are pictures of the sizes it gives', JSON.stringify(shots.map(({ src, sizes, form_factor, got }) => ({ src, sizes, form_factor, got }))));

  // ---- 2. two pages on one profile; a storage that fills up in a purchase ----
  const PRICE = 1500;  // the second weapon's
  const storedItems = p => p.evaluate(() => Object.fromEntries(Object.entries(localStorage).filter(([k]) => k.startsWith('holdfire/'))));
  // From the lobby: the armory's next weapon bought, as a player does it. The gold shown after.
  const buyNext = async (p, c, gold) => {
    if (!await tapUntil(p, c, 'Btn_Armory', 'Btn_Armory opens the armory', st => st.window === 'armory')) return null;
    if (!await tapUntil(p, c, 'Btn_Next', 'Btn_Next shows the next weapon', st => (st.buttons || []).some(b => b.name === 'Btn_Buy'))) return null;
    if (!await tapUntil(p, c, 'Btn_Buy', 'Btn_Buy asks to confirm', st => (st.buttons || []).some(b => b.name === 'Btn_BuyPopupBuy'))) return null;
    if (gold.beforeConfirm) await gold.beforeConfirm();
    const bought = await tapUntil(p, c, 'Btn_BuyPopupBuy', 'the purchase takes the price', st => st.gold === gold.before - PRICE);
    await tapUntil(p, c, 'Btn_Close', 'Btn_Close closes the armory', st => st.window === 'lobby');
    return bought && bought.gold;
  };
  // The stored profile holds the gold for both purchases below. Beside it an item whose value, and
  // one whose name, is not well-formed text (a lone surrogate): each costs itself alone.
  await page.evaluate(() => {
    localStorage.setItem('holdfire/prefs/text_gold', 'i:5000');
    localStorage.setItem('holdfire/prefs/lone', 's:\udfff');
    localStorage.setItem('holdfire/prefs/\ud800name', 'i:1');
  });
  const reader = await openPage();
  await reader.goto(url);
  await started(reader);
  const readerCdp = await context.newCDPSession(reader);
  s = await waitFor(reader, 'the lobby', st => st.window === 'lobby');
  const owner = await state(page);
  check(owner.saving === true && owner.notSavedNotice === false && s.saving === false && s.notSavedNotice === true && s.gold === 5000 &&
        (s.log || []).some(l => l.includes('another page of the game owns the profile')),
        'a second page shows the stored profile and says progress is not being saved; the first saves',
        `first saving ${owner.saving} notice ${owner.notSavedNotice}; second saving ${s.saving} notice ${s.notSavedNotice} gold ${s.gold}`);
  check(['holdfire/prefs/lone" holds text that is not well-formed', 'has a name that is not well-formed'].every(t => (s.log || []).some(l => l.includes(t))),
        'an item that is not well-formed text is one log line and hides no other item (gold 5,000 shown)', JSON.stringify((s.log || []).slice(-6)));
  const persistAsks = p => p.evaluate(() => window.hfPersist);
  check(await persistAsks(page) === 0 && await persistAsks(reader) === 0,
        'nothing asks to keep the stored data before the first purchase (a run, its result, the ranking, a second page)');
  let kept = await storedItems(reader);
  const readerGold = await buyNext(reader, readerCdp, { before: 5000 });
  let now = await storedItems(reader);
  check(readerGold === 5000 - PRICE && JSON.stringify(now) === JSON.stringify(kept),
        'a purchase in the second page is played and changes nothing stored', `gold ${readerGold}; ${JSON.stringify(now).slice(0, 300)}`);
  // The first page goes; its lock with it.
  await page.close();
  for (const end = Date.now() + 10000; Date.now() < end; await sleep(50))
    if (!await reader.evaluate(async () => (await navigator.locks.query()).held.some(l => l.name === 'holdfire/profile'))) break;
  page = await openPage();
  await page.goto(url);
  await started(page);
  cdp = await context.newCDPSession(page);
  s = await waitFor(page, 'the lobby', st => st.window === 'lobby');
  check(s.saving === true && s.notSavedNotice === false && s.gold === 5000,
        'once the first page is closed a new page owns the profile (the second\'s purchase is not in it)',
        `saving ${s.saving} notice ${s.notSavedNotice} gold ${s.gold}`);
  await reader.close();
  // The storage fills up after the save's journal and its first item: the weapon is written, the gold
  // is not. The page is reloaded before any retry.
  const cutGold = await buyNext(page, cdp, {
    before: 5000,
    beforeConfirm: () => page.evaluate(() => {
      const setItem = Storage.prototype.setItem;
      let left = 2;
      Storage.prototype.setItem = function (name, value) {
        if (left <= 0) throw new DOMException(`Failed to execute 'setItem' on 'Storage': Setting the value of '${name}' exceeded the quota.`, 'QuotaExceededError');
        --left;
        return setItem.call(this, name, value);
      };
    }),
  });
  const cut = await storedItems(page);
  check(await persistAsks(page) === 1, 'the first purchase of the profile asks the browser to keep the stored data',
        `asked ${await persistAsks(page)} times`);
  s = await state(page);
  check(cutGold === 5000 - PRICE && cut['holdfire/prefs/armBuy1'] === 's:True' && cut['holdfire/prefs/text_gold'] === 'i:5000' &&
        'holdfire/prefs-journal' in cut && (s.log || []).some(l => l.includes('could not save') && l.includes('exceeded the quota')),
        'a storage that fills up between the keys of a purchase leaves the weapon written and the gold not, with the journal',
        `gold ${cutGold}; ${JSON.stringify(cut)}`);
  await page.reload();
  await started(page);
  s = await waitFor(page, 'the lobby', st => st.window === 'lobby');
  now = await storedItems(page);
  const owned = now['holdfire/prefs/armBuy1'] === 's:True';
  const whole = (owned && s.gold === 5000 - PRICE && now['holdfire/prefs/text_gold'] === 'i:' + (5000 - PRICE)) ||
                (!owned && s.gold === 5000 && now['holdfire/prefs/text_gold'] === 'i:5000');
  check(whole && owned && !('holdfire/prefs-journal' in now) && s.saving === true,
        'after a reload the purchase is whole (the journal finished it) and the reloaded page still owns the profile',
        `gold ${s.gold}, saving ${s.saving}; ${JSON.stringify(now)}`);
  // Asked once: the profile remembers it, so the next purchase (an upgrade, after the reload) asks nothing.
  if (await tapUntil(page, cdp, 'Btn_Armory', 'Btn_Armory opens the armory', st => st.window === 'armory') &&
      await tapUntil(page, cdp, 'Slot_Damage', 'Slot_Damage opens the upgrade', st => (st.buttons || []).some(b => b.name === 'Btn_UpgradeBuy'))) {
    const upgraded = await tapUntil(page, cdp, 'Btn_UpgradeBuy', 'the upgrade takes its price', st => st.gold < s.gold);
    check(!!upgraded && now['holdfire/prefs/keepDataAsked'] === 'i:1' && await persistAsks(page) === 0,
          'the ask is remembered with the purchase: a later purchase asks nothing', `stored ${now['holdfire/prefs/keepDataAsked']}, asked ${await persistAsks(page)}`);
    await tapUntil(page, cdp, 'Btn_Close', 'Btn_Close closes the armory', st => st.window === 'lobby');
  }

  // ---- 3. the vibration switch off, then offline, held upright ----
  s = await tapUntil(page, cdp, 'Btn_Option', 'Btn_Option opens the options', st => st.window === 'options');
  if (s) {
    // The browser's install offer: INSTALL shows once it came, and a tap shows the browser's question.
    const installShown = st => (st.buttons || []).some(b => b.name === 'btn_Install');
    const before = installShown(await state(page));
    const prevented = await page.evaluate(() => {
      window.hfPrompted = 0;
      const offer = new Event('beforeinstallprompt', { cancelable: true });
      offer.prompt = async () => (++window.hfPrompted, { outcome: 'accepted' });
      offer.userChoice = Promise.resolve({ outcome: 'accepted', platform: 'web' });
      window.dispatchEvent(offer);
      return offer.defaultPrevented;
    });
    const offered = await waitFor(page, 'INSTALL', installShown, 5000).then(() => true, () => false);
    check(!before && offered && prevented, 'INSTALL shows in the options once the browser offers an installation, not before',
          `before ${before}, after ${offered}, the browser's own bar held back ${prevented}`);
    if (offered) {
      await tap(page, cdp, 'btn_Install');
      const prompted = await page.waitForFunction(() => window.hfPrompted === 1, null, { timeout: 5000 }).then(() => true, () => false);
      const gone = await waitFor(page, 'INSTALL to go', st => !installShown(st), 5000).then(() => true, () => false);
      check(prompted && gone, 'a tap on INSTALL shows the browser\'s install question once, and the used offer hides it',
            `prompted ${await page.evaluate(() => window.hfPrompted)}, hidden ${gone}`);
      // Offered again, then installed from the browser's own menu: hidden.
      await page.evaluate(() => {
        const offer = new Event('beforeinstallprompt', { cancelable: true });
        offer.prompt = async () => ({ outcome: 'accepted' });
        window.dispatchEvent(offer);
      });
      await waitFor(page, 'INSTALL again', installShown, 5000).catch(() => { });
      await page.evaluate(() => window.dispatchEvent(new Event('appinstalled')));
      check(await waitFor(page, 'INSTALL to go', st => !installShown(st), 5000).then(() => true, () => false), 'once the game is installed INSTALL is hidden');
    }
    await tap(page, cdp, 'btn_Vibration');
    await page.waitForFunction(() => localStorage.getItem('holdfire/prefs/vibration') === 'i:0', null, { timeout: 10000 }).catch(() => { });
    check(await page.evaluate(() => localStorage.getItem('holdfire/prefs/vibration')) === 'i:0', 'the vibration switch turns off and is stored');
    await tapUntil(page, cdp, 'Btn_Close', 'Btn_Close closes the options', st => st.window === 'lobby');
  }
  const profile = await state(page);
  await stopServer(server);
  await context.setOffline(true);
  await page.reload();
  await started(page);
  s = await state(page);
  // The unreadable item planted at the first start stays as it is (a value that was not read is never
  // overwritten), so it is logged again; no other key may read as its default.
  const unread = (s.log || []).filter(l => l.includes('reads as its default') && !l.includes('holdfire/prefs/controlSpeed'));
  check(s.window === 'lobby' && s.best_stage === profile.best_stage && s.gold === profile.gold && unread.length === 0 &&
        (await page.evaluate(() => localStorage.getItem('holdfire/prefs/controlSpeed'))) === 'f:fast',
        'offline, a reload starts the lobby from the offline copy with the stored profile, the unread item left as it is',
        `window ${s.window}, best_stage ${s.best_stage}, gold ${s.gold} (stored ${profile.best_stage}, ${profile.gold})` +
        unread.map(l => '; ' + l).join(''));

  const scores = await page.evaluate(() => Object.entries(localStorage).filter(([k]) => k.startsWith('holdfire/scores/')));
  check(scores.length > 0 && scores.every(([, v]) => /^\d+$/.test(v)), 'the stored scores are still there after the reload', JSON.stringify(scores));

  await page.setViewportSize({ width: PHONE.height, height: PHONE.width });
  await fillsPage(page, 'portrait');
  await looksLikeTheGame(page, 'portrait lobby', shotName('412x915'), await bannerUp(page, 'portrait'));
  s = await tapUntil(page, cdp, 'Btn_Go', 'upright, a tap on Btn_Go starts a run', st => st.window === 'ingame');
  if (s) {
    await page.evaluate(() => { window.hfVibrations.length = 0; });
    await inputOpen(page);
    const shot = await shoot(page, cdp).catch(e => (errors.push(e.message), null));
    check(!!shot, 'upright, a shot fires', shot ? `bullet ${shot.before.bullet} -> ${shot.after.bullet}` : '');
    await frames(page, 3);
    const none = await page.evaluate(() => window.hfVibrations.slice());
    check(none.length === 0, 'with the switch off a shot does not vibrate', JSON.stringify(none));
  }
  if (shotFile) {
    await page.setViewportSize({ width: 1280, height: 720 });
    await fillsPage(page, 'desktop-sized');
    await looksLikeTheGame(page, '1280x720', shotName('1280x720'));
  }

  // ---- 4. a second build ----
  const second = path.join(tmp, 'second');
  await cp(site, second, { recursive: true, dereference: true });
  const pageDir = path.join(tmp, 'page');
  await cp(path.join(repo, 'backend', 'web', 'page'), pageDir, { recursive: true });
  const html = await readFile(path.join(pageDir, 'index.html'), 'utf8');
  await writeFile(path.join(pageDir, 'index.html'), html.replace('</body>', '<!-- the second build -->\n</body>'));
  execFileSync('/usr/bin/python3', [path.join(repo, 'app', 'web', 'build_page.py'), 'finish', second, pageDir],
               { stdio: 'inherit', env: { ...process.env, HF_PAGE_COMPRESS: '0' } });
  const secondBuild = (await readFile(path.join(second, 'build.txt'), 'utf8')).trim();
  await unlink(current);
  await symlink(second, current);
  server = await startServer(current, server.port);
  await context.setOffline(false);
  // The page that is still in its run started before the deploy. A new start, a session of 5 s:
  // it asks for version.json past the worker, and the second build's worker downloads that build
  // into its own cache; the lobby then offers "Update ready — tap to restart". The page in its run
  // hears of it too, and shows nothing there.
  const runBefore = await state(page);
  const fresh = await openPage();
  const asked = [];
  fresh.on('request', r => { if (/\/version\.json$/.test(r.url())) asked.push({ cache: r.headers()['cache-control'] || '', worker: !!r.serviceWorker() }); });
  const opened = Date.now();
  await fresh.goto(url);
  await started(fresh);
  const firstAt = Date.now() - opened;
  const chip = await waitFor(fresh, 'the update chip', st => (st.buttons || []).some(b => b.name === 'Btn_Update'), 5000).catch(() => null);
  const chipAt = Date.now() - opened;
  const served = await fresh.evaluate(async () => {
    const r = await fetch('version.json', { cache: 'no-store' });
    const names = await caches.keys();
    const kept = [];
    for (const name of names) if (await (await caches.open(name)).match('version.json')) kept.push(name);
    return { build: (await r.json()).build, running: window.holdfireBuild, caches: names, kept };
  });
  check(!!chip && chip.window === 'lobby' && chip.updateReady === true && served.build === secondBuild && served.running !== secondBuild &&
        served.caches.includes('holdfire-' + secondBuild) && served.kept.length === 0 && asked.length >= 1,
        'a second build: a 5-second session asks for version.json past the worker and its lobby offers the update once the new build is in its own cache',
        `first picture ${firstAt} ms, chip at ${chip ? chipAt + ' ms' : 'never'} after the start; version.json asked ${JSON.stringify(asked)}; ${JSON.stringify(served)}`);
  if (chip) await looksLikeTheGame(fresh, 'the lobby with the update chip', shotName('update'));
  const inRun = await page.waitForFunction(() => window.holdfire.state().updateReady, null, { timeout: 5000 }).then(() => state(page), () => state(page));
  check(runBefore.window === 'ingame' && inRun.window === 'ingame' && inRun.updateReady === true && !(inRun.buttons || []).some(b => b.name === 'Btn_Update'),
        'the page in its run learns of the new build and shows no chip in the run', `window ${runBefore.window} -> ${inRun.window}, updateReady ${inRun.updateReady}, ` +
        `buttons ${(inRun.buttons || []).map(b => b.name).join(' ')}`);
  // The old page goes (its run ends with it); a tap on the chip restarts into the second build.
  await page.close();
  let again = fresh;
  if (chip) {
    const freshCdp = await context.newCDPSession(fresh);
    const reloaded = fresh.waitForEvent('load', { timeout: 15000 }).catch(() => null);
    await tap(fresh, freshCdp, 'Btn_Update');
    await reloaded;
    await fresh.waitForFunction(b => window.holdfireBuild === b && window.holdfireFirstPicture && window.holdfire, secondBuild, { timeout: 60000 }).catch(() => { });
  }
  const after = await again.evaluate(async () => ({ build: window.holdfireBuild, caches: await caches.keys(),
                                                     window: window.holdfire && window.holdfire.state().window,
                                                     updateReady: window.holdfire && window.holdfire.state().updateReady }));
  check(after.build === secondBuild && after.caches.length === 1 && after.caches[0] === 'holdfire-' + secondBuild && after.window === 'lobby' && after.updateReady === false,
        'a tap on the chip restarts into the second build, whose cache replaced the first', JSON.stringify(after) + ' wanted ' + secondBuild);
  // Leaving, when the player says so: back, LEAVE, and the page goes back past the game.
  await again.evaluate(() => history.back());
  const againCdp = await context.newCDPSession(again);
  if (await waitFor(again, 'the leave question', st => st.window === 'leave', 5000).catch(() => null)) {
    await tap(again, againCdp, 'Btn_Leave');
    await again.waitForURL(u => !u.href.startsWith(url), { timeout: 5000 }).catch(() => { });
  }
  check(!again.url().startsWith(url), 'LEAVE in the question leaves the page', again.url());

  // ---- 5. a browser without WebGL 2: the page says why, with no hint meant for the desktop ----
  const bare = await browser.newContext({ viewport: { width: 320, height: 180 } });
  await bare.addInitScript(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) { return kind === 'webgl2' ? null : get.call(this, kind, ...rest); };
  });
  const failing = await bare.newPage();
  await failing.goto(url);
  const said = await failing.waitForFunction(() => {
    const box = document.getElementById('failed');
    return getComputedStyle(box).display !== 'none' && box.textContent;
  }, null, { timeout: 30000 }).then(h => h.jsonValue(), () => '');
  check(/could not start/.test(said) && /WebGL 2/.test(said) && !/--headless|window/.test(said),
        'without WebGL 2 the page says why, without the desktop\'s hint', JSON.stringify(said));
  await bare.close();

  // ---- 6. the score server's client on the page ----
  await scoresOnThePage(browser, url, errors);
  check(errors.length === 0, 'no page errors', errors.join(' | '));
} catch (e) {
  check(false, 'the run', e && e.stack || String(e));
} finally {
  await browser.close();
  await stopServer(server).catch(() => { });
  await rm(tmp, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
