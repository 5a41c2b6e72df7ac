// What makes the page an installed app: the service worker that keeps its
// files for use offline, and the files the desktop opens it with (the
// manifest's file_handlers, through the launch queue).

// Without a service worker (a page opened from a file, or from a host that
// is not secure) the page works all the same, only not offline.
export function keepOffline() {
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
}

// Hands `take` the files of each launch, as File objects, in the order the
// desktop gave them.
export function openLaunchedFiles(take) {
  if (!('launchQueue' in window)) {
    return;
  }
  window.launchQueue.setConsumer(async (launch) => {
    const files = await Promise.all(launch.files.map((handle) => handle.getFile()));
    if (files.length > 0) {
      take(files);
    }
  });
}
