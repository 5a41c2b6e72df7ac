// Every text of the page, in English and Japanese, and the language it is
// shown in. A text is a string, a function of the values it names, or (for
// the paragraphs with file names in them) a list of strings and {code}
// pieces. The tools' own lines are never here: the page shows them as the
// tools print them, whatever the language.

const TEXTS = {
  en: {
    'title': 'd88cut: cut the files of a D88 disk set',
    'language': 'Language',
    'intro': ['Cuts the files ', {code: 'BIOS'}, ', ', {code: 'PROG'}, ' and ', {code: 'MUS00'},
              ' to ', {code: 'MUS13'}, ' out of the disks A, B and D of the set in a D88 image. ' +
              'The image is read here, on this machine: nothing is uploaded.'],
    'choose.title': 'Image',
    'choose.label': 'Choose a D88 file',
    'choose.drop': 'or drop it here, or anywhere on this page',
    'drop.hint': 'Drop the D88 file to cut it',
    'run.title': 'Run',
    'run.image': 'Image: ',
    'run.noImage': 'none yet',
    'run.log': 'What d88cut printed',
    'run.recognition':
        'How a disk is recognised: d88cut looks at one sector of each disk. A disk is disk A ' +
        'when track 39 holds sector C 19, H 1, R 16, N 1 with data. It is disk B when track 1 ' +
        'holds sector C 0, H 1, R 1, N 3 whose 1,024 bytes are not all 0xFF, and disk D when ' +
        'that sector is all 0xFF and track 9 holds sector C 4, H 1, R 5, N 3, all 0xFF too. Any ' +
        'disk with those sectors is recognised, whatever program made it, so a BIOS or PROG may ' +
        'come out of some other program\'s disk: the map below shows which records each file ' +
        'came from.',
    'status.waiting': 'Waiting for a file.',
    'status.cutting': (name) => `cutting ${name} ...`,
    'outcome.none': 'done: no disk of the set was recognised, so no file was written',
    'outcome.done': (count) => `done: ${count} ${count === 1 ? 'file' : 'files'} cut`,
    'outcome.problems': (reason, more) => `finished with problems: ${reason}` +
        (more > 0 ? ` (and ${more} more ${more === 1 ? 'message' : 'messages'} above)` : ''),
    'outcome.noReason': 'the tool gave no reason',
    'refusal.empty': (name) => `${name} was refused: it is empty, so it holds no disk image`,
    'refusal.large': (name) =>
        `${name} was refused: it is larger than 1 GiB, the most this page reads`,
    'failure.run': (detail) => `the page could not run the tool (${detail})`,
    'failure.load': (error) => `the tool could not be loaded: ${error}`,
    'notice.busy': (name) => `${name} was not read: a run is going on; choose or drop it again ` +
        'when it has finished.',
    'notice.busyMany': (count) => `${count} files were not read: a run is going on; choose or ` +
        'drop them again when it has finished.',
    'choose.several': 'Several files chosen or dropped at once are cut one after another.',
    'batch.image': (index, count, name) => `image ${index} of ${count}: ${name}`,
    'batch.waiting': 'waiting for the images before it',
    'batch.done': (count, done, problems) =>
        `${count} images: ${done} done, ${problems} finished with problems`,
    'batch.zip': 'Download the files of every image',
    'batch.zipAs': (name, files, folders) => `Download the files of every image (${name}, ` +
        `${files} ${files === 1 ? 'file' : 'files'} in ${folders} ` +
        `${folders === 1 ? 'folder' : 'folders'})`,
    'line.warning': 'warning',
    'line.error': 'error',
    'line.note': 'note',
    'files.title': 'Files',
    'files.list': 'The files cut',
    'files.all': 'Download all',
    'files.allAs': (name, count) =>
        `Download all (${name}, ${count} ${count === 1 ? 'file' : 'files'})`,
    'files.size': (bytes) => `${bytes} bytes`,
    'map.title': 'Map of the disks',
    'map.help':
        'Each disk is a picture: one row per track (its number on the left), one cell per ' +
        'record in the order of the file, each cell as wide as the record\'s data. The records ' +
        'that a file was cut from have that file\'s colour, the others are grey, and unusual ' +
        'records are marked, as the key below says. Point at a cell or tap it, or focus a ' +
        'disk\'s picture and move with the arrow keys, to read its track, sector ID (C, H, R, ' +
        'N), data size, offset in the image file and the file that took it. Point at a file in ' +
        'the list of files, or focus its link, to show its records. Large disks are drawn when ' +
        'you open them; each can be saved as an SVG file.',
    'map.key': 'Key',
    'map.nothing': 'No disk could be read, so there is nothing to draw.',
    'map.mark.deleted': 'a diagonal line: the record has a deleted-data mark',
    'map.mark.status': 'a red bar along the bottom: the record\'s FDC status is not 0',
    'map.mark.size':
        'a black bar along the top: the data size is not the 128 << N bytes of the size code',
    'map.mark.count': 'a purple line down the middle: the record\'s sector count is not the ' +
        'number of records in its track',
    'map.mark.unformatted': 'U before a row: the track is unformatted: it is in the track table ' +
        'but has no records',
    'map.mark.entry-in-data': 'E before a row: the track\'s entry in the track table lies where ' +
        'track data already is (a short table), so its records are not a real track\'s',
    'map.fileRecords': (name, count, records) =>
        `${name}: ${count} ${records === 1 ? 'record' : 'records'}`,
    'map.free': 'grey: no output file took the record',
    'map.freeAll': 'grey: every record (this run gave no sources, so no file has a colour)',
    'map.freeSaved': 'no output file took the record',
    'map.disk': (d) => `Disk ${d.index}${d.name} at offset ${d.offset}${d.kind}: ` +
        `${d.tracks} tracks, ${d.records} records`,
    'map.diskOther': ', not one of the set',
    'map.diskOfSet': (disk) => `, taken as disk ${disk}`,
    'map.save': (index) => `Save the map of disk ${index} as SVG`,
    'map.picture': (index) => `Map of disk ${index}: the arrow keys move from record to record`,
    'map.track': (disk, track, count) => `Disk ${disk}, track ${track}: ` +
        (count === null ? 'unformatted, no records' : `${count} records`),
    'map.record': (r) => `Disk ${r.disk}, track ${r.track}, record ${r.record}: ` +
        `C ${r.c} H ${r.h} R ${r.r} N ${r.n}, ${r.size} bytes of data, ` +
        `file offset ${r.offset} (${r.offsetHex})`,
    // Between the parts of a record's or a track's description.
    'map.between': '; ',
    'map.noTaker': 'no output file took it',
    'map.takenBy': (takers) => `taken by ${takers.join(' and ')}`,
    'map.taker': (t) => `${t.file} (its bytes ${t.from} to ${t.to}` +
        `${t.skip !== null ? `, from byte ${t.skip} of the record` : ''}` +
        `${t.replaced ? ', replaced by a later disk' : ''})`,
    'map.deleted': 'deleted-data mark',
    'map.status': (status) => `FDC status ${status}`,
    'map.sizeCode': (n, bytes) => `the size code N ${n} says ${bytes} bytes`,
    'map.count': (says, lists) => `its sector count says ${says}, the track lists ${lists}`,
    'map.entryInData': 'the track\'s entry in the track table lies in track data',
    'contents.title': 'Inside the image',
    'contents.summary': 'What d88ls lists: every disk and track of the image',
    'contents.messages': 'What d88ls said on standard error',
  },
  ja: {
    'title': 'd88cut: D88 ディスクセットのファイルを切り出す',
    'language': '言語',
    'intro': ['D88 イメージにあるセットのディスク A、B、D から、ファイル ', {code: 'BIOS'},
              '、', {code: 'PROG'}, '、', {code: 'MUS00'}, '〜', {code: 'MUS13'},
              ' を切り出します。イメージはこのマシンの中で読まれ、どこにもアップロード' +
              'されません。'],
    'choose.title': 'イメージ',
    'choose.label': 'D88 ファイルを選ぶ',
    'choose.drop': 'または、ここかこのページのどこかにドロップ',
    'drop.hint': 'D88 ファイルをドロップすると切り出します',
    'run.title': '実行',
    'run.image': 'イメージ: ',
    'run.noImage': 'まだありません',
    'run.log': 'd88cut の出力',
    'run.recognition':
        'ディスクの見分け方: d88cut は各ディスクのセクタを 1 つだけ見ます。トラック 39 に' +
        'データのあるセクタ C 19, H 1, R 16, N 1 があればディスク A です。トラック 1 の' +
        'セクタ C 0, H 1, R 1, N 3 の 1,024 バイトがすべて 0xFF でなければディスク B、' +
        'そのセクタがすべて 0xFF で、トラック 9 のセクタ C 4, H 1, R 5, N 3 もすべて 0xFF ' +
        'ならディスク D です。これらのセクタがあれば、どのプログラムが作ったディスクでも' +
        '認識されるので、BIOS や PROG がほかのプログラムのディスクから出てくることも' +
        'あります。各ファイルがどのレコードから来たかは下のマップでわかります。',
    'status.waiting': 'ファイルを待っています。',
    'status.cutting': (name) => `${name} を切り出しています ...`,
    'outcome.none': '完了: セットのディスクが見つからなかったので、ファイルは書いていません',
    'outcome.done': (count) => `完了: ${count} 個のファイルを切り出しました`,
    'outcome.problems': (reason, more) => `問題があって終了しました: ${reason}` +
        (more > 0 ? `（ほかに ${more} 件のメッセージが上にあります）` : ''),
    'outcome.noReason': 'ツールは理由を示しませんでした',
    'refusal.empty': (name) =>
        `${name} は読みませんでした: 空のファイルで、ディスクイメージがありません`,
    'refusal.large': (name) =>
        `${name} は読みませんでした: このページが読める上限の 1 GiB より大きいファイルです`,
    'failure.run': (detail) => `ページがツールを実行できませんでした（${detail}）`,
    'failure.load': (error) => `ツールを読み込めませんでした: ${error}`,
    'notice.busy': (name) =>
        `${name} は読みませんでした: 実行中です。終わってからもう一度選ぶかドロップしてください。`,
    'notice.busyMany': (count) => `${count} 個のファイルは読みませんでした: 実行中です。` +
        '終わってからもう一度選ぶかドロップしてください。',
    'choose.several': '複数のファイルを一度に選ぶかドロップすると、1 つずつ順に切り出します。',
    'batch.image': (index, count, name) => `イメージ ${index} / ${count}: ${name}`,
    'batch.waiting': '前のイメージが終わるのを待っています',
    'batch.done': (count, done, problems) =>
        `${count} 個のイメージ: ${done} 個が完了、${problems} 個は問題があって終了しました`,
    'batch.zip': 'すべてのイメージのファイルをダウンロード',
    'batch.zipAs': (name, files, folders) => 'すべてのイメージのファイルをダウンロード' +
        `（${name}、${folders} 個のフォルダに ${files} 個のファイル）`,
    'line.warning': '警告',
    'line.error': 'エラー',
    'line.note': '注記',
    'files.title': 'ファイル',
    'files.list': '切り出したファイル',
    'files.all': 'すべてダウンロード',
    'files.allAs': (name, count) => `すべてダウンロード（${name}、${count} 個のファイル）`,
    'files.size': (bytes) => `${bytes} バイト`,
    'map.title': 'ディスクのマップ',
    'map.help':
        'ディスクごとに 1 枚の図です。トラックごとに 1 行（左端がトラック番号）、ファイル内の' +
        '順にレコードごとに 1 マスで、マスの幅はレコードのデータの大きさに比例します。' +
        'ファイルの切り出し元のレコードはそのファイルの色、ほかは灰色で、普通でないレコードには' +
        '下の凡例のとおり印が付きます。マスにポインタを合わせるかタップすると、またはディスクの' +
        '図にフォーカスして矢印キーで動くと、そのトラック、セクタ ID（C, H, R, N）、データの' +
        '大きさ、イメージファイル内の位置と、それを使ったファイルが出ます。ファイルの一覧で' +
        'ファイルにポインタを合わせるか、そのリンクにフォーカスすると、そのレコードが示されます。' +
        '大きなディスクは開いたときに描かれます。どのディスクも SVG ファイルとして保存できます。',
    'map.key': '凡例',
    'map.nothing': '読めるディスクがなかったので、描くものがありません。',
    'map.mark.deleted': '斜めの線: レコードに削除データマークがある',
    'map.mark.status': '下の赤い帯: レコードの FDC ステータスが 0 でない',
    'map.mark.size': '上の黒い帯: データの大きさがサイズコードの 128 << N バイトでない',
    'map.mark.count': '中央の紫の縦線: レコードのセクタ数がそのトラックのレコード数と違う',
    'map.mark.unformatted':
        '行の前の U: トラックが未フォーマット（トラック表にはあるが、レコードがない）',
    'map.mark.entry-in-data': '行の前の E: トラック表のこのトラックの項目が、すでにトラックの' +
        'データがある位置を指している（短いトラック表）ので、そのレコードは本当のトラックの' +
        'ものではない',
    'map.fileRecords': (name, count) => `${name}: ${count} レコード`,
    'map.free': '灰色: どの出力ファイルも使っていないレコード',
    'map.freeAll':
        '灰色: すべてのレコード（この実行では出どころがわからないので、ファイルの色はない）',
    'map.freeSaved': 'どの出力ファイルも使っていないレコード',
    'map.disk': (d) => `ディスク ${d.index}${d.name}（位置 ${d.offset}${d.kind}）: ` +
        `${d.tracks} トラック、${d.records} レコード`,
    'map.diskOther': '、セットのディスクではない',
    'map.diskOfSet': (disk) => `、ディスク ${disk} と認識`,
    'map.save': (index) => `ディスク ${index} のマップを SVG で保存`,
    'map.picture': (index) =>
        `ディスク ${index} のマップ: 矢印キーでレコードからレコードへ動きます`,
    'map.track': (disk, track, count) => `ディスク ${disk}、トラック ${track}: ` +
        (count === null ? '未フォーマット、レコードなし' : `${count} レコード`),
    'map.record': (r) => `ディスク ${r.disk}、トラック ${r.track}、レコード ${r.record}: ` +
        `C ${r.c} H ${r.h} R ${r.r} N ${r.n}、データ ${r.size} バイト、` +
        `ファイル内の位置 ${r.offset} (${r.offsetHex})`,
    'map.between': '。',
    'map.noTaker': 'どの出力ファイルも使っていない',
    'map.takenBy': (takers) => `${takers.join('、')}が使用`,
    'map.taker': (t) => `${t.file}（その ${t.from}〜${t.to} バイト目` +
        `${t.skip !== null ? `、レコードの ${t.skip} バイト目から` : ''}` +
        `${t.replaced ? '、後のディスクで置き換え' : ''}）`,
    'map.deleted': '削除データマーク',
    'map.status': (status) => `FDC ステータス ${status}`,
    'map.sizeCode': (n, bytes) => `サイズコード N ${n} は ${bytes} バイト`,
    'map.count': (says, lists) => `セクタ数は ${says}、トラックには ${lists} レコード`,
    'map.entryInData': 'トラック表のこのトラックの項目がトラックのデータの中にある',
    'contents.title': 'イメージの中身',
    'contents.summary': 'd88ls の一覧: イメージのすべてのディスクとトラック',
    'contents.messages': 'd88ls が標準エラーに出したもの',
  },
};

// Each language by its own name, as the switch offers it.
const LANGUAGE_NAMES = {en: 'English', ja: '日本語'};

// Where the language the user picked is kept.
const STORAGE_KEY = 'd88cut-language';

let shownLanguage = 'en';

// Text `key` in the language shown, with `args` filled in.
export function text(key, ...args) {
  const value = TEXTS[shownLanguage][key];
  return typeof value === 'function' ? value(...args) : value;
}

// What an element shows and redoes when the language changes: the function
// that makes its text.
const MAKER = Symbol('text maker');

// The text into `element`: its content, or the attribute that its
// data-text-attr names (an aria-label, say).
function fill(element) {
  const value = element[MAKER] !== undefined ? element[MAKER]() : text(element.dataset.text);
  const attribute = element.dataset.textAttr;
  if (attribute !== undefined) {
    element.setAttribute(attribute, value);
  } else if (Array.isArray(value)) {
    element.replaceChildren(...value.map((piece) => {
      if (typeof piece === 'string') {
        return piece;
      }
      const code = document.createElement('code');
      code.textContent = piece.code;
      return code;
    }));
  } else {
    element.textContent = value;
  }
}

// Shows what `make` returns in `element`, now and after each change of language.
export function showMade(element, make) {
  element[MAKER] = make;
  element.setAttribute('data-text', '');
  fill(element);
}

// Shows text `key` (with `args`) in `element`, in whichever language is shown.
export function showText(element, key, ...args) {
  showMade(element, () => text(key, ...args));
}

// Shows `value` as it is, in every language: a file's name, say.
export function showPlain(element, value) {
  delete element[MAKER];
  element.removeAttribute('data-text');
  element.textContent = value;
}

// Every text of the page in `chosen`: the elements that show one (index.html
// names its texts in data-text), the title, <html lang>, the words the style
// sheet puts before the tools' warnings, errors and notes, and the switch.
function setLanguage(chosen) {
  shownLanguage = chosen in TEXTS ? chosen : 'en';
  const root = document.documentElement;
  root.lang = shownLanguage;
  for (const kind of ['warning', 'error', 'note']) {
    root.style.setProperty(`--line-${kind}`, JSON.stringify(text(`line.${kind}`)));
  }
  fillTexts(document);
  for (const button of document.querySelectorAll('button[data-language]')) {
    button.setAttribute('aria-pressed', String(button.dataset.language === shownLanguage));
  }
}

// The texts that index.html names in the elements of `root` (a copy of one
// of its parts, say) in the language shown.
export function fillTexts(root) {
  for (const element of root.querySelectorAll('[data-text]')) {
    fill(element);
  }
}

// Storage may be refused (a browser's privacy settings): the page then keeps
// the choice until it is closed.
function rememberedLanguage() {
  try {
    return window.localStorage.getItem(STORAGE_KEY);
  } catch (error) {
    return null;
  }
}

function rememberLanguage(chosen) {
  try {
    window.localStorage.setItem(STORAGE_KEY, chosen);
  } catch (error) {
    // not kept; the page still shows it
  }
}

// The language the user picked on this page before, else the first of the
// browser's that the page has, else English.
function firstLanguage() {
  const remembered = rememberedLanguage();
  if (remembered !== null && remembered in TEXTS) {
    return remembered;
  }
  const wanted = navigator.languages && navigator.languages.length > 0 ? navigator.languages
                                                                       : [navigator.language];
  for (const tag of wanted) {
    const primary = String(tag).toLowerCase().split('-')[0];
    if (primary in TEXTS) {
      return primary;
    }
  }
  return 'en';
}

// The page's texts in its first language, and the switch in `group`: a
// button for each language, named in that language, that shows the page in
// it at once and remembers it.
export function startLanguages(group) {
  for (const [code, name] of Object.entries(LANGUAGE_NAMES)) {
    const button = document.createElement('button');
    button.type = 'button';
    button.lang = code;
    button.dataset.language = code;
    button.textContent = name;
    button.addEventListener('click', () => {
      setLanguage(code);
      rememberLanguage(code);
    });
    group.append(button);
  }
  setLanguage(firstLanguage());
}
