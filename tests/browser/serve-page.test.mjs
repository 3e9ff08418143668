// The page of `lumivar serve` in a real headless Chromium: choose the body
// controller's Session group, click the centre of a state and read the panel,
// change the language and read it again, click a state of the image shown at
// half size, and click beside every state.
//
//   node serve-page.test.mjs [--lumivar PATH] [--screenshot FILE]
//
// The browser is LUMIVAR_CHROMIUM, else the first of chromium,
// chromium-browser, google-chrome on PATH. Where each state lies comes from the
// layout tool's own JSON output for the same description, and what leaves it
// from the description file.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const example = path.join(root, 'examples', 'body-controller.json');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const lumivar = path.resolve(option('--lumivar', path.join(root, 'build', 'debug', 'bin', 'lumivar')));
const screenshot = option('--screenshot', null);

function findBrowser() {
  if (process.env.LUMIVAR_CHROMIUM) return process.env.LUMIVAR_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no Chromium found: set LUMIVAR_CHROMIUM or put chromium on PATH');
}

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-browser-'));
const environment = { ...process.env, TMPDIR: temp };
// The layout tool, slowed down so that a rendering is still under way when
// the next choice is made.
const toolDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-browser-tool-'));
const slowTool = path.join(toolDir, 'slow-dot');
fs.writeFileSync(slowTool, '#!/bin/sh\nsleep 0.3\nexec dot "$@"\n', { mode: 0o700 });

// Centre of every state in image pixels at 96 dpi, from the layout tool's
// JSON output of the drawing `render` makes for the same choices.
function stateCentres(language, options = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-browser-json-'));
  try {
    const output = path.join(dir, 'layout.json');
    execFileSync(lumivar, ['render', example, '--state-group', 'Session', '--language', String(language),
      ...options, '--format', 'json', '-o', output], { env: { ...process.env, TMPDIR: dir }, stdio: 'ignore' });
    const layout = JSON.parse(fs.readFileSync(output, 'utf8'));
    const [left, , right, top] = layout.bb.split(',').map(Number);
    const pad = 4; // points, the layout tool's default
    const scale = 96 / 72;
    const centres = new Map();
    for (const node of layout.objects || []) {
      if (!node.pos || node.nodes) continue;
      const [x, y] = node.pos.split(',').map(Number);
      centres.set(node.name, { x: Math.round((x - left + pad) * scale), y: Math.round((top - y + pad) * scale) });
    }
    return { centres, width: Math.round((right - left + 2 * pad) * scale) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What the file says leaves `state`: [service key, target id], for the
// activated instances, the last pair from one source winning.
const description = JSON.parse(fs.readFileSync(example, 'utf8'));
function leaving(state) {
  const moves = [];
  for (const variant of description.variants) {
    for (const diagClass of variant.classes) {
      for (const instance of diagClass.instances) {
        if (instance.activated === false) continue;
        for (const service of instance.services) {
          const pairs = (service.transitions || {}).Session || [];
          const target = new Map(pairs.map(([from, to]) => [from, to]));
          if (target.has(state)) moves.push([`${diagClass.id}.${instance.id}.${service.id}`, target.get(state)]);
        }
      }
    }
  }
  return moves;
}
const sessionStates = description.stateGroups.find((g) => g.id === 'Session').states;
const stateName = (id, language) => sessionStates.find((s) => s.id === id).name[String(language)];

async function startServer() {
  const server = spawn(lumivar, ['serve', example, '--port', '0', '--layout-tool', slowTool], { env: environment, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: server.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    server.once('exit', (code) => reject(new Error(`lumivar serve ended with status ${code}`)));
  });
  lines.on('line', () => {}); // the commands it runs
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  return { server, url };
}

async function rendered(page) {
  await page.waitForFunction(() => {
    const chart = document.getElementById('chart');
    return document.getElementById('busy').hidden && chart.complete && chart.naturalWidth > 0;
  });
}

async function panelLeaving(page) {
  return page.locator('#leaving li').allTextContents();
}

async function expectPanel(page, stateId, language) {
  await page.waitForFunction((name) => document.getElementById('state-name').textContent === name,
    stateName(stateId, language));
  const items = await panelLeaving(page);
  const expected = leaving(stateId);
  assert.equal(items.length, expected.length, `leaving ${stateId}: ${items.join(' | ')}`);
  for (const [key, to] of expected) {
    const item = items.find((text) => text.includes(`(${key})`));
    assert.ok(item, `no ${key} among ${items.join(' | ')}`);
    assert.ok(item.includes(`→ ${stateName(to, language)}`), `${item} does not lead to ${stateName(to, language)}`);
  }
}

const { server, url } = await startServer();
const isRoot = process.getuid?.() === 0;
const browser = await chromium.launch({
  executablePath: findBrowser(),
  // Chromium's sandbox does not start as root; everyone else keeps it.
  chromiumSandbox: !isRoot,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  page.on('pageerror', (error) => { throw error; });
  await page.goto(url);
  await rendered(page);
  assert.deepEqual(await page.locator('#variant option').allTextContents(), ['Body controller']);

  // Another group first, so that choosing Session is a change; while that
  // renders, the page shows it is busy and takes the next choice.
  await page.selectOption('#group', 'SecurityAccess');
  assert.equal(await page.locator('#busy').isVisible(), true);
  await page.selectOption('#group', 'Session');
  await rendered(page);
  const english = stateCentres(1033);
  assert.equal(await page.locator('#chart').evaluate((chart) => chart.naturalWidth), english.width);

  const extended = english.centres.get('Extended');
  await page.locator('#chart').click({ position: extended });
  await expectPanel(page, 'Extended', 1033);
  if (screenshot) {
    await page.check('#colors');
    await rendered(page);
    await expectPanel(page, 'Extended', 1033);
    await page.screenshot({ path: screenshot, fullPage: true });
    await page.uncheck('#colors');
    await rendered(page);
  }

  // The same state, named in German; the choosers too.
  await page.selectOption('#language', '1031');
  await rendered(page);
  await expectPanel(page, 'Extended', 1031);
  assert.equal(await page.locator('#group option:checked').textContent(), 'Sitzung');

  // The image shown at half its size: the click is scaled back.
  const german = stateCentres(1031);
  await page.locator('#chart').evaluate((chart) => { chart.style.width = `${chart.naturalWidth / 2}px`; });
  const programming = german.centres.get('Programmierung');
  await page.locator('#chart').click({ position: { x: programming.x / 2, y: programming.y / 2 } });
  await expectPanel(page, 'Programming', 1031);

  // A highlighted service: whether it may run in the state clicked.
  const key = 'SessionControl.ProgrammingSession.Start';
  const preconditions = description.variants[0].classes.find((c) => c.id === 'SessionControl')
    .instances.find((i) => i.id === 'ProgrammingSession').services[0].preconditions.Session;
  await page.locator('#chart').evaluate((chart) => { chart.style.width = ''; });
  await page.selectOption('#highlight', key);
  await rendered(page);
  const highlighted = stateCentres(1031, ['--highlight', key]);
  for (const state of ['Default', 'Extended']) {
    await page.locator('#chart').click({ position: highlighted.centres.get(stateName(state, 1031)) });
    await expectPanel(page, state, 1031);
    const mayRun = preconditions.includes(state);
    await page.waitForFunction((text) => document.getElementById('may-run').textContent === text,
      mayRun ? 'The highlighted service may run here.' : 'The highlighted service may not run here.');
  }

  // Beside every state.
  await page.locator('#chart').click({ position: { x: 1, y: 1 } });
  await page.waitForSelector('#nothing', { state: 'visible' });
  assert.equal(await page.locator('#answer').isHidden(), true);
  console.log('browser test passed');
} finally {
  await browser.close();
  server.kill('SIGTERM');
  const status = await new Promise((resolve) => server.once('exit', (code) => resolve(code)));
  // Only the lock file on which renderings sharing the directory take turns stays.
  const left = fs.readdirSync(temp).filter((name) => name !== 'lumivar.lock');
  fs.rmSync(temp, { recursive: true, force: true });
  fs.rmSync(toolDir, { recursive: true, force: true });
  assert.equal(status, 0, 'lumivar serve did not end cleanly');
  assert.deepEqual(left, [], 'temporary files left behind');
}
