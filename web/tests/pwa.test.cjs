// The page as an installed app, in a browser profile that outlives a launch:
// its manifest and icons, installable as Chromium judges it, a file opened
// from the desktop (the launch queue), the next build taking over from the
// last, and, from the service worker's cache, the page with the network off.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');

const support = require('./support.cjs');

let g_dir;
let g_demo;
let g_native;  // the native cut of the demo
let g_server;
let g_profile;  // the first launch, online
let g_offline;  // the second, of the same profile, with the network off
let g_update;   // a profile of its own, for a page whose next build is served
// Every request of every launch, the service worker's included, and the
// local servers they may go to.
const g_requests = [];
const g_origins = [];

function Launch(options, profile = 'profile') {
  return support.LaunchProfile(path.join(g_dir, profile), options).then((context) => {
    context.on('request', (request) => g_requests.push({
      url: request.url(),
      byServiceWorker: request.serviceWorker() !== null,
    }));
    return context;
  });
}

before(async () => {
  g_dir = support.ScratchDir('pwa');
  g_demo = support.MakeDemo(path.join(g_dir, 'demo.d88'));
  g_native = support.CutNatively(g_demo);
  g_server = await support.StartServer();
  g_origins.push(g_server.url);
  g_profile = await Launch();
});

after(async () => {
  for (const context of [g_profile, g_offline, g_update]) {
    if (context) {
      await context.close();
    }
  }
  if (g_server) {
    await g_server.close();
  }
  fs.rmSync(g_dir, {recursive: true, force: true});
});

// A page of `context` at the page's address, once its service worker is
// active.
async function OpenPage(context, {initScript, url = g_server.url} = {}) {
  const page = await context.newPage();
  if (initScript) {
    await page.addInitScript(initScript);
  }
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  return {page, errors};
}

// The outcome on `page` is the native run of the demo: its status and lines,
// and every file, downloaded, byte for byte.
async function AssertDemoCut(page, imageName) {
  const outcome = await support.PageOutcome(page);
  assert.equal(outcome.imageName, imageName);
  assert.equal(outcome.exit, g_native.status);
  assert.deepEqual(outcome.lines, g_native.lines);
  assert.deepEqual(outcome.files.map((file) => file.name).sort(), [...support.kDemoFiles].sort());
  for (const name of support.kDemoFiles) {
    const saved = await support.Download(page, `a[download="${name}"]`);
    assert.ok(saved.bytes.equals(g_native.files[name]), `${name} differs from the native one`);
  }
}

// The width and height a PNG's header gives.
function PngSize(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(Buffer.from('\x89PNG\r\n\x1a\n', 'latin1')));
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

test('the manifest and service worker: installable, icons, colours, file handlers', async () => {
  const {page, errors} = await OpenPage(g_profile);
  const href = await page.getAttribute('link[rel="manifest"]', 'href');
  const manifest = await page.evaluate(async (url) => (await fetch(url)).json(), href);
  assert.equal(manifest.name, 'd88cut: cut the files of a D88 disk set');
  assert.equal(manifest.short_name, 'd88cut');
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.start_url, './');
  assert.equal(manifest.scope, './');
  assert.deepEqual(manifest.icons.map((icon) => [icon.src, icon.sizes, icon.type]), [
    ['icon.svg', 'any', 'image/svg+xml'],
    ['icon-192.png', '192x192', 'image/png'],
    ['icon-512.png', '512x512', 'image/png'],
  ]);
  for (const icon of manifest.icons.filter((each) => each.type === 'image/png')) {
    const bytes = await page.evaluate(
        async (url) => Array.from(new Uint8Array(await (await fetch(url)).arrayBuffer())), icon.src);
    assert.equal(PngSize(Buffer.from(bytes)), icon.sizes, icon.src);
  }
  assert.deepEqual(manifest.file_handlers, [{
    action: './',
    accept: {'application/octet-stream': ['.d88', '.d77', '.d68', '.88d']},
    launch_type: 'single-client',
  }]);

  // The colours are the page's own background in each scheme.
  const schemes = {
    light: [manifest.theme_color, manifest.background_color],
    dark: [manifest.user_preferences.color_scheme_dark.theme_color,
           manifest.user_preferences.color_scheme_dark.background_color],
  };
  for (const [scheme, colours] of Object.entries(schemes)) {
    await page.emulateMedia({colorScheme: scheme});
    const shown = await page.evaluate(() => {
      const meta = Array.from(document.querySelectorAll('meta[name="theme-color"]'))
                       .find((each) => matchMedia(each.media).matches);
      return {theme: meta.content, background: getComputedStyle(document.body).backgroundColor};
    });
    const hex = colours[1].match(/[0-9a-f]{2}/g).map((pair) => parseInt(pair, 16));
    assert.deepEqual(shown, {theme: colours[0], background: `rgb(${hex.join(', ')})`}, scheme);
  }

  const cdp = await g_profile.newCDPSession(page);
  const parsed = await cdp.send('Page.getAppManifest');
  assert.deepEqual(parsed.errors, []);
  assert.equal(parsed.manifest.display, 'kStandalone');
  assert.deepEqual(await cdp.send('Page.getInstallabilityErrors'), {installabilityErrors: []});
  assert.deepEqual(errors, []);
  await page.close();
});

test('files opened with the installed page from the desktop are cut', async () => {
  // Chromium gives the launch queue files only to an installed app: this one
  // keeps the page's consumer and is handed the demo as the desktop would.
  const {page, errors} = await OpenPage(g_profile, {
    initScript: () => {
      Object.defineProperty(window, 'launchQueue', {
        value: {setConsumer: (consumer) => { window.g_launchConsumer = consumer; }},
      });
    },
  });
  await page.waitForFunction(() => window.g_launchConsumer);
  const launch = (base64, names) => page.evaluate(({base64, names}) => {
    const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
    const files = names.map((name) => new File([bytes], name));
    window.g_launchConsumer(
        {files: files.map((file) => ({kind: 'file', name: file.name, getFile: async () => file}))});
  }, {base64, names});
  const demo = fs.readFileSync(g_demo).toString('base64');
  await launch(demo, ['launched.d88']);
  await AssertDemoCut(page, 'launched.d88');
  // Two files of one launch are one batch, each cut in its own section.
  await launch(demo, ['first.d77', 'second.88d']);
  await page.waitForFunction(
      () => document.querySelectorAll('.result .status[data-exit]').length === 2 &&
          document.querySelector('#progress[data-done]') !== null);
  const sections = await page.evaluate(() => Array.from(document.querySelectorAll('.result'), (
      section) => [section.dataset.image, section.querySelector('.status').dataset.exit,
                   section.querySelectorAll('.files a[download]').length]));
  assert.deepEqual(sections, [['first.d77', '0', 16], ['second.88d', '0', 16]]);
  assert.deepEqual(errors, []);
  await page.close();
});

// The caches the page's origin holds, and the style the page is served.
function CachesAndStyle(page) {
  return page.evaluate(async () => ({
    names: await caches.keys(),
    style: await (await fetch('page.css')).text(),
  }));
}

test('the next build takes the last one\'s place in one step', {timeout: 120000}, async () => {
  const served = support.ScratchDir('pwa-next');
  fs.cpSync(support.kPageDir, served, {recursive: true});
  const server = await support.StartServer(served);
  g_origins.push(server.url);
  try {
    g_update = await Launch({}, 'profile-update');
    const first = await OpenPage(g_update, {url: server.url});
    const last = await CachesAndStyle(first.page);
    assert.equal(last.names.length, 1);

    // The next build: another style, so another digest in the worker.
    const worker = fs.readFileSync(path.join(served, 'sw.js'), 'utf8');
    const version = worker.match(/^const CACHE_VERSION = '([^']+)';$/m)[1];
    fs.appendFileSync(path.join(served, 'page.css'), '/* the next build */\n');
    fs.writeFileSync(path.join(served, 'sw.js'),
                     worker.replace(`'${version}'`, `'${version}-next'`));
    const installed = await first.page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const next = registration.installing || registration.waiting;
      while (next.state === 'installing') {
        await new Promise((resolve) => next.addEventListener('statechange', resolve, {once: true}));
      }
      return next.state;
    });
    assert.equal(installed, 'installed');
    // While the last build's page is open, it is served the last build.
    const nextName = last.names[0].replace(version, `${version}-next`);
    const waiting = await CachesAndStyle(first.page);
    assert.deepEqual(waiting.names.sort(), [last.names[0], nextName].sort());
    assert.equal(waiting.style, last.style);
    // The next build's worker takes over once no page of the last is open:
    // a blank page, no client of either, watches for it.
    const watcher = await g_update.newPage();
    const cdp = await g_update.newCDPSession(watcher);
    const waited = new Set();
    const takenOver = new Promise((resolve) => {
      cdp.on('ServiceWorker.workerVersionUpdated', ({versions}) => {
        for (const each of versions) {
          if (each.status === 'installed') {
            waited.add(each.versionId);
          } else if (each.status === 'activated' && waited.has(each.versionId)) {
            resolve();
          }
        }
      });
    });
    await cdp.send('ServiceWorker.enable');
    await first.page.close();
    await takenOver;

    // Opened again: the next build alone, its cache alone.
    const next = await OpenPage(g_update, {url: server.url});
    const now = await CachesAndStyle(next.page);
    assert.deepEqual(now.names, [nextName]);
    assert.equal(now.style, `${last.style}/* the next build */\n`);
    assert.deepEqual([...first.errors, ...next.errors], []);
  } finally {
    await server.close();
    fs.rmSync(served, {recursive: true, force: true});
  }
});

test('with the network off, the page loads from the cache and cuts the demo', async () => {
  const {page} = await OpenPage(g_profile);
  const cache = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    return {names, files: (await cache.keys()).map((request) => request.url)};
  });
  // One cache, of this version, holding every file of the page but the worker.
  const version = fs.readFileSync(path.join(__dirname, '..', '..', 'CHANGELOG.md'), 'latin1')
                      .match(/^## (\S+) - /m)[1];
  assert.equal(cache.names.length, 1);
  assert.ok(cache.names[0].startsWith(`d88cut-${version}-`), cache.names[0]);
  const built = fs.readdirSync(support.kPageDir).filter((name) => name !== 'sw.js');
  assert.deepEqual(cache.files.map((url) => url.slice(g_server.url.length)).sort(), built.sort());

  // The same profile again, the server gone and the network off.
  await g_profile.close();
  g_profile = null;
  await g_server.close();
  g_offline = await Launch({offline: true});
  const failed = [];
  g_offline.on('requestfailed', (request) => failed.push(request.url()));
  const offline = await OpenPage(g_offline);
  assert.equal(await offline.page.evaluate(() => navigator.serviceWorker.controller !== null),
               true);
  await offline.page.setInputFiles('input[type=file]', g_demo);
  await AssertDemoCut(offline.page, 'demo.d88');
  assert.deepEqual(offline.errors, []);
  assert.deepEqual(failed, []);
});

// Last: every request of both launches, the page's, its worker's and the
// service worker's, went to the local server.
test('no request goes anywhere but the local server', () => {
  assert.ok(g_requests.some((request) => request.byServiceWorker),
            'the service worker\'s requests are not seen');
  assert.ok(g_requests.some((request) => request.url.endsWith('/d88cut-web.wasm')));
  const foreign = g_requests.filter(
      (request) => !g_origins.some((origin) => request.url.startsWith(origin)));
  assert.deepEqual(foreign, []);
});
