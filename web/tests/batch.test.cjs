// Many images at once in a real browser: files given together are cut one
// after another, each in a section of its own with its own outcome, lines,
// files, listing and map, as the native tools give them; a progress line
// says how far the batch is, and one zip holds every image's files in a
// folder of the image's name.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');

const {unzipSync} = require('fflate');

const support = require('./support.cjs');

// .session: {context, page, requests, pageErrors}
const g_run = support.BrowserRun();
let g_dir;
let g_demo;

before(async () => {
  g_dir = support.ScratchDir('batch');
  g_demo = support.MakeDemo(path.join(g_dir, 'demo.d88'));
  await g_run.start();
});

after(() => g_run.close(g_dir));

// What each section shows, in the page's order.
function Sections(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.result'), (section) => ({
    image: section.dataset.image,
    title: section.querySelector('.result-title').textContent,
    exit: Number(section.querySelector('.status').dataset.exit),
    status: section.querySelector('.status').textContent,
    lines: Array.from(section.querySelectorAll('.log li'), (item) => item.textContent),
    files: Array.from(section.querySelectorAll('.files a[download]'),
                      (link) => link.getAttribute('download')),
    zip: section.querySelector('.download-all-line').hidden
        ? null
        : section.querySelector('.download-all').getAttribute('download'),
    listing: section.querySelector('.listing').textContent,
    listingExit: section.querySelector('.listing').dataset.exit,
    disks: section.querySelectorAll('.map svg[data-disk]').length,
  })));
}

// The native cut and listing of `image`, as a section shows them.
function NativeSection(image) {
  const cut = support.CutNatively(image);
  const listed = support.NativeStdout('d88ls', ['--', image], g_dir);
  const json = support.NativeStdout('d88ls', ['-j', '--', image], g_dir);
  return {
    exit: cut.status,
    lines: cut.lines,
    files: cut.files,
    listing: listed.stdout.toString('latin1'),
    listingExit: String(listed.status),
    disks: JSON.parse(json.stdout.toString('utf8'))[0].disks.length,
  };
}

test('twenty images at once: each its own outcome, and one zip of every file cut', async () => {
  const again = path.join(g_dir, 'again');
  fs.mkdirSync(again);
  const demos = [];
  for (let i = 1; i <= 15; ++i) {
    const copy = path.join(g_dir, `demo-${String(i).padStart(2, '0')}.d88`);
    fs.copyFileSync(g_demo, copy);
    demos.push(copy);
  }
  // A second image of the name of the first: its folder in the zip is numbered.
  const twin = path.join(again, 'demo-01.d88');
  fs.copyFileSync(g_demo, twin);
  const damaged = support.MakeDamaged(path.join(g_dir, 'damaged.d88'), g_demo);
  const notes = path.join(g_dir, 'notes.txt');
  fs.writeFileSync(notes, 'hello, this is not a disk image\n'.repeat(100));
  const empty = support.MakeSparse(path.join(g_dir, 'empty.d88'), 0);
  const other = support.MakeOtherDisk(path.join(g_dir, 'other.d88'));
  const images = [...demos.slice(0, 5), empty, ...demos.slice(5, 10), damaged,
                  ...demos.slice(10), notes, twin, other];
  assert.equal(images.length, 20);
  const folders = images.map((image) => path.basename(image));
  folders[images.indexOf(twin)] = 'demo-01.d88 (2)';

  const nativeDemo = NativeSection(g_demo);
  assert.equal(nativeDemo.exit, 0);
  const expected = images.map((image) => {
    if (image === empty) {
      return {exit: 1, lines: [], files: {}, listing: '', listingExit: undefined, disks: 0,
              status: 'finished with problems: empty.d88 was refused: it is empty, so it ' +
                      'holds no disk image'};
    }
    return image === damaged || image === notes || image === other ? NativeSection(image)
                                                                   : nativeDemo;
  });
  assert.equal(expected[images.indexOf(damaged)].exit, 1);
  assert.ok(Object.keys(expected[images.indexOf(damaged)].files).length > 0);
  assert.equal(expected[images.indexOf(notes)].exit, 1);
  assert.deepEqual(expected[images.indexOf(other)].files, {});

  const page = g_run.session.page;
  // Every text the progress line takes, in turn.
  await page.evaluate(() => {
    window.g_progress = [];
    new MutationObserver((mutations) => {
      for (const mutation of mutations) {
        for (const node of mutation.addedNodes) {
          window.g_progress.push(node.textContent);
        }
      }
    }).observe(document.getElementById('progress'), {childList: true});
  });
  await page.setInputFiles('input[type=file]', images);
  await page.waitForSelector('#progress[data-done]', {state: 'attached', timeout: 300000});
  await page.waitForFunction(
      (count) => document.querySelectorAll('.result .listing[data-exit]').length === count,
      images.length - 1, {timeout: 300000});

  const progress = await page.evaluate(() => window.g_progress);
  assert.deepEqual(progress, [
    ...images.map((image, i) => `image ${i + 1} of 20: ${path.basename(image)}`),
    '20 images: 17 done, 3 finished with problems',
  ]);

  const sections = await Sections(page);
  assert.equal(sections.length, 20);
  sections.forEach((section, i) => {
    const name = path.basename(images[i]);
    const want = expected[i];
    const label = `section ${i + 1}, ${name}`;
    assert.equal(section.image, name, label);
    assert.equal(section.title, `image ${i + 1} of 20: ${name}`, label);
    assert.equal(section.exit, want.exit, label);
    assert.deepEqual(section.lines, want.lines, label);
    assert.deepEqual(section.files.sort(), Object.keys(want.files).sort(), label);
    assert.equal(section.zip, section.files.length > 0 ? name.replace(/\.[^.]*$/, '') +
                                  '-files.zip' : null, label);
    assert.equal(section.listing, want.listing, label);
    assert.equal(section.listingExit, want.listingExit, label);
    assert.equal(section.disks, want.disks, label);
    if (want.status) {
      assert.equal(section.status, want.status, label);
    } else if (want.exit === 0) {
      assert.match(section.status, /^done: /, label);
    } else {
      // The tool's warnings and errors; its note that no disk is of the set is neither.
      const messages = want.lines.filter((line) => line.startsWith('d88cut: ') &&
                                                   !line.endsWith(': no disk of the set found'));
      const more = messages.length > 1 ? ` (and ${messages.length - 1} more messages above)` : '';
      assert.equal(section.status, `finished with problems: ${messages[0]}${more}`, label);
    }
  });
  // Twenty sections of the same parts: their ids and headings are each their own.
  assert.deepEqual(await support.AxeViolations(page), []);
  // The single-file hooks name no section of a batch; each has its own.
  assert.equal(await page.$('#status'), null);
  assert.equal(await page.$eval('.result:nth-of-type(3) .status', (status) => status.id),
               'status-3');

  const zip = await support.Download(page, '#batch-zip');
  assert.equal(zip.name, 'd88cut-batch-files.zip');
  const entries = unzipSync(new Uint8Array(zip.bytes));
  const wanted = [];
  images.forEach((image, i) => {
    for (const name of Object.keys(expected[i].files)) {
      wanted.push(`${folders[i]}/${name}`);
    }
  });
  assert.equal(wanted.length, 16 * 16 + Object.keys(expected[images.indexOf(damaged)].files).length);
  assert.deepEqual(Object.keys(entries).sort(), wanted.sort());
  images.forEach((image, i) => {
    for (const [name, bytes] of Object.entries(expected[i].files)) {
      assert.ok(Buffer.from(entries[`${folders[i]}/${name}`]).equals(bytes),
                `${folders[i]}/${name} differs from the native file`);
    }
  });
  assert.equal(await page.textContent('#batch-zip'),
               `Download the files of every image (d88cut-batch-files.zip, ${wanted.length} ` +
                   'files in 17 folders)');
});

test('files dropped together are a batch; one file after it has the single-file hooks',
     async () => {
       const page = g_run.session.page;
       const bytes = Array.from(fs.readFileSync(g_demo));
       await page.evaluate((data) => {
         const transfer = new DataTransfer();
         transfer.items.add(new File([new Uint8Array(data)], 'first.d88'));
         transfer.items.add(new File([], 'second.d88'));
         document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
       }, bytes);
       await page.waitForSelector('#progress[data-done]', {state: 'attached'});
       const sections = await Sections(page);
       assert.deepEqual(sections.map((section) => [section.image, section.exit]),
                        [['first.d88', 0], ['second.d88', 1]]);
       assert.equal(await page.textContent('#progress'),
                    '2 images: 1 done, 1 finished with problems');
       assert.equal(await page.textContent('#batch-zip'),
                    'Download the files of every image (d88cut-batch-files.zip, 16 files in 1 ' +
                        'folder)');

       // Switched to Japanese, the batch's texts are made again in it.
       await page.click('#language button[data-language="ja"]');
       assert.equal(await page.textContent('#progress'),
                    '2 個のイメージ: 1 個が完了、1 個は問題があって終了しました');
       assert.equal(await page.textContent('#batch-zip'),
                    'すべてのイメージのファイルをダウンロード（d88cut-batch-files.zip、1 個の' +
                        'フォルダに 16 個のファイル）');
       assert.equal(await page.textContent('.result:nth-of-type(2) .result-title'),
                    'イメージ 2 / 2: second.d88');
       assert.equal(await page.textContent('.result:nth-of-type(2) .status'),
                    '問題があって終了しました: second.d88 は読みませんでした: 空のファイルで、' +
                        'ディスクイメージがありません');
       await page.click('#language button[data-language="en"]');
       assert.equal(await page.textContent('#progress'),
                    '2 images: 1 done, 1 finished with problems');

       const outcome = await support.CutOnPage(page, g_demo);
       assert.equal(outcome.exit, 0);
       assert.equal(outcome.status, 'done: 16 files cut');
       assert.equal(outcome.zip, 'demo-files.zip');
       assert.equal(await page.$$eval('.result', (found) => found.length), 1);
       assert.equal(await page.getAttribute('.result', 'data-image'), 'demo.d88');
       assert.equal(await page.isHidden('#progress'), true);
       assert.equal(await page.isHidden('#batch-zip-line'), true);
       assert.deepEqual(g_run.session.pageErrors, []);
     });

// The maps and listings come after every image is cut: a new batch does not
// wait for them, and nothing of the last batch reaches its sections.
test('a batch given while the last one is still being listed starts at once', async () => {
  const page = g_run.session.page;
  const copies = [];
  for (let i = 1; i <= 5; ++i) {
    const copy = path.join(g_dir, `early-${i}.d88`);
    fs.copyFileSync(g_demo, copy);
    copies.push(copy);
  }
  await page.setInputFiles('input[type=file]', copies);
  await page.waitForSelector('#progress[data-done]', {state: 'attached'});
  const other = support.MakeOtherDisk(path.join(g_dir, 'other-late.d88'));
  await page.setInputFiles('input[type=file]', [g_demo, other]);
  await page.waitForSelector('#progress[data-done]', {state: 'attached'});
  await page.waitForFunction(
      () => document.querySelectorAll('.result .listing[data-exit]').length === 2);
  const sections = await Sections(page);
  const expected = [NativeSection(g_demo), NativeSection(other)];
  assert.deepEqual(sections.map((section) => section.image), ['demo.d88', 'other-late.d88']);
  sections.forEach((section, i) => {
    assert.equal(section.exit, expected[i].exit);
    assert.deepEqual(section.lines, expected[i].lines);
    assert.equal(section.listing, expected[i].listing);
    assert.equal(section.disks, expected[i].disks);
  });
  assert.equal(await page.isHidden('#notice'), true);
  assert.deepEqual(g_run.session.pageErrors, []);
});

// The batch zip unpacks on Windows too: a device's name, with an extension
// or without, and a character that no folder's name there holds are made
// names it takes; a longer name that begins like a device's is its own.
test('every folder of the batch zip is a name Windows can make', async () => {
  const page = g_run.session.page;
  const windows = path.join(g_dir, 'windows');
  fs.mkdirSync(windows);
  const folders = {'nul.d88': '_nul.d88', 'COM1': '_COM1', 'a:b?.d88': 'a_b_.d88',
                   'console.d88': 'console.d88', 'disk.': 'disk_'};
  const images = Object.keys(folders).map((name) => {
    fs.copyFileSync(g_demo, path.join(windows, name));
    return path.join(windows, name);
  });
  await page.setInputFiles('input[type=file]', images);
  await page.waitForSelector('#progress[data-done]', {state: 'attached'});
  const zip = await support.Download(page, '#batch-zip');
  const entries = Object.keys(unzipSync(new Uint8Array(zip.bytes)));
  const wanted = Object.values(folders).flatMap(
      (folder) => support.kDemoFiles.map((name) => `${folder}/${name}`));
  assert.deepEqual(entries.sort(), wanted.sort());
  assert.deepEqual(g_run.session.pageErrors, []);
});
