// Shows the statistics that Velmor's report letter J writes beside this page:
// served by a web server, it reads vl_stats.json; opened from the disk, where
// a page may not read a file, it loads vl_stats.js, the same data as a script
// that sets window.velmorStats. Names and cities are chosen by the callers,
// so every text of the data goes into the page as a text node, never as
// markup. When done, <html data-stats> is "shown" or "failed".
'use strict';

const FORMAT_VERSION = 2;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const TOP_LISTS = [
  ['uploads_kb', 'Top Kb Uploaded', 'KB', whole],
  ['downloads_kb', 'Top Kb Downloaded', 'KB', whole],
  ['calls', 'Top Callers', 'Calls', whole],
  ['worst_ratio', 'Worst File Ratio', 'Ratio', (v) => whole(v) + ':1'],
  ['best_ratio', 'Best File Ratio', 'Ratio', (v) => Number(v).toFixed(3) + ':1'],
];
const CALLER_LISTS = [
  ['today', "Today's Callers"],
  ['yesterday', "Yesterday's Callers"],
  ['last', 'Last Callers'],
];
// The keys of a caller's cells, in the order of their column kinds: the
// class of the cells (their look and alignment), and a heading for a file
// that does not give the lists' columns (callers.columns).
const CALLER_KEYS = {
  number: ['num', 'No.'], name: ['name', 'Name'], city: ['city', 'City'], line: ['num', 'Node'],
  baud: ['num', 'Speed'], baudk: ['num', 'Speed'], time: ['num', 'On at'],
  onfor: ['num', 'Online'], calls: ['num', 'Calls'], priv: ['text', 'Privilege'],
  tdnkb: ['num', 'Total DL KB'], dnkb: ['num', 'DL KB'], tupkb: ['num', 'Total UL KB'],
  baudo: ['num', 'Speed'],
};

// el('td', 'name', child, ...): an element of that class; a child that is
// not a node becomes a text node.
function el(tag, className, ...children) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  for (const child of children) {
    if (child === null || child === undefined) continue;
    node.appendChild(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

function whole(n) {
  return String(Math.trunc(Number(n))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

function tenths(n) {
  const [units, decimal] = Number(n).toFixed(1).split('.');
  return whole(units) + '.' + decimal;
}

// A number kept between 0 and 100, for a bar's length.
function share(n) {
  const value = Number(n);
  return Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
}

// The BBS's own clock, as the file has it: not turned to the reader's zone.
function parseMoment(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):\d{2}(Z|[+-]\d{2}:\d{2})$/.exec(String(text));
  return m && {
    year: m[1],
    month: MONTHS[Number(m[2]) - 1] || m[2],
    day: Number(m[3]),
    time: m[4] + ':' + m[5],
    zone: m[6] === 'Z' ? 'UTC' : 'UTC' + m[6]
  };
}

function longMoment(text) {
  const m = parseMoment(text);
  return m ? `${m.day} ${m.month} ${m.year}, ${m.time} (${m.zone})` : String(text);
}

// The checks of the tables' boxes (see table()): run when the page is
// shown, then whenever a box or its table changes size or is scrolled.
const scrollMarks = [];

// A table in a box of its own that scrolls sideways where the page is too
// narrow; each heading is aligned as its column's cells. A phone shows no
// scroll bar: a table wider than its box gets a line that says so, and a
// shade at each side where more of it lies.
function table(className, headings, rows) {
  const head =
      el('tr', null, ...headings.map((h, i) => el('th', rows[0].cells[i].classList[0], h)));
  const box = el('div', 'scroll',
                 el('table', className, el('thead', null, head), el('tbody', null, ...rows)));
  const wide = el('div', 'wide',
                  el('p', 'scroll-hint', '\u2194 Swipe the table sideways for every column.'),
                  el('div', 'shaded', box));
  const mark = () => {
    const hidden = box.scrollWidth - box.clientWidth;
    wide.classList.toggle('overflows', hidden > 1);
    wide.classList.toggle('more-left', hidden > 1 && box.scrollLeft > 1);
    wide.classList.toggle('more-right', hidden > 1 && box.scrollLeft < hidden - 1);
  };
  scrollMarks.push(mark);
  box.addEventListener('scroll', mark, {passive: true});
  const sizes = new ResizeObserver(mark);
  sizes.observe(box);
  sizes.observe(box.firstChild);
  return wide;
}

// row(cell, ...): a table row; a cell is a <td> or [class, text].
function row(...cells) {
  return el('tr', null, ...cells.map((c) => (c instanceof Node ? c : el('td', c[0], c[1]))));
}

function empty(text) {
  return el('p', 'empty', text);
}

function showSystem(s) {
  const box = document.getElementById('system');
  if (s === null) {
    box.append(empty('No statistics: the user files could not be read or hold no users.'));
    return;
  }
  // Each figure names its heading too: a narrow screen shows the rows as
  // blocks of named figures, every column in sight.
  const figure = (text, heading) => {
    const cell = el('td', 'num', text);
    cell.dataset.label = heading;
    return cell;
  };
  const quantity = (label, q) =>
      row(['label', label], figure(whole(q.total), 'Total'), figure(tenths(q.per_day), 'Per day'),
          figure(tenths(q.per_week), 'Per week'), figure(tenths(q.per_month), 'Per month'));
  const split =
      el('td', 'users', `active ${whole(s.users.active)}, inactive ${whole(s.users.inactive)}`);
  split.colSpan = 3;
  const users = row(['label', 'Users'], figure(whole(s.users.total), 'Total'), split);
  box.append(
      el('p', 'note',
         `Since ${longMoment(s.from)}, ${tenths(s.days)} days; averages of the growth.`),
      table('system', ['', 'Total', 'Per day', 'Per week', 'Per month'], [
        quantity('Calls', s.calls), quantity('Downloads (KB)', s.downloads_kb),
        quantity('Uploads (KB)', s.uploads_kb), quantity('New users', s.new_users), users
      ]));
}

// The name cell of a user: masked and new users in their own colours.
function nameCell(user, extra) {
  const cell = el('td', 'name', user.name);
  if (user.masked) cell.classList.add('masked');
  if (extra) cell.classList.add(extra);
  return cell;
}

function showTop(top) {
  const box = document.getElementById('top');
  if (top === null) {
    box.className = '';
    box.append(empty('No top lists: the user files could not be read or hold no users.'));
    return;
  }
  for (const [key, title, heading, format] of TOP_LISTS) {
    const list = top[key];
    const card = el('section', 'card', el('h3', null, title));
    card.dataset.list = 'top.' + key;
    if (list.length === 0) {
      card.append(empty('Nobody in this list yet.'));
    } else {
      card.append(table('top', ['#', 'Name', heading], list.map((entry) => {
        const name = nameCell(entry, entry.old_user ? 'old' : null);
        if (entry.old_user) name.title = "From the old users' file";
        return row(['num', entry.place], name, ['num', format(entry.value)]);
      })));
    }
    box.append(card);
  }
}

function callerRow(c, columns) {
  return row(...columns.map(({key}) => {
    if (key !== 'name') return [(CALLER_KEYS[key] || ['text'])[0], c[key] ?? ''];
    const name = nameCell(c, c.new_user ? 'new' : null);
    if (c.new_user) name.title = 'New user';
    return name;
  }));
}

// The lists have the columns of the BBS's own lists: the order of
// calloptions and the sysop's headings, as the file gives them. A file
// without them has each list show the keys its callers have.
function showCallers(callers) {
  const box = document.getElementById('callers');
  for (const [key, title] of CALLER_LISTS) {
    const list = callers[key];
    const part = el('section', 'list', el('h3', null, list ? list.title : title));
    part.dataset.list = 'callers.' + key;
    if (list === null || list.callers.length === 0) {
      part.append(empty('No callers yet.'));
    } else {
      const columns = callers.columns ||
          Object.keys(CALLER_KEYS)
              .filter((k) => list.callers.some((c) => k in c))
              .map((k) => ({key: k, label: CALLER_KEYS[k][1]}));
      part.append(table('callers', columns.map(({label}) => label),
                        list.callers.map((c) => callerRow(c, columns))));
    }
    box.append(part);
  }
}

// One bar chart of 24 hours. nodes is how many nodes the minutes are of:
// a system's busiest day is shown as a share of an average node, as its bars.
function chart(title, days, usage, nodes) {
  const busiest = usage.busiest_day_minutes.map((m) => Number(m) * 100 / (60 * nodes));
  const top = Math.max(1, ...usage.percent.map(Number), ...busiest);
  const scale = Math.min(100, Math.ceil(top / 10) * 10);
  const plot = el('div', 'plot');
  for (let hour = 0; hour < 24; hour++) {
    const column = el('div', hour % 2 ? 'hour odd' : 'hour');
    const bar = el('div', 'bar');
    bar.style.height = share(usage.percent[hour] * 100 / scale) + '%';
    column.append(bar);
    if (busiest[hour] > 0) {
      const mark = el('div', 'mark');
      mark.style.bottom = share(busiest[hour] * 100 / scale) + '%';
      column.append(mark);
    }
    const minutes = whole(usage.minutes[hour]), busiestDay = whole(usage.busiest_day_minutes[hour]);
    column.title = `${hour}:00-${hour + 1}:00: ${tenths(usage.percent[hour])}% ` +
        `(${minutes} min; busiest day ${busiestDay} min)`;
    plot.append(column);
  }
  const axis = el('div', 'axis', ...Array.from({length: 24}, (_, hour) => el('span', null, hour)));
  // The y-axis: the share of the hour at each fifth of the scale (whole
  // numbers, the scale being tens), with a line across the plot at each.
  const levels = el('div', 'levels');
  for (let fifth = 0; fifth <= 5; fifth++) {
    const value = el('span', 'level', `${scale * fifth / 5}%`);
    value.style.bottom = fifth * 20 + '%';
    const line = el('div', 'gridline');
    line.style.bottom = fifth * 20 + '%';
    levels.append(value, line);
  }
  const peak = usage.peak_hour === null ?
      'no minute online' :
      `busiest hour ${usage.peak_hour}:00-${usage.peak_hour + 1}:00`;
  return el(
      'figure', 'chart',
      el('figcaption', null, el('span', 'title', `${title}, last ${days} day${days === 1 ? '' : 's'}`),
         el('span', 'about', peak)),
      el('div', 'frame', levels, plot, axis));
}

function showUsage(usage) {
  const box = document.getElementById('usage');
  if (usage.length === 0) {
    box.append(empty('No usage periods: every period has 0 days.'));
    return;
  }
  box.append(
      el('h3', null, 'All nodes'),
      el('div', 'charts',
         ...usage.map((p) => chart(p.title, p.days, p.system, p.nodes.length || 1))));
  const byNode = new Map();
  for (const p of usage) {
    for (const n of p.nodes) {
      if (!byNode.has(n.node)) byNode.set(n.node, []);
      byNode.get(n.node).push(chart(p.title, p.days, n.usage, 1));
    }
  }
  for (const [node, charts] of [...byNode].sort((a, b) => a[0] - b[0])) {
    const details =
        el('details', 'node', el('summary', null, `Node ${node}`), el('div', 'charts', ...charts));
    details.dataset.node = node;
    box.append(details);
  }
}

function showNodes(report) {
  const box = document.getElementById('nodes');
  const bars = (label, average, peak) => {
    const line = (kind, value) => {
      const fill = el('span', 'fill');
      fill.style.width = share(value) + '%';
      return el(
          'div', 'line ' + kind, el('span', 'track', fill), el('span', 'num', `${whole(value)}%`));
    };
    return el(
        'div', 'entry', el('span', 'label', label), line('average', average), line('peak', peak));
  };
  const list =
      el('div', 'hbars',
         ...report.nodes.map((n) => bars(`Node ${n.node}`, n.average_percent, n.peak_percent)),
         bars('System', report.system.average_percent, report.system.peak_percent));
  list.dataset.list = 'nodes';
  box.append(
      el('p', 'note',
         report.days ? `Last ${report.days} days, share of each hour online: ` : 'No usage yet. ',
         el('span', 'swatch swatch-average'), ' average, ', el('span', 'swatch swatch-peak'),
         ' busiest hour.'),
      list);
}

function show(doc) {
  document.title = `${doc.bbs}: statistics`;
  document.getElementById('bbs').textContent = doc.bbs;
  document.getElementById('generated').textContent = 'Statistics of ' + longMoment(doc.generated);
  showSystem(doc.statistics);
  showTop(doc.top);
  showCallers(doc.callers);
  showUsage(doc.usage);
  showNodes(doc.nodes);
  document.getElementById('stats').hidden = false;
  for (const mark of scrollMarks) mark();
}

function fail(text) {
  document.getElementById('stats').hidden = true;
  document.getElementById('generated').textContent = '';
  const message = document.getElementById('message');
  message.textContent = text;
  message.hidden = false;
  document.documentElement.dataset.stats = 'failed';
}

// Loads vl_stats.js, which sets window.velmorStats.
function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error('no such file, or it could not be read'));
    document.head.append(script);
  });
}

// The statistics as a value, or undefined when fail() has said why not.
async function readStats(source) {
  if (source === 'vl_stats.js') {
    try {
      await loadScript(source);
    } catch (e) {
      fail(`Could not read vl_stats.js (${e.message}). Report letter J writes it beside ` +
           'vl_stats.json; put this page in the same folder.');
      return undefined;
    }
    if (window.velmorStats === undefined) {
      fail('vl_stats.js sets no statistics: it is cut short or not a Velmor statistics script.');
      return undefined;
    }
    return window.velmorStats;
  }
  let text;
  try {
    const response = await fetch(source, {cache: 'no-store'});
    if (!response.ok) {
      throw new Error(`the server answered ${response.status} ${response.statusText}`);
    }
    text = await response.text();
  } catch (e) {
    fail(`Could not read vl_stats.json (${e.message}). Put it beside this page.`);
    return undefined;
  }
  try {
    return JSON.parse(text);
  } catch (e) {
    fail(`vl_stats.json is not valid JSON: ${e.message}`);
    return undefined;
  }
}

async function main() {
  // A page opened from the disk may load a script beside it but not read a
  // file; a served one reads the JSON, fresh each time.
  const source = location.protocol === 'file:' ? 'vl_stats.js' : 'vl_stats.json';
  const doc = await readStats(source);
  if (doc === undefined) return;
  if (doc === null || typeof doc !== 'object' || doc.format !== 'velmor-stats') {
    fail(`${source} is not a Velmor statistics file.`);
    return;
  }
  const by = doc.generator ? `, written by ${doc.generator.name} ${doc.generator.version}` : '';
  document.getElementById('format').textContent =
      `${source} format version ${doc.version}${by}`;
  if (doc.version !== FORMAT_VERSION) {
    fail(
        `${source} has format version ${doc.version}; this page shows only ` +
        `version ${FORMAT_VERSION}. Use the page that came with the Velmor that wrote the file.`);
    return;
  }
  try {
    show(doc);
    document.documentElement.dataset.stats = 'shown';
  } catch (e) {
    fail(`${source} does not hold what this page expects: ${e.message}`);
  }
}

main();
