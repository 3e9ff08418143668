// The page of lumivar serve: choosers for what to draw, the chart as the
// layout tool's SVG at any zoom, a list of the group's states, a panel that
// tells what leaves and enters the chosen state, and a legend.
//
// Positions sent to the server are pixels of the PNG of the same
// configuration (its size comes with the layout); the SVG is only scaled onto
// that pixel space. Every answer names the configuration it is for, and an
// answer is shown only when that is the configuration of the chart on screen.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const ui = {
    variant: byId('variant'),
    group: byId('group'),
    language: byId('language'),
    highlight: byId('highlight'),
    qualified: byId('qualified'),
    colors: byId('colors'),
    style: byId('style'),
    warnings: byId('warnings'),
    warningsSummary: byId('warnings-summary'),
    warningsList: byId('warnings-list'),
    fit: byId('fit'),
    zoomOut: byId('zoom-out'),
    zoomIn: byId('zoom-in'),
    actual: byId('actual'),
    zoom: byId('zoom'),
    downloadPng: byId('download-png'),
    downloadSvg: byId('download-svg'),
    busy: byId('busy'),
    picture: byId('picture'),
    sheet: byId('sheet'),
    chart: byId('chart'),
    overlay: byId('overlay'),
    outline: byId('outline'),
    states: byId('states'),
    hint: byId('hint'),
    answer: byId('answer'),
    stateName: byId('state-name'),
    mayRun: byId('may-run'),
    leaving: byId('leaving'),
    entering: byId('entering'),
    nothing: byId('nothing'),
    edgeAnswer: byId('edge-answer'),
    edgeName: byId('edge-name'),
    edgeNote: byId('edge-note'),
    edgeServices: byId('edge-services'),
    error: byId('error'),
    legend: byId('legend-items'),
    legendSection: byId('legend'),
  };
  const svgNs = 'http://www.w3.org/2000/svg';

  let description = null; // names in the chosen language
  // The chart on screen: { params, layout, scale } where layout is the server's
  // answer for it (configuration, pixel size, node boxes, colours).
  let shown = null;
  let selected = null; // id of the chosen state, kept across re-renderings
  let lastAnswer = null; // the panel's answer; always for `shown`
  let imageRequest = null; // the rendering under way; a newer one aborts it
  let atRequest = null;
  // How the chart is scaled: to the view's width, or by a factor of its
  // actual size.
  let view = { fit: true, zoom: 1 };

  const zoomSteps = [0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.25, 1.5, 2, 3, 4, 6, 8];
  // A colour as the browser resolves it, so that the layout tool's name for
  // it in the chart and the "#rrggbb" the layout gives compare equal.
  const colorProbe = document.createElement('span');
  const resolvedColor = (color) => {
    colorProbe.style.color = '';
    colorProbe.style.color = color || '';
    document.body.append(colorProbe);
    const value = getComputedStyle(colorProbe).color;
    colorProbe.remove();
    return value;
  };

  const query = (params) => new URLSearchParams(params).toString();

  // ---- Talking to the server

  async function failure(response) {
    const body = await response.json().catch(() => null);
    return new Error(body && body.error ? body.error : `${response.status} ${response.statusText}`);
  }

  async function fetchJson(url, signal) {
    const response = await fetch(url, { signal });
    if (!response.ok) throw await failure(response);
    return response.json();
  }

  async function fetchText(url, signal) {
    const response = await fetch(url, { signal });
    if (!response.ok) throw await failure(response);
    return { text: await response.text(), configuration: response.headers.get('X-Lumivar-Configuration') };
  }

  function showError(error, context) {
    if (error && error.name === 'AbortError') return;
    const message = error ? String(error.message || error) : '';
    ui.error.textContent = context ? `${context}: ${message}` : message;
    ui.error.hidden = !error;
  }

  function setBusy(busy) {
    ui.busy.hidden = !busy;
    ui.picture.classList.toggle('busy', busy);
  }

  // ---- Choosers

  // Replaces the options, keeping the chosen value where it still exists.
  function fill(select, items, wanted = select.value) {
    select.replaceChildren(...items.map(({ value, text }) => new Option(text, value)));
    if (items.some((item) => item.value === wanted)) select.value = wanted;
  }

  const variantOf = (id) => description.variants.find((v) => v.id === id);
  const groupOf = (id) => description.stateGroups.find((g) => g.id === id);

  function fillHighlight() {
    const variant = variantOf(ui.variant.value);
    const services = variant ? variant.services : [];
    fill(ui.highlight, [
      { value: '', text: '(none)' },
      ...services.map((s) => ({ value: s.key, text: `${s.instance}: ${s.name}${s.activated ? '' : ' (off)'}` })),
    ]);
  }

  function showWarnings(warnings) {
    ui.warnings.hidden = !warnings.length;
    ui.warningsSummary.textContent = warnings.length === 1
      ? 'The description was loaded with a warning'
      : `The description was loaded with ${warnings.length} warnings`;
    ui.warningsList.replaceChildren(...warnings.map((text) => {
      const item = document.createElement('li');
      item.textContent = text;
      return item;
    }));
  }

  async function loadDescription(language) {
    description = await fetchJson('api/description?' + query(language ? { language } : {}));
    const languageName = (l) => (l.tag && l.tag !== l.name ? `${l.name} (${l.tag})` : l.name);
    fill(ui.language, description.languages.map((l) => ({ value: String(l.id), text: languageName(l) })),
      String(description.language));
    fill(ui.variant, description.variants.map((v) => ({ value: v.id, text: v.name })));
    fillGroups();
    fillHighlight();
    showWarnings(description.warnings || []);
    if (!description.variants.length || !description.stateGroups.length) {
      throw new Error('The description has no variant or no state group to draw.');
    }
  }

  // The state groups the chosen variant sees.
  function fillGroups() {
    const variant = variantOf(ui.variant.value);
    const seen = variant && variant.stateGroups ? new Set(variant.stateGroups) : null;
    fill(ui.group, description.stateGroups.filter((g) => !seen || seen.has(g.id))
      .map((g) => ({ value: g.id, text: g.name })), ui.group.value);
  }

  function chosen() {
    const params = { variant: ui.variant.value, group: ui.group.value, language: ui.language.value };
    if (ui.qualified.checked) params.qualified = '1';
    if (ui.colors.checked) params.colors = '1';
    if (ui.highlight.value) params.highlight = ui.highlight.value;
    // "auto" lets the server choose per chart; the address leaves it out.
    params.style = ui.style.value;
    return params;
  }

  // ---- The address: the configuration and the chosen state, so that a
  // reload restores them and the link can be sent. Each configuration chosen
  // is a step of the browser's history; choosing a state is not.

  function writeAddress(step = false) {
    const params = new URLSearchParams(chosen());
    if (params.get('style') === 'auto') params.delete('style');
    if (selected) params.set('state', selected);
    const address = `${location.pathname}?${params}`;
    if (address === location.pathname + location.search) return;
    if (step) history.pushState(null, '', address);
    else history.replaceState(null, '', address);
  }

  // Sets the choosers from the address; returns what it names that the
  // description does not have.
  function readAddress(params) {
    const unknown = [];
    // What the address leaves out stays as chosen, but for the highlight,
    // which is then none.
    const pick = (select, name, absent = null) => {
      const value = params.get(name) ?? absent;
      if (value === null) return;
      if ([...select.options].some((o) => o.value === value)) select.value = value;
      else unknown.push(`${name} '${value}'`);
    };
    pick(ui.variant, 'variant');
    fillGroups();
    fillHighlight();
    pick(ui.group, 'group');
    pick(ui.highlight, 'highlight', '');
    ui.qualified.checked = params.get('qualified') === '1';
    ui.colors.checked = params.get('colors') === '1';
    pick(ui.style, 'style', 'auto');
    selected = params.get('state');
    return unknown;
  }

  // ---- Names

  function stateName(id) {
    const group = groupOf(shown ? shown.params.group : ui.group.value);
    const state = group && group.states.find((s) => s.id === id);
    return state ? state.name : id;
  }

  function service(key) {
    const variant = variantOf(shown ? shown.params.variant : ui.variant.value);
    return variant && variant.services.find((s) => s.key === key);
  }

  function serviceName(key) {
    const found = service(key);
    return found ? `${found.instance}: ${found.name}` : key;
  }

  // ---- The chart

  // The layout tool's SVG made to cover exactly the PNG's pixel space: its
  // view box becomes the drawing's page in the tool's own coordinates, so the
  // rounded scale the tool writes plays no part. Scripts and event attributes
  // are dropped; the page's policy would refuse them anyway.
  function chartElement(text) {
    const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
    const svg = parsed.documentElement;
    if (svg.namespaceURI !== svgNs || svg.localName !== 'svg' || parsed.querySelector('parsererror')) {
      throw new Error('The layout tool did not write an SVG image.');
    }
    for (const script of svg.querySelectorAll('script, foreignObject')) script.remove();
    for (const element of svg.querySelectorAll('*')) {
      for (const attribute of [...element.attributes]) {
        if (attribute.name.toLowerCase().startsWith('on')) element.removeAttribute(attribute.name);
      }
    }
    const graph = svg.querySelector('g.graph');
    const sheet = graph && graph.querySelector(':scope > polygon');
    const transform = graph ? graph.getAttribute('transform') || '' : '';
    if (sheet && !/rotate\((?!0[ )])/.test(transform)) {
      const numbers = sheet.getAttribute('points').trim().split(/[\s,]+/).map(Number);
      const xs = numbers.filter((_, i) => i % 2 === 0);
      const ys = numbers.filter((_, i) => i % 2 === 1);
      const left = Math.min(...xs);
      const top = Math.min(...ys);
      const width = Math.max(...xs) - left;
      const height = Math.max(...ys) - top;
      if (width > 0 && height > 0 && numbers.every(Number.isFinite)) {
        graph.removeAttribute('transform');
        svg.setAttribute('viewBox', `${left} ${top} ${width} ${height}`);
      }
    }
    // The graph's title is the tool's name for it, not ours.
    const title = graph && graph.querySelector(':scope > title');
    if (title) title.remove();
    svg.removeAttribute('width');
    svg.removeAttribute('height');
    svg.setAttribute('preserveAspectRatio', 'none');
    svg.setAttribute('focusable', 'false');
    return document.importNode(svg, true);
  }

  // Width the chart may take in the view without scrolling sideways.
  const room = () => ui.picture.clientWidth - 2 * ui.sheet.offsetLeft;

  const fitScale = (layout) => Math.max(zoomSteps[0], room() / layout.width);

  // Sizes the chart for the view. The point of the chart at `focus` (in the
  // view's pixels; its middle unless given, none if null) stays there.
  function applyView(focus = { x: ui.picture.clientWidth / 2, y: ui.picture.clientHeight / 2 }) {
    if (!shown) return;
    const { layout } = shown;
    const picture = ui.picture;
    const before = shown.scale;
    const point = focus && {
      x: (picture.scrollLeft + focus.x - ui.sheet.offsetLeft) / before,
      y: (picture.scrollTop + focus.y - ui.sheet.offsetTop) / before,
    };
    shown.scale = view.fit ? fitScale(layout) : view.zoom;
    const width = layout.width * shown.scale;
    const height = layout.height * shown.scale;
    ui.sheet.style.width = `${width}px`;
    ui.sheet.style.height = `${height}px`;
    const svg = ui.chart.firstElementChild;
    if (svg) {
      svg.setAttribute('width', String(width));
      svg.setAttribute('height', String(height));
    }
    ui.zoom.value = `${Math.round(shown.scale * 100)} %`;
    if (point) {
      picture.scrollLeft = ui.sheet.offsetLeft + point.x * shown.scale - focus.x;
      picture.scrollTop = ui.sheet.offsetTop + point.y * shown.scale - focus.y;
    }
  }

  function zoomBy(direction, focus) {
    const current = shown ? shown.scale : 1;
    const next = direction > 0
      ? zoomSteps.find((step) => step > current * 1.001)
      : [...zoomSteps].reverse().find((step) => step < current / 1.001);
    if (next === undefined) return;
    view = { fit: false, zoom: next };
    applyView(focus);
  }

  const middleOf = (node) => ({ x: node.x + node.width / 2, y: node.y + node.height / 2 });
  // The pixel asked about for a state chosen without a click.
  const pixelOf = (node) => {
    const middle = middleOf(node);
    return { x: Math.floor(middle.x), y: Math.floor(middle.y) };
  };

  // Where on screen the chosen state, else the state nearest the middle of
  // the view, is now; a new drawing of the same chart puts it there again,
  // however the labels of another language or style moved the states.
  function anchor() {
    const picture = ui.picture;
    const at = (point) => ({
      x: ui.sheet.offsetLeft + point.x * shown.scale - picture.scrollLeft,
      y: ui.sheet.offsetTop + point.y * shown.scale - picture.scrollTop,
    });
    const centre = { x: picture.clientWidth / 2, y: picture.clientHeight / 2 };
    const distance = (node) => Math.hypot(at(middleOf(node)).x - centre.x, at(middleOf(node)).y - centre.y);
    const node = nodeOf(selected)
      || shown.layout.nodes.reduce((best, n) => (!best || distance(n) < distance(best) ? n : best), null);
    return node ? { state: node.state, screen: at(middleOf(node)) } : null;
  }

  function keepAnchor(kept) {
    const node = nodeOf(kept.state);
    if (!node) return;
    const middle = middleOf(node);
    ui.picture.scrollLeft = ui.sheet.offsetLeft + middle.x * shown.scale - kept.screen.x;
    ui.picture.scrollTop = ui.sheet.offsetTop + middle.y * shown.scale - kept.screen.y;
  }

  // The pixel of the PNG under a point of the screen.
  function pixelAt(clientX, clientY) {
    const box = ui.sheet.getBoundingClientRect();
    if (!shown || !box.width || !box.height) return null;
    const x = Math.floor((clientX - box.left) * shown.layout.width / box.width);
    const y = Math.floor((clientY - box.top) * shown.layout.height / box.height);
    return { x, y };
  }

  const nodeOf = (id) => (shown && id ? shown.layout.nodes.find((n) => n.state === id) : undefined);

  function showOutline() {
    const node = nodeOf(lastAnswer && lastAnswer.state ? lastAnswer.state.id : null);
    ui.outline.toggleAttribute('hidden', !node); // an SVG element has no hidden property
    if (!node) return;
    const margin = 4;
    const middle = middleOf(node);
    ui.outline.setAttribute('cx', String(middle.x));
    ui.outline.setAttribute('cy', String(middle.y));
    ui.outline.setAttribute('rx', String(node.width / 2 + margin));
    ui.outline.setAttribute('ry', String(node.height / 2 + margin));
  }

  function scrollIntoView(node) {
    const picture = ui.picture;
    const s = shown.scale;
    const left = ui.sheet.offsetLeft + node.x * s;
    const top = ui.sheet.offsetTop + node.y * s;
    const right = left + node.width * s;
    const bottom = top + node.height * s;
    if (left < picture.scrollLeft || right > picture.scrollLeft + picture.clientWidth) {
      picture.scrollLeft = (left + right) / 2 - picture.clientWidth / 2;
    }
    if (top < picture.scrollTop || bottom > picture.scrollTop + picture.clientHeight) {
      picture.scrollTop = (top + bottom) / 2 - picture.clientHeight / 2;
    }
  }

  // ---- The list of states, the panel and the legend

  function fillStates() {
    const nodes = shown ? shown.layout.nodes : [];
    const group = groupOf(shown.params.group);
    const order = new Map((group ? group.states : []).map((s, i) => [s.id, i]));
    const sorted = [...nodes].sort((a, b) => (order.get(a.state) ?? 1e9) - (order.get(b.state) ?? 1e9));
    // A name that several states share is followed by each one's id.
    const count = new Map();
    for (const n of sorted) count.set(stateName(n.state), (count.get(stateName(n.state)) || 0) + 1);
    const label = (n) => (count.get(stateName(n.state)) > 1 ? `${stateName(n.state)} (${n.state})` : stateName(n.state));
    ui.states.replaceChildren(...sorted.map((n) => new Option(label(n), n.state)));
    ui.states.size = Math.max(2, Math.min(10, sorted.length));
    ui.states.value = selected && nodeOf(selected) ? selected : '';
  }

  // A service in the panel is a link to the same chart with that service
  // highlighted; followed on the page, it re-renders in place.
  function serviceLink(key) {
    const link = document.createElement('a');
    const params = new URLSearchParams({ ...shown.params, highlight: key });
    if (selected) params.set('state', selected);
    link.href = `?${params}`;
    link.textContent = serviceName(key);
    link.title = 'Highlight this service';
    link.dataset.service = key;
    link.addEventListener('click', (event) => {
      if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
      event.preventDefault();
      ui.highlight.value = key;
      render(true);
    });
    return link;
  }

  function listMoves(list, moves, arrow, otherEnd) {
    if (!moves.length) {
      const none = document.createElement('li');
      none.textContent = 'none';
      list.replaceChildren(none);
      return;
    }
    list.replaceChildren(...moves.map((move) => {
      const item = document.createElement('li');
      const key = document.createElement('span');
      key.className = 'key';
      key.textContent = ` (${move.service})`;
      item.append(serviceLink(move.service), ` ${arrow} ${stateName(otherEnd(move))}`, key);
      if (move.alternative) {
        // An outcome the chart does not draw: the drawn edge is the first.
        const note = document.createElement('span');
        note.className = 'alternative';
        note.textContent = move.reason ? ` alternatively, if ${move.reason}` : ' alternatively';
        item.append(note);
      }
      return item;
    }));
  }

  function showAnswer() {
    ui.edgeAnswer.hidden = true;
    ui.hint.hidden = lastAnswer !== null;
    ui.answer.hidden = !lastAnswer || !lastAnswer.state;
    ui.nothing.hidden = !lastAnswer || !!lastAnswer.state;
    showOutline();
    ui.states.value = lastAnswer && lastAnswer.state ? lastAnswer.state.id : '';
    if (!lastAnswer || !lastAnswer.state) return;
    ui.stateName.textContent = stateName(lastAnswer.state.id);
    ui.mayRun.hidden = lastAnswer.mayRun === null;
    const highlighted = shown.layout.highlight ? serviceName(shown.layout.highlight) : '';
    ui.mayRun.textContent = lastAnswer.mayRun ? `${highlighted} may run here.` : `${highlighted} may not run here.`;
    ui.mayRun.dataset.mayRun = String(lastAnswer.mayRun);
    listMoves(ui.leaving, lastAnswer.leaving, '→', (move) => move.to);
    listMoves(ui.entering, lastAnswer.entering, '←', (move) => move.from);
  }

  function swatch(draw) {
    const svg = document.createElementNS(svgNs, 'svg');
    svg.setAttribute('class', 'swatch');
    svg.setAttribute('viewBox', '0 0 28 16');
    svg.setAttribute('aria-hidden', 'true');
    const shape = document.createElementNS(svgNs, draw.line ? 'path' : 'ellipse');
    if (draw.line) {
      shape.setAttribute('d', 'M3 8 H25');
      shape.setAttribute('stroke-width', '2');
    } else {
      for (const [name, value] of Object.entries({ cx: 14, cy: 8, rx: 11, ry: 5.5 })) {
        shape.setAttribute(name, String(value));
      }
      shape.setAttribute('stroke-width', String(draw.width || 1.5));
    }
    shape.setAttribute('fill', 'none');
    shape.setAttribute('stroke', draw.color);
    svg.append(shape);
    return svg;
  }

  function legendItem(draw, ...content) {
    const item = document.createElement('li');
    const text = document.createElement('span');
    text.append(...content);
    item.append(swatch(draw), text);
    return item;
  }

  // The labels of the chart's edges by the colour they are drawn in. A
  // compact chart's edge lists several services, a line each in the
  // service's colour.
  function drawnLabels() {
    const labels = new Map();
    const add = (color, text) => {
      if (!labels.has(color)) labels.set(color, new Set());
      labels.get(color).add(text);
    };
    for (const edge of ui.chart.querySelectorAll('g.edge')) {
      const path = edge.querySelector('path');
      const texts = [...edge.querySelectorAll('text')];
      if (!path || !texts.length) continue;
      const stroke = path.getAttribute('stroke');
      if (shown.layout.style === 'compact') {
        for (const t of texts) add(resolvedColor(t.getAttribute('fill') || stroke), t.textContent);
      } else {
        add(resolvedColor(stroke), texts.map((t) => t.textContent).join(' '));
      }
    }
    return labels;
  }

  function showLegend() {
    const { layout } = shown;
    const items = [legendItem({ color: 'black', width: 2.5 }, 'Bold: the start state, ',
      stateName(layout.startState))];
    if (layout.highlight) {
      const grays = layout.grayStates || [];
      items.push(legendItem({ color: 'gray' }, grays.length
        ? `Gray: a state where ${serviceName(layout.highlight)} may not run (${grays.map(stateName).join(', ')})`
        : `Gray states: none; ${serviceName(layout.highlight)} may run in every state`));
      items.push(legendItem({ color: 'gray', line: true }, 'Gray: a transition of another service'));
    }
    // Under a highlight every other service is gray, whatever its colour.
    const drawn = layout.services || [];
    const colored = shown.params.colors === '1';
    const services = drawn.filter((entry) => (layout.highlight ? entry.key === layout.highlight : colored));
    const labels = drawnLabels();
    const qualified = shown.params.qualified === '1';
    const shared = (color) => services.filter((e) => resolvedColor(e.rgb) === color).length > 1;
    for (const entry of services) {
      const color = resolvedColor(entry.rgb);
      const texts = labels.get(color);
      const label = document.createElement('span');
      label.className = 'drawn';
      // Unqualified, the chart labels a service's edges with its request;
      // the label drawn in this service's colour alone is its.
      if (!qualified && texts && texts.size === 1 && !shared(color)) label.textContent = `${[...texts][0]} `;
      const item = legendItem({ color: entry.rgb, line: true }, label, serviceName(entry.key));
      item.dataset.service = entry.key;
      item.dataset.color = entry.color;
      items.push(item);
    }
    if (layout.style === 'compact' && (colored || layout.highlight) && drawn.length > 1) {
      items.push(legendItem({ color: 'black', line: true },
        'Black: an edge of several services, each line of its label in the colour of its service'));
    }
    // The compact style's mark for any state: the one node the layout tool
    // draws as a filled point.
    if (layout.style === 'compact' && ui.chart.querySelector('g.node ellipse[fill="black"]')) {
      const mark = document.createElement('li');
      mark.className = 'mark';
      mark.textContent = '● any state: a service listed on its edge leads from every other state to the target '
        + '(but the states named after “except”)';
      items.push(mark);
    }
    if (!colored && !layout.highlight && drawn.length) {
      items.push(legendItem({ color: 'black', line: true }, 'A transition; tick Colours to tell the services apart'));
    }
    if (!drawn.length) {
      const none = document.createElement('li');
      none.textContent = 'No service changes a state of this group.';
      items.push(none);
    }
    ui.legend.replaceChildren(...items);
    ui.legendSection.hidden = false;
  }

  function setDownloads(params) {
    for (const [link, format] of [[ui.downloadPng, 'png'], [ui.downloadSvg, 'svg']]) {
      link.href = 'api/image?' + query({ ...params, format, download: '1' });
      link.removeAttribute('aria-disabled');
    }
  }

  // ---- Asking what lies at a pixel

  // Asks the server what lies at pixel (x, y) of the chart shown. `use` gets
  // the answer only while that chart is still shown and no later question
  // was asked since: an answer for a chart no longer shown says nothing
  // about this one. A failure is shown as `failure` under the same rule.
  async function askAt(x, y, use, failure) {
    const asked = shown;
    if (atRequest) atRequest.abort();
    const request = new AbortController();
    atRequest = request;
    try {
      const answer = await fetchJson('api/at?' + query({ ...asked.params, x, y }), request.signal);
      if (atRequest !== request || shown !== asked || answer.configuration !== asked.layout.configuration) return;
      use(answer, asked);
      showError(null);
    } catch (error) {
      if (atRequest === request) showError(error, failure);
    }
  }

  async function ask(x, y, { scroll = false } = {}) {
    if (!shown) return;
    await askAt(x, y, (answer) => {
      lastAnswer = answer;
      selected = answer.state ? answer.state.id : null;
      showAnswer();
      writeAddress();
      const node = nodeOf(selected);
      if (scroll && node) scrollIntoView(node);
    }, 'The state could not be looked up');
  }

  // ---- An edge of the compact chart: it may stand for several services, or
  // (from the mark) for a service leading from every other state. The panel
  // lists what the server says enters its target: from its source, or for
  // the mark from every other state, each service with where it comes from.

  // The two ends of an edge from its title, "TAIL->HEAD" in node IDs: the
  // state ids, null for the mark.
  function edgeEnds(edge) {
    const title = edge.querySelector('title');
    if (!title) return null;
    const text = title.textContent;
    const nodes = shown.layout.nodes;
    for (const head of nodes) {
      if (!text.endsWith(`->${head.name}`)) continue;
      const tailName = text.slice(0, text.length - head.name.length - 2);
      const tail = nodes.find((n) => n.name === tailName);
      return { from: tail ? tail.state : null, to: head.state };
    }
    return null;
  }

  async function askEdge(edge) {
    const ends = edgeEnds(edge);
    const target = ends && nodeOf(ends.to);
    if (!target) return;
    const { x, y } = pixelOf(target);
    await askAt(x, y, (answer, asked) => {
      const sources = new Map(); // service key -> the states it comes from
      for (const move of answer.entering) {
        if (ends.from ? move.from !== ends.from : move.from === ends.to) continue;
        if (!sources.has(move.service)) sources.set(move.service, []);
        sources.get(move.service).push(move.from);
      }
      forgetAnswer();
      selected = null;
      showAnswer();
      writeAddress();
      ui.hint.hidden = true;
      ui.edgeAnswer.hidden = false;
      ui.edgeName.textContent = ends.from
        ? `${stateName(ends.from)} → ${stateName(ends.to)}`
        : `Any state → ${stateName(ends.to)}`;
      ui.edgeNote.textContent = ends.from
        ? 'Every service leading from the one state to the other. Choose one to highlight it.'
        : 'Every service leading here from another state, and where from. Choose one to highlight it.';
      const others = groupOf(asked.params.group).states.map((s) => s.id).filter((id) => id !== ends.to);
      ui.edgeServices.replaceChildren(...[...sources].map(([key, from]) => {
        const item = document.createElement('li');
        item.append(serviceLink(key));
        if (!ends.from) {
          const missing = others.filter((id) => !from.includes(id));
          item.append(missing.length === 0 ? ' from every other state'
            : from.length <= missing.length ? ` from ${from.map(stateName).join(', ')}`
              : ` from every other state but ${missing.map(stateName).join(', ')}`);
        }
        const keyText = document.createElement('span');
        keyText.className = 'key';
        keyText.textContent = ` (${key})`;
        item.append(keyText);
        return item;
      }));
    }, 'The edge could not be looked up');
  }

  // Asks about the middle of a state's box: the hit test stays the server's.
  function choose(id, options) {
    const node = nodeOf(id);
    if (!node) return;
    const pixel = pixelOf(node);
    ask(pixel.x, pixel.y, options);
  }

  function forgetAnswer() {
    if (atRequest) atRequest.abort();
    atRequest = null;
    lastAnswer = null;
  }

  // ---- Rendering

  // Draws what the choosers say; `step` makes it a step of the history.
  async function render(step = false) {
    const params = chosen();
    writeAddress(step === true);
    if (imageRequest) imageRequest.abort();
    const request = new AbortController();
    imageRequest = request;
    setBusy(true);
    try {
      const [layout, image] = await Promise.all([
        fetchJson('api/layout?' + query(params), request.signal),
        fetchText('api/image?' + query({ ...params, format: 'svg' }), request.signal),
      ]);
      if (image.configuration && image.configuration !== layout.configuration) {
        throw new Error('The image and its layout are of different configurations; choose again.');
      }
      const element = chartElement(image.text);
      // The chosen state, asked about in the new chart before it is shown,
      // so that chart, outline and panel change together.
      const node = selected ? layout.nodes.find((n) => n.state === selected) : undefined;
      let answer = null;
      if (node) {
        try {
          answer = await fetchJson('api/at?' + query({ ...params, ...pixelOf(node) }), request.signal);
        } catch (error) {
          if (error.name === 'AbortError') throw error;
          answer = null; // the chart is still worth showing; the state is then not chosen
        }
        if (answer && answer.configuration !== layout.configuration) answer = null;
      }
      if (imageRequest !== request) return;

      const sameChart = shown && shown.params.variant === params.variant && shown.params.group === params.group;
      if (!sameChart) view = { fit: layout.width > room(), zoom: 1 };
      const kept = sameChart ? anchor() : null;
      forgetAnswer();
      shown = { params, layout, scale: sameChart ? shown.scale : 1 };
      ui.chart.replaceChildren(element);
      ui.overlay.setAttribute('viewBox', `0 0 ${layout.width} ${layout.height}`);
      ui.overlay.setAttribute('preserveAspectRatio', 'none');
      applyView(null);
      if (kept) keepAnchor(kept);
      if (!sameChart) ui.picture.scrollTo(0, 0);
      lastAnswer = answer && answer.state ? answer : null;
      selected = lastAnswer ? lastAnswer.state.id : null;
      ui.style.options[0].textContent = params.style !== 'auto' ? 'Automatic'
        : `Automatic (${layout.style === 'compact' ? 'compact' : 'every transition'})`;
      writeAddress();
      setDownloads(params);
      fillStates();
      showLegend();
      showAnswer();
      showError(null);
    } catch (error) {
      if (imageRequest === request) showError(error, 'The chart could not be drawn');
    } finally {
      if (imageRequest === request) {
        imageRequest = null;
        setBusy(false);
      }
    }
  }

  // ---- Events

  ui.chart.addEventListener('click', (event) => {
    const edge = shown && shown.layout.style === 'compact' && event.target.closest('g.edge');
    if (edge) {
      askEdge(edge);
      return;
    }
    const pixel = pixelAt(event.clientX, event.clientY);
    if (pixel) ask(pixel.x, pixel.y);
  });
  ui.states.addEventListener('change', () => {
    if (ui.states.value) choose(ui.states.value, { scroll: true });
  });

  ui.fit.addEventListener('click', () => {
    view = { fit: true, zoom: view.zoom };
    applyView();
  });
  ui.actual.addEventListener('click', () => {
    view = { fit: false, zoom: 1 };
    applyView();
  });
  // Ctrl and the wheel (or a pinch) zoom the chart about the pointer, not
  // the whole page.
  ui.picture.addEventListener('wheel', (event) => {
    if (!event.ctrlKey || !shown || !event.deltaY) return;
    event.preventDefault();
    const box = ui.picture.getBoundingClientRect();
    zoomBy(event.deltaY < 0 ? 1 : -1, {
      x: event.clientX - box.left - ui.picture.clientLeft,
      y: event.clientY - box.top - ui.picture.clientTop,
    });
  }, { passive: false });
  ui.zoomIn.addEventListener('click', () => zoomBy(1));
  ui.zoomOut.addEventListener('click', () => zoomBy(-1));
  window.addEventListener('resize', () => {
    if (view.fit) applyView();
  });

  const chosenAnew = () => render(true);
  ui.language.addEventListener('change', async () => {
    try {
      await loadDescription(ui.language.value);
      chosenAnew();
    } catch (error) {
      showError(error);
    }
  });
  ui.variant.addEventListener('change', () => {
    fillGroups();
    fillHighlight();
    chosenAnew();
  });
  for (const chooser of [ui.group, ui.highlight, ui.qualified, ui.colors, ui.style]) {
    chooser.addEventListener('change', chosenAnew);
  }

  // Sets the choosers from the address and draws it; returns what the
  // address names that the description does not have.
  async function follow(address) {
    const language = address.get('language');
    const unknown = [];
    if (!description || (language && language !== String(description.language))) {
      try {
        await loadDescription(language || undefined);
      } catch (error) {
        if (!language) throw error;
        unknown.push(`language '${language}'`);
        await loadDescription();
      }
    }
    unknown.push(...readAddress(address));
    await render();
    const state = address.get('state');
    if (state && selected !== state) unknown.push(`state '${state}'`);
    return unknown;
  }

  window.addEventListener('popstate', () => {
    follow(new URLSearchParams(location.search)).catch(showError);
  });

  // The page starts from its address: what a reload or a sent link names.
  follow(new URLSearchParams(location.search)).then((unknown) => {
    if (unknown.length) {
      showError(new Error(`The link names ${unknown.join(', ')}, which the description does not have.`));
    }
  }, showError);
})();
