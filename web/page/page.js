// The page: takes a file (chosen or dropped), runs d88cut and d88ls over it
// in the worker, and shows the lines, the outcome, the files and the listing.
import {zipSync} from 'fflate';

import {DecodeLine, LineKind} from './Lines.js';
import {DescribeExit, RefusalOf} from './Outcome.js';

const g_ui = {};
let g_worker = null;
let g_running = false;  // a cut is going on; the listing after it may still be
let g_runId = 0;
let g_listing = false;  // the worker is still listing the last image
let g_messages = [];  // this run's warnings and errors, for the outcome
let g_urls = [];      // this run's download links, revoked when the next one starts

function StartWorker() {
  g_worker = new Worker('worker.js');
  g_worker.onmessage = (event) => OnWorkerMessage(event.data);
  g_worker.onerror = (event) => {
    event.preventDefault();
    Finish(1, `finished with problems: the page could not run the tool (${event.message})`);
    RestartWorker();
  };
}

// A worker whose module failed is not trusted with the next file.
function RestartWorker() {
  if (g_worker !== null) {
    g_worker.terminate();
  }
  StartWorker();
}

function ShowNotice(text) {
  g_ui.notice.textContent = text;
  g_ui.notice.hidden = text === '';
}

function ClearResults() {
  for (const url of g_urls) {
    URL.revokeObjectURL(url);
  }
  g_urls = [];
  g_messages = [];
  g_ui.log.replaceChildren();
  g_ui.files.replaceChildren();
  g_ui.listing.textContent = '';
  g_ui.listing.removeAttribute('data-exit');
  g_ui.listingMessages.replaceChildren();
  g_ui.downloadAllLine.hidden = true;
  g_ui.downloadAll.removeAttribute('download');
  g_ui.downloadAll.href = '#';
  g_ui.status.removeAttribute('data-exit');
}

function Finish(exit, text) {
  g_running = false;
  g_ui.status.textContent = text;
  g_ui.status.setAttribute('data-exit', String(exit));
}

function LineItem(stream, bytes) {
  const text = DecodeLine(bytes);
  const kind = LineKind(stream, text);
  const item = document.createElement('li');
  item.textContent = text;
  if (kind !== 'output') {
    item.className = kind;
  }
  return {item, text, kind};
}

function DownloadLink(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  g_urls.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  return link;
}

function ZipName(imageName) {
  const stem = imageName.replace(/\.[^.]*$/, '');
  return `${stem !== '' ? stem : 'image'}-files.zip`;
}

function ShowFiles(files, imageName) {
  const entries = {};
  for (const file of files) {
    const item = document.createElement('li');
    const link = DownloadLink(file.name, file.bytes);
    link.textContent = file.name;
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = `${file.bytes.length.toLocaleString('en')} bytes`;
    item.append(link, size);
    g_ui.files.append(item);
    entries[file.name] = file.bytes;
  }
  if (files.length === 0) {
    return;
  }
  const zipName = ZipName(imageName);
  const zip = zipSync(entries, {level: 6});
  const url = URL.createObjectURL(new Blob([zip], {type: 'application/octet-stream'}));
  g_urls.push(url);
  g_ui.downloadAll.href = url;
  g_ui.downloadAll.download = zipName;
  g_ui.downloadAll.textContent = `Download all (${zipName}, ${files.length} files)`;
  g_ui.downloadAllLine.hidden = false;
}

function ShowListing(listing) {
  const parts = listing.out.map((bytes) => DecodeLine(bytes) + '\n');
  g_ui.listing.textContent = parts.join('');
  for (const bytes of listing.err) {
    g_ui.listingMessages.append(LineItem('err', bytes).item);
  }
  g_ui.listing.setAttribute('data-exit', String(listing.exit));
  g_listing = false;
}

function OnWorkerMessage(message) {
  if (message.id !== g_runId) {
    return;  // the listing of a run the page has moved on from
  }
  if (message.type === 'line') {
    const line = LineItem(message.stream, message.bytes);
    g_ui.log.append(line.item);
    if (line.kind === 'warning' || line.kind === 'error') {
      g_messages.push(line.text);
    }
  } else if (message.type === 'cut') {
    g_listing = true;
    ShowFiles(message.files, g_ui.imageName.textContent);
    Finish(message.exit, DescribeExit(message.exit, g_messages, message.files.length));
  } else if (message.type === 'listing') {
    ShowListing(message);
  } else if (message.type === 'failed') {
    g_listing = false;
    Finish(1, `finished with problems: the page could not run the tool (${message.message})`);
    RestartWorker();
  }
}

function Take(file) {
  if (g_running) {
    ShowNotice(`${file.name} was not read: a run is going on; choose or drop it again when it ` +
               'has finished.');
    return;
  }
  ShowNotice('');
  ClearResults();
  ++g_runId;
  // A new file does not wait for the listing of the last one.
  if (g_listing) {
    g_listing = false;
    RestartWorker();
  }
  g_ui.imageName.textContent = file.name;
  const refusal = RefusalOf(file);
  if (refusal !== null) {
    Finish(1, refusal);
    return;
  }
  g_running = true;
  g_ui.status.textContent = `cutting ${file.name} ...`;
  g_worker.postMessage({type: 'run', id: g_runId, file, name: file.name});
}

function OnDrop(event) {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const files = event.dataTransfer ? event.dataTransfer.files : null;
  if (!files || files.length === 0) {
    return;
  }
  Take(files[0]);
  if (files.length > 1 && !g_ui.notice.textContent) {
    ShowNotice(`Only the first of the ${files.length} files dropped was read.`);
  }
}

function Start() {
  for (const [key, id] of Object.entries({
         input: 'image', notice: 'notice', imageName: 'image-name', status: 'status',
         log: 'log', files: 'files', downloadAll: 'download-all',
         downloadAllLine: 'download-all-line', listing: 'listing',
         listingMessages: 'listing-messages'})) {
    g_ui[key] = document.getElementById(id);
  }
  StartWorker();
  g_ui.input.addEventListener('change', () => {
    const file = g_ui.input.files && g_ui.input.files[0];
    if (file) {
      Take(file);
    }
    // The same file chosen again is a new run.
    g_ui.input.value = '';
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
  document.addEventListener('drop', OnDrop);
}

Start();
