// The page in Japanese and in English: the browser's language picks one, the
// switch changes it at once and the page remembers it over a reload; the
// tools' lines are shown as the tools print them in either.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, test} = require('node:test');

const support = require('./support.cjs');

let g_server;
let g_browser;
let g_dir;
let g_demo;
let g_native;  // the native cut of the demo
let g_damaged;  // the demo cut short inside its last disk
const g_pageErrors = [];  // of every page the tests closed

before(async () => {
  g_dir = support.ScratchDir('language');
  g_demo = support.MakeDemo(path.join(g_dir, 'demo.d88'));
  g_native = support.CutNatively(g_demo);
  g_damaged = support.MakeDamaged(path.join(g_dir, 'damaged.d88'), g_demo);
  g_server = await support.StartServer();
  g_browser = await support.LaunchBrowser();
});

after(async () => {
  if (g_browser) {
    await g_browser.close();
  }
  if (g_server) {
    await g_server.close();
  }
  fs.rmSync(g_dir, {recursive: true, force: true});
});

async function Close(session) {
  g_pageErrors.push(...session.pageErrors);
  await session.context.close();
}

// The page's own texts that tell its language.
function Shown(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    headings: Array.from(document.querySelectorAll('h2'), (heading) => heading.textContent),
    label: document.querySelector('#drop-zone .drop-title').textContent,
    pressed: Array.from(document.querySelectorAll('#language button[aria-pressed="true"]'),
                        (button) => button.textContent),
  }));
}

const kEnglish = {
  lang: 'en',
  title: 'd88cut: cut the files of a D88 disk set',
  headings: ['Image', 'Run', 'Files', 'Map of the disks', 'Inside the image'],
  label: 'Choose a D88 file',
  pressed: ['English'],
  done: 'done: 16 files cut',
  probe: 'Disk 0, track 1, record 0: C 0 H 1 R 1 N 3, 1,024 bytes of data, file offset 5,888 ' +
      '(0x1700); taken by PROG (its bytes 0 to 1,023)',
  size: '24,576 bytes',
  disk: 'Disk 0 "DISK B" at offset 0, taken as disk B: 80 tracks, 400 records',
};
const kJapanese = {
  lang: 'ja',
  title: 'd88cut: D88 ディスクセットのファイルを切り出す',
  headings: ['イメージ', '実行', 'ファイル', 'ディスクのマップ', 'イメージの中身'],
  label: 'D88 ファイルを選ぶ',
  pressed: ['日本語'],
  done: '完了: 16 個のファイルを切り出しました',
  probe: 'ディスク 0、トラック 1、レコード 0: C 0 H 1 R 1 N 3、データ 1,024 バイト、' +
      'ファイル内の位置 5,888 (0x1700)。PROG（その 0〜1,023 バイト目）が使用',
  size: '24,576 バイト',
  disk: 'ディスク 0 "DISK B"（位置 0、ディスク B と認識）: 80 トラック、400 レコード',
};

function Expected(shown) {
  const {lang, title, headings, label, pressed} = shown;
  return {lang, title, headings, label, pressed};
}

// A page in a browser of `locale`, with the demo cut on it and the first
// record of PROG pointed at.
async function CutDemoIn(locale) {
  const session = await support.OpenPage(g_browser, g_server.origin, {locale});
  const outcome = await support.CutOnPage(session.page, g_demo);
  await session.page.waitForSelector('#map[data-drawn]', {state: 'attached'});
  await session.page.hover('#map svg[data-disk="0"] [data-track="1"][data-record="0"]');
  return {session, outcome};
}

// What the page shows of the demo's run, and the tool's lines.
async function DemoShown(page) {
  return {
    status: await page.textContent('#status'),
    probe: await page.textContent('#map-info'),
    size: await page.textContent('#files li:has(a[download="PROG"]) .size'),
    disk: await page.textContent('#map details.disk summary'),
    lines: await page.evaluate(() => Array.from(document.querySelectorAll('#log li'),
                                                (item) => item.textContent)),
  };
}

function AssertDemoIn(demo, shown) {
  assert.deepEqual(demo, {status: shown.done, probe: shown.probe, size: shown.size,
                          disk: shown.disk, lines: g_native.lines});
}

test('the browser\'s language picks the page\'s; the tool\'s lines stay as printed',
     async (t) => {
       const rows = [
         {locale: 'ja-JP', shown: kJapanese},
         {locale: 'ja', shown: kJapanese},
         {locale: 'en-US', shown: kEnglish},
         {locale: 'fr-FR', shown: kEnglish},
       ];
       for (const row of rows) {
         await t.test(row.locale, async () => {
           const {session} = await CutDemoIn(row.locale);
           assert.deepEqual(await Shown(session.page), Expected(row.shown));
           AssertDemoIn(await DemoShown(session.page), row.shown);
           await Close(session);
         });
       }
     });

test('a run that failed and a refused file, in Japanese', async () => {
  const session = await support.OpenPage(g_browser, g_server.origin, {locale: 'ja-JP'});
  const {page} = session;
  const damaged = await support.CutOnPage(page, g_damaged);
  const native = support.CutNatively(g_damaged);
  assert.equal(damaged.exit, 1);
  assert.deepEqual(damaged.lines, native.lines);
  const warnings = damaged.lines.filter((line) => line.includes(': warning: '));
  assert.equal(damaged.lines[damaged.kinds.indexOf('warning')], warnings[0]);
  assert.equal(damaged.status, `問題があって終了しました: ${warnings[0]}（ほかに ` +
                                   `${warnings.length - 1} 件のメッセージが上にあります）`);
  // The word before a warning is the page's, in the style sheet.
  const warningWord = () => page.evaluate(
      () => getComputedStyle(document.querySelector('#log li.warning'), '::before').content);
  assert.equal(await warningWord(), '"警告 — "');
  await page.click('#language button[lang="en"]');
  assert.equal(await warningWord(), '"warning — "');
  assert.equal(await page.textContent('#status'),
               `finished with problems: ${warnings[0]} (and ${warnings.length - 1} more ` +
                   'messages above)');
  await page.click('#language button[lang="ja"]');

  const empty = await support.CutOnPage(page, support.MakeSparse(path.join(g_dir, 'empty.d88'), 0));
  assert.equal(empty.status,
               '問題があって終了しました: empty.d88 は読みませんでした: 空のファイルで、' +
                   'ディスクイメージがありません');
  await Close(session);
});

test('the switch changes the page at once, and a reload keeps the choice', async () => {
  const {session, outcome} = await CutDemoIn('ja-JP');
  const {page} = session;
  assert.equal(outcome.status, kJapanese.done);
  await page.click('#language button[lang="en"]');
  assert.deepEqual(await Shown(page), Expected(kEnglish));
  AssertDemoIn(await DemoShown(page), kEnglish);

  // The choice wins over the browser's language, in this page and the next.
  await page.reload();
  assert.deepEqual(await Shown(page), Expected(kEnglish));
  const other = await session.context.newPage();
  await other.goto(g_server.url);
  assert.deepEqual(await Shown(other), Expected(kEnglish));
  await other.close();

  await page.click('#language button[lang="ja"]');
  assert.deepEqual(await Shown(page), Expected(kJapanese));
  await page.reload();
  assert.deepEqual(await Shown(page), Expected(kJapanese));
  await Close(session);
});

test('nothing went wrong on the page', () => {
  assert.deepEqual(g_pageErrors, []);
});
