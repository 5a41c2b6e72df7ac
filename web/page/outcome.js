// The outcome of a run in words, as #status shows it.
export const MAX_IMAGE_SIZE = 2 ** 30;

export function describeExit(exit, messages, fileCount) {
  if (exit === 0) {
    return fileCount === 0
        ? 'done: no disk of the set was recognised, so no file was written'
        : `done: ${fileCount} ${fileCount === 1 ? 'file' : 'files'} cut`;
  }
  const reason = messages.length > 0 ? messages[0] : 'the tool gave no reason';
  const more = messages.length > 1
      ? ` (and ${messages.length - 1} more ${messages.length === 2 ? 'message' : 'messages'} above)`
      : '';
  return `finished with problems: ${reason}${more}`;
}

// Why the page does not hand a file to the tool at all, or null: the reason
// of a failed run, as a message of the tool's would be.
export function refusalOf(file) {
  if (file.size === 0) {
    return `${file.name} was refused: it is empty, so it holds no disk image`;
  }
  if (file.size > MAX_IMAGE_SIZE) {
    return `${file.name} was refused: it is larger than 1 GiB, the most this page reads`;
  }
  return null;
}
