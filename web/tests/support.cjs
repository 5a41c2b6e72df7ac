// What the browser tests and the benchmark share: the page served from a
// local static server, Debian's Chromium driven by playwright-core, the
// native build's tools run in scratch folders, and the images they cut, all
// written by the native build's image writers.
//
// Environment: D88CUT_PAGE, the built page folder (default build-web/page);
// D88CUT_NATIVE, a native build folder with d88cut, d88ls, make_demo_image
// and bench/make_bench_image (default build-bench); D88CUT_CHROMIUM, the
// browser (default: chromium on PATH).
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const {chromium} = require('playwright-core');

const kRoot = path.resolve(__dirname, '..', '..');
const kPageDir = path.resolve(kRoot, process.env.D88CUT_PAGE || 'build-web/page');
const kNativeDir = path.resolve(kRoot, process.env.D88CUT_NATIVE || 'build-bench');

// The 16 files of the demo set, in the order d88cut writes them.
const kDemoFiles = ['PROG', 'MUS00', 'MUS01', 'MUS02', 'MUS03', 'MUS04', 'MUS05', 'MUS06',
                    'MUS07', 'BIOS', 'MUS08', 'MUS09', 'MUS10', 'MUS11', 'MUS12', 'MUS13'];

const kMimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static server of the page folder on a free port of 127.0.0.1; the paths
// it had no file for are kept in `notFound`.
async function StartServer(root = kPageDir) {
  const notFound = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      notFound.push(url.pathname);
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kMimeTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    url: origin + '/',
    notFound,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function ChromiumPath() {
  if (process.env.D88CUT_CHROMIUM) {
    return process.env.D88CUT_CHROMIUM;
  }
  for (const candidate of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (fs.existsSync(candidate)) {
      return candidate;
    }
  }
  throw new Error('no chromium found (Debian: apt-get install chromium), or set D88CUT_CHROMIUM');
}

// Headless Chromium that makes no connection of its own: without these
// switches it reaches out for updates and sync, which a closed network
// refuses many at a time.
function BrowserOptions() {
  return {
    executablePath: ChromiumPath(),
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run'],
  };
}

function LaunchBrowser() {
  return chromium.launch(BrowserOptions());
}

// The same browser with a profile in `dir` that outlives it, as a user's
// does: the service worker and its cache stay for the next launch, and the
// page is not in a private window, where Chromium installs nothing.
function LaunchProfile(dir, options = {}) {
  return chromium.launchPersistentContext(dir, {...BrowserOptions(), acceptDownloads: true,
                                                ...options});
}

// A browser context whose every request, the worker's included, is recorded
// in `requests`; one that is not for `origin` is aborted. `options` are the
// context's own (colorScheme, locale ...); the browser's language, which the
// page shows its texts in, is en-US unless they say otherwise.
async function OpenPage(browser, origin, options = {}) {
  const context = await browser.newContext({acceptDownloads: true, locale: 'en-US', ...options});
  const requests = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    requests.push(url);
    return url.startsWith(origin + '/') ? route.continue() : route.abort();
  });
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.goto(origin + '/');
  return {context, page, requests, pageErrors};
}

function ScratchDir(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `d88cut-web-${label}-`));
}

function Native(tool) {
  const file = path.join(kNativeDir, tool);
  if (!fs.existsSync(file)) {
    throw new Error(`${file} is missing: build the native tools (D88CUT_NATIVE names the folder)`);
  }
  return file;
}

// Runs a native tool with `args` in `cwd`; standard output and standard
// error go to one file, so their bytes keep the order they were written in.
function RunNative(tool, args, cwd) {
  const outputPath = path.join(os.tmpdir(), `d88cut-web-out-${process.pid}-${Date.now()}`);
  const fd = fs.openSync(outputPath, 'w');
  let result;
  try {
    result = childProcess.spawnSync(Native(tool), args, {cwd, stdio: ['ignore', fd, fd]});
  } finally {
    fs.closeSync(fd);
  }
  const output = fs.readFileSync(outputPath);
  fs.unlinkSync(outputPath);
  if (result.error) {
    throw result.error;
  }
  return {status: result.status, output};
}

// Standard output alone, for the listing.
function NativeStdout(tool, args, cwd) {
  const result = childProcess.spawnSync(Native(tool), args, {cwd});
  return {status: result.status, stdout: result.stdout, stderr: result.stderr};
}

// The native run's bytes as lines of text: the tools' Japanese lines are
// Shift_JIS, everything else ASCII in these tests.
function DecodedLines(bytes) {
  const text = new TextDecoder('shift_jis').decode(bytes);
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') {
    lines.pop();
  }
  return lines;
}

// d88cut IMAGE in a fresh folder: its status, its lines and the files it
// wrote. `args` is the command line, the image's name by default; `into`, a
// folder the files go to (made first), for a command line with -C.
function CutNatively(image, {args, into} = {}) {
  const dir = ScratchDir('native');
  const name = path.basename(image);
  fs.copyFileSync(image, path.join(dir, name), fs.constants.COPYFILE_FICLONE);
  const outputs = into ? path.join(dir, into) : dir;
  if (into) {
    fs.mkdirSync(outputs);
  }
  const run = RunNative('d88cut', args || [name], dir);
  const files = {};
  for (const entry of fs.readdirSync(outputs)) {
    if (outputs !== dir || entry !== name) {
      files[entry] = fs.readFileSync(path.join(outputs, entry));
    }
  }
  fs.rmSync(dir, {recursive: true, force: true});
  return {status: run.status, lines: DecodedLines(run.output), files};
}

// ---- Images ----

function MakeDemo(file) {
  childProcess.execFileSync(Native('make_demo_image'), [file], {stdio: 'ignore'});
  return file;
}

// One disk B whose every track starts at a chain of `records` records of
// 65,535 bytes of data: the reader walks a header every 64 KiB. Sparse.
function MakeChain(file, records) {
  childProcess.execFileSync(Native('bench/make_bench_image'),
                            [file, 'chain', '1', String(records), '65535'], {stdio: 'ignore'});
  return file;
}

// `disks` disks of 164 tracks of `records` records of no data: a long
// listing of a quick cut (no disk is one of the set).
function MakeListing(file, disks, records) {
  childProcess.execFileSync(Native('bench/make_bench_image'),
                            [file, 'listing', String(disks), String(records), '0'],
                            {stdio: 'ignore'});
  return file;
}

// One disk that is none of the set's (a lookup image of the benchmarks).
function MakeOtherDisk(file) {
  childProcess.execFileSync(Native('bench/make_bench_image'), [file, 'lookup', '4', '8'],
                            {stdio: 'ignore'});
  return file;
}

// The demo set cut short inside its last disk, disk D (its first 900,000
// bytes): warnings, files cut short and status 1, and files whole before them.
function MakeDamaged(file, demo) {
  fs.writeFileSync(file, fs.readFileSync(demo).subarray(0, 900000));
  return file;
}

// The demo set with its last disk grown to make the file `size` bytes long
// (the disk-size field says so, the rest is zero and sparse): cut exactly as
// the demo, from a file as large as a big one.
function MakeExtendedDemo(file, size) {
  MakeDemo(file);
  const kDiskSizeOffset = 0x1c;
  const kLastDiskOffset = 765536;
  const fd = fs.openSync(file, 'r+');
  try {
    const field = Buffer.alloc(4);
    field.writeUInt32LE(size - kLastDiskOffset);
    fs.writeSync(fd, field, 0, 4, kLastDiskOffset + kDiskSizeOffset);
    fs.ftruncateSync(fd, size);
  } finally {
    fs.closeSync(fd);
  }
  return file;
}

// A sparse file of `size` zero bytes.
function MakeSparse(file, size) {
  const fd = fs.openSync(file, 'w');
  fs.ftruncateSync(fd, size);
  fs.closeSync(fd);
  return file;
}

// ---- The page ----

// Gives the page `file` through its file input and waits for the outcome.
async function CutOnPage(page, file, timeout = 120000) {
  await page.setInputFiles('input[type=file]', file);
  return PageOutcome(page, timeout);
}

async function PageOutcome(page, timeout = 120000) {
  await page.waitForSelector('#status[data-exit]', {state: 'attached', timeout});
  return page.evaluate(() => ({
    exit: Number(document.getElementById('status').dataset.exit),
    status: document.getElementById('status').textContent,
    imageName: document.getElementById('image-name').textContent,
    lines: Array.from(document.querySelectorAll('#log li'), (item) => item.textContent),
    kinds: Array.from(document.querySelectorAll('#log li'), (item) => item.className),
    files: Array.from(document.querySelectorAll('#files a[download]'), (link) => ({
      name: link.getAttribute('download'),
      sizeText: link.nextElementSibling ? link.nextElementSibling.textContent : '',
    })),
    zip: (document.querySelector('a[download$=".zip"]') || {}).download || null,
    listing: document.getElementById('listing').textContent,
    notice: document.getElementById('notice').hidden ? ''
                                                     : document.getElementById('notice').textContent,
  }));
}

// Clicks the download link `selector` and returns the name the browser saves
// it under and its bytes. Chromium drops a download that follows a run of
// others too closely, so each waits a moment first.
async function Download(page, selector) {
  await page.waitForTimeout(300);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  const saved = await download.path();
  return {name: download.suggestedFilename(), bytes: fs.readFileSync(saved)};
}

// Every file that a first load fetches in a fresh context (the page, its
// script and style, the worker, the glue, the WebAssembly, the service
// worker and the files it caches), each once, once the service worker is
// ready: its bytes as served from `served` and gzipped as web_budget weighs
// it (level 6).
async function FirstLoad(browser, origin, served = kPageDir) {
  const {context, page, requests} = await OpenPage(browser, origin);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForLoadState('networkidle');
  await context.close();
  // Each file once: the service worker asks again for what the page fetched.
  const names = [...new Set(requests.map((url) => {
    const name = new URL(url).pathname.slice(1);
    return name === '' ? 'index.html' : name;
  }))];
  return names.map((name) => {
    const bytes = fs.readFileSync(path.join(served, name));
    return {name, bytes: bytes.length, gzipped: zlib.gzipSync(bytes, {level: 6}).length};
  });
}

// axe-core's violations on the page as it is now, one line per element.
// The script is evaluated over the debugging protocol, which the page's CSP
// does not govern; the page's own policy stays as it is.
async function AxeViolations(page) {
  await page.evaluate(fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
  const result = await page.evaluate(() => window.axe.run(document));
  // The checks ran over something: the contrast of the page's text among them.
  if (!result.passes.some((rule) => rule.id === 'color-contrast')) {
    throw new Error('axe-core checked no contrast');
  }
  return result.violations.flatMap(
      (rule) => rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')}: ${
                                   node.failureSummary.replace(/\s+/g, ' ')}`));
}

// The server, the browser and the one page that a browser test file shares:
// `start` opens them in turn; `close` ends whatever was opened, also after a
// failed start, and removes the file's scratch folder.
function BrowserRun() {
  const run = {server: null, browser: null, session: null};
  run.start = async () => {
    run.server = await StartServer();
    run.browser = await LaunchBrowser();
    run.session = await OpenPage(run.browser, run.server.origin);
  };
  run.close = async (dir) => {
    if (run.browser) {
      await run.browser.close();
    }
    if (run.server) {
      await run.server.close();
    }
    fs.rmSync(dir, {recursive: true, force: true});
  };
  return run;
}

module.exports = {
  kDemoFiles,
  kNativeDir,
  kPageDir,
  AxeViolations,
  BrowserRun,
  CutNatively,
  CutOnPage,
  DecodedLines,
  Download,
  FirstLoad,
  LaunchBrowser,
  LaunchProfile,
  MakeChain,
  MakeDamaged,
  MakeDemo,
  MakeExtendedDemo,
  MakeListing,
  MakeOtherDisk,
  MakeSparse,
  NativeStdout,
  OpenPage,
  PageOutcome,
  RunNative,
  ScratchDir,
  StartServer,
};
