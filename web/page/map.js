// The map of a run: each disk of the image as an SVG picture, one row per
// track and one cell per record in file order, each cell as wide as its data
// (with a floor, so that a record of no data is still seen), the records of
// each output file in that file's colour and the unusual ones marked. Built
// from the worker's arrays with DOM calls and textContent only: names and
// numbers come from the image, and none of them may become markup.
import {showMade, showPlain, showText, text} from './texts.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

const LAYOUT = {
  width: 760,        // the picture's width in px
  labelWidth: 30,    // the track numbers
  flagWidth: 14,     // the track's own marks (U, E)
  rowHeight: 9,
  rowGap: 1,
  top: 4,
  minCell: 2,        // the narrowest cell, a record of no data
  maxPxPerByte: 1 / 8,
};
// Drawing work done between two yields to the event loop, so the page keeps
// answering while a disk of 42,000 records is drawn.
const STEP_MS = 5;
// The gap after each cell, so that records side by side are told apart
// (an outline on every cell would double the cost of painting them).
const CELL_GAP = 0.5;
// The rows made join the picture after this much work, not after every
// step: each time they do, the frame that shows them repaints the whole
// picture (25 ms at 40,000 cells).
const ATTACH_MS = 20;
// Disks are drawn at once, in order, while their records add up to no more
// than this; the others when the user opens them (the first always).
const OPEN_RECORDS = 50000;

const TRACK_UNFORMATTED = 1;
const TRACK_ENTRY_IN_DATA = 2;
const TRACK_RECORDS_FULL = 4;

// Colours of the files, in the order the cut names them; then again.
const FILE_COLOURS = ['#4e79a7', '#f28e2b', '#59a14f', '#e15759', '#76b7b2', '#edc948',
                      '#b07aa1', '#ff9da7', '#9c755f', '#86bcb6', '#8cd17d', '#f1ce63',
                      '#a0cbe8', '#ffbe7d', '#d4a6c8', '#79706e', '#bab0ac', '#d37295'];
const FREE_COLOUR = '#d6d6d6';
const BACKGROUND = '#ffffff';
const INK = '#1b1b1b';

// The marks of unusual records, each drawn as one path per track row; the
// key's text map.mark.KEY says what each means.
const MARKS = [
  {
    key: 'deleted',
    attributes: {fill: 'none', stroke: INK, 'stroke-width': '1'},
    path: (x, y, w, h) => `M${x} ${y + h}L${x + w} ${y}`,
  },
  {
    key: 'status',
    attributes: {fill: '#c00000'},
    path: (x, y, w, h) => `M${x} ${y + h - 2}h${w}v2h${-w}z`,
  },
  {
    key: 'size',
    attributes: {fill: INK},
    path: (x, y, w) => `M${x} ${y}h${w}v2h${-w}z`,
  },
  {
    key: 'count',
    attributes: {fill: 'none', stroke: '#7a1fa2', 'stroke-width': '1.5'},
    path: (x, y, w, h) => `M${x + w / 2} ${y}v${h}`,
  },
];
const TRACK_MARKS = [
  {flag: TRACK_UNFORMATTED, key: 'unformatted', letter: 'U'},
  {flag: TRACK_ENTRY_IN_DATA, key: 'entry-in-data', letter: 'E'},
];

function markLegend(mark) {
  return text(`map.mark.${mark.key}`);
}

export function newMapState() {
  return {
    views: [],        // one per disk: {map, svg, details, cells, cursor, drawing, ...}
    files: [],        // the files' names in the cut's order: their colours
    imageName: '',
    highlighted: null,
    cancelled: {cancelled: false},  // the object the running draws check; replaced by clearMap
  };
}

function svgElement(name, attributes) {
  const element = document.createElementNS(SVG_NS, name);
  for (const [key, value] of Object.entries(attributes)) {
    element.setAttribute(key, String(value));
  }
  return element;
}

function number(value) {
  return value.toLocaleString('en');
}

function colourOf(mapState, name) {
  const index = mapState.files.indexOf(name);
  return index < 0 ? FREE_COLOUR : FILE_COLOURS[index % FILE_COLOURS.length];
}

// The marks of record `i` of the disk (in track position `t`), by key.
function marksOf(map, t, i) {
  const count = map.trackCount[t];
  const sectors = map.sectors[i];
  const full = (map.trackFlags[t] & TRACK_RECORDS_FULL) !== 0;
  return {
    deleted: map.deleted[i] !== 0,
    status: map.status[i] !== 0,
    size: map.size[i] !== 128 * 2 ** map.n[i],
    count: full ? sectors < count : sectors !== count,
  };
}

function hex(value) {
  return '0x' + value.toString(16).toUpperCase();
}

// What a cell says when it is hovered, tapped or reached from the keyboard.
export function describeRecord(map, t, k) {
  const i = map.trackFirst[t] + k;
  const parts = [text('map.record', {
    disk: map.index, track: map.trackIndex[t], record: k,
    c: map.c[i], h: map.h[i], r: map.r[i], n: map.n[i], size: number(map.size[i]),
    offset: number(map.recordOffset[i]), offsetHex: hex(map.recordOffset[i]),
  })];
  const source = map.source[i];
  if (source < 0) {
    parts.push(text('map.noTaker'));
  } else {
    const takers = map.sources[source].map((taken) => text('map.taker', {
      file: taken.file,
      from: number(taken.fileOffset),
      to: number(taken.fileOffset + taken.bytes - 1),
      skip: taken.skip > 0 ? number(taken.skip) : null,
      replaced: taken.result === 'replaced later',
    }));
    parts.push(text('map.takenBy', takers));
  }
  const marks = marksOf(map, t, i);
  if (marks.deleted) {
    parts.push(text('map.deleted'));
  }
  if (marks.status) {
    parts.push(text('map.status', hex(map.status[i])));
  }
  if (marks.size) {
    parts.push(text('map.sizeCode', map.n[i], number(128 * 2 ** map.n[i])));
  }
  if (marks.count) {
    parts.push(text('map.count', map.sectors[i], map.trackCount[t]));
  }
  if ((map.trackFlags[t] & TRACK_ENTRY_IN_DATA) !== 0) {
    parts.push(text('map.entryInData'));
  }
  return parts.join(text('map.between'));
}

function describeTrack(map, t) {
  const flags = map.trackFlags[t];
  const parts = [text('map.track', map.index, map.trackIndex[t],
                      (flags & TRACK_UNFORMATTED) !== 0 ? null : map.trackCount[t])];
  if ((flags & TRACK_ENTRY_IN_DATA) !== 0) {
    parts.push(text('map.entryInData'));
  }
  return parts.join(text('map.between'));
}

// The disk's line; what it was taken as (a disk of the set, or none) only
// when the run gave its sources.
function describeDisk(map, withSources) {
  return text('map.disk', {
    index: map.index, name: map.name !== '' ? ` "${map.name}"` : '', offset: number(map.offset),
    kind: !withSources ? ''
        : map.recognised === null ? text('map.diskOther') : text('map.diskOfSet', map.recognised),
    tracks: map.trackIndex.length, records: number(map.c.length),
  });
}

// The cell widths' scale: the fullest track fills the width.
function scaleOf(map) {
  let maxBytes = 0;
  let maxRecords = 0;
  for (let t = 0; t < map.trackIndex.length; ++t) {
    let bytes = 0;
    const first = map.trackFirst[t];
    for (let i = first; i < first + map.trackCount[t]; ++i) {
      bytes += map.size[i];
    }
    maxBytes = Math.max(maxBytes, bytes);
    maxRecords = Math.max(maxRecords, map.trackCount[t]);
  }
  const room = LAYOUT.width - LAYOUT.labelWidth - LAYOUT.flagWidth - maxRecords * LAYOUT.minCell;
  return maxBytes === 0 ? 0 : Math.max(0, Math.min(LAYOUT.maxPxPerByte, room / maxBytes));
}

function rowTop(t) {
  return LAYOUT.top + t * (LAYOUT.rowHeight + LAYOUT.rowGap);
}

// Track position `t`'s row: its number, its marks, a cell per record.
function drawRow(mapState, view, t) {
  const {map} = view;
  const y = rowTop(t);
  const h = LAYOUT.rowHeight;
  const row = svgElement('g', {'data-disk': map.index, 'data-track': map.trackIndex[t]});
  const label = svgElement('text', {x: LAYOUT.labelWidth - 4, y: y + h - 1, 'text-anchor': 'end',
                                    stroke: 'none'});
  label.textContent = String(map.trackIndex[t]);
  row.append(label);
  const flags = map.trackFlags[t];
  const shown = TRACK_MARKS.filter((mark) => (flags & mark.flag) !== 0);
  const letters = shown.map((mark) => mark.letter);
  if (letters.length > 0) {
    row.setAttribute('data-marks', shown.map((mark) => mark.key).join(' '));
    const flag = svgElement('text', {x: LAYOUT.labelWidth, y: y + h - 1, 'font-weight': 'bold',
                                     stroke: 'none'});
    flag.textContent = letters.join('');
    row.append(flag);
  }
  const paths = MARKS.map(() => []);
  let x = LAYOUT.labelWidth + LAYOUT.flagWidth;
  if (map.trackCount[t] === 0) {
    row.append(svgElement('rect', {x, y, width: 60, height: h, fill: 'none', stroke: '#767676',
                                   'stroke-dasharray': '2 2', 'pointer-events': 'all'}));
  }
  const first = map.trackFirst[t];
  for (let k = 0; k < map.trackCount[t]; ++k) {
    const i = first + k;
    const w = LAYOUT.minCell + map.size[i] * view.scale;
    const cell = svgElement('rect', {
      x: x.toFixed(2), y, width: Math.max(0.5, w - CELL_GAP).toFixed(2), height: h,
      'data-disk': map.index, 'data-track': map.trackIndex[t], 'data-record': k,
    });
    const source = map.source[i];
    if (source >= 0) {
      const names = map.sources[source].map((taken) => taken.file);
      cell.setAttribute('data-file', [...new Set(names)].join(' '));
      cell.setAttribute('fill', colourOf(mapState, names[0]));
    } else {
      cell.setAttribute('fill', FREE_COLOUR);
    }
    row.append(cell);
    const marks = marksOf(map, t, i);
    const keys = [];
    MARKS.forEach((mark, m) => {
      if (marks[mark.key]) {
        paths[m].push(mark.path(Number(x.toFixed(2)), y, Number(w.toFixed(2)), h));
        keys.push(mark.key);
      }
    });
    if (keys.length > 0) {
      cell.setAttribute('data-marks', keys.join(' '));
    }
    x += w;
  }
  MARKS.forEach((mark, m) => {
    if (paths[m].length > 0) {
      row.append(svgElement('path', Object.assign({d: paths[m].join(''), 'pointer-events': 'none'},
                                                  mark.attributes)));
    }
  });
  return row;
}

function nextTask() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Fills the disk's picture, row by row, yielding to the event loop every
// STEP_MS. Resolves when it is drawn, or when the run it belongs to is gone.
function drawDisk(mapState, view) {
  if (view.drawing === null) {
    view.drawing = fillDisk(mapState, view, mapState.cancelled);
  }
  return view.drawing;
}

async function fillDisk(mapState, view, token) {
  view.scale = scaleOf(view.map);
  const rows = view.map.trackIndex.length;
  let t = 0;
  let fragment = document.createDocumentFragment();
  let built = 0;  // ms of rows in the fragment
  while (t < rows) {
    const started = performance.now();
    do {
      fragment.append(drawRow(mapState, view, t));
      ++t;
    } while (t < rows && performance.now() - started < STEP_MS);
    built += performance.now() - started;
    // Each time rows join the picture, the next frame repaints all of it.
    if (t === rows || built >= ATTACH_MS) {
      view.cells.append(fragment);
      fragment = document.createDocumentFragment();
      built = 0;
    }
    if (t < rows) {
      await nextTask();
      if (token.cancelled) {
        return;
      }
    }
  }
  view.svg.setAttribute('data-drawn', 'true');
  if (mapState.highlighted !== null) {
    highlightFile(mapState, mapState.highlighted);
  }
}

// The cell a pointer or key is on: its track position and record index.
// A track with no records answers on its whole row.
function cellAt(view, element) {
  if (!(element instanceof Element)) {
    return null;
  }
  const owner = element.hasAttribute('data-track') ? element : element.parentNode;
  if (!(owner instanceof Element) || !owner.hasAttribute('data-track')) {
    return null;
  }
  const t = view.trackPositions.get(Number(owner.getAttribute('data-track')));
  if (t === undefined) {
    return null;
  }
  if (owner.hasAttribute('data-record')) {
    return {t, k: Number(owner.getAttribute('data-record'))};
  }
  return view.map.trackCount[t] === 0 ? {t, k: 0} : null;
}

function showCell(mapState, ui, view, position) {
  view.position = position;
  const {map} = view;
  if (map.trackCount[position.t] === 0) {
    showMade(ui.mapInfo, () => describeTrack(map, position.t));
    view.cursor.setAttribute('visibility', 'hidden');
    return;
  }
  showMade(ui.mapInfo, () => describeRecord(map, position.t, position.k));
  const cell = view.cells.querySelector(
      `[data-track="${map.trackIndex[position.t]}"][data-record="${position.k}"]`);
  if (cell !== null) {
    for (const name of ['x', 'y', 'width', 'height']) {
      view.cursor.setAttribute(name, cell.getAttribute(name));
    }
    view.cursor.setAttribute('visibility', 'visible');
  }
}

// The arrow keys move along a track and across tracks, Home and End to its
// ends.
function moved(map, position, key) {
  let {t, k} = position;
  const rows = map.trackIndex.length;
  if (key === 'ArrowRight') {
    k = Math.min(k + 1, Math.max(0, map.trackCount[t] - 1));
  } else if (key === 'ArrowLeft') {
    k = Math.max(0, k - 1);
  } else if (key === 'ArrowDown' || key === 'ArrowUp') {
    t = Math.min(rows - 1, Math.max(0, t + (key === 'ArrowDown' ? 1 : -1)));
    k = Math.min(k, Math.max(0, map.trackCount[t] - 1));
  } else if (key === 'Home') {
    k = 0;
  } else if (key === 'End') {
    k = Math.max(0, map.trackCount[t] - 1);
  } else {
    return null;
  }
  return {t, k};
}

function listenToCells(mapState, ui, view) {
  const onPointer = (event) => {
    const position = cellAt(view, event.target);
    if (position !== null) {
      showCell(mapState, ui, view, position);
    }
  };
  view.svg.addEventListener('pointerover', onPointer);
  view.svg.addEventListener('click', onPointer);
  view.svg.addEventListener('focus', () => {
    if (view.map.trackIndex.length > 0) {
      showCell(mapState, ui, view, view.position);
    }
  });
  view.svg.addEventListener('keydown', (event) => {
    const position = view.map.trackIndex.length > 0 ? moved(view.map, view.position, event.key)
                                                    : null;
    if (position !== null) {
      event.preventDefault();
      showCell(mapState, ui, view, position);
    }
  });
}

function saveName(mapState, view) {
  const stem = mapState.imageName.replace(/\.[^.]*$/, '');
  return `${stem !== '' ? stem : 'image'}-disk${view.map.index}-map.svg`;
}

// The legend as text in the picture, for the saved file.
function legendLines(mapState, view) {
  const used = new Set();
  for (const takers of view.map.sources) {
    for (const taken of takers) {
      used.add(taken.file);
    }
  }
  const lines = mapState.files.filter((name) => used.has(name))
                    .map((name) => ({colour: colourOf(mapState, name), text: name}));
  lines.push({colour: FREE_COLOUR, text: text('map.freeSaved')});
  for (const mark of [...MARKS, ...TRACK_MARKS]) {
    lines.push({colour: null, text: markLegend(mark)});
  }
  return lines;
}

// The picture as a file of its own: the cells and marks carry their colours
// as attributes, each cell its description as a title; no style sheet, no
// script.
async function savedSvg(mapState, view) {
  await drawDisk(mapState, view);
  const copy = view.svg.cloneNode(true);
  for (const element of [copy, ...copy.querySelectorAll('*')]) {
    element.removeAttribute('class');
    element.removeAttribute('tabindex');
    element.removeAttribute('role');
    element.removeAttribute('aria-label');
    element.removeAttribute('aria-describedby');
    element.removeAttribute('data-text');
    element.removeAttribute('data-text-attr');
  }
  copy.querySelector('[data-cursor]').remove();
  const title = svgElement('title', {});
  title.textContent = describeDisk(view.map, view.withSources);
  copy.prepend(title);
  for (const cell of copy.querySelectorAll('[data-record]')) {
    const position = cellAt(view, cell);
    const described = svgElement('title', {});
    described.textContent = describeRecord(view.map, position.t, position.k);
    cell.append(described);
  }
  let y = Number(copy.getAttribute('height')) + 8;
  const legend = svgElement('g', {});
  for (const line of legendLines(mapState, view)) {
    y += 16;
    if (line.colour !== null) {
      legend.append(
          svgElement('rect', {x: 4, y: y - 10, width: 10, height: 10, fill: line.colour}));
    }
    const words = svgElement('text', {x: line.colour !== null ? 20 : 4, y});
    words.textContent = line.text;
    legend.append(words);
  }
  copy.append(legend);
  const height = y + 8;
  copy.setAttribute('height', height);
  copy.setAttribute('viewBox', `0 0 ${LAYOUT.width} ${height}`);
  copy.querySelector('[data-background]').setAttribute('height', height);
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(copy) +
         '\n';
}

function saveButton(mapState, view, keepUrl) {
  const button = document.createElement('button');
  button.type = 'button';
  showText(button, 'map.save', view.map.index);
  button.addEventListener('click', async () => {
    const token = mapState.cancelled;
    const text = await savedSvg(mapState, view);
    if (token.cancelled) {
      return;
    }
    const link = document.createElement('a');
    link.href = keepUrl(new Blob([text], {type: 'image/svg+xml'}));
    link.download = saveName(mapState, view);
    link.hidden = true;
    view.details.append(link);
    link.click();
    link.remove();
  });
  return button;
}

function diskView(mapState, ui, map, withSources, keepUrl) {
  const rows = map.trackIndex.length;
  const height = rowTop(rows) + LAYOUT.top;
  const svg = svgElement('svg', {
    width: LAYOUT.width, height, viewBox: `0 0 ${LAYOUT.width} ${height}`,
    'data-disk': map.index, 'font-family': 'sans-serif', 'font-size': '8', fill: INK,
    tabindex: 0, role: 'group', 'aria-describedby': ui.mapInfo.id, 'data-text-attr': 'aria-label',
  });
  showText(svg, 'map.picture', map.index);
  svg.append(svgElement('rect', {x: 0, y: 0, width: LAYOUT.width, height, fill: BACKGROUND,
                                 'data-background': ''}));
  const cells = svgElement('g', {});
  const cursor = svgElement('rect', {fill: 'none', stroke: INK, 'stroke-width': '2',
                                     visibility: 'hidden', 'pointer-events': 'none',
                                     'data-cursor': ''});
  svg.append(cells, cursor);
  const details = document.createElement('details');
  details.className = 'disk';
  const summary = document.createElement('summary');
  showMade(summary, () => describeDisk(map, withSources));
  const frame = document.createElement('div');
  frame.className = 'frame';
  frame.append(svg);
  const view = {
    map, svg, details, cells, cursor, withSources,
    scale: 0,  // worked out when the picture is filled
    trackPositions: new Map(Array.from(map.trackIndex, (track, t) => [track, t])),
    position: {t: 0, k: 0},
    drawing: null,
  };
  details.append(summary, saveButton(mapState, view, keepUrl), frame);
  details.addEventListener('toggle', () => {
    if (details.open) {
      drawDisk(mapState, view);
    }
  });
  listenToCells(mapState, ui, view);
  return view;
}

// A line of the key: its colour (or none) and what `make` says.
function legendItem(colour, make) {
  const item = document.createElement('li');
  if (colour !== null) {
    const swatch = svgElement('svg', {width: 12, height: 12, 'aria-hidden': 'true'});
    swatch.append(svgElement('rect', {width: 12, height: 12, fill: colour}));
    item.append(swatch);
  }
  const words = document.createElement('span');
  showMade(words, make);
  item.append(words);
  return item;
}

function showLegend(mapState, ui, message) {
  const counts = new Map(mapState.files.map((name) => [name, 0]));
  for (const map of message.disks) {
    for (const takers of map.sources) {
      for (const name of new Set(takers.map((taken) => taken.file))) {
        counts.set(name, counts.get(name) + 1);
      }
    }
  }
  const items = mapState.files.map((name) => {
    const count = counts.get(name);
    return legendItem(colourOf(mapState, name),
                      () => text('map.fileRecords', name, number(count), count));
  });
  const free = message.withSources ? 'map.free' : 'map.freeAll';
  items.push(legendItem(FREE_COLOUR, () => text(free)));
  for (const mark of [...MARKS, ...TRACK_MARKS]) {
    items.push(legendItem(null, () => markLegend(mark)));
  }
  ui.mapLegend.replaceChildren(...items);
}

// Draws the map of a run's `message` (the worker's): every disk's picture
// made at once, the first disks filled at once, the rest when opened.
// `keepUrl` makes a URL of a blob that the next run revokes.
export function showMap(mapState, ui, message, imageName, keepUrl) {
  mapState.files = message.files;
  mapState.imageName = imageName;
  mapState.views = message.disks.map((map) => diskView(mapState, ui, map, message.withSources,
                                                       keepUrl));
  showLegend(mapState, ui, message);
  ui.mapSection.hidden = false;
  if (mapState.views.length === 0) {
    showText(ui.mapInfo, 'map.nothing');
  }
  let records = 0;
  const first = [];
  for (const view of mapState.views) {
    records += view.map.c.length;
    if (first.length === 0 || records <= OPEN_RECORDS) {
      view.details.open = true;
      first.push(drawDisk(mapState, view));
    }
  }
  ui.map.replaceChildren(...mapState.views.map((view) => view.details));
  const token = mapState.cancelled;
  Promise.all(first).then(() => {
    if (!token.cancelled) {
      ui.map.setAttribute('data-drawn', 'true');
    }
  });
}

export function clearMap(mapState, ui) {
  mapState.cancelled.cancelled = true;
  mapState.cancelled = {cancelled: false};
  mapState.views = [];
  mapState.files = [];
  mapState.highlighted = null;
  ui.map.replaceChildren();
  ui.map.removeAttribute('data-drawn');
  ui.mapLegend.replaceChildren();
  showPlain(ui.mapInfo, '');
  ui.mapSection.hidden = true;
}

// Shows the records of file `name` (null: of none) on every drawn disk.
export function highlightFile(mapState, name) {
  mapState.highlighted = name;
  for (const view of mapState.views) {
    for (const cell of view.cells.querySelectorAll('.lit')) {
      cell.classList.remove('lit');
    }
    view.svg.classList.toggle('highlighting', name !== null);
    if (name !== null) {
      for (const cell of view.cells.querySelectorAll(`[data-file~="${CSS.escape(name)}"]`)) {
        cell.classList.add('lit');
      }
    }
  }
}
