// make bench-web (not in CI): the page's figures in headless Chromium, served by scripts/serve-web.
//   - time to the first frame on the canvas, from the navigation's start: cold (a fresh profile,
//     nothing cached) and from the offline copy (the service worker's cache, the network gone);
//     the median of RUNS each, beside a floor measured in the same run: a page that only makes a
//     WebGL 2 context and draws one cleared frame (what any WebGL page pays);
//   - the bytes a first visit received (headers and bodies, as the browser counted them);
//   - the frames a still lobby draws in 10 s (frame callbacks that called WebGL to draw);
//   - the page's start-up steps (Module.holdfireStartup: each runs in a frame callback of its own),
//     the median of the cold runs;
//   - the Lighthouse reports (performance, accessibility, best practices) of the page: its default
//     mobile run and the project's settings, written to build/bench-web/lighthouse-default.json
//     and lighthouse.json, with their longest tasks; and the default mobile run of the floor page,
//     served the same way (lighthouse-floor.json), what any WebGL page scores here.
// Run under `taskset -c 0,1` by the Makefile (BENCH_CPUS), so the figures are of two cores.
//
//   node bench/web/bench-web.mjs [SITE]      SITE: build/web
import { createRequire } from 'node:module';
import { spawn, execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..', '..');
// playwright-core is the browser test's (tests/browser/node_modules).
const { chromium } = createRequire(path.join(repo, 'tests', 'browser', 'package.json'))('playwright-core');
const site = path.resolve(process.argv[2] || path.join(repo, 'build', 'web'));
const RUNS = Number(process.env.HF_BENCH_RUNS || 5);
const out = path.join(repo, 'build', 'bench-web');

const chromiumPath = process.env.HF_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const median = xs => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };

function serve(dir) {
  const server = spawn(path.join(repo, 'scripts', 'serve-web'), ['--quiet', '--port', '0', dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', d => { text += d; const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(text); if (m) resolve(m[0]); });
    server.on('exit', c => reject(new Error('serve-web exited ' + c)));
  });
  return { server, url };
}
const site0 = serve(site);
const server = site0.server;
const url = await site0.url;
const phone = { viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true };
const floorPage = `<!doctype html><title>floor</title><p style="position:fixed;margin:8px">A WebGL 2 page</p><canvas id=c width=1830 height=824></canvas><script>
  const gl = document.getElementById('c').getContext('webgl2');
  requestAnimationFrame(() => { gl.clearColor(0.1, 0.1, 0.1, 1); gl.clear(gl.COLOR_BUFFER_BIT); gl.finish();
    requestAnimationFrame(() => { window.holdfireFirstPicture = performance.now(); }); });
</script>`;

const browser = await chromium.launch({ executablePath: chromiumPath, args: flags });
const cold = [], offline = [], floor = [], bytes = [], steps = [];
let stillFrames = null;

// 10 s of a still lobby (after its banner and a moment to settle): the frame callbacks the page got
// and those that drew (called WebGL to draw anything).
async function stillLobby() {
  const context = await browser.newContext(phone);
  await context.addInitScript(() => {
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
    window.requestAnimationFrame = cb => raf(t => { ++window.hfFrameCallbacks; drew = false; cb(t); if (drew) ++window.hfDrawingCallbacks; });
  });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.holdfireFirstPicture && window.holdfire && window.holdfire.state().banner, null, { timeout: 120000 });
  await new Promise(r => setTimeout(r, 3000));
  const count = () => page.evaluate(() => [window.hfFrameCallbacks, window.hfDrawingCallbacks]);
  const [c0, d0] = await count();
  await new Promise(r => setTimeout(r, 10000));
  const [c1, d1] = await count();
  await context.close();
  return { callbacks: c1 - c0, drawn: d1 - d0 };
}
try {
  for (let i = 0; i < RUNS; ++i) {
    const context = await browser.newContext(phone);
    let received = 0;
    context.on('requestfinished', async req => {
      try { const s = await req.sizes(); received += s.responseHeadersSize + s.responseBodySize; } catch { }
    });
    // The floor: the same browser and context, a WebGL 2 page with nothing of the game.
    const f = await context.newPage();
    await context.route(url + 'floor.html', r => r.fulfill({ contentType: 'text/html', body: floorPage }));
    await f.goto(url + 'floor.html');
    await f.waitForFunction(() => window.holdfireFirstPicture, null, { timeout: 60000 });
    floor.push(await f.evaluate(() => window.holdfireFirstPicture));
    await f.close();
    await context.unroute(url + 'floor.html');
    received = 0;

    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.holdfireFirstPicture, null, { timeout: 120000 });
    cold.push(await page.evaluate(() => window.holdfireFirstPicture));
    steps.push(await page.evaluate(() => (Module.holdfireStartup || []).map(s => [s.step, s.ms])));
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      for (let n = 0; n < 400 && !navigator.serviceWorker.controller; ++n) await new Promise(r => setTimeout(r, 25));
    });
    await new Promise(r => setTimeout(r, 300));
    bytes.push(received);
    await page.close();

    await context.setOffline(true);
    const again = await context.newPage();
    await again.goto(url);
    await again.waitForFunction(() => window.holdfireFirstPicture, null, { timeout: 120000 });
    offline.push(await again.evaluate(() => window.holdfireFirstPicture));
    await context.close();
  }
  stillFrames = await stillLobby();
} finally {
  await browser.close();
}

const fl = median(floor), c = median(cold), o = median(offline);
const lines = [
  `bench-web: ${RUNS} runs, median, 2 cores, headless Chromium (SwiftShader), phone context 915x412 at 2.625`,
  `  floor (WebGL 2 page, one cleared frame)     ${fl.toFixed(0)} ms`,
  `  first frame, cold                           ${c.toFixed(0)} ms   ${(c / fl).toFixed(2)} x floor`,
  `  first frame, offline (service worker cache) ${o.toFixed(0)} ms   ${(o / fl).toFixed(2)} x floor`,
  `  bytes on the wire, first visit              ${median(bytes)} (runs: ${bytes.join(' ')})`,
  `  cold runs: ${cold.map(x => x.toFixed(0)).join(' ')}; offline runs: ${offline.map(x => x.toFixed(0)).join(' ')}; floor runs: ${floor.map(x => x.toFixed(0)).join(' ')}`,
  `  a still lobby for 10 s: ${stillFrames ? `${stillFrames.drawn} frames drawn of ${stillFrames.callbacks} frame callbacks` : 'not measured'}`,
];
if (steps.length && steps[0].length) {
  const names = steps[0].map(([n]) => n);
  const ms = names.map((_, i) => median(steps.map(run => (run[i] || [0, 0])[1])));
  lines.push(`  start-up steps, a frame callback each (ms, median): ${names.map((n, i) => `${n} ${ms[i].toFixed(1)}`).join(', ')}; ` +
             `longest ${Math.max(...ms).toFixed(1)}, all ${ms.reduce((a, b) => a + b, 0).toFixed(1)}`);
}

// Lighthouse through its own Chromium launch (a remote-debugging port), mobile form factor.
await mkdir(out, { recursive: true });
try {
  const lighthouse = (await import('lighthouse')).default;
  const { launch } = await import('chrome-launcher');
  // Lighthouse's default mobile run (its simulated slow phone and network), then the project's own
  // settings: nothing leaves 127.0.0.1, so no simulated throttling of a network that is not there.
  // The floor page served on its own, for its default mobile run.
  const floorDir = await mkdtemp(path.join(os.tmpdir(), 'hf-bench-floor-'));
  await writeFile(path.join(floorDir, 'index.html'), floorPage);
  const floorSite = serve(floorDir);
  const floorUrl = await floorSite.url;
  const runs = [
    ['default mobile', 'lighthouse-default.json', {}, url],
    ['project settings', 'lighthouse.json', { throttlingMethod: 'provided', formFactor: 'mobile',
                                              screenEmulation: { mobile: true, width: 915, height: 412, deviceScaleFactor: 2.625, disabled: false } }, url],
    ['floor page, default mobile', 'lighthouse-floor.json', {}, floorUrl],
  ];
  try {
  for (const [label, file, settings, where] of runs) {
    const chrome = await launch({ chromePath: chromiumPath, chromeFlags: ['--headless=new', '--no-sandbox', ...flags] });
    try {
      const result = await lighthouse(where, { port: chrome.port, output: 'json', logLevel: 'error',
                                             onlyCategories: ['performance', 'accessibility', 'best-practices'], ...settings });
      await writeFile(path.join(out, file), result.report);
      const cats = result.lhr.categories, audits = result.lhr.audits;
      // A score is null when Lighthouse could not compute it (a frame loop that never leaves the
      // main thread idle gives time to interactive and blocking time no end).
      const score = c => c.score === null ? 'n/a' : String(Math.round(c.score * 100));
      const metric = id => audits[id] ? (audits[id].displayValue || audits[id].errorMessage && 'n/a' || '-') : '-';
      lines.push(`  Lighthouse ${result.lhr.lighthouseVersion}, ${label}: performance ${score(cats.performance)}, ` +
                 `accessibility ${score(cats.accessibility)}, best practices ${score(cats['best-practices'])} ` +
                 `(build/bench-web/${file})`);
      lines.push(`    first contentful paint ${metric('first-contentful-paint')}, largest ${metric('largest-contentful-paint')}, ` +
                 `speed index ${metric('speed-index')}, layout shift ${metric('cumulative-layout-shift')}, ` +
                 `blocking time ${metric('total-blocking-time')}, interactive ${metric('interactive')}`);
      // Its longest main-thread tasks as it counts them (the simulated phone's: 4x this machine's).
      const long = ((audits['long-tasks'] || {}).details || {}).items || [];
      lines.push(`    long tasks (start ms, length ms): ${long.length ? [...long].sort((a, b) => a.startTime - b.startTime).slice(0, 12)
        .map(t => `${Math.round(t.startTime)} ${Math.round(t.duration)}`).join('; ') : 'none'}`);
    } finally {
      await chrome.kill();
    }
  }
  } finally {
    floorSite.server.kill();
    await rm(floorDir, { recursive: true, force: true });
  }
} catch (e) {
  lines.push(`  Lighthouse: not run (${e && e.message || e}); npm install in bench/web installs it`);
}
server.kill();
const text = lines.join('\n') + '\n';
await writeFile(path.join(out, 'figures.txt'), text);
process.stdout.write(text);
