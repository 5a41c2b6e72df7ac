// The page in a real browser: headless Chromium against the built page on a
// local static server, every result compared with the native build's.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');

const {unzipSync} = require('fflate');

const support = require('./support.cjs');

const kMiB = 1024 * 1024;

// .session: {context, page, requests, pageErrors}
const g_run = support.BrowserRun();
let g_dir;
let g_demo;
let g_native;  // the native cut of the demo
let g_chain;   // 256 MiB: a header every 64 KiB for the reader to walk
let g_nativeChain;
let g_listed;  // 16 disks of 256 records a track: a quick cut, a listing of 8 MB

before(async () => {
  g_dir = support.ScratchDir('images');
  g_demo = support.MakeDemo(path.join(g_dir, 'demo.d88'));
  g_native = support.CutNatively(g_demo);
  g_chain = support.MakeChain(path.join(g_dir, 'chain.d88'), 4096);
  g_nativeChain = support.CutNatively(g_chain);
  g_listed = support.MakeListing(path.join(g_dir, 'listed.d88'), 16, 256);
  await g_run.start();
});

after(() => g_run.close(g_dir));

// The outcome of a file the page handed to the tool, against the native run
// of the same file: status, lines, and the files by name and size.
function AssertLikeNative(outcome, native, image) {
  assert.equal(outcome.imageName, path.basename(image));
  assert.equal(outcome.exit, native.status);
  assert.deepEqual(outcome.lines, native.lines);
  assert.deepEqual(outcome.files.map((file) => file.name).sort(), Object.keys(native.files).sort());
  for (const file of outcome.files) {
    assert.equal(file.sizeText, `${native.files[file.name].length.toLocaleString('en')} bytes`);
  }
  assert.match(outcome.status, native.status === 0 ? /^done/ : /^finished with problems: /);
}

async function AssertDemoWorks() {
  const outcome = await support.CutOnPage(g_run.session.page, g_demo);
  AssertLikeNative(outcome, g_native, g_demo);
  assert.equal(outcome.files.length, 16);
}

test('the demo set: the native files, lines, zip and listing', async () => {
  const page = g_run.session.page;
  const outcome = await support.CutOnPage(page, g_demo);
  AssertLikeNative(outcome, g_native, g_demo);
  assert.deepEqual(Object.keys(g_native.files).sort(), [...support.kDemoFiles].sort());
  assert.equal(outcome.status, 'done: 16 files cut');
  // The recognition lines arrive as Shift_JIS and must read as Japanese.
  assert.equal(outcome.lines[0], 'Disk B \u3092\u8a8d\u8b58\u3057\u307e\u3057\u305f.');

  for (const name of support.kDemoFiles) {
    const saved = await support.Download(page, `a[download="${name}"]`);
    assert.equal(saved.name, name);
    assert.ok(saved.bytes.equals(g_native.files[name]), `${name} differs from the native one`);
  }
  const zip = await support.Download(page, 'a[download$=".zip"]');
  assert.equal(zip.name, 'demo-files.zip');
  const entries = unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries).sort(), [...support.kDemoFiles].sort());
  for (const name of support.kDemoFiles) {
    assert.ok(Buffer.from(entries[name]).equals(g_native.files[name]), `${name} in the zip`);
  }

  const listed = support.NativeStdout('d88ls', [g_demo], g_dir);
  assert.equal(listed.status, 0);
  await page.waitForSelector('#listing[data-exit="0"]', {state: 'attached'});
  assert.equal(await page.textContent('#listing'), listed.stdout.toString('latin1'));
});

test('bad input: a clear outcome, and the next file works', async (t) => {
  const text = path.join(g_dir, 'notes.txt');
  fs.writeFileSync(text, 'hello, this is not a disk image\n'.repeat(100));
  const cut = support.MakeDamaged(path.join(g_dir, 'cut.d88'), g_demo);
  const cases = [
    // Read as a disk whose size field reaches far past the end of the file.
    {
      label: 'a file that is not a D88 image',
      file: text,
      native: true,
      kinds: ['warning', 'note'],
      reason: 'd88cut: warning: notes.txt: disk 0 is cut short: ',
    },
    {
      label: 'an image with no disk of the set',
      file: support.MakeOtherDisk(path.join(g_dir, 'other.d88')),
      native: true,
      kinds: ['note'],
      status: 'done: no disk of the set was recognised, so no file was written',
    },
    {label: 'a damaged image (cut short in disk D)', file: cut, native: true, warnings: true},
    {
      label: 'an empty file',
      file: support.MakeSparse(path.join(g_dir, 'empty.d88'), 0),
      status: 'finished with problems: empty.d88 was refused: it is empty, so it holds no disk ' +
          'image',
    },
    {
      label: 'a file over 1 GiB',
      file: support.MakeSparse(path.join(g_dir, 'huge.d88'), 1024 * kMiB + 1),
      status: 'finished with problems: huge.d88 was refused: it is larger than 1 GiB, the most ' +
          'this page reads',
    },
  ];
  for (const row of cases) {
    await t.test(row.label, async () => {
      const outcome = await support.CutOnPage(g_run.session.page, row.file);
      if (row.native) {
        const native = support.CutNatively(row.file);
        AssertLikeNative(outcome, native, row.file);
      } else {
        assert.equal(outcome.exit, 1);
        assert.deepEqual(outcome.lines, []);
        assert.deepEqual(outcome.files, []);
      }
      if (row.status) {
        assert.equal(outcome.status, row.status);
      }
      if (row.kinds) {
        assert.deepEqual(outcome.kinds, row.kinds);
      }
      if (row.reason) {
        // The note is no problem: the reason is the warning, and nothing more.
        assert.ok(outcome.status.startsWith(`finished with problems: ${row.reason}`));
        assert.equal(outcome.status, `finished with problems: ${outcome.lines[0]}`);
      }
      if (row.warnings) {
        assert.equal(outcome.exit, 1);
        const warnings = outcome.lines.filter((line) => line.includes(': warning: '));
        assert.ok(warnings.length > 0);
        assert.equal(outcome.status, `finished with problems: ${warnings[0]} (and ` +
                                         `${warnings.length - 1} more messages above)`);
        outcome.lines.forEach((line, i) => {
          assert.equal(outcome.kinds[i], line.includes(': warning: ') ? 'warning' : '');
        });
      }
      await AssertDemoWorks();
    });
  }
});

test('files chosen while a run is going on are refused; the run and the next file work',
     async () => {
       const page = g_run.session.page;
       await page.setInputFiles('input[type=file]', g_chain);
       await page.setInputFiles('input[type=file]', g_demo);
       const notice = await page.textContent('#notice');
       assert.equal(notice, 'demo.d88 was not read: a run is going on; choose or drop it again ' +
                                'when it has finished.');
       // Several files at once are refused together.
       await page.setInputFiles('input[type=file]', [g_demo, g_listed]);
       assert.equal(await page.textContent('#notice'),
                    '2 files were not read: a run is going on; choose or drop them again when ' +
                        'it has finished.');
       assert.equal(await page.$$eval('.result', (found) => found.length), 1);
       const outcome = await support.PageOutcome(page);
       AssertLikeNative(outcome, g_nativeChain, g_chain);
       await AssertDemoWorks();
       assert.equal(await page.isHidden('#notice'), true);
     });

test('a file given while the last one is still being listed starts at once', async () => {
  const page = g_run.session.page;
  await support.CutOnPage(page, g_listed);
  // d88ls lists 8 MB here, which takes the page seconds; the demo does not
  // wait for it.
  assert.equal(await page.$('#listing[data-exit]'), null);
  await AssertDemoWorks();
  await page.waitForSelector('#listing[data-exit="0"]', {state: 'attached'});
  const listed = support.NativeStdout('d88ls', [g_demo], g_dir);
  assert.equal(await page.textContent('#listing'), listed.stdout.toString('latin1'));
});

test('the page keeps answering while a 256 MiB chain of records is cut', async () => {
  const page = g_run.session.page;
  assert.ok(fs.statSync(g_chain).size >= 256 * kMiB);
  await page.evaluate(() => {
    window.g_ticks = [];
    window.g_timer = setInterval(() => window.g_ticks.push(performance.now()), 20);
  });
  const outcome = await support.CutOnPage(page, g_chain);
  const ticks = await page.evaluate(() => {
    clearInterval(window.g_timer);
    return window.g_ticks;
  });
  AssertLikeNative(outcome, g_nativeChain, g_chain);
  assert.ok(ticks.length >= 5, `only ${ticks.length} timer ticks during the run`);
  const gaps = ticks.slice(1).map((tick, i) => tick - ticks[i]);
  assert.ok(Math.max(...gaps) < 250, `the timer stalled for ${Math.max(...gaps)} ms`);
});

// The image is the dropped file under its own name, the files go into a
// folder of their own: a file named as one of them is cut as any other (a
// command line in the image's folder would refuse to replace the image), and
// a name that looks like an option or standard input is a name.
test('a file named like an output, an option or standard input is cut as named', async (t) => {
  const named = path.join(g_dir, 'named');
  fs.mkdirSync(named);
  const rows = [
    {name: 'PROG', operand: 'PROG'},
    {name: 'MUS13', operand: 'MUS13'},
    {name: '-C', operand: '-C'},
    {name: '-', operand: './-'},
  ];
  for (const row of rows) {
    await t.test(row.name, async () => {
      const image = path.join(named, row.name);
      fs.copyFileSync(g_demo, image);
      const outcome = await support.CutOnPage(g_run.session.page, image);
      const native =
          support.CutNatively(image, {args: ['-C', 'out', '--', row.operand], into: 'out'});
      assert.equal(native.status, 0);
      AssertLikeNative(outcome, native, image);
      assert.equal(outcome.status, 'done: 16 files cut');
      // The output of the image's name is the file cut, not the image.
      const output = row.name in g_native.files ? row.name : 'PROG';
      const saved = await support.Download(g_run.session.page, `a[download="${output}"]`);
      assert.ok(saved.bytes.equals(g_native.files[output]), `${output} is not the file cut`);
      await g_run.session.page.waitForSelector('#listing[data-exit="0"]', {state: 'attached'});
      const listed = support.NativeStdout('d88ls', ['--', row.operand], named);
      assert.equal(await g_run.session.page.textContent('#listing'), listed.stdout.toString('latin1'));
    });
  }
  // A damaged image named like an output: its messages name it as dropped.
  await t.test('a damaged image named MUS08', async () => {
    const image = support.MakeDamaged(path.join(named, 'MUS08'), g_demo);
    const outcome = await support.CutOnPage(g_run.session.page, image);
    const native = support.CutNatively(image, {args: ['-C', 'out', '--', 'MUS08'], into: 'out'});
    assert.equal(native.status, 1);
    AssertLikeNative(outcome, native, image);
    assert.ok(outcome.lines.includes('d88cut: warning: MUS08: disk 2 is cut short: 282224 bytes ' +
                                     'missing'));
  });
  await AssertDemoWorks();
});

test('dropping a file on the page runs it like choosing it', async () => {
  const page = g_run.session.page;
  const bytes = Array.from(fs.readFileSync(g_demo));
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'dropped.d88'));
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
  }, bytes);
  const outcome = await support.PageOutcome(page);
  assert.equal(outcome.imageName, 'dropped.d88');
  assert.equal(outcome.exit, 0);
  assert.deepEqual(outcome.lines, g_native.lines);
});

test('a phone\'s width and the keyboard alone', async () => {
  const page = await g_run.session.context.newPage();
  await page.setViewportSize({width: 360, height: 740});
  await page.goto(g_run.server.url);
  const overflow = await page.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than a phone`);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'drop-zone');
  await page.close();
});

// The page's budget: what a first load fetches, gzipped as a server sends
// it, is at most 120 KB, and its WebAssembly at most 40 KB. Every file of the
// page's folder is among it (the service worker caches them all).
test('the first load fetches every file of the page, within its budget', async () => {
  const loaded = await support.FirstLoad(g_run.browser, g_run.server.origin);
  assert.deepEqual(loaded.map((file) => file.name).sort(), fs.readdirSync(support.kPageDir).sort());
  const gzipped = (files) => files.reduce((sum, file) => sum + file.gzipped, 0);
  const total = gzipped(loaded);
  const wasm = gzipped(loaded.filter((file) => file.name.endsWith('.wasm')));
  assert.ok(wasm > 0 && wasm <= 40000, `the WebAssembly is ${wasm} bytes gzipped`);
  assert.ok(total <= 120000, `the first load is ${total} bytes gzipped`);
});

// A page load asks for nothing that is not there: the icon too is the page's own.
test('no request of a page load gets a 404', async () => {
  const page = await g_run.session.context.newPage();
  const missing = [];
  page.on('response', (response) => {
    if (response.status() === 404) {
      missing.push(response.url());
    }
  });
  const before = g_run.server.notFound.length;
  await page.goto(g_run.server.url, {waitUntil: 'networkidle'});
  const icon = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="icon"]');
    const response = await fetch(link.href);
    return {status: response.status, type: response.headers.get('Content-Type')};
  });
  assert.deepEqual(icon, {status: 200, type: 'image/svg+xml'});
  await page.close();
  assert.deepEqual(missing, []);
  assert.deepEqual(g_run.server.notFound.slice(before), []);
});

// Last: everything the tests made the page do, the worker's loads included.
test('no request goes anywhere but the local server', async () => {
  const {page, requests, pageErrors} = g_run.session;
  const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
  assert.match(policy, /(^|; )default-src 'self'(;|$)/);
  assert.match(policy, /(^|; )script-src 'self' 'wasm-unsafe-eval'(;|$)/);
  assert.deepEqual(pageErrors, []);
  assert.ok(requests.some((url) => url.endsWith('/d88cut-web.wasm')),
            'the worker\'s requests are not seen');
  const foreign = requests.filter((url) => !url.startsWith(g_run.server.origin + '/'));
  assert.deepEqual(foreign, []);
});
