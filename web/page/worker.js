// Runs d88cut and d88ls over one dropped file, off the page's thread. The
// file is mounted with WORKERFS under its own name and read in place, slice
// by slice; the outputs are written to an in-memory folder of their own (so
// that a file named like one of them, PROG say, is an image like any other)
// and handed back.
'use strict';

importScripts('d88cut-web.js');

const kInputFolder = '/in';
const kOutputFolder = '/out';
// The name the image is mounted under when the dropped file's own name
// cannot be one (it holds a slash, or is "." or "..").
const kFallbackName = 'image.d88';

// Each slice of a File costs about a millisecond however small it is, and
// the reader asks for a 64 KiB window or a 16-byte header at a time, so the
// dropped file is read in aligned blocks, a few of them kept: a search that
// goes back in a track, or skips through a chain of records, finds its bytes
// here. Fixed in number, so a large image costs no more than a small one.
const kBlockSize = 2 * 1024 * 1024;
const kBlockCount = 4;

let g_blocks = [];  // {blob, start, bytes}, the most recently used first
let g_reader = null;

function ReadBlock(blob, start) {
  for (let i = 0; i < g_blocks.length; ++i) {
    const block = g_blocks[i];
    if (block.blob === blob && block.start === start) {
      if (i !== 0) {
        g_blocks.splice(i, 1);
        g_blocks.unshift(block);
      }
      return block.bytes;
    }
  }
  if (g_reader === null) {
    g_reader = new FileReaderSync();
  }
  const bytes = new Uint8Array(g_reader.readAsArrayBuffer(blob.slice(start, start + kBlockSize)));
  g_blocks.unshift({blob, start, bytes});
  if (g_blocks.length > kBlockCount) {
    g_blocks.pop();
  }
  return bytes;
}

// WORKERFS's read, through the blocks.
function ReadThroughBlocks(stream, buffer, offset, length, position) {
  const blob = stream.node.contents;
  const size = stream.node.size;
  let done = 0;
  while (done < length && position + done < size) {
    const at = position + done;
    const start = at - (at % kBlockSize);
    const bytes = ReadBlock(blob, start);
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
const kMaxLineBytes = 64 * 1024;
const g_lineBytes = {out: [], err: []};
let g_onLine = null;

function TakeByte(stream, byte) {
  if (byte === null || byte === undefined) {
    return;
  }
  const line = g_lineBytes[stream];
  line.push(byte);
  if (byte === 10 || line.length >= kMaxLineBytes) {
    EndLine(stream);
  }
}

function EndLine(stream) {
  const line = g_lineBytes[stream];
  if (line.length === 0) {
    return;
  }
  g_lineBytes[stream] = [];
  if (g_onLine !== null) {
    g_onLine(stream, Uint8Array.from(line));
  }
}

function FlushLines() {
  EndLine('out');
  EndLine('err');
}

const g_module = createD88Module({
  stdout: (byte) => TakeByte('out', byte),
  stderr: (byte) => TakeByte('err', byte),
}).then((module) => {
  const FS = module.FS;
  FS.filesystems.WORKERFS.stream_ops.read = ReadThroughBlocks;
  FS.mkdir(kInputFolder);
  FS.mkdir(kOutputFolder);
  return module;
});

// A name the image can be mounted under in the input folder.
function MountName(name) {
  if (typeof name !== 'string' || name === '' || name === '.' || name === '..' ||
      name.includes('/') || name.includes('\0') || new TextEncoder().encode(name).length > 255) {
    return kFallbackName;
  }
  return name;
}

function EmptyFolder(FS, folder) {
  for (const entry of FS.readdir(folder)) {
    if (entry !== '.' && entry !== '..') {
      FS.unlink(folder + '/' + entry);
    }
  }
}

// How the tools are given the image in the current folder: by its name,
// past their options (the worker passes "--"), except that "-" alone is
// standard input.
function Operand(name) {
  return name === '-' ? './-' : name;
}

// The regular files in the output folder.
function TakeOutputs(FS) {
  const files = [];
  for (const entry of FS.readdir(kOutputFolder).sort()) {
    const path = kOutputFolder + '/' + entry;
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
function WithImage(module, file, wantedName, body) {
  const FS = module.FS;
  EmptyFolder(FS, kOutputFolder);
  g_blocks = [];
  const name = MountName(wantedName);
  FS.mount(FS.filesystems.WORKERFS, {blobs: [{name, data: file}]}, kInputFolder);
  try {
    return body(FS, Operand(name));
  } finally {
    g_blocks = [];
    FS.chdir('/');
    EmptyFolder(FS, kOutputFolder);
    FS.unmount(kInputFolder);
  }
}

// Cuts, hands the outcome and the files to the page, then lists the same
// image: the listing may take longer than the cut (d88ls walks every track),
// and the files should not wait for it.
function Run(module, id, file, wantedName) {
  WithImage(module, file, wantedName, (FS, operand) => {
    const started = performance.now();
    g_onLine = (stream, bytes) => postMessage({type: 'line', id, stream, bytes}, [bytes.buffer]);
    let exit;
    try {
      FS.chdir(kInputFolder);
      exit = module.ccall('WebCut', 'number', ['string', 'string'], [kOutputFolder, operand]);
      FlushLines();
    } finally {
      g_onLine = null;
    }
    const files = TakeOutputs(FS);
    const cutMs = performance.now() - started;
    postMessage({type: 'cut', id, exit, files, cutMs,
                 heapBytes: module.ccall('WebHeapSize', 'number', [], [])},
                files.map((output) => output.bytes.buffer));

    const listStarted = performance.now();
    const listed = {out: [], err: []};
    g_onLine = (stream, bytes) => listed[stream].push(bytes);
    let listExit;
    try {
      FS.chdir(kInputFolder);
      listExit = module.ccall('WebList', 'number', ['string'], [operand]);
      FlushLines();
    } finally {
      g_onLine = null;
    }
    postMessage({type: 'listing', id, exit: listExit, out: listed.out, err: listed.err,
                 listMs: performance.now() - listStarted});
  });
}

// The page's floor, as `cat` is the tool's: the whole file read once through
// the same mount and the same blocks, in the reader's window size.
function ReadWhole(module, file) {
  return WithImage(module, file, kFallbackName, (FS, operand) => {
    const started = performance.now();
    const stream = FS.open(kInputFolder + '/' + operand, 'r');
    const buffer = new Uint8Array(64 * 1024);
    let total = 0;
    try {
      for (;;) {
        const got = FS.read(stream, buffer, 0, buffer.length);
        if (got === 0) {
          break;
        }
        total += got;
      }
    } finally {
      FS.close(stream);
    }
    postMessage({type: 'read', bytes: total, readMs: performance.now() - started,
                 heapBytes: module.ccall('WebHeapSize', 'number', [], [])});
  });
}

// Requests are taken one at a time, in order; a run's messages carry its id,
// so the page can tell them from a run it has moved on from.
onmessage = (event) => {
  const request = event.data;
  g_module.then((module) => {
    try {
      if (request.type === 'read') {
        ReadWhole(module, request.file);
      } else {
        Run(module, request.id, request.file, request.name);
      }
    } catch (error) {
      postMessage({type: 'failed', id: request.id,
                   message: String(error && error.message ? error.message : error)});
    }
  }, (error) => {
    postMessage({type: 'failed', id: request.id,
                 message: 'the tool could not be loaded: ' + String(error)});
  });
};
