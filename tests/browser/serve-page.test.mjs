// The page of `lumivar serve` in a real headless Chromium: the chart as SVG
// over the PNG's pixel space at several zoom levels, clicks and keyboard
// choices answered with the right state and outlined, answers for a chart no
// longer shown dropped, a service chosen from the panel, the legend, the
// address restoring everything, downloads, dark mode, a large chart and the
// loader's warnings.
//
//   node serve-page.test.mjs [--lumivar PATH] [--screenshots DIR]
//
// The browser is LUMIVAR_CHROMIUM, else the first of chromium,
// chromium-browser, google-chrome on PATH. Where each state lies comes from the
// layout tool's own JSON output for the same description, and what leaves it
// from the description file, never from the server's answers under test.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, option, startServe, stopServes } from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const bodyFile = path.join(root, 'examples', 'body-controller.json');
const engineFile = path.join(root, 'examples', 'engine-controller.json');
const odxFile = path.join(root, 'examples', 'climate-control.odx-d');

const lumivar = path.resolve(option('--lumivar', path.join(root, 'build', 'debug', 'bin', 'lumivar')));
const screenshots = option('--screenshots', null);

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-browser-'));
const environment = { ...process.env, TMPDIR: temp };
// The layout tool, slowed down so that a rendering is still under way when
// the next choice is made.
const toolDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-browser-tool-'));
const slowTool = path.join(toolDir, 'slow-dot');
fs.writeFileSync(slowTool, '#!/bin/sh\nsleep 0.3\nexec dot "$@"\n', { mode: 0o700 });

// ---- What the page must show, found without the server

const descriptions = new Map();
function descriptionOf(file) {
  if (!descriptions.has(file)) descriptions.set(file, JSON.parse(fs.readFileSync(file, 'utf8')));
  return descriptions.get(file);
}
const groupStates = (file, group) => descriptionOf(file).stateGroups.find((g) => g.id === group).states;
const stateName = (file, group, id, language) =>
  groupStates(file, group).find((s) => s.id === id).name[String(language)];

// Box of every state in PNG pixels at 96 dpi, by state id, from the layout
// tool's JSON output of the drawing `render` makes for the same choices.
// `idOfNode`, when given, names the state of each node ID (for states that
// share a name, drawn as "NAME (2)" and so on).
function layoutOf(file, { variant, group, language, options = [], idOfNode = null }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-browser-json-'));
  try {
    const output = path.join(dir, 'layout.json');
    execFileSync(lumivar, ['render', file, '--variant', variant, '--state-group', group,
      '--language', String(language), ...options, '--format', 'json', '-o', output],
    { env: { ...process.env, TMPDIR: dir }, stdio: 'ignore' });
    const layout = JSON.parse(fs.readFileSync(output, 'utf8'));
    const [left, , right, top] = layout.bb.split(',').map(Number);
    const pad = 4; // points, the layout tool's default
    const scale = 96 / 72;
    const byName = new Map(groupStates(file, group).map((s) => [s.name[String(language)], s.id]));
    const nodes = new Map();
    for (const node of layout.objects || []) {
      if (!node.pos || node.nodes) continue;
      const [x, y] = node.pos.split(',').map(Number);
      nodes.set(idOfNode ? idOfNode.get(node.name) : byName.get(node.name), {
        x: (x - left + pad) * scale,
        y: (top - y + pad) * scale,
        width: Number(node.width) * 96,
        height: Number(node.height) * 96,
      });
    }
    return { nodes, width: Math.round((right - left + 2 * pad) * scale) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What the body controller's file says leaves `state` of Session: [service
// key, target id], for the activated instances.
function leaving(state) {
  const moves = [];
  for (const variant of descriptionOf(bodyFile).variants) {
    for (const diagClass of variant.classes) {
      for (const instance of diagClass.instances) {
        if (instance.activated === false) continue;
        for (const service of instance.services) {
          const target = new Map(((service.transitions || {}).Session || []).map(([from, to]) => [from, to]));
          if (target.has(state)) moves.push([`${diagClass.id}.${instance.id}.${service.id}`, target.get(state)]);
        }
      }
    }
  }
  return moves;
}
const programmingKey = 'SessionControl.ProgrammingSession.Start';
const programmingPreconditions = descriptionOf(bodyFile).variants[0].classes.find((c) => c.id === 'SessionControl')
  .instances.find((i) => i.id === 'ProgrammingSession').services[0].preconditions.Session;

// ---- The server and the page

const servers = [];
async function startServer(file, extra = []) {
  const served = await startServe(lumivar, [file, ...extra], environment);
  servers.push(served);
  const { url } = served;
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  return url;
}

async function rendered(page) {
  await page.waitForFunction(() => document.getElementById('busy').hidden
    && document.querySelector('#chart svg') !== null && document.getElementById('overlay').hasAttribute('viewBox'));
}

// The chart's scale on screen and where its top-left pixel is.
async function sheet(page) {
  return page.locator('#sheet').evaluate((element) => {
    const box = element.getBoundingClientRect();
    const pixels = Number(document.getElementById('overlay').getAttribute('viewBox').split(' ')[2]);
    return { left: box.left, top: box.top, width: box.width, height: box.height, scale: box.width / pixels };
  });
}

const centre = (node) => ({ x: node.x, y: node.y });

// Clicks the PNG pixel `point` of the chart as it is shown now, scrolling it
// into the view first.
async function clickPixel(page, point) {
  const { scale } = await sheet(page);
  await page.locator('#picture').evaluate((picture, p) => {
    picture.scrollLeft = p.x - picture.clientWidth / 2;
    picture.scrollTop = p.y - picture.clientHeight / 2;
  }, { x: point.x * scale, y: point.y * scale });
  await page.locator('#sheet').click({ position: { x: point.x * scale, y: point.y * scale } });
}

async function expectState(page, name) {
  await page.waitForFunction((wanted) => !document.getElementById('answer').hidden
    && document.getElementById('state-name').textContent === wanted, name);
}

async function expectLeaving(page, stateId, language) {
  await expectState(page, stateName(bodyFile, 'Session', stateId, language));
  const items = await page.locator('#leaving li').allTextContents();
  const expected = leaving(stateId);
  assert.equal(items.length, expected.length, `leaving ${stateId}: ${items.join(' | ')}`);
  for (const [key, to] of expected) {
    const item = items.find((text) => text.includes(`(${key})`));
    assert.ok(item, `no ${key} among ${items.join(' | ')}`);
    assert.ok(item.includes(`→ ${stateName(bodyFile, 'Session', to, language)}`), `${item} does not lead to ${to}`);
  }
}

// The outline is drawn around the node whose box is `node`, on screen.
async function expectOutline(page, node) {
  const { left, top, scale } = await sheet(page);
  const box = await page.locator('#outline').evaluate((element) => {
    if (element.hasAttribute('hidden')) return null;
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, height: r.height };
  });
  assert.ok(box, 'no outline');
  assert.ok(Math.abs(box.x - (left + node.x * scale)) < 2 && Math.abs(box.y - (top + node.y * scale)) < 2,
    `outline at ${box.x},${box.y}, the state at ${left + node.x * scale},${top + node.y * scale}`);
  assert.ok(box.width >= node.width * scale && box.height >= node.height * scale, 'the outline is inside the node');
}

async function addressOf(page) {
  return Object.fromEntries(new URL(page.url()).searchParams);
}

// Every node the SVG draws, centred where the PNG has it: the SVG is laid
// over the PNG's pixel space exactly.
async function expectSvgOverPng(page, layout, tolerance) {
  const { left, top, scale } = await sheet(page);
  const drawn = await page.locator('#chart svg g.node').evaluateAll((nodes) => nodes.map((node) => {
    const r = node.querySelector('ellipse, polygon').getBoundingClientRect();
    return { name: node.querySelector('text').textContent, x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }));
  assert.equal(drawn.length, layout.nodes.size);
  let worst = 0;
  for (const node of drawn) {
    const expected = [...layout.nodes.values()].reduce((best, n) => {
      const d = Math.hypot(left + n.x * scale - node.x, top + n.y * scale - node.y);
      return d < best ? d : best;
    }, Infinity);
    worst = Math.max(worst, expected);
  }
  assert.ok(worst <= tolerance, `an SVG node lies ${worst.toFixed(2)} px from the PNG's`);
}

async function screenshot(page, name) {
  if (screenshots) await page.screenshot({ path: path.join(screenshots, name) });
}

const browser = await launchBrowser();
async function newPage(options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.on('pageerror', (error) => { throw error; });
  page.on('response', (response) => {
    if (response.status() === 404) throw new Error(`404 for ${response.url()}`);
  });
  return page;
}

let step = '';
try {
  const bodyUrl = await startServer(bodyFile, ['--layout-tool', slowTool]);
  // The page draws charts with more parallel edges than states, as these are,
  // in the compact style unless the address names another.
  const english = layoutOf(bodyFile, { variant: 'BodyCtrl', group: 'Session', language: 1033,
    options: ['--style', 'compact'] });
  const page = await newPage();

  step = 'first chart';
  await page.goto(bodyUrl);
  await rendered(page);
  assert.deepEqual(await page.locator('#variant option').allTextContents(), ['Body controller']);
  // The state names are text of the page, for the browser's find.
  assert.deepEqual(await page.locator('#chart svg g.node text').allTextContents(),
    ['Default', 'Extended', 'Programming']);
  assert.equal(await page.locator('#warnings').isHidden(), true);
  // The icon the page names is served.
  const icon = await page.evaluate(async () => {
    const href = document.querySelector('link[rel="icon"]').href;
    const response = await fetch(href);
    return { status: response.status, type: response.headers.get('Content-Type'), body: await response.text() };
  });
  assert.equal(icon.status, 200);
  assert.match(icon.type, /^image\/svg\+xml/);
  assert.match(icon.body, /<svg[\s>]/);
  // Every control has a name a screen reader can say.
  const unnamed = await page.evaluate(() => [...document.querySelectorAll('select, input, button, a[href], [tabindex]')]
    .filter((control) => !control.getAttribute('aria-label') && !(control.labels && control.labels.length)
      && !control.textContent.trim())
    .map((control) => control.id || control.outerHTML.slice(0, 60)));
  assert.deepEqual(unnamed, []);

  step = 'a choice made while another renders';
  await page.selectOption('#group', 'SecurityAccess');
  assert.equal(await page.locator('#busy').isVisible(), true);
  await page.selectOption('#group', 'Session');
  await rendered(page);
  assert.deepEqual(await page.locator('#states option').allTextContents(), ['Default', 'Extended', 'Programming']);

  step = 'clicks at two zoom levels';
  await page.click('#actual');
  assert.equal(await page.locator('#zoom').textContent(), '100 %');
  assert.equal((await sheet(page)).width, english.width);
  await clickPixel(page, centre(english.nodes.get('Extended')));
  await expectLeaving(page, 'Extended', 1033);
  await expectOutline(page, english.nodes.get('Extended'));
  await page.click('#zoom-in');
  await page.click('#zoom-in');
  assert.equal(await page.locator('#zoom').textContent(), '150 %');
  assert.ok(Math.abs((await sheet(page)).scale - 1.5) < 1e-3);
  await expectOutline(page, english.nodes.get('Extended'));
  await clickPixel(page, centre(english.nodes.get('Programming')));
  await expectLeaving(page, 'Programming', 1033);
  await expectOutline(page, english.nodes.get('Programming'));
  await expectSvgOverPng(page, english, 1);

  step = 'fit to width';
  await page.click('#fit');
  const fitted = await sheet(page);
  const room = await page.locator('#picture').evaluate((picture) => picture.clientWidth);
  assert.ok(fitted.width <= room && fitted.width > room - 24, `fitted ${fitted.width} in ${room}`);
  assert.equal(await page.locator('#picture').evaluate((p) => p.scrollWidth <= p.clientWidth), true);
  await clickPixel(page, centre(english.nodes.get('Default')));
  await expectLeaving(page, 'Default', 1033);
  await expectOutline(page, english.nodes.get('Default'));
  assert.equal((await addressOf(page)).state, 'Default');

  step = 'beside every state';
  await clickPixel(page, { x: 1, y: 1 });
  await page.waitForSelector('#nothing', { state: 'visible' });
  assert.equal(await page.locator('#answer').isHidden(), true);
  assert.equal(await page.locator('#outline').evaluate((e) => e.hasAttribute('hidden')), true);
  assert.equal((await addressOf(page)).state, undefined);

  step = 'an answer for a chart no longer shown';
  // A click on the Session chart whose answer is held up on the way while
  // Security access is chosen and drawn: it must not stand beside that chart.
  // The click comes first, on the chart as it stands, so that nothing the new
  // choice moves can be in its way on a slow machine.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  let answered;
  const arrived = new Promise((resolve) => { answered = resolve; });
  await page.route('**/api/at?*', async (route) => {
    try {
      const response = await route.fetch();
      await held;
      await route.fulfill({ response });
    } finally {
      answered();
    }
  });
  await clickPixel(page, centre(english.nodes.get('Programming')));
  await page.selectOption('#group', 'SecurityAccess');
  await rendered(page);
  release();
  await arrived;
  await page.waitForTimeout(200);
  await page.unroute('**/api/at?*');
  assert.equal(await page.locator('#answer').isHidden(), true, 'an answer about the Session chart is shown');
  assert.equal(await page.locator('#outline').evaluate((e) => e.hasAttribute('hidden')), true);
  await page.selectOption('#group', 'Session');
  await rendered(page);

  step = 'keyboard';
  await page.focus('#states');
  await page.keyboard.press('ArrowDown');
  await expectLeaving(page, 'Default', 1033);
  await page.keyboard.press('ArrowDown');
  await expectLeaving(page, 'Extended', 1033);
  await expectOutline(page, english.nodes.get('Extended'));
  assert.equal((await addressOf(page)).state, 'Extended');

  step = 'another language keeps the view and the state';
  await page.click('#actual');
  await page.click('#zoom-in');
  await page.selectOption('#language', '1031');
  await rendered(page);
  await expectLeaving(page, 'Extended', 1031);
  assert.equal(await page.locator('#zoom').textContent(), '125 %');
  assert.equal(await page.locator('#group option:checked').textContent(), 'Sitzung');
  const german = layoutOf(bodyFile, { variant: 'BodyCtrl', group: 'Session', language: 1031,
    options: ['--style', 'compact'] });
  await expectOutline(page, german.nodes.get('Extended'));

  step = 'a service chosen from the panel';
  await page.locator(`#leaving a[data-service="${programmingKey}"]`).click();
  await rendered(page);
  assert.equal(await page.locator('#highlight').inputValue(), programmingKey);
  await expectLeaving(page, 'Extended', 1031);
  assert.equal(await page.locator('#may-run').getAttribute('data-may-run'),
    String(programmingPreconditions.includes('Extended')));
  assert.equal((await addressOf(page)).highlight, programmingKey);

  step = 'the legend under a highlight';
  const legend = (await page.locator('#legend-items li').allTextContents()).join('\n');
  assert.match(legend, new RegExp(`start state, ${stateName(bodyFile, 'Session', 'Default', 1031)}`));
  const grays = groupStates(bodyFile, 'Session').filter((s) => !programmingPreconditions.includes(s.id))
    .map((s) => s.name['1031']);
  assert.ok(grays.length > 0);
  assert.ok(legend.includes(`may not run (${grays.join(', ')})`), legend);
  assert.match(legend, /another service/);

  step = 'the address restores everything';
  const withoutColors = page.url();
  await page.check('#colors');
  await rendered(page);
  await expectLeaving(page, 'Extended', 1031);
  const link = page.url();
  assert.deepEqual(await addressOf(page), {
    variant: 'BodyCtrl', group: 'Session', language: '1031', colors: '1', highlight: programmingKey, state: 'Extended',
  });
  await page.reload();
  await rendered(page);
  await expectLeaving(page, 'Extended', 1031);
  assert.equal(await page.locator('#colors').isChecked(), true);
  assert.equal(await page.locator('#highlight').inputValue(), programmingKey);
  // Back goes to the configuration before, the state still chosen.
  await page.goBack();
  await page.waitForFunction(() => !document.getElementById('colors').checked);
  await rendered(page);
  await expectLeaving(page, 'Extended', 1031);
  assert.equal(page.url(), withoutColors);
  await page.goBack();
  await page.waitForFunction(() => document.getElementById('highlight').value === '');
  await rendered(page);
  await expectLeaving(page, 'Extended', 1031);
  assert.equal((await addressOf(page)).highlight, undefined);
  await page.goForward();
  await page.goForward();
  await page.waitForFunction(() => document.getElementById('colors').checked);
  await rendered(page);
  await expectLeaving(page, 'Extended', 1031);
  assert.equal(page.url(), link);
  const sent = await newPage();
  await sent.goto(link);
  await rendered(sent);
  await expectLeaving(sent, 'Extended', 1031);
  await expectOutline(sent, layoutOf(bodyFile, { variant: 'BodyCtrl', group: 'Session', language: 1031,
    options: ['--colors', '--highlight', programmingKey, '--style', 'compact'] }).nodes.get('Extended'));
  await sent.context().close();

  step = 'a link naming what the description lacks';
  const wrong = await newPage();
  await wrong.goto(`${bodyUrl}?variant=BodyCtrl&group=Session&state=Nowhere`);
  await rendered(wrong);
  await wrong.waitForFunction(() => /state 'Nowhere'/.test(document.getElementById('error').textContent));
  await wrong.context().close();

  step = 'the legend of the colours';
  await page.selectOption('#highlight', '');
  await rendered(page);
  await page.selectOption('#style', 'full');
  await rendered(page);
  // The colours the legend and the chart show, as CSS computes them: the
  // legend's services, the edges' lines and the lines of their labels.
  const shownColors = () => page.evaluate(() => {
    const probe = document.createElement('span');
    document.body.append(probe);
    const css = (value) => {
      probe.style.color = '';
      probe.style.color = value;
      return getComputedStyle(probe).color;
    };
    const all = (selector, color) => [...document.querySelectorAll(selector)].map((e) => css(color(e)));
    const distinct = (colors) => [...new Set(colors)].sort();
    const result = {
      legend: distinct(all('#legend-items li[data-service] .swatch path', (path) => path.getAttribute('stroke'))),
      strokes: distinct(all('#chart svg g.edge path', (path) => path.getAttribute('stroke'))),
      texts: distinct(all('#chart svg g.edge text', (text) => text.getAttribute('fill') || 'black')),
    };
    probe.remove();
    return result;
  });
  // Each service's colour in the legend is the colour of its edges, and every
  // edge colour is explained.
  const colors = await shownColors();
  assert.ok(colors.legend.length > 3);
  assert.deepEqual(colors.legend, colors.strokes);
  // Each service beside the label its edges carry: the request it sends.
  const expectRequestLabels = async () => {
    for (const [key, request] of [['SessionControl.DefaultSession.Start', '10 01'], ['Communication.KeepAlive.Send', '3E 00']]) {
      assert.equal(await page.locator(`#legend-items li[data-service="${key}"] .drawn`).textContent(), `${request} `);
    }
  };
  await expectRequestLabels();
  // Compact, an edge of several services is black, each line of its label in
  // its service's colour: those are the legend's colours, and the legend
  // explains the black edges.
  await page.selectOption('#style', 'compact');
  await rendered(page);
  const lineColors = await shownColors();
  assert.deepEqual(lineColors.legend, lineColors.texts);
  assert.ok(lineColors.strokes.includes('rgb(0, 0, 0)'), 'no edge of several services');
  assert.match(await page.locator('#legend-items').textContent(), /several services/);
  await expectRequestLabels();
  await page.selectOption('#style', 'auto');
  await rendered(page);

  step = 'downloads';
  for (const [button, name, check] of [
    ['#download-svg', 'BodyCtrl-Session.svg', (bytes) => assert.match(bytes.toString('utf8'), /<svg[\s>]/)],
    ['#download-png', 'BodyCtrl-Session.png', (bytes) => {
      assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
      assert.equal(bytes.readUInt32BE(16), german.width);
    }],
  ]) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    assert.equal(download.suggestedFilename(), name);
    check(fs.readFileSync(await download.path()));
  }

  step = 'screenshots, light and dark';
  const shown = `${bodyUrl}?variant=BodyCtrl&group=Session&language=1033&colors=1&state=Extended`;
  for (const scheme of ['light', 'dark']) {
    const themed = await newPage({ colorScheme: scheme });
    await themed.goto(shown);
    await rendered(themed);
    await expectLeaving(themed, 'Extended', 1033);
    const backgrounds = await themed.evaluate(() => [document.body, document.getElementById('sheet')]
      .map((element) => getComputedStyle(element).backgroundColor.match(/\d+/g).slice(0, 3).map(Number))
      .map(([r, g, b]) => (r + g + b) / 3));
    // The page follows the system; the chart keeps its white sheet.
    assert.ok(scheme === 'dark' ? backgrounds[0] < 60 : backgrounds[0] > 200, `page background ${backgrounds[0]}`);
    assert.equal(backgrounds[1], 255);
    await screenshot(themed, scheme === 'dark' ? 'serve-page-dark.png' : 'serve-page.png');
    await themed.context().close();
  }

  step = 'a large chart';
  const engineUrl = await startServer(engineFile);
  const large = await newPage();
  await large.goto(`${engineUrl}?variant=EngineDiesel&group=Security&qualified=1&colors=1&style=full`);
  await rendered(large);
  const engine = layoutOf(engineFile, { variant: 'EngineDiesel', group: 'Security', language: 1033,
    options: ['--qualified-labels', '--colors', '--style', 'full'] });
  assert.ok(engine.width > 2000, `the chart is only ${engine.width} px wide`);
  // Fitted to the width at first, all of it in view.
  assert.equal(await large.locator('#picture').evaluate((p) => p.scrollWidth <= p.clientWidth), true);
  await clickPixel(large, centre(engine.nodes.get('Level1')));
  await expectState(large, stateName(engineFile, 'Security', 'Level1', 1033));
  await expectOutline(large, engine.nodes.get('Level1'));
  await screenshot(large, 'serve-page-large.png');
  await large.click('#actual');
  await expectSvgOverPng(large, engine, 1);
  // Ctrl and the wheel zoom about the pointer: the state under it stays.
  const seed = engine.nodes.get('Seed1');
  await clickPixel(large, centre(seed));
  await expectState(large, stateName(engineFile, 'Security', 'Seed1', 1033));
  const before = await sheet(large);
  const pointer = { x: before.left + seed.x * before.scale, y: before.top + seed.y * before.scale };
  await large.mouse.move(pointer.x, pointer.y);
  await large.keyboard.down('Control');
  await large.mouse.wheel(0, -100);
  await large.keyboard.up('Control');
  await large.waitForFunction(() => document.getElementById('zoom').textContent === '125 %');
  const after = await sheet(large);
  assert.ok(Math.abs(after.scale - 1.25) < 1e-3);
  assert.ok(Math.hypot((pointer.x - after.left) / after.scale - seed.x, (pointer.y - after.top) / after.scale - seed.y) < 1,
    'the zoom moved the state away from the pointer');
  await large.click('#actual');
  await large.focus('#states');
  await large.keyboard.press('End');
  await expectState(large, stateName(engineFile, 'Security', 'Level3', 1033));
  // Chosen from the keyboard, the state is scrolled into view, and it stays
  // there when the chart is drawn again in another language.
  const outlineInView = () => large.locator('#outline').evaluate((outline) => {
    const r = outline.getBoundingClientRect();
    const view = document.getElementById('picture').getBoundingClientRect();
    return r.left >= view.left && r.right <= view.right && r.top >= view.top && r.bottom <= view.bottom;
  });
  assert.equal(await outlineInView(), true, 'the chosen state is out of view');
  assert.ok(await large.locator('#picture').evaluate((p) => p.scrollLeft > 0), 'the view did not scroll');
  await large.selectOption('#language', '1031');
  await rendered(large);
  await expectState(large, stateName(engineFile, 'Security', 'Level3', 1031));
  assert.equal(await large.locator('#zoom').textContent(), '100 %');
  assert.equal(await outlineInView(), true, 'the chosen state left the view in another language');
  await large.context().close();

  step = 'the compact style';
  // The engine controller's Security chart, where every session change and
  // reset moves each level back to Locked.
  const lines = (file, options) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-browser-json-'));
    try {
      const output = path.join(dir, 'chart.json');
      execFileSync(lumivar, ['render', file, '--variant', 'EngineHybrid', '--state-group', 'Security',
        '--colors', ...options, '--format', 'json', '-o', output], { env: { ...process.env, TMPDIR: dir }, stdio: 'ignore' });
      return JSON.parse(fs.readFileSync(output, 'utf8')).edges.map((edge) => edge.label);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  };
  const fullLabels = new Set(lines(engineFile, ['--style', 'full']));
  const compact = await newPage();
  await compact.goto(`${engineUrl}?variant=EngineHybrid&group=Security&colors=1`);
  await rendered(compact);
  assert.equal(await compact.locator('#style').inputValue(), 'auto');
  assert.equal(await compact.locator('#style option:checked').textContent(), 'Automatic (compact)');
  assert.equal((await addressOf(compact)).style, undefined);
  const edges = await compact.locator('#chart svg g.edge').count();
  assert.ok(edges <= 10, `${edges} edges`);
  // Every service of the full drawing is named on the compact one.
  const compactLines = new Set((await compact.locator('#chart svg g.edge text').allTextContents())
    .map((text) => text.replace(/ \(except [^)]*\)$/, '')));
  for (const label of fullLabels) assert.ok(compactLines.has(label), `${label} is not on the compact chart`);
  // At the fit width of a 1280-pixel window every label is 8 pixels high or more.
  await compact.click('#fit');
  const labelHeight = (page) => page.locator('#chart svg g.edge text').evaluateAll((texts) =>
    Math.min(...texts.map((t) => t.getBoundingClientRect().height)));
  const compactHeight = await labelHeight(compact);
  assert.ok(compactHeight >= 8, `labels ${compactHeight} px high`);
  // The whole chart in the screenshot: a window as wide and taller.
  await compact.setViewportSize({ width: 1280, height: 1800 });
  await compact.click('#fit');
  assert.equal(await labelHeight(compact), compactHeight, 'the fit width depends on the height');
  await compact.locator('#picture').evaluate((picture) => picture.scrollTo(0, 0));
  await screenshot(compact, 'serve-page-compact.png');
  await compact.setViewportSize({ width: 1280, height: 800 });
  // The mark for any state is no state.
  const mark = await compact.locator('#chart svg g.node ellipse[fill="black"]').evaluate((ellipse) => {
    ellipse.scrollIntoView({ block: 'center', inline: 'center' });
    const r = ellipse.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await compact.mouse.click(mark.x, mark.y);
  await compact.waitForSelector('#nothing', { state: 'visible' });
  assert.match(await compact.locator('#legend-items').textContent(), /any state/);
  // The panel of the edge from the mark lists every service leading to
  // Locked from another state, as the file has them.
  const intoLocked = [];
  for (const diagClass of descriptionOf(engineFile).variants.find((v) => v.id === 'EngineHybrid').classes) {
    for (const instance of diagClass.instances) {
      if (instance.activated === false) continue;
      for (const service of instance.services) {
        const changes = (service.transitions || {}).Security || [];
        if (changes.some(([from, to]) => to === 'Locked' && from !== 'Locked')) {
          intoLocked.push(`${diagClass.id}.${instance.id}.${service.id}`);
        }
      }
    }
  }
  assert.ok(intoLocked.length >= 7);
  const markEdge = compact.locator('#chart svg g.edge', { has: compact.locator('title', { hasText: /^\(any state\)->/ }) });
  await markEdge.locator('text').first().scrollIntoViewIfNeeded();
  await markEdge.locator('text').first().click();
  await compact.waitForSelector('#edge-answer', { state: 'visible' });
  assert.equal(await compact.locator('#edge-name').textContent(), 'Any state → Locked');
  const listed = await compact.locator('#edge-services a').evaluateAll((links) => links.map((a) => a.dataset.service));
  assert.deepEqual([...listed].sort(), [...intoLocked].sort());
  assert.match(await compact.locator('#edge-services').textContent(), /from every other state/);
  assert.equal(await compact.locator('#answer').isHidden(), true);
  // A state chosen then shows the state's panel again.
  await compact.selectOption('#states', 'Seed1');
  await expectState(compact, stateName(engineFile, 'Security', 'Seed1', 1033));
  assert.equal(await compact.locator('#edge-answer').isHidden(), true);
  // The choice of the other style is kept in the address.
  await compact.selectOption('#style', 'full');
  await rendered(compact);
  assert.equal((await addressOf(compact)).style, 'full');
  assert.equal(await compact.locator('#chart svg g.edge').count(), fullLabels.size === 0 ? 0 : lines(engineFile, ['--style', 'full']).length);
  await compact.click('#fit');
  console.log(`Security chart at the fit width: compact labels ${compactHeight.toFixed(1)} px high, `
    + `full ${(await labelHeight(compact)).toFixed(1)} px`);
  await screenshot(compact, 'serve-page-full-security.png');
  await compact.reload();
  await rendered(compact);
  assert.equal(await compact.locator('#style').inputValue(), 'full');
  await compact.context().close();

  step = 'states that share a name';
  // All three session states named "Default": each is listed, outlined where
  // it is drawn and chosen by a click on it or from the list.
  const sharedFile = path.join(toolDir, 'shared-names.json');
  const sharedDoc = JSON.parse(fs.readFileSync(bodyFile, 'utf8'));
  for (const state of sharedDoc.stateGroups.find((g) => g.id === 'Session').states) state.name['1033'] = 'Default';
  fs.writeFileSync(sharedFile, JSON.stringify(sharedDoc));
  const sharedLayout = layoutOf(sharedFile, { variant: 'BodyCtrl', group: 'Session', language: 1033,
    idOfNode: new Map([['Default', 'Default'], ['Default (2)', 'Extended'], ['Default (3)', 'Programming']]) });
  assert.deepEqual([...sharedLayout.nodes.keys()].sort(), ['Default', 'Extended', 'Programming']);
  const sharedUrl = await startServer(sharedFile);
  const twins = await newPage();
  await twins.goto(`${sharedUrl}?variant=BodyCtrl&group=Session&style=full`);
  await rendered(twins);
  assert.deepEqual(await twins.locator('#states option').evaluateAll((options) => options.map((o) => o.value)),
    ['Default', 'Extended', 'Programming']);
  // A shared name is told apart by the state's id in the list.
  assert.deepEqual(await twins.locator('#states option').allTextContents(),
    ['Default (Default)', 'Default (Extended)', 'Default (Programming)']);
  await screenshot(twins, 'serve-page-shared-names.png');
  await twins.click('#actual');
  for (const id of ['Extended', 'Programming', 'Default']) {
    await clickPixel(twins, centre(sharedLayout.nodes.get(id)));
    await twins.waitForFunction((wanted) => new URL(location.href).searchParams.get('state') === wanted, id);
    await expectOutline(twins, sharedLayout.nodes.get(id));
  }
  await twins.selectOption('#states', 'Programming');
  await twins.waitForFunction(() => new URL(location.href).searchParams.get('state') === 'Programming');
  await expectOutline(twins, sharedLayout.nodes.get('Programming'));
  await twins.context().close();

  step = 'the loader\'s warnings';
  // The example with a condition on a precondition, which the drawing passes
  // over with a warning.
  const odxSource = fs.readFileSync(odxFile, 'utf8');
  const conditioned = odxSource.replace(/<PRE-CONDITION-STATE-REF ID-REF="([^"]+)"\/>/,
    '<PRE-CONDITION-STATE-REF ID-REF="$1"><VALUE>1</VALUE><IN-PARAM-IF-SNREF SHORT-NAME="Mode"/></PRE-CONDITION-STATE-REF>');
  assert.notEqual(conditioned, odxSource);
  const warnedFile = path.join(toolDir, 'conditioned.odx-d');
  fs.writeFileSync(warnedFile, conditioned);
  const odxUrl = await startServer(warnedFile);
  const warned = await newPage();
  await warned.goto(odxUrl);
  await rendered(warned);
  assert.equal(await warned.locator('#warnings').isVisible(), true);
  await warned.click('#warnings summary');
  assert.match((await warned.locator('#warnings-list').textContent()), /passed over/);
  await warned.context().close();

  console.log('browser test passed');
} catch (error) {
  console.error(`browser test failed at: ${step}`);
  throw error;
} finally {
  await browser.close();
  const statuses = await stopServes(servers);
  // Only the lock file on which renderings sharing the directory take turns stays.
  const left = fs.readdirSync(temp).filter((name) => name !== 'lumivar.lock');
  fs.rmSync(temp, { recursive: true, force: true });
  fs.rmSync(toolDir, { recursive: true, force: true });
  assert.deepEqual(statuses, servers.map(() => 0), 'lumivar serve did not end cleanly');
  assert.deepEqual(left, [], 'temporary files left behind');
}
