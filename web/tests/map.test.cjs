// The map of the disks in a real browser: every record of the native
// d88ls -j listing has its cell, exactly the records that the native
// d88cut -n -j names as a file's sources carry that file's name, and the
// cells' text, marks, saved picture and drawing are checked on the page.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');

const support = require('./support.cjs');

// .session: {context, page, requests, pageErrors}
const g_run = support.BrowserRun();
let g_dir;
let g_demo;
let g_damaged;  // the demo cut short inside its last disk

before(async () => {
  g_dir = support.ScratchDir('map');
  g_demo = support.MakeDemo(path.join(g_dir, 'demo.d88'));
  g_damaged = support.MakeDamaged(path.join(g_dir, 'damaged.d88'), g_demo);
  await g_run.start();
});

after(() => g_run.close(g_dir));

// The native JSON listing's image object.
function NativeListing(image) {
  const listed = support.NativeStdout('d88ls', ['-j', '--', image], g_dir);
  return JSON.parse(listed.stdout.toString('utf8'))[0];
}

// The native dry run's document.
function NativeCut(image) {
  const run = support.NativeStdout('d88cut', ['-n', '-j', '--', image], g_dir);
  return JSON.parse(run.stdout.toString('utf8'));
}

// The cells the native runs call for, as "disk/track/record" with the files
// that took the record: the record's header lies 16 bytes before a source's
// data, and a record's offset is the listing's or follows the ones before
// it in its track.
function ExpectedCells(listing, cut) {
  const taken = new Map();
  for (const disk of cut.disks) {
    for (const file of disk.files) {
      for (const source of file.sources) {
        const key = source.data_offset - 16;
        taken.set(key, [...new Set([...(taken.get(key) || []), file.name])]);
      }
    }
  }
  const cells = [];
  for (const disk of listing.disks) {
    for (const track of disk.tracks) {
      let offset = disk.offset + track.offset;
      track.records.forEach((record, k) => {
        offset = typeof record.offset === 'number' ? record.offset : offset;
        const files = taken.get(offset);
        cells.push(`${disk.index}/${track.index}/${k} ${files ? files.join(' ') : '-'}`);
        offset += 16 + record.size;
      });
    }
  }
  return cells.sort();
}

// What the demo's disk 0 (disk B) says of the first record of its track 1:
// the sector that tells disk B, and the first of PROG.
function ProbeText() {
  return 'Disk 0, track 1, record 0: C 0 H 1 R 1 N 3, 1,024 bytes of data, file offset 5,888 ' +
         '(0x1700); taken by PROG (its bytes 0 to 1,023)';
}

async function MapOf(page, image) {
  await support.CutOnPage(page, image);
  await page.waitForSelector('#map[data-drawn]', {state: 'attached'});
  return page.evaluate(() => ({
    disks: Array.from(document.querySelectorAll('#map svg'), (svg) => svg.dataset.disk),
    cells: Array.from(document.querySelectorAll('#map [data-record]'), (cell) =>
      `${cell.dataset.disk}/${cell.dataset.track}/${cell.dataset.record} ` +
      `${cell.dataset.file || '-'}`).sort(),
  }));
}

test('every record of the listing has its cell, and each file exactly its records', async (t) => {
  for (const [label, image] of [['the demo set', g_demo], ['a damaged image', g_damaged]]) {
    await t.test(label, async () => {
      const listing = NativeListing(image);
      const cut = NativeCut(image);
      const map = await MapOf(g_run.session.page, image);
      assert.deepEqual(map.disks, listing.disks.map((disk) => String(disk.index)));
      assert.deepEqual(map.cells, ExpectedCells(listing, cut));
      for (const disk of cut.disks) {
        for (const file of disk.files.filter((taken) => taken.sources.length > 0)) {
          assert.ok(map.cells.some((cell) => cell.split(' ').slice(1).includes(file.name)),
                    `no cell of ${file.name}`);
        }
      }
    });
  }
});

test('a cell tells its record when pointed at, tapped or reached with the keys', async () => {
  const page = g_run.session.page;
  await MapOf(page, g_demo);
  const probe = ProbeText();
  await page.hover('#map svg[data-disk="0"] [data-track="1"][data-record="0"]');
  assert.equal(await page.textContent('#map-info'), probe);
  await page.click('#map svg[data-disk="0"] [data-track="0"][data-record="2"]');
  assert.equal(await page.textContent('#map-info'),
               'Disk 0, track 0, record 2: C 0 H 0 R 3 N 3, 1,024 bytes of data, file offset ' +
                   '2,768 (0xAD0); no output file took it');
  await page.focus('#map svg[data-disk="0"]');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Home');
  assert.equal(await page.textContent('#map-info'), probe);
  await page.keyboard.press('ArrowRight');
  assert.match(await page.textContent('#map-info'), /^Disk 0, track 1, record 1: C 0 H 1 R 2 N 3,/);
  // A file that begins inside a record says where.
  await page.hover('#map svg[data-disk="0"] [data-track="60"][data-record="0"]');
  assert.equal(await page.textContent('#map-info'),
               'Disk 0, track 60, record 0: C 30 H 0 R 1 N 3, 1,024 bytes of data, file offset ' +
                   '312,688 (0x4C570); taken by MUS00 (its bytes 0 to 958, from byte 65 of the ' +
                   'record)');
  assert.equal(await page.textContent('#map-legend li:first-child'), 'PROG: 24 records');
});

// Each row edits one byte of one record header of a copy of the demo.
test('unusual records are marked, and no others', async () => {
  const image = path.join(g_dir, 'marked.d88');
  const bytes = Buffer.from(fs.readFileSync(g_demo));
  const listing = NativeListing(g_demo);
  const disk = listing.disks[1];
  const track = disk.tracks.find((candidate) => candidate.index === 3);
  const headerOffset = (k) => disk.offset + track.offset +
      track.records.slice(0, k).reduce((sum, record) => sum + 16 + record.size, 0);
  const edits = [
    {record: 0, byte: 7, value: 0x10, marks: 'deleted'},
    {record: 1, byte: 8, value: 0xa0, marks: 'status'},
    {record: 2, byte: 3, value: 2, marks: 'size'},
    {record: 3, byte: 4, value: 15, marks: 'count'},
  ];
  for (const edit of edits) {
    bytes[headerOffset(edit.record) + edit.byte] = edit.value;
  }
  fs.writeFileSync(image, bytes);
  const page = g_run.session.page;
  await MapOf(page, image);
  const marked = await page.evaluate(() => Array.from(
      document.querySelectorAll('#map [data-marks]'),
      (cell) => `${cell.dataset.disk}/${cell.dataset.track}/${cell.dataset.record} ` +
                cell.dataset.marks));
  assert.deepEqual(marked, edits.map((edit) => `1/3/${edit.record} ${edit.marks}`));
  await page.hover('#map svg[data-disk="1"] [data-track="3"][data-record="1"]');
  assert.match(await page.textContent('#map-info'), /; FDC status 0xA0$/);
  await page.hover('#map svg[data-disk="1"] [data-track="3"][data-record="3"]');
  assert.match(await page.textContent('#map-info'),
               /; its sector count says 15, the track lists 16$/);
});

// Disk 1 of the demo with a short track table (track 0 moved to where
// entries 160 to 163 lie, entry 161 set to track 1's offset) and track 5
// unformatted (a sector count of 0 in its first header).
test('a track with no records and one whose entry lies in data are marked', async () => {
  const image = path.join(g_dir, 'foreign.d88');
  const bytes = Buffer.from(fs.readFileSync(g_demo));
  const disk = NativeListing(g_demo).disks[1];
  const entry = (track) => disk.offset + 0x20 + 4 * track;
  bytes.writeUInt32LE(0x2a0, entry(0));
  bytes.writeUInt32LE(bytes.readUInt32LE(entry(1)), entry(161));
  bytes.writeUInt16LE(0, disk.offset + bytes.readUInt32LE(entry(5)) + 4);
  fs.writeFileSync(image, bytes);
  const listing = NativeListing(image);
  const expected = [];
  for (const {index, tracks} of listing.disks) {
    for (const track of tracks) {
      const marks = [track.records.length === 0 ? 'unformatted' : '',
                     track.entry_in_data === true ? 'entry-in-data' : ''].filter(Boolean);
      if (marks.length > 0) {
        expected.push(`${index}/${track.index} ${marks.join(' ')}`);
      }
    }
  }
  assert.deepEqual(expected, ['1/5 unformatted', '1/161 entry-in-data']);
  const page = g_run.session.page;
  const map = await MapOf(page, image);
  assert.deepEqual(map.cells, ExpectedCells(listing, NativeCut(image)));
  const marked = await page.evaluate(() => Array.from(
      document.querySelectorAll('#map g[data-marks]'),
      (row) => `${row.dataset.disk}/${row.dataset.track} ${row.dataset.marks}`));
  assert.deepEqual(marked, expected);
  await page.hover('#map svg[data-disk="1"] g[data-track="5"] rect');
  assert.equal(await page.textContent('#map-info'), 'Disk 1, track 5: unformatted, no records');
  await page.hover('#map svg[data-disk="1"] [data-track="161"][data-record="0"]');
  const info = await page.textContent('#map-info');
  assert.ok(info.startsWith('Disk 1, track 161, record 0: C 0 H 1 R 1 N 1, 256 bytes of data, '),
            info);
  assert.ok(info.endsWith('; the track\'s entry in the track table lies in track data'), info);
});

test('a disk name with markup in it shows as text', async () => {
  const image = path.join(g_dir, 'markup.d88');
  const bytes = Buffer.from(fs.readFileSync(g_demo));
  bytes.fill(0, 0, 17);
  bytes.write('<b>&x</b>', 0, 'latin1');
  fs.writeFileSync(image, bytes);
  const page = g_run.session.page;
  await MapOf(page, image);
  assert.match(await page.textContent('#map summary'), /^Disk 0 "<b>&x<\/b>" at offset 0/);
  assert.equal(await page.$('#map b'), null);
});

test('a disk saved as SVG is XML that needs no style sheet and holds no script', async () => {
  const page = g_run.session.page;
  const map = await MapOf(page, g_demo);
  const saved = await support.Download(page, '#map details:first-of-type button');
  assert.equal(saved.name, 'demo-disk0-map.svg');
  const parsed = await page.evaluate((text) => {
    const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    return {
      error: doc.getElementsByTagName('parsererror').length,
      root: `${doc.documentElement.namespaceURI} ${doc.documentElement.localName}`,
      outside: doc.querySelectorAll('script, style, link, foreignObject, [href]').length +
               /<\?xml-stylesheet|@import|url\(/.test(text),
      cells: doc.querySelectorAll('[data-record]').length,
      probe: doc.querySelector('[data-track="1"][data-record="0"] title').textContent,
    };
  }, saved.bytes.toString('utf8'));
  const probe = ProbeText();
  assert.deepEqual(parsed, {
    error: 0,
    root: 'http://www.w3.org/2000/svg svg',
    outside: 0,
    cells: map.cells.filter((cell) => cell.startsWith('0/')).length,
    probe,
  });
});

test('a file in the list shows its records on the map', async () => {
  const page = g_run.session.page;
  const map = await MapOf(page, g_demo);
  await page.hover('#files li:has(a[download="PROG"])');
  const lit = await page.evaluate(() => Array.from(
      document.querySelectorAll('#map .lit'),
      (cell) => `${cell.dataset.disk}/${cell.dataset.track}/${cell.dataset.record}`));
  const own = map.cells.map((cell) => cell.split(' '))
                  .filter(([, ...files]) => files.includes('PROG'))
                  .map(([where]) => where);
  assert.equal(own.length, 24);
  assert.deepEqual(lit.sort(), own.sort());
  await page.mouse.move(0, 0);
  assert.equal(await page.$('#map .lit'), null);
});

// The timer is read while each disk is drawn: the first from the map's
// arrival (the worker is listing meanwhile), the second once opened. The
// main thread does the drawing, so under other jobs' load a frame of it
// can hold a tick for 100 to 200 ms; drawn in one go, a disk of 41,984
// cells holds the page for 0.7 to 0.9 s. So no gap may be as long as
// 400 ms.
test('the page keeps answering while the largest listing is drawn', async () => {
  const image = support.MakeListing(path.join(g_dir, 'crowded.d88'), 64, 256);
  const page = g_run.session.page;
  const startTimer = () => page.evaluate(() => {
    window.g_ticks = [];
    window.g_timer = setInterval(() => window.g_ticks.push(performance.now()), 20);
  });
  const longestGap = () => page.evaluate(() => {
    clearInterval(window.g_timer);
    const ticks = window.g_ticks;
    const gaps = ticks.slice(1).map((tick, i) => tick - ticks[i]);
    return {count: ticks.length, gap: Math.max(...gaps)};
  });
  await startTimer();
  await support.CutOnPage(page, image, 600000);
  await page.waitForSelector('#map[data-drawn]', {state: 'attached', timeout: 600000});
  const first = await longestGap();
  await page.waitForSelector('#listing[data-exit]', {state: 'attached', timeout: 600000});
  // A disk that was not drawn at once is drawn when opened.
  assert.equal(await page.$('#map svg[data-disk="1"] [data-record]'), null);
  await startTimer();
  await page.click('#map details:nth-of-type(2) summary');
  await page.waitForSelector('#map svg[data-disk="1"][data-drawn]', {state: 'attached'});
  const second = await longestGap();
  const counts = await page.evaluate(() => [
    document.querySelectorAll('#map svg').length,
    document.querySelectorAll('#map svg[data-disk="0"] [data-record]').length,
    document.querySelectorAll('#map svg[data-disk="1"] [data-record]').length,
  ]);
  assert.deepEqual(counts, [64, 164 * 256, 164 * 256]);
  for (const drawn of [first, second]) {
    assert.ok(drawn.count >= 10, `only ${drawn.count} timer ticks while a disk was drawn`);
    assert.ok(drawn.gap < 400, `the timer stalled for ${drawn.gap} ms`);
  }
  fs.rmSync(image);
});

test('the map fits a phone\'s width, and a tap tells a cell', async () => {
  const context =
      await g_run.browser.newContext({hasTouch: true, viewport: {width: 360, height: 740},
                                      locale: 'en-US'});
  const page = await context.newPage();
  await page.goto(g_run.server.url);
  await MapOf(page, g_demo);
  const overflow = await page.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than a phone`);
  await page.tap('#map svg[data-disk="0"] [data-track="1"][data-record="0"]');
  assert.equal(await page.textContent('#map-info'), ProbeText());
  await context.close();
});

test('nothing went wrong on the page', () => {
  assert.deepEqual(g_run.session.pageErrors, []);
});
