// The page as a keyboard or a screen reader meets it: axe-core finds no
// violation in either language and colour scheme, before and after a cut;
// everything the keyboard reaches shows its focus; the drop zone opens the
// file chooser.
// axe-core comes from node_modules and is evaluated in the page by the test:
// the page itself never loads it.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');

const support = require('./support.cjs');

const kSchemes = ['light', 'dark'];
// The browser's language, and the one the page is then shown in.
const kLocales = [{locale: 'en-US', lang: 'en'}, {locale: 'ja-JP', lang: 'ja'}];

const g_run = {server: null, browser: null};
let g_dir;
let g_demo;
let g_native;
let g_damaged;
let g_empty;

before(async () => {
  g_dir = support.ScratchDir('a11y');
  g_demo = support.MakeDemo(path.join(g_dir, 'demo.d88'));
  g_native = support.CutNatively(g_demo);
  // Cut short in disk D: warnings and an error outcome, in their own colours.
  g_damaged = support.MakeDamaged(path.join(g_dir, 'damaged.d88'), g_demo);
  g_empty = support.MakeSparse(path.join(g_dir, 'empty.d88'), 0);
  g_run.server = await support.StartServer();
  g_run.browser = await support.LaunchBrowser();
});

after(async () => {
  if (g_run.browser) {
    await g_run.browser.close();
  }
  if (g_run.server) {
    await g_run.server.close();
  }
  fs.rmSync(g_dir, {recursive: true, force: true});
});

const {AxeViolations} = support;

// Cuts `image` on the page, then waits for its map and listing, and opens
// the listing: every part of the result is there to check.
async function ShowEverything(page, image) {
  const outcome = await support.CutOnPage(page, image);
  await page.waitForSelector('#map[data-drawn]', {state: 'attached'});
  await page.waitForSelector('#listing[data-exit]', {state: 'attached'});
  await page.evaluate(() => {
    document.getElementById('listing-details').open = true;
  });
  return outcome;
}

// Cuts the demo, the damaged image and an empty file together: three
// sections, each with its own outcome, the first two with their maps and
// listings, opened.
async function ShowBatch(page) {
  await page.setInputFiles('input[type=file]', [g_demo, g_damaged, g_empty]);
  await page.waitForSelector('#progress[data-done]', {state: 'attached'});
  await page.waitForFunction(() => document.querySelectorAll('.result .listing[data-exit]')
                                       .length === 2 &&
                                   document.querySelectorAll('.result .map[data-drawn]')
                                       .length === 2);
  return page.evaluate(() => {
    for (const details of document.querySelectorAll('.result details.listing-details')) {
      details.open = true;
    }
    return Array.from(document.querySelectorAll('.result .status[data-exit]'),
                      (status) => Number(status.dataset.exit));
  });
}

async function OpenPage(options) {
  const session = await support.OpenPage(g_run.browser, g_run.server.origin, options);
  return session;
}

function CloseSession(session) {
  assert.deepEqual(session.pageErrors, []);
  const foreign = session.requests.filter((url) => !url.startsWith(g_run.server.origin + '/'));
  assert.deepEqual(foreign, []);
  return session.context.close();
}

test('axe-core finds no violation, in both languages and colour schemes, before and after a cut',
     async (t) => {
       for (const {locale, lang} of kLocales) {
         for (const colorScheme of kSchemes) {
           await t.test(`${locale}, ${colorScheme}`, async () => {
             const session = await OpenPage({colorScheme, locale});
             const {page} = session;
             assert.equal(await page.getAttribute('html', 'lang'), lang);
             assert.deepEqual(await AxeViolations(page), [], 'on the first load');
             const outcome = await ShowEverything(page, g_demo);
             assert.equal(outcome.exit, 0);
             assert.deepEqual(outcome.lines, g_native.lines);
             assert.deepEqual(await AxeViolations(page), [], 'after the demo');
             const damaged = await ShowEverything(page, g_damaged);
             assert.equal(damaged.exit, 1);
             assert.ok(await page.$('#log li.warning'));
             assert.deepEqual(await AxeViolations(page), [], 'after a damaged image');
             assert.deepEqual(await ShowBatch(page), [0, 1, 1]);
             assert.deepEqual(await AxeViolations(page), [], 'after a batch of three');
             // The switch refills every text and label of the sections shown.
             const other = kLocales.find((row) => row.lang !== lang).lang;
             await page.click(`button[data-language="${other}"]`);
             assert.equal(await page.getAttribute('html', 'lang'), other);
             assert.deepEqual(await AxeViolations(page), [], 'switched to the other language');
             await CloseSession(session);
           });
         }
       }
     });

// Every element the Tab key reaches after a cut, in order, with its focus
// outline and the contrast of the outline's colour against the page's.
async function FocusStops(page) {
  const stops = [];
  for (let i = 0; i < 300; ++i) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const element = document.activeElement;
      if (element === null || element === document.body) {
        return null;
      }
      const luminance = (colour) => {
        const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((value) => {
          const c = Number(value) / 255;
          return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const style = getComputedStyle(element);
      const outline = luminance(style.outlineColor);
      const background = luminance(getComputedStyle(document.body).backgroundColor);
      return {
        name: element.id || `${element.tagName.toLowerCase()} ${element.textContent.slice(0, 40)}`,
        visible: element.matches(':focus-visible'),
        style: style.outlineStyle,
        width: parseFloat(style.outlineWidth),
        contrast: (Math.max(outline, background) + 0.05) / (Math.min(outline, background) + 0.05),
      };
    });
    if (stop === null || (stops.length > 0 && stop.name === stops[0].name)) {
      break;
    }
    stops.push(stop);
  }
  return stops;
}

test('everything the keyboard reaches shows its focus, in both colour schemes', async (t) => {
  for (const colorScheme of kSchemes) {
    await t.test(colorScheme, async () => {
      const session = await OpenPage({colorScheme});
      const {page} = session;
      await ShowEverything(page, g_demo);
      // From before the first element, as the keyboard comes to the page.
      await page.focus('#drop-zone');
      await page.keyboard.press('Shift+Tab');
      const stops = await FocusStops(page);
      // The drop zone, the 16 files and their zip, the disks' pictures, the
      // listing and the language switch at least.
      const names = stops.map((stop) => stop.name);
      assert.equal(names[0], 'drop-zone');
      for (const name of [...support.kDemoFiles, 'download-all', 'listing', 'English',
                          '\u65e5\u672c\u8a9e']) {
        assert.ok(names.some((stopName) => stopName.includes(name)), `${name} is not reached`);
      }
      assert.ok(names.filter((name) => name.startsWith('svg')).length >= 1);
      for (const stop of stops) {
        assert.ok(stop.visible && stop.style !== 'none' && stop.width >= 2,
                  `${stop.name}: no outline (${stop.style} ${stop.width}px)`);
        assert.ok(stop.contrast >= 3, `${stop.name}: the outline's contrast is ${stop.contrast}`);
      }
      await CloseSession(session);
    });
  }
});

test('the drop zone: Tab reaches it, Enter and Space open the file chooser', async (t) => {
  for (const [label, key] of [['Enter', 'Enter'], ['Space', ' ']]) {
    await t.test(label, async () => {
      const session = await OpenPage({});
      const {page} = session;
      // Waited for before the keys: Playwright takes the chooser over only
      // once its listener has reached the browser, which a press right
      // after it can overtake.
      const chooser = page.waitForEvent('filechooser');
      await page.keyboard.press('Tab');
      const zone = page.getByRole('button', {name: 'Choose a D88 file or drop it here, or ' +
                                                     'anywhere on this page'});
      assert.equal(await zone.evaluate((element) => element === document.activeElement), true);
      await page.keyboard.press(key);
      await (await chooser).setFiles(g_demo);
      const outcome = await support.PageOutcome(page);
      assert.equal(outcome.imageName, 'demo.d88');
      assert.equal(outcome.exit, 0);
      assert.deepEqual(outcome.lines, g_native.lines);
      assert.equal(outcome.files.length, support.kDemoFiles.length);
      await CloseSession(session);
    });
  }
});
