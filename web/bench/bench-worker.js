// The benchmark's worker: the page's own (worker.js, loaded as it is) with
// what only the benchmark asks for: each cut's time, from the start of the
// run to the files in hand, the WebAssembly heap's size after it and the
// time from there to the listing (the map's two runs and the plain
// listing); and a `read` request that reads the whole file once through the
// same mount and the same blocks, the page's floor as `cat` is the tool's. web-bench.cjs serves it beside a copy of the page.
'use strict';

importScripts('worker.js');

// The reader's window size.
const READ_SIZE = 64 * 1024;

const timing = {module: null, started: 0};  // of the run going on

function heapBytes(module) {
  return module.ccall('WebHeapSize', 'number', [], []);
}

// The page's worker posts its messages itself; on the way out its `cut`
// message gets the cut's time and the heap's size, and its `listing` the
// time of the runs after the cut.
const postToPage = postMessage.bind(self);
self.postMessage = (message, ...transfer) => {
  const now = performance.now();
  if (message.type === 'cut') {
    message.cutMs = now - timing.started;
    message.heapBytes = heapBytes(timing.module);
    timing.started = now;
  } else if (message.type === 'listing') {
    message.listMs = now - timing.started;
  }
  postToPage(message, ...transfer);
};

function readWhole(module, file) {
  withImage(module, file, FALLBACK_NAME, (FS, operand) => {
    const started = performance.now();
    const stream = FS.open(INPUT_FOLDER + '/' + operand, 'r');
    const buffer = new Uint8Array(READ_SIZE);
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
                 heapBytes: heapBytes(module)});
  });
}

onmessage = (event) => {
  const request = event.data;
  handleRequest(request, (module) => {
    if (request.type === 'read') {
      readWhole(module, request.file);
      return;
    }
    timing.module = module;
    timing.started = performance.now();
    run(module, request.id, request.file, request.name);
  });
};
