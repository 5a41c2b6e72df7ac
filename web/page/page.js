// The page: takes a file (chosen or dropped), runs d88cut and d88ls over it
// in the worker, and shows the lines, the outcome, the files, the map of the
// disks and the listing.
import {zipSync} from 'fflate';

import {decodeLine, decodeText, lineKind} from './lines.js';
import {clearMap, highlightFile, newMapState, showMap} from './map.js';
import {describeExit, refusalOf} from './outcome.js';
import {showMade, showPlain, showText, startLanguages, text} from './texts.js';
import {keepOffline, openLaunchedFiles} from './webapp.js';

// The page's elements by the names the code uses, and their ids in index.html.
const ELEMENT_IDS = {
  input: 'image',
  dropZone: 'drop-zone',
  notice: 'notice',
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

// All that the page keeps between events.
const state = {
  ui: {},          // the elements of ELEMENT_IDS
  worker: null,
  runId: 0,        // the run shown; messages of an earlier one are dropped
  imageName: '',   // that run's file, by the name it was given under
  running: false,  // a cut is going on; the listing after it may still be
  listing: false,  // the worker is still listing the last image
  messages: [],    // this run's warnings and errors, for the outcome
  urls: [],        // this run's download links, revoked when the next one starts
  map: newMapState(),
};

function startWorker() {
  state.worker = new Worker('worker.js');
  state.worker.onmessage = (event) => onWorkerMessage(event.data);
  state.worker.onerror = (event) => {
    event.preventDefault();
    failed(event.message);
    restartWorker();
  };
}

// A worker whose module failed is not trusted with the next file.
function restartWorker() {
  if (state.worker !== null) {
    state.worker.terminate();
  }
  startWorker();
}

// A notice of text `key` (with `args`); none, with no key.
function showNotice(key, ...args) {
  if (key === undefined) {
    showPlain(state.ui.notice, '');
  } else {
    showText(state.ui.notice, key, ...args);
  }
  state.ui.notice.hidden = key === undefined;
}

function clearResults() {
  const {ui} = state;
  for (const url of state.urls) {
    URL.revokeObjectURL(url);
  }
  state.urls = [];
  state.messages = [];
  ui.log.replaceChildren();
  ui.files.replaceChildren();
  ui.listing.textContent = '';
  ui.listing.removeAttribute('data-exit');
  ui.listingMessages.replaceChildren();
  ui.downloadAllLine.hidden = true;
  ui.downloadAll.removeAttribute('download');
  ui.downloadAll.href = '#';
  ui.status.removeAttribute('data-exit');
  clearMap(state.map, ui);
}

// The outcome that `describe` makes, in the language shown.
function finish(exit, describe) {
  state.running = false;
  showMade(state.ui.status, describe);
  state.ui.status.setAttribute('data-exit', String(exit));
}

// A run the page could not make, for the reason `detail` (or the function
// that makes it).
function failed(detail) {
  const reason = () => text('failure.run', typeof detail === 'function' ? detail() : detail);
  finish(1, () => describeExit(1, [reason], 0));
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

// A URL of `blob`, revoked when the next run starts.
function keepUrl(blob) {
  const url = URL.createObjectURL(blob);
  state.urls.push(url);
  return url;
}

function blobUrl(bytes) {
  return keepUrl(new Blob([bytes], {type: 'application/octet-stream'}));
}

function downloadLink(name, bytes) {
  const link = document.createElement('a');
  link.href = blobUrl(bytes);
  link.download = name;
  return link;
}

function zipName(imageName) {
  const stem = imageName.replace(/\.[^.]*$/, '');
  return `${stem !== '' ? stem : 'image'}-files.zip`;
}

function showFiles(files) {
  const {ui} = state;
  const entries = {};
  for (const file of files) {
    const item = document.createElement('li');
    const link = downloadLink(file.name, file.bytes);
    link.textContent = file.name;
    const size = document.createElement('span');
    size.className = 'size';
    showText(size, 'files.size', file.bytes.length.toLocaleString('en'));
    item.append(link, size);
    // Pointing at a file, or reaching it from the keyboard, shows its records on the map.
    item.addEventListener('mouseenter', () => highlightFile(state.map, file.name));
    item.addEventListener('mouseleave', () => highlightFile(state.map, null));
    link.addEventListener('focus', () => highlightFile(state.map, file.name));
    link.addEventListener('blur', () => highlightFile(state.map, null));
    ui.files.append(item);
    entries[file.name] = file.bytes;
  }
  if (files.length === 0) {
    return;
  }
  const name = zipName(state.imageName);
  ui.downloadAll.href = blobUrl(zipSync(entries, {level: 6}));
  ui.downloadAll.download = name;
  showText(ui.downloadAll, 'files.allAs', name, files.length);
  ui.downloadAllLine.hidden = false;
}

// The listing's text in pieces of about half a megabyte, each in a task of
// its own: the largest listing is 34 MB, which would hold the page for
// seconds in one piece.
const LISTING_PIECE = 1 << 19;

async function showListing(listing) {
  const {ui} = state;
  const runId = state.runId;
  const bytes = listing.out;
  let start = 0;
  while (start < bytes.length) {
    const end = bytes.indexOf(10, Math.min(bytes.length, start + LISTING_PIECE));
    const next = end < 0 ? bytes.length : end + 1;
    ui.listing.append(decodeText(bytes.subarray(start, next)));
    start = next;
    if (start < bytes.length) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (runId !== state.runId) {
        return;
      }
    }
  }
  for (const line of listing.err) {
    ui.listingMessages.append(lineItem('err', line).item);
  }
  ui.listing.setAttribute('data-exit', String(listing.exit));
  state.listing = false;
}

function onWorkerMessage(message) {
  if (message.id !== state.runId) {
    return;  // the listing of a run the page has moved on from
  }
  if (message.type === 'line') {
    const line = lineItem(message.stream, message.bytes);
    state.ui.log.append(line.item);
    if (line.kind === 'warning' || line.kind === 'error') {
      state.messages.push(line.text);
    }
  } else if (message.type === 'cut') {
    state.listing = true;
    showFiles(message.files);
    const messages = state.messages;
    const count = message.files.length;
    finish(message.exit, () => describeExit(message.exit, messages, count));
  } else if (message.type === 'map') {
    showMap(state.map, state.ui, message, state.imageName, keepUrl);
  } else if (message.type === 'listing') {
    showListing(message);
  } else if (message.type === 'failed') {
    state.listing = false;
    failed(message.loading ? () => text('failure.load', message.message) : message.message);
    restartWorker();
  }
}

// A file chosen or dropped: refused, or handed to the worker as a new run.
function take(file) {
  if (state.running) {
    showNotice('notice.busy', file.name);
    return;
  }
  showNotice();
  clearResults();
  ++state.runId;
  // A new file does not wait for the listing of the last one.
  if (state.listing) {
    state.listing = false;
    restartWorker();
  }
  state.imageName = file.name;
  showPlain(state.ui.imageName, file.name);
  const refusal = refusalOf(file);
  if (refusal !== null) {
    finish(1, () => describeExit(1, [refusal], 0));
    return;
  }
  state.running = true;
  showText(state.ui.status, 'status.cutting', file.name);
  state.worker.postMessage({type: 'run', id: state.runId, file, name: file.name});
}

// Files dropped, or opened with the page from the desktop.
function takeFiles(files) {
  take(files[0]);
  if (files.length > 1 && state.ui.notice.hidden) {
    showNotice('notice.firstOnly', files.length);
  }
}

function onDrop(event) {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const files = event.dataTransfer ? event.dataTransfer.files : null;
  if (!files || files.length === 0) {
    return;
  }
  takeFiles(files);
}

function start() {
  startLanguages(document.getElementById('language'));
  for (const [name, id] of Object.entries(ELEMENT_IDS)) {
    state.ui[name] = document.getElementById(id);
  }
  startWorker();
  // The drop zone is a button: a click, Enter or Space opens the file chooser.
  state.ui.dropZone.addEventListener('click', () => state.ui.input.click());
  state.ui.input.addEventListener('change', () => {
    const file = state.ui.input.files && state.ui.input.files[0];
    if (file) {
      take(file);
    }
    // The same file chosen again is a new run.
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
  openLaunchedFiles(takeFiles);
  keepOffline();
}

start();
