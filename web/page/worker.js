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

// Cuts, hands the outcome and the files to the page, then lists the same
// image: the listing may take longer than the cut (d88ls walks every track),
// and the files should not wait for it.
function run(module, id, file, wantedName) {
  withImage(module, file, wantedName, (FS, operand) => {
    const exit = withLines(
        (stream, bytes) => postMessage({type: 'line', id, stream, bytes}, [bytes.buffer]), () => {
          FS.chdir(INPUT_FOLDER);
          return module.ccall('WebCut', 'number', ['string', 'string'], [OUTPUT_FOLDER, operand]);
        });
    const files = takeOutputs(FS);
    postMessage({type: 'cut', id, exit, files}, files.map((output) => output.bytes.buffer));

    const listed = {out: [], err: []};
    const listExit = withLines((stream, bytes) => listed[stream].push(bytes), () => {
      FS.chdir(INPUT_FOLDER);
      return module.ccall('WebList', 'number', ['string'], [operand]);
    });
    postMessage({type: 'listing', id, exit: listExit, out: listed.out, err: listed.err});
  });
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
    postMessage({type: 'failed', id: request.id,
                 message: 'the tool could not be loaded: ' + String(error)});
  });
}

onmessage = (event) => {
  const request = event.data;
  handleRequest(request, (module) => run(module, request.id, request.file, request.name));
};
