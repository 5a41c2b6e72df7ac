// The page: takes the files chosen or dropped, cuts them one after another
// (d88cut and d88ls over each, in the worker), and shows each in a result
// section of its own: the lines, the outcome, the files, the map of the
// disks and the listing. Several files at once are a batch: a progress line,
// and when the batch ends one zip of every image's files.
import {zipSync} from 'fflate';

import {decodeLine, decodeText, lineKind} from './lines.js';
import {clearMap, highlightFile, newMapState, showMap} from './map.js';
import {describeExit, refusalOf} from './outcome.js';
import {fillTexts, showMade, showPlain, showText, startLanguages, text} from './texts.js';
import {keepOffline, openLaunchedFiles} from './webapp.js';

// The page's own elements by the names the code uses, and their ids in
// index.html.
const PAGE_IDS = {
  input: 'image',
  dropZone: 'drop-zone',
  notice: 'notice',
  progress: 'progress',
  batchZipLine: 'batch-zip-line',
  batchZip: 'batch-zip',
  results: 'results',
  result: 'result',
};

// The elements of a result section by the names the code uses, and their
// ids in index.html's one section. Each element with an id there has it as
// a class too; a batch's sections number their ids (status-3), so the
// single-file ids name the one section of a single file.
const RESULT_IDS = {
  imageName: 'image-name',
  status: 'status',
  log: 'log',
  files: 'files',
  downloadAll: 'download-all',
  downloadAllLine: 'download-all-line',
  listing: 'listing',
  listingMessages: 'listing-messages',
  mapSection: 'disks',
  map: 'map',
  mapInfo: 'map-info',
  mapLegend: 'map-legend',
};
// Help that a batch shows in its first section only.
const HELP_IDS = ['recognition', 'map-help'];
// The attributes that name elements by id.
const ID_REFERENCES = ['for', 'aria-labelledby', 'aria-describedby', 'aria-controls'];

// The batch zip's name.
const BATCH_ZIP_NAME = 'd88cut-batch-files.zip';

// All that the page keeps between events.
const state = {
  ui: {},          // the elements of PAGE_IDS
  pristine: null,  // the result section as loaded, cloned for each image
  worker: null,
  nextId: 0,       // the id of the next image handed to the worker
  batch: null,     // the images of the last files given: see startBatch
  running: false,  // a batch's images are being cut; their maps and listings come after
  listing: null,   // the image whose map and listing the worker is making
  urls: [],        // the batch's download links, revoked when the next batch starts
};

function startWorker() {
  state.worker = new Worker('worker.js');
  state.worker.onmessage = (event) => onWorkerMessage(event.data);
  state.worker.onerror = (event) => {
    event.preventDefault();
    const {batch} = state;
    failed(batch === null ? null : batch.current !== null ? batch.current : state.listing,
           event.message);
  };
}

// A worker whose module failed is not trusted with the next file.
function restartWorker() {
  if (state.worker !== null) {
    state.worker.terminate();
  }
  state.listing = null;
  startWorker();
}

// Text `key` (with `args`) in the line `element`; with no key, the line
// empty and hidden.
function showLine(element, key, ...args) {
  if (key === undefined) {
    showPlain(element, '');
  } else {
    showText(element, key, ...args);
  }
  element.hidden = key === undefined;
}

// The notice of a file not read; none, with no key.
function showNotice(key, ...args) {
  showLine(state.ui.notice, key, ...args);
}

// A URL of `blob`, revoked when the next batch starts.
function keepUrl(blob) {
  const url = URL.createObjectURL(blob);
  state.urls.push(url);
  return url;
}

function lineItem(stream, bytes) {
  const line = decodeLine(bytes);
  const kind = lineKind(stream, line);
  const item = document.createElement('li');
  item.textContent = line;
  if (kind !== 'output') {
    item.className = kind;
  }
  return {item, text: line, kind};
}

function zipName(imageName) {
  const stem = imageName.replace(/\.[^.]*$/, '');
  return `${stem !== '' ? stem : 'image'}-files.zip`;
}

// ---- Result sections ----

// The ids of `element` and its elements, and the references to them, with
// `-n` added.
function numberIds(element, n) {
  for (const named of [element, ...element.querySelectorAll('[id]')]) {
    named.id = `${named.id}-${n}`;
  }
  for (const name of ID_REFERENCES) {
    for (const referring of [element, ...element.querySelectorAll(`[${name}]`)]) {
      if (!referring.hasAttribute(name)) {
        continue;
      }
      referring.setAttribute(
          name, referring.getAttribute(name).split(/\s+/).map((id) => `${id}-${n}`).join(' '));
    }
  }
}

// Each heading of `element` one level down, under the section's own.
function demoteHeadings(element) {
  for (const level of [3, 2]) {
    for (const heading of element.querySelectorAll(`h${level}`)) {
      const lower = document.createElement(`h${level + 1}`);
      for (const attribute of heading.attributes) {
        lower.setAttribute(attribute.name, attribute.value);
      }
      lower.append(...heading.childNodes);
      heading.replaceWith(lower);
    }
  }
}

// The section of image `index` of `count`: the section as loaded, with its
// own ids in a batch, a heading of its own and the help only in the first;
// its texts in the language shown.
function resultElement(index, count) {
  const element = state.pristine.cloneNode(true);
  fillTexts(element);
  if (count === 1) {
    return element;
  }
  if (index > 0) {
    for (const id of HELP_IDS) {
      element.querySelector(`#${id}`).remove();
    }
  }
  demoteHeadings(element);
  const title = document.createElement('h2');
  title.id = 'result-title';
  title.className = 'result-title';
  element.prepend(title);
  element.setAttribute('aria-labelledby', title.id);
  // Its parts and its listing are named with the image, so that twenty
  // "Files" tell apart.
  for (const part of element.querySelectorAll('section[aria-labelledby], ' +
                                              '[role="region"][aria-labelledby]')) {
    part.setAttribute('aria-labelledby', `${title.id} ${part.getAttribute('aria-labelledby')}`);
  }
  numberIds(element, index + 1);
  return element;
}

// The names Windows keeps for its devices, with an extension or without:
// no folder can have them there.
const DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;

// The folder of each image in the batch zip: its name, with what cannot be
// a folder's name on Windows or elsewhere made "_" (a device's name gets one
// before it), and numbered when an earlier image of the batch has that
// folder already ("demo.d88 (2)"), compared without case, as Windows and
// macOS compare names.
function folderNames(names) {
  const used = new Set();
  return names.map((name) => {
    let base = name.replace(/[\u0000-\u001f\u007f/\\:*?"<>|]/g, '_').replace(/[. ]$/, '_');
    if (base === '' || DEVICE_NAME.test(base)) {
      base = `_${base}`;
    }
    let folder = base;
    for (let n = 2; used.has(folder.toLowerCase()); ++n) {
      folder = `${base} (${n})`;
    }
    used.add(folder.toLowerCase());
    return folder;
  });
}

function newResult(file, index, count, folder) {
  const element = resultElement(index, count);
  const ui = {};
  for (const [name, id] of Object.entries(RESULT_IDS)) {
    ui[name] = element.querySelector(`.${id}`);
  }
  element.setAttribute('data-image', file.name);
  showPlain(ui.imageName, file.name);
  if (count > 1) {
    showText(element.querySelector('.result-title'), 'batch.image', index + 1, count, file.name);
    showText(ui.status, 'batch.waiting');
  }
  return {
    id: ++state.nextId,
    file,              // until the worker is asked for its map and listing
    name: file.name,
    folder,            // in the batch zip
    element,
    ui,
    messages: [],      // its warnings and errors, for the outcome
    files: [],         // {name, blob}, for the batch zip
    exit: null,        // once its outcome is shown
    gone: false,       // a later batch has taken its place
    map: newMapState(),
  };
}

// The outcome that `describe` makes, in the language shown.
function finish(result, exit, describe) {
  result.exit = exit;
  showMade(result.ui.status, describe);
  result.ui.status.setAttribute('data-exit', String(exit));
}

function downloadLink(name, blob) {
  const link = document.createElement('a');
  link.href = keepUrl(blob);
  link.download = name;
  return link;
}

function bytesBlob(bytes) {
  return new Blob([bytes], {type: 'application/octet-stream'});
}

// The files' links and the zip of them all; the bytes are kept only in the
// links' blobs.
function showFiles(result, files) {
  const {ui} = result;
  const entries = {};
  for (const file of files) {
    const blob = bytesBlob(file.bytes);
    result.files.push({name: file.name, blob});
    const item = document.createElement('li');
    const link = downloadLink(file.name, blob);
    link.textContent = file.name;
    const size = document.createElement('span');
    size.className = 'size';
    showText(size, 'files.size', file.bytes.length.toLocaleString('en'));
    item.append(link, size);
    // Pointing at a file, or reaching it from the keyboard, shows its records on the map.
    item.addEventListener('mouseenter', () => highlightFile(result.map, file.name));
    item.addEventListener('mouseleave', () => highlightFile(result.map, null));
    link.addEventListener('focus', () => highlightFile(result.map, file.name));
    link.addEventListener('blur', () => highlightFile(result.map, null));
    ui.files.append(item);
    entries[file.name] = file.bytes;
  }
  if (files.length === 0) {
    return;
  }
  const name = zipName(result.name);
  ui.downloadAll.href = keepUrl(bytesBlob(zipSync(entries, {level: 6})));
  ui.downloadAll.download = name;
  showText(ui.downloadAll, 'files.allAs', name, files.length);
  ui.downloadAllLine.hidden = false;
}

// The listing's text in pieces of about half a megabyte, each in a task of
// its own: the largest listing is 34 MB, which would hold the page for
// seconds in one piece.
const LISTING_PIECE = 1 << 19;

async function showListing(result, listing) {
  const {ui} = result;
  const bytes = listing.out;
  let start = 0;
  while (start < bytes.length) {
    const end = bytes.indexOf(10, Math.min(bytes.length, start + LISTING_PIECE));
    const next = end < 0 ? bytes.length : end + 1;
    ui.listing.append(decodeText(bytes.subarray(start, next)));
    start = next;
    if (start < bytes.length) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (result.gone) {
        return;
      }
    }
  }
  for (const line of listing.err) {
    ui.listingMessages.append(lineItem('err', line).item);
  }
  ui.listing.setAttribute('data-exit', String(listing.exit));
}

// ---- The batch ----

// The progress line of a batch (a single file has none); none, with no key.
function showProgress(key, ...args) {
  showLine(state.ui.progress, key, ...args);
}

// A new batch in place of the last: its sections, and the first image
// handed to the worker.
function startBatch(files) {
  for (const url of state.urls) {
    URL.revokeObjectURL(url);
  }
  state.urls = [];
  if (state.batch !== null) {
    for (const result of state.batch.results) {
      result.gone = true;
      clearMap(result.map, result.ui);
    }
  }
  // A new file does not wait for the listing of the last one.
  if (state.listing !== null) {
    restartWorker();
  }
  const folders = folderNames(files.map((file) => file.name));
  const results = files.map((file, i) => newResult(file, i, files.length, folders[i]));
  // `next` counts the images handed to the worker to be cut, `described`
  // those whose map and listing it was asked for.
  state.batch = {results, current: null, next: 0, described: 0};
  state.ui.results.replaceChildren(...results.map((result) => result.element));
  state.ui.batchZipLine.hidden = true;
  state.ui.batchZip.removeAttribute('download');
  state.ui.batchZip.href = '#';
  state.ui.progress.removeAttribute('data-done');
  showProgress();
  state.running = true;
  cutNext();
}

// Hands the batch's next image to the worker to be cut, after refusing
// those that are refused; after the last, ends the batch and has the maps
// and listings made. A single file is cut and described in one request,
// a batch's images are all cut first: every file is there to take before
// any map is drawn.
function cutNext() {
  const {batch} = state;
  const count = batch.results.length;
  while (batch.next < count) {
    const result = batch.results[batch.next++];
    const {file} = result;
    if (count > 1) {
      showProgress('batch.image', batch.next, count, result.name);
    }
    const refusal = refusalOf(file);
    if (refusal !== null) {
      result.file = null;
      finish(result, 1, () => describeExit(1, [refusal], 0));
      continue;
    }
    batch.current = result;
    showText(result.ui.status, 'status.cutting', result.name);
    if (count === 1) {
      result.file = null;
      state.worker.postMessage({type: 'run', id: result.id, file, name: result.name});
    } else {
      state.worker.postMessage({type: 'run', id: result.id, file, name: result.name, only: 'cut'});
    }
    return;
  }
  batch.current = null;
  endBatch(batch);
  describeNext(batch);
}

// Asks the worker for the map and listing of the batch's next image that
// was cut; its File is let go then.
function describeNext(batch) {
  state.listing = null;
  while (batch.described < batch.results.length) {
    const result = batch.results[batch.described++];
    if (result.file !== null) {
      const {file} = result;
      result.file = null;
      state.listing = result;
      state.worker.postMessage(
          {type: 'run', id: result.id, file, name: result.name, only: 'describe'});
      return;
    }
  }
}

// The batch's last outcome is shown: the summary and the zip of every
// image's files, each in the folder of its image.
async function endBatch(batch) {
  state.running = false;
  const {results} = batch;
  if (results.length === 1) {
    return;
  }
  const problems = results.filter((result) => result.exit !== 0).length;
  showProgress('batch.done', results.length, results.length - problems, problems);
  // Read back from the links' blobs all at once: one after another, each
  // read waits for the browser's answer.
  const taken = results.flatMap((result) => result.files.map((file) => ({
    name: `${result.folder}/${file.name}`,
    read: file.blob.arrayBuffer(),
  })));
  const entries = {};
  for (const file of taken) {
    entries[file.name] = new Uint8Array(await file.read);
  }
  const count = taken.length;
  if (state.batch !== batch) {
    return;
  }
  if (count > 0) {
    const {batchZip} = state.ui;
    batchZip.href = keepUrl(bytesBlob(zipSync(entries, {level: 6})));
    batchZip.download = BATCH_ZIP_NAME;
    const folders = results.filter((result) => result.files.length > 0).length;
    showText(batchZip, 'batch.zipAs', BATCH_ZIP_NAME, count, folders);
    state.ui.batchZipLine.hidden = false;
  }
  state.ui.progress.setAttribute('data-done', 'true');
}

// A run the page could not make, for the reason `detail` (or the function
// that makes it): its outcome says so, the worker is replaced, and the batch
// goes on.
function failed(result, detail) {
  const describing = result !== null && result === state.listing;
  restartWorker();
  if (result === null) {
    return;
  }
  const reason = () => text('failure.run', typeof detail === 'function' ? detail() : detail);
  finish(result, 1, () => describeExit(1, [reason], 0));
  if (result === state.batch.current) {
    result.file = null;  // not described: its cut did not come
    cutNext();
  } else if (describing) {
    describeNext(state.batch);
  }
}

function onWorkerMessage(message) {
  const result = state.batch === null
      ? undefined
      : state.batch.results.find((candidate) => candidate.id === message.id);
  if (result === undefined) {
    return;  // the listing of a batch the page has moved on from
  }
  if (message.type === 'line') {
    const line = lineItem(message.stream, message.bytes);
    result.ui.log.append(line.item);
    if (line.kind === 'warning' || line.kind === 'error') {
      result.messages.push(line.text);
    }
  } else if (message.type === 'cut') {
    showFiles(result, message.files);
    const {messages} = result;
    const count = message.files.length;
    finish(result, message.exit, () => describeExit(message.exit, messages, count));
    if (state.batch.results.length === 1) {
      // Its map and listing follow in the same request.
      state.listing = result;
      state.batch.current = null;
      endBatch(state.batch);
    } else {
      cutNext();
    }
  } else if (message.type === 'map') {
    showMap(result.map, result.ui, message, result.name, keepUrl);
  } else if (message.type === 'listing') {
    showListing(result, message);
    if (result === state.listing) {
      describeNext(state.batch);
    }
  } else if (message.type === 'failed') {
    failed(result, message.loading ? () => text('failure.load', message.message) : message.message);
  }
}

// Files chosen, dropped or handed to the page (a list of File objects):
// refused while a batch is going on, or cut one after another.
function take(files) {
  const list = Array.from(files);
  if (list.length === 0) {
    return;
  }
  if (state.running) {
    if (list.length === 1) {
      showNotice('notice.busy', list[0].name);
    } else {
      showNotice('notice.busyMany', list.length);
    }
    return;
  }
  showNotice();
  startBatch(list);
}

function onDrop(event) {
  event.preventDefault();
  document.body.classList.remove('dragging');
  if (event.dataTransfer) {
    take(event.dataTransfer.files);
  }
}

function start() {
  startLanguages(document.getElementById('language'));
  for (const [name, id] of Object.entries(PAGE_IDS)) {
    state.ui[name] = document.getElementById(id);
  }
  for (const named of [state.ui.result, ...state.ui.result.querySelectorAll('[id]')]) {
    named.classList.add(named.id);
  }
  state.pristine = state.ui.result.cloneNode(true);
  startWorker();
  // The drop zone is a button: a click, Enter or Space opens the file chooser.
  state.ui.dropZone.addEventListener('click', () => state.ui.input.click());
  state.ui.input.addEventListener('change', () => {
    take(state.ui.input.files || []);
    // The same files chosen again are a new batch.
    state.ui.input.value = '';
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) {
      event.dataTransfer.dropEffect = 'copy';
    }
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) {
      document.body.classList.remove('dragging');
    }
  });
  document.addEventListener('drop', onDrop);
  // The files the desktop opens the installed page with are a batch like any other.
  openLaunchedFiles(take);
  keepOffline();
}

start();
