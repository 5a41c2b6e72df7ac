// Runs d88cut and d88ls over one dropped file, off the page's thread. The
// file is mounted with WORKERFS under its own name and read in place, slice
// by slice; the outputs are written to an in-memory folder of their own (so
// that a file named like one of them, PROG say, is an image like any other)
// and handed back.
'use strict';

importScripts('d88cut-web.js');

const INPUT_FOLDER = '/in';
const OUTPUT_FOLDER = '/out';
// The name the image is mounted under when the dropped file's own name
// cannot be one (it holds a slash, or is "." or "..").
const FALLBACK_NAME = 'image.d88';

// Each slice of a File costs about a millisecond however small it is, and
// the reader asks for a 64 KiB window or a 16-byte header at a time, so the
// dropped file is read in aligned blocks, a few of them kept: a search that
// goes back in a track, or skips through a chain of records, finds its bytes
// here. Fixed in number, so a large image costs no more than a small one.
const BLOCK_SIZE = 2 * 1024 * 1024;
const BLOCK_COUNT = 4;
const blockCache = {
  blocks: [],  // {blob, start, bytes}, the most recently used first
  reader: null,
};

function readBlock(blob, start) {
  const {blocks} = blockCache;
  for (let i = 0; i < blocks.length; ++i) {
    const block = blocks[i];
    if (block.blob === blob && block.start === start) {
      if (i !== 0) {
        blocks.splice(i, 1);
        blocks.unshift(block);
      }
      return block.bytes;
    }
  }
  if (blockCache.reader === null) {
    blockCache.reader = new FileReaderSync();
  }
  const bytes =
      new Uint8Array(blockCache.reader.readAsArrayBuffer(blob.slice(start, start + BLOCK_SIZE)));
  blocks.unshift({blob, start, bytes});
  if (blocks.length > BLOCK_COUNT) {
    blocks.pop();
  }
  return bytes;
}

// In place of WORKERFS's own stream_ops.read, with its arguments and result,
// as written against Emscripten 3.1.6 (Debian 12's emscripten package), whose
// read slices the File at every call.
function readThroughBlocks(stream, buffer, offset, length, position) {
  const blob = stream.node.contents;
  const size = stream.node.size;
  let done = 0;
  while (done < length && position + done < size) {
    const at = position + done;
    const start = at - (at % BLOCK_SIZE);
    const bytes = readBlock(blob, start);
    const from = at - start;
    if (from >= bytes.length) {
      break;  // the file shrank under us; the tool sees the end of the file
    }
    const count = Math.min(length - done, bytes.length - from);
    buffer.set(bytes.subarray(from, from + count), offset + done);
    done += count;
  }
  return done;
}

// Raw bytes of the tools' standard output and standard error, cut into lines
// as they arrive: the page decodes them (the recognition lines are
// Shift_JIS), and a line goes out as soon as it is complete.
const MAX_LINE_BYTES = 64 * 1024;
const lines = {
  bytes: {out: [], err: []},  // the line each stream is writing
  onLine: null,               // (stream, bytes) for each complete line
};

function takeByte(stream, byte) {
  if (byte === null || byte === undefined) {
    return;
  }
  const line = lines.bytes[stream];
  line.push(byte);
  if (byte === 10 || line.length >= MAX_LINE_BYTES) {
    endLine(stream);
  }
}

function endLine(stream) {
  const line = lines.bytes[stream];
  if (line.length === 0) {
    return;
  }
  lines.bytes[stream] = [];
  if (lines.onLine !== null) {
    lines.onLine(stream, Uint8Array.from(line));
  }
}

// Runs `body` with each complete line handed to `onLine`, the lines it left
// unfinished included; returns what `body` returns.
function withLines(onLine, body) {
  lines.onLine = onLine;
  try {
    const result = body();
    endLine('out');
    endLine('err');
    return result;
  } finally {
    lines.onLine = null;
  }
}

const loadedModule = createD88Module({
  stdout: (byte) => takeByte('out', byte),
  stderr: (byte) => takeByte('err', byte),
}).then((module) => {
  const {FS} = module;
  FS.filesystems.WORKERFS.stream_ops.read = readThroughBlocks;
  FS.mkdir(INPUT_FOLDER);
  FS.mkdir(OUTPUT_FOLDER);
  return module;
});

// A name the image can be mounted under in the input folder.
function mountName(name) {
  if (typeof name !== 'string' || name === '' || name === '.' || name === '..' ||
      name.includes('/') || name.includes('\0') || new TextEncoder().encode(name).length > 255) {
    return FALLBACK_NAME;
  }
  return name;
}

function emptyFolder(FS, folder) {
  for (const entry of FS.readdir(folder)) {
    if (entry !== '.' && entry !== '..') {
      FS.unlink(folder + '/' + entry);
    }
  }
}

// How the tools are given the image in the current folder: by its name,
// past their options (the worker passes "--"), except that "-" alone is
// standard input.
function operandOf(name) {
  return name === '-' ? './-' : name;
}

// The regular files in the output folder.
function takeOutputs(FS) {
  const files = [];
  for (const entry of FS.readdir(OUTPUT_FOLDER).sort()) {
    const path = OUTPUT_FOLDER + '/' + entry;
    if (entry !== '.' && entry !== '..' && FS.isFile(FS.lstat(path).mode)) {
      files.push({name: entry, bytes: FS.readFile(path)});
    }
  }
  return files;
}

// Mounts `file` in the input folder, runs `body(FS, operand)` with the
// operand that names it there and undoes all of it again. The body makes the
// input folder current before each run of a tool (d88cut's -C leaves it in
// the output folder).
function withImage(module, file, wantedName, body) {
  const {FS} = module;
  emptyFolder(FS, OUTPUT_FOLDER);
  blockCache.blocks = [];
  const name = mountName(wantedName);
  FS.mount(FS.filesystems.WORKERFS, {blobs: [{name, data: file}]}, INPUT_FOLDER);
  try {
    return body(FS, operandOf(name));
  } finally {
    blockCache.blocks = [];
    FS.chdir('/');
    emptyFolder(FS, OUTPUT_FOLDER);
    FS.unmount(INPUT_FOLDER);
  }
}

// Standard output as the tool wrote it, in the blocks it wrote, for the
// documents and the listing: the byte-at-a-time path of the lines would take
// seconds on the 200 MB of the largest JSON listing. The stream's own write
// is put back afterwards. Returns what `body` returns and the bytes.
function captureStdout(FS, body) {
  const stream = FS.getStream(1);
  const ops = stream.stream_ops;
  const chunks = [];
  let size = 0;
  stream.stream_ops = Object.assign({}, ops, {
    write: (target, buffer, offset, length) => {
      chunks.push(buffer.slice(offset, offset + length));
      size += length;
      return length;
    },
  });
  let result;
  try {
    result = body();
  } finally {
    stream.stream_ops = ops;
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return {result, bytes};
}

// The document a run wrote, or null when its output is not JSON (a run
// that stopped before it began): the map is then drawn without sources.
function parseDocument(bytes) {
  try {
    return JSON.parse(new TextDecoder('utf-8').decode(bytes));
  } catch (error) {
    return null;
  }
}

// Runs `entry` (WebCut's or WebList's call) in the input folder with its
// standard error dropped (the plain run has shown the same lines) and
// returns its standard output as a document, or null.
function documentOf(FS, entry) {
  const captured = withLines(() => {}, () => captureStdout(FS, () => {
    FS.chdir(INPUT_FOLDER);
    return entry();
  }));
  return parseDocument(captured.bytes);
}

// The disk name's bytes from its hexadecimal form, as the page shows them
// (Shift_JIS, ASCII as it is).
const nameDecoder = new TextDecoder('shift_jis');
function diskName(disk) {
  const hex = typeof disk.name_hex === 'string' ? disk.name_hex : '';
  const bytes = new Uint8Array(hex.length >> 1);
  for (let i = 0; i < bytes.length; ++i) {
    bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  }
  return nameDecoder.decode(bytes);
}

// What the cut's document says of each record it took, by the file offset
// of the record's header (a source's data offset less the 16 bytes of the
// header): [{file, bytes, skip, fileOffset, result}], in the document's
// order.
function sourcesByRecord(cut) {
  const taken = new Map();
  const files = [];
  const disks = {};
  if (cut === null || typeof cut !== 'object' || !Array.isArray(cut.disks)) {
    return {taken, files, disks};
  }
  for (const disk of cut.disks) {
    disks[disk.index] = disk.recognised === undefined ? null : disk.recognised;
    for (const file of Array.isArray(disk.files) ? disk.files : []) {
      if (!files.includes(file.name)) {
        files.push(file.name);
      }
      for (const source of Array.isArray(file.sources) ? file.sources : []) {
        const key = source.data_offset - 16;
        if (!taken.has(key)) {
          taken.set(key, []);
        }
        taken.get(key).push({file: file.name, bytes: source.bytes, skip: source.skip || 0,
                             fileOffset: source.file_offset, result: file.result});
      }
    }
  }
  return {taken, files, disks};
}

// Track flags of the map.
const TRACK_UNFORMATTED = 1;
const TRACK_ENTRY_IN_DATA = 2;
const TRACK_RECORDS_FULL = 4;

// One disk of the listing in typed arrays (handed over without a copy), the
// records in file order, each track a range of them. A record's offset is
// the listing's, or where it lies when the listing does not say: after the
// track's start and the records before it, each 16 bytes and its data.
function mapDisk(disk, sources, transfer) {
  const tracks = Array.isArray(disk.tracks) ? disk.tracks : [];
  let total = 0;
  for (const track of tracks) {
    total += Array.isArray(track.records) ? track.records.length : 0;
  }
  const map = {
    index: disk.index,
    offset: disk.offset,
    name: diskName(disk),
    recognised: disk.index in sources.disks ? sources.disks[disk.index] : null,
    tableEntries: disk.table_entries === undefined ? null : disk.table_entries,
    trackIndex: new Uint8Array(tracks.length),
    trackFirst: new Uint32Array(tracks.length),
    trackCount: new Uint16Array(tracks.length),
    trackFlags: new Uint8Array(tracks.length),
    c: new Uint8Array(total),
    h: new Uint8Array(total),
    r: new Uint8Array(total),
    n: new Uint8Array(total),
    sectors: new Uint16Array(total),
    size: new Uint32Array(total),
    deleted: new Uint8Array(total),
    status: new Uint8Array(total),
    recordOffset: new Float64Array(total),
    source: new Int32Array(total).fill(-1),
    sources: [],  // sources.taken's entries of the records that have one
  };
  let at = 0;
  tracks.forEach((track, t) => {
    const records = Array.isArray(track.records) ? track.records : [];
    map.trackIndex[t] = track.index;
    map.trackFirst[t] = at;
    map.trackCount[t] = records.length;
    map.trackFlags[t] = (records.length === 0 ? TRACK_UNFORMATTED : 0) |
                        (track.entry_in_data === true ? TRACK_ENTRY_IN_DATA : 0) |
                        (track.records_full === true ? TRACK_RECORDS_FULL : 0);
    let offset = disk.offset + track.offset;
    for (const record of records) {
      map.c[at] = record.c;
      map.h[at] = record.h;
      map.r[at] = record.r;
      map.n[at] = record.n;
      map.sectors[at] = record.sectors;
      map.size[at] = record.size;
      map.deleted[at] = record.deleted;
      map.status[at] = record.status;
      if (typeof record.offset === 'number') {
        offset = record.offset;
      }
      map.recordOffset[at] = offset;
      const taken = sources.taken.get(offset);
      if (taken !== undefined) {
        map.source[at] = map.sources.length;
        map.sources.push(taken);
      }
      offset += 16 + record.size;
      ++at;
    }
  });
  for (const name of ['trackIndex', 'trackFirst', 'trackCount', 'trackFlags', 'c', 'h', 'r', 'n',
                      'sectors', 'size', 'deleted', 'status', 'recordOffset', 'source']) {
    transfer.push(map[name].buffer);
  }
  return map;
}

// The map of a run: the disks of the JSON listing with the records that the
// cut's document names as its sources; whether the cut gave one at all.
function mapOf(listing, cut) {
  const sources = sourcesByRecord(cut);
  const transfer = [];
  const image = Array.isArray(listing) && listing.length > 0 ? listing[0] : null;
  const disks = image !== null && Array.isArray(image.disks)
      ? image.disks.map((disk) => mapDisk(disk, sources, transfer))
      : [];
  return {message: {disks, files: sources.files, withSources: cut !== null}, transfer};
}

// Cuts, hands the outcome and the files to the page; then the map (the same
// cut again as a dry run's document, and the JSON listing) and the listing:
// these may take longer than the cut (d88ls walks every track), and the
// files should not wait for them. The plain cut's lines are the page's, so
// the map's sources come from a second run: -j prints the document in place
// of the lines, and -n writes nothing the first run has not. `only` is
// 'cut' or 'describe' for one of the two parts (a batch cuts every image
// first), or null for both.
function run(module, id, file, wantedName, only = null) {
  withImage(module, file, wantedName, (FS, operand) => {
    if (only !== 'describe') {
      cutImage(module, FS, operand, id);
    }
    if (only !== 'cut') {
      describeImage(module, FS, operand, id);
    }
  });
}

function cutImage(module, FS, operand, id) {
  const exit = withLines(
      (stream, bytes) => postMessage({type: 'line', id, stream, bytes}, [bytes.buffer]), () => {
        FS.chdir(INPUT_FOLDER);
        return module.ccall('WebCut', 'number', ['string', 'string', 'number'],
                            [OUTPUT_FOLDER, operand, 0]);
      });
  const files = takeOutputs(FS);
  postMessage({type: 'cut', id, exit, files}, files.map((output) => output.bytes.buffer));
}

// The map and the listing of the mounted image.
function describeImage(module, FS, operand, id) {
  const cut = documentOf(FS, () => module.ccall('WebCut', 'number',
                                                ['string', 'string', 'number'],
                                                [OUTPUT_FOLDER, operand, 1]));
  const listing = documentOf(
      FS, () => module.ccall('WebList', 'number', ['string', 'number'], [operand, 1]));
  const map = mapOf(listing, cut);
  postMessage(Object.assign({type: 'map', id}, map.message), map.transfer);

  const err = [];
  const listed = withLines((stream, bytes) => err.push(bytes), () => captureStdout(FS, () => {
    FS.chdir(INPUT_FOLDER);
    return module.ccall('WebList', 'number', ['string', 'number'], [operand, 0]);
  }));
  postMessage({type: 'listing', id, exit: listed.result, out: listed.bytes, err},
              [listed.bytes.buffer]);
}

// Requests are taken one at a time, in order; a run's messages carry its id,
// so the page can tell them from a run it has moved on from.
function handleRequest(request, body) {
  loadedModule.then((module) => {
    try {
      body(module);
    } catch (error) {
      postMessage({type: 'failed', id: request.id,
                   message: String(error && error.message ? error.message : error)});
    }
  }, (error) => {
    postMessage({type: 'failed', id: request.id, loading: true, message: String(error)});
  });
}

onmessage = (event) => {
  const request = event.data;
  handleRequest(request, (module) => run(module, request.id, request.file, request.name,
                                         request.only || null));
};
