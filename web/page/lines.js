// The tools' lines as the page shows them. The tools write bytes: the
// recognition lines and the open-failure message in Shift_JIS, the English
// messages in ASCII with the image's name in UTF-8 (the name the page gave
// them). No line holds both, and the Shift_JIS lines are never valid UTF-8,
// so a line that is valid UTF-8 is read as such and any other as Shift_JIS.
const utf8 = new TextDecoder('utf-8', {fatal: true});
const shiftJis = new TextDecoder('shift_jis');

export function decodeLine(bytes) {
  let end = bytes.length;
  if (end > 0 && bytes[end - 1] === 10) {
    --end;
  }
  const body = bytes.subarray(0, end);
  try {
    return utf8.decode(body);
  } catch (error) {
    return shiftJis.decode(body);
  }
}

// Many lines, as decodeLine reads each: at once when they are all UTF-8 (a
// listing of 34 MB is, but for a name in Shift_JIS), else line by line.
export function decodeText(bytes) {
  try {
    return utf8.decode(bytes);
  } catch (error) {
    const parts = [];
    let start = 0;
    while (start < bytes.length) {
      const end = bytes.indexOf(10, start);
      const next = end < 0 ? bytes.length : end + 1;
      parts.push(decodeLine(bytes.subarray(start, next)), end < 0 ? '' : '\n');
      start = next;
    }
    return parts.join('');
  }
}

// What a line on standard error is: a warning says so after the program's
// name; d88cut's word that no disk was one of the set is a note (the status
// stays 0, nothing went wrong); anything else there is an error.
export function lineKind(stream, text) {
  if (stream !== 'err') {
    return 'output';
  }
  if (/^[^:]*: warning: /.test(text)) {
    return 'warning';
  }
  return /^d88cut: .*: no disk of the set found$/.test(text) ? 'note' : 'error';
}
