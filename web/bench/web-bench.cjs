// The page against the native tool, in one run: for each image the native
// d88cut (hyperfine's median, measured by web-bench.sh and passed in), the
// page's cut (its worker mounting the file, running d88cut and taking the
// outputs), and the same worker reading the whole file once through the
// same mount (the page's floor, as `cat` is the tool's), with the
// WebAssembly heap's size after each; then the page itself, from the file
// chosen to the outcome shown, and how long after the outcome the map of the
// disks drawn at once is drawn. The timed worker is bench-worker.js, served
// with a copy of the built page. Then what the page's first load fetches,
// and the time from the files given to the last link, for the first image
// alone and for a batch of twenty copies of it, with the page's JavaScript
// heap after each.
//
//   node web/bench/web-bench.cjs RUNS NATIVE.json IMAGE...
//
// NATIVE.json maps each image's path to the native median in milliseconds.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const support = require('../tests/support.cjs');

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Hands `file` to the page's worker with the benchmark's timing
// (bench-worker.js) through an input of the benchmark's, so the page's run
// does not get in the way.
async function TimeInWorker(page, file, runs) {
  await page.setInputFiles('#bench-input', file);
  return page.evaluate(async (count) => {
    const image = document.getElementById('bench-input').files[0];
    const worker = new Worker('bench-worker.js');
    const ask = (request) => new Promise((resolve, reject) => {
      worker.onmessage = (event) => {
        if (event.data.type === 'cut' || event.data.type === 'read') {
          resolve(event.data);
        } else if (event.data.type === 'failed') {
          reject(new Error(event.data.message));
        }
      };
      worker.postMessage(request);
    });
    const result = {cut: [], read: [], cutHeap: 0, readHeap: 0, exit: -1, files: 0};
    // The first of each loads the module and warms the caches; not counted.
    for (let i = 0; i <= count; ++i) {
      const done = await ask({type: 'run', file: image, name: image.name});
      const read = await ask({type: 'read', file: image});
      if (i > 0) {
        result.cut.push(done.cutMs);
        result.read.push(read.readMs);
      }
      result.exit = done.exit;
      result.files = done.files.length;
      result.cutHeap = done.heapBytes;
      result.readHeap = read.heapBytes;
    }
    worker.terminate();
    return result;
  }, runs);
}

// The page itself: from the file chosen to the outcome shown, and from the
// outcome shown to the map drawn (the disks it draws at once), all three
// taken in the page, as the input's change event and the attributes that
// mark the other two arrive.
async function TimeOnPage(page, file, runs) {
  const shown = [];
  const mapped = [];
  for (let i = 0; i <= runs; ++i) {
    await page.evaluate(() => {
      const marks = {chosen: 0, outcome: 0, map: 0};
      window.g_marks = marks;
      document.addEventListener('change', () => {
        marks.chosen = performance.now();
      }, {capture: true, once: true});
      const observer = new MutationObserver(() => {
        const now = performance.now();
        if (marks.outcome === 0 && document.querySelector('#status[data-exit]') !== null) {
          marks.outcome = now;
        }
        if (marks.map === 0 && document.querySelector('#map[data-drawn]') !== null) {
          marks.map = now;
          observer.disconnect();
        }
      });
      observer.observe(document.body, {attributes: true, subtree: true,
                                       attributeFilter: ['data-exit', 'data-drawn']});
    });
    await support.CutOnPage(page, file, 600000);
    await page.waitForSelector('#map[data-drawn]', {state: 'attached', timeout: 600000});
    // The next file would not wait for the listing, but restart the worker.
    await page.waitForSelector('#listing[data-exit]', {state: 'attached', timeout: 600000});
    const marks = await page.evaluate(() => window.g_marks);
    if (i > 0) {
      shown.push(marks.outcome - marks.chosen);
      mapped.push(marks.map - marks.outcome);
    }
  }
  return {shown: Median(shown), mapped: Median(mapped)};
}

// The page's JavaScript heap in use after a garbage collection, in bytes.
async function PageHeap(page) {
  const session = await page.context().newCDPSession(page);
  await session.send('HeapProfiler.collectGarbage');
  const {usedSize} = await session.send('Runtime.getHeapUsage');
  await session.detach();
  return usedSize;
}

// From the files given (the input's change event) to the last link shown:
// a single file's zip of its files, a batch's zip of every image's. Each run
// then waits for every listing, so the next starts on an idle worker.
async function TimeToLastLink(page, files, runs) {
  const times = [];
  let heap = 0;
  for (let i = 0; i <= runs; ++i) {
    await page.evaluate((line) => {
      const marks = {given: 0, link: 0};
      window.g_marks = marks;
      document.addEventListener('change', () => {
        marks.given = performance.now();
      }, {capture: true, once: true});
      const observer = new MutationObserver(() => {
        const shown = document.getElementById(line);
        if (shown !== null && !shown.hidden) {
          marks.link = performance.now();
          observer.disconnect();
        }
      });
      observer.observe(document.body, {attributes: true, subtree: true,
                                       attributeFilter: ['hidden']});
    }, files.length === 1 ? 'download-all-line' : 'batch-zip-line');
    await page.setInputFiles('#image', files);
    await page.waitForFunction(() => window.g_marks.link > 0, null, {timeout: 600000});
    await page.waitForFunction(
        (count) => document.querySelectorAll('.result .listing[data-exit]').length === count,
        files.length, {timeout: 600000});
    const marks = await page.evaluate(() => window.g_marks);
    if (i > 0) {
      times.push(marks.link - marks.given);
    }
    heap = await PageHeap(page);
  }
  return {lastLink: Median(times), heap};
}

function Cell(text, width) {
  return String(text).padStart(width);
}

async function Main() {
  const [runsText, nativeJson, ...images] = process.argv.slice(2);
  const runs = Number(runsText);
  const native = JSON.parse(fs.readFileSync(nativeJson, 'utf8'));
  // The built page with the benchmark's worker beside it.
  const served = support.ScratchDir('bench-page');
  fs.cpSync(support.kPageDir, served, {recursive: true});
  fs.copyFileSync(path.join(__dirname, 'bench-worker.js'), path.join(served, 'bench-worker.js'));
  const server = await support.StartServer(served);
  const browser = await support.LaunchBrowser();
  try {
    const {page} = await support.OpenPage(browser, server.origin);
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.id = 'bench-input';
      input.hidden = true;
      document.body.append(input);
    });
    const header = ['image', 'MiB', 'native ms', 'page cut ms', 'x native', 'page floor ms',
                    'x floor', 'heap after cut', 'after read', 'page shown ms', 'map after ms'];
    const widths = [18, 6, 10, 12, 9, 14, 8, 15, 11, 14, 13];
    console.log(header.map((text, i) => i === 0 ? text.padEnd(widths[0]) : Cell(text, widths[i]))
                    .join(''));
    for (const image of images) {
      const inWorker = await TimeInWorker(page, image, runs);
      const shown = await TimeOnPage(page, image, Math.min(runs, 10));
      const cut = Median(inWorker.cut);
      const floor = Median(inWorker.read);
      const nativeMs = native[image];
      const mib = (fs.statSync(image).size / 1048576).toFixed(1);
      const heap = (bytes) => `${(bytes / 1048576).toFixed(0)} MiB`;
      console.log([path.basename(image).padEnd(widths[0]), Cell(mib, widths[1]),
                   Cell(nativeMs.toFixed(2), widths[2]), Cell(cut.toFixed(2), widths[3]),
                   Cell((cut / nativeMs).toFixed(1) + 'x', widths[4]),
                   Cell(floor.toFixed(2), widths[5]), Cell((cut / floor).toFixed(2) + 'x', widths[6]),
                   Cell(heap(inWorker.cutHeap), widths[7]), Cell(heap(inWorker.readHeap), widths[8]),
                   Cell(shown.shown.toFixed(0), widths[9]),
                   Cell(shown.mapped.toFixed(1), widths[10])].join(''));
      if (inWorker.exit !== 0) {
        console.log(`  (d88cut exited ${inWorker.exit} on ${image})`);
      }
    }

    console.log('\nfirst load                bytes   gzipped');
    const loaded = await support.FirstLoad(browser, server.origin, served);
    for (const file of [...loaded, {
      name: 'all',
      bytes: loaded.reduce((sum, file) => sum + file.bytes, 0),
      gzipped: loaded.reduce((sum, file) => sum + file.gzipped, 0),
    }]) {
      console.log(file.name.padEnd(20) + Cell(file.bytes, 11) + Cell(file.gzipped, 10));
    }

    // The first image alone, and twenty copies of it as one batch.
    const batchDir = support.ScratchDir('bench-batch');
    const batch = [];
    for (let i = 1; i <= 20; ++i) {
      const copy = path.join(batchDir, `${String(i).padStart(2, '0')}-${path.basename(images[0])}`);
      fs.copyFileSync(images[0], copy);
      batch.push(copy);
    }
    console.log('\nfiles given to the last link   images   last link ms   page heap after');
    try {
      for (const files of [[images[0]], batch]) {
        const timed = await TimeToLastLink(page, files, Math.min(runs, 10));
        console.log(path.basename(images[0]).padEnd(30) + Cell(files.length, 8) +
                    Cell(timed.lastLink.toFixed(0), 15) +
                    Cell(`${(timed.heap / 1048576).toFixed(1)} MiB`, 18));
      }
    } finally {
      fs.rmSync(batchDir, {recursive: true, force: true});
    }
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(served, {recursive: true, force: true});
  }
}

Main().catch((error) => {
  console.error(error);
  process.exit(1);
});
