// The outcome of a run in words, as #status shows it.
import {text} from './texts.js';

export const MAX_IMAGE_SIZE = 2 ** 30;

// `messages` are the run's warnings and errors, each a line of the tool's
// (as it printed it) or a function that makes a text of the page's.
export function describeExit(exit, messages, fileCount) {
  if (exit === 0) {
    return fileCount === 0 ? text('outcome.none') : text('outcome.done', fileCount);
  }
  const first = messages.length > 0 ? messages[0] : () => text('outcome.noReason');
  return text('outcome.problems', typeof first === 'function' ? first() : first,
              Math.max(0, messages.length - 1));
}

// Why the page does not hand a file to the tool at all, or null: the reason
// of a failed run, as a message of the tool's would be, made in the language
// shown.
export function refusalOf(file) {
  if (file.size === 0) {
    return () => text('refusal.empty', file.name);
  }
  if (file.size > MAX_IMAGE_SIZE) {
    return () => text('refusal.large', file.name);
  }
  return null;
}
