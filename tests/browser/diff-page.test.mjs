// What lumivar diff's HTML page and `lumivar serve NEW --compare OLD` show in
// a real headless Chromium: the elements marked in the drawings are exactly
// the states and transitions that changed, and they are drawn in the marking
// colours. The engine controller is changed here in four ways (a transition
// retargeted, a precondition widened, a request changed, a state added);
// what must be marked is worked out from the two description files, never
// from the program's answers.
//
//   node diff-page.test.mjs [--lumivar PATH] [--screenshots DIR]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser, option, startServe, stopServes } from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const oldFile = path.join(root, 'examples', 'engine-controller.json');

const lumivar = path.resolve(option('--lumivar', path.join(root, 'build', 'debug', 'bin', 'lumivar')));
const screenshots = option('--screenshots', null);

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-diff-browser-'));
const environment = { ...process.env, TMPDIR: temp };

// ---- The pair, and what must be marked

const oldDoc = JSON.parse(fs.readFileSync(oldFile, 'utf8'));
const newDoc = structuredClone(oldDoc);
const group = (doc, id) => doc.stateGroups.find((g) => g.id === id);
const serviceOf = (doc, variant, key) => {
  const [classId, instanceId, serviceId] = key.split('.');
  const instance = doc.variants.find((v) => v.id === variant).classes.find((c) => c.id === classId)
    .instances.find((i) => i.id === instanceId);
  return { instance, service: instance.services.find((s) => s.id === serviceId) };
};
group(newDoc, 'Communication').states.push({ id: 'Silent', name: 'Silent' });
newDoc.protocolServices.find((p) => p.id === 'IoControl').request = '2F 01';
const retargeted = serviceOf(newDoc, 'EngineDiesel', 'CommCtrl.DisableRxTx.Control');
retargeted.service.transitions.Communication = retargeted.service.transitions.Communication
  .map(([from, to]) => (from === 'RxOnly' ? ['RxOnly', 'RxTx'] : [from, to]));
serviceOf(newDoc, 'EngineDiesel', 'Data.IdleSpeed.Write').service.preconditions.Security = ['Level1', 'Level3'];
const newFile = path.join(temp, 'engine-new.json');
fs.writeFileSync(newFile, JSON.stringify(newDoc, null, 2));

const nameIn = (doc, groupId, stateId) => {
  const name = group(doc, groupId).states.find((s) => s.id === stateId).name;
  return typeof name === 'string' ? name : name[String(doc.defaultLanguage)];
};
// The request bytes an edge is labelled with: the protocol service's, then
// the instance's static value big-endian in as few bytes as it needs.
function requestOf(doc, variant, key) {
  const { instance, service } = serviceOf(doc, variant, key);
  const bytes = doc.protocolServices.find((p) => p.id === service.protocolService).request.replace(/ /g, '')
    .match(/../g) ?? [];
  if (instance.staticValue !== undefined) {
    let value = instance.staticValue;
    const tail = [];
    do {
      tail.unshift((value & 0xff).toString(16).toUpperCase().padStart(2, '0'));
      value = Math.floor(value / 256);
    } while (value > 0);
    bytes.push(...tail);
  }
  return bytes.map((b) => b.toUpperCase()).join(' ');
}
const edgeTitle = (doc, from, to) => `${nameIn(doc, 'Communication', from)}->${nameIn(doc, 'Communication', to)}`;
const label = requestOf(oldDoc, 'EngineDiesel', 'CommCtrl.DisableRxTx.Control');
const expectedAdded = [
  'EngineDiesel node Silent',
  `EngineDiesel edge ${edgeTitle(newDoc, 'RxOnly', 'RxTx')} ${label}`,
  'EngineHybrid node Silent',
  'EngineService node Silent',
].sort();
const expectedRemoved = [`EngineDiesel edge ${edgeTitle(oldDoc, 'RxOnly', 'None')} ${label}`];

// ---- The browser

const browser = await launchBrowser();
async function newPage() {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  const page = await context.newPage();
  page.on('pageerror', (error) => { throw error; });
  return page;
}

// Every marked element: its chart, kind, title and first label line, and the
// stroke it is drawn with.
async function marked(page, className, within = 'body') {
  return page.evaluate(([name, scope]) => [...document.querySelectorAll(`${scope} g.${name}`)].map((g) => {
    const chart = g.closest('[data-variant]')?.dataset.variant ?? '';
    const kind = g.classList.contains('node') ? 'node' : 'edge';
    const title = g.querySelector(':scope > title').textContent;
    const text = kind === 'edge' ? ` ${g.querySelector('text')?.textContent ?? ''}` : '';
    const shape = g.querySelector('path, ellipse, polygon');
    return {
      what: `${chart} ${kind} ${title}${text}`.trim(),
      title: `${kind} ${title}`,
      lines: [...g.querySelectorAll('text')].map((t) => t.textContent),
      stroke: getComputedStyle(shape).stroke,
    };
  }), [className, within]);
}

let server = null;
let step = '';
try {
  step = 'diff page';
  const pageFile = path.join(temp, 'diff.html');
  execFileSync(lumivar, ['diff', oldFile, newFile, '--format', 'html', '-o', pageFile],
    { env: environment, stdio: 'ignore' });
  const page = await newPage();
  await page.goto(pathToFileURL(pageFile).href);
  const added = await marked(page, 'lv-added');
  const removed = await marked(page, 'lv-removed');
  assert.deepEqual(added.map((m) => m.what).sort(), expectedAdded);
  assert.deepEqual(removed.map((m) => m.what), expectedRemoved);
  for (const m of added) assert.equal(m.stroke, 'rgb(26, 127, 55)', m.what);
  for (const m of removed) assert.equal(m.stroke, 'rgb(198, 40, 40)', m.what);
  // The two changed matrix cells, and no other.
  const cells = await page.$$eval('td.changed', (tds) => tds.map((td) => `${td.dataset.service} ${td.dataset.state}`));
  assert.deepEqual(cells.sort(), ['CommCtrl.DisableRxTx.Control RxOnly', 'Data.IdleSpeed.Write Level3']);
  // Three new findings (Silent is unreachable in each variant), none gone.
  assert.equal(await page.locator('li.finding-new').count(), 3);
  assert.equal(await page.locator('li.finding-gone').count(), 0);
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'diff-page.png'), fullPage: false });

  step = 'serve --compare';
  server = await startServe(lumivar, [newFile, '--compare', oldFile], environment);
  const { url } = server;
  const served = await newPage();
  await served.goto(`${url}?variant=EngineDiesel&group=Communication`);
  await served.waitForSelector('#diff-panel');
  await served.waitForFunction(() => document.querySelector('#chart g.lv-added') !== null);
  // The page may draw this chart in the compact style, one edge per pair of
  // states listing its services: the marked edge is the pair's, and one of
  // its label lines is the changed service's request.
  const shown = await marked(served, 'lv-added', '#chart');
  assert.deepEqual(shown.map((m) => m.title).sort(),
    ['node Silent', `edge ${edgeTitle(newDoc, 'RxOnly', 'RxTx')}`].sort());
  assert.ok(shown.find((m) => m.title.startsWith('edge')).lines.some((line) => line.includes(label)));
  for (const m of shown) assert.equal(m.stroke, 'rgb(26, 127, 55)', m.what);
  const changes = await served.$$eval('#diff-changes li', (items) => items.map((li) => li.className));
  assert.deepEqual(changes, ['state-added', 'request-changed', 'transition-retargeted', 'matrix-cell-changed',
    'finding-new']);
  const gone = await served.$$eval('#diff-removed li', (items) => items.map((li) => li.textContent));
  assert.deepEqual(gone, [`${nameIn(oldDoc, 'Communication', 'RxOnly')} → ${nameIn(oldDoc, 'Communication', 'None')} (${label})`]);
  if (screenshots) await served.screenshot({ path: path.join(screenshots, 'serve-compare.png') });

  // Another group of the same variant: its own changes, nothing marked.
  await served.selectOption('#group', 'Session');
  await served.waitForFunction(() => document.querySelector('#diff-changes li.none, #diff-changes li.request-changed')
    !== null && !/Communication/.test(document.getElementById('diff-panel').textContent));
  assert.equal(await served.locator('#chart g.lv-added').count(), 0);

  console.log('diff browser test passed');
} catch (error) {
  console.error(`diff browser test failed at: ${step}`);
  throw error;
} finally {
  await browser.close();
  if (server) await stopServes([server]);
  fs.rmSync(temp, { recursive: true, force: true });
}
