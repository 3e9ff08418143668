// The review panel of lumivar serve's page in a real headless Chromium: the
// findings of the chart shown (a click outlines their states in the chart),
// the variant's service matrix whose cells link to the chart with that
// service highlighted, and "Path to here". What must be shown is worked out
// from the engine controller's description file, never from the program's
// answers.
//
//   node review-page.test.mjs [--lumivar PATH] [--screenshots DIR]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, option, startServe, stopServes } from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const file = path.join(root, 'examples', 'engine-controller.json');
const lumivar = path.resolve(option('--lumivar', path.join(root, 'build', 'debug', 'bin', 'lumivar')));
const screenshots = option('--screenshots', null);
const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivar-review-browser-'));

// ---- From the file: the Security states no service of the service
// replacement unit leads into, and its services.
const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
const security = doc.stateGroups.find((g) => g.id === 'Security');
const nameOf = (state) => {
  const name = security.states.find((s) => s.id === state).name;
  return typeof name === 'string' ? name : name[String(doc.defaultLanguage)];
};
const service = doc.variants.find((v) => v.id === 'EngineService');
const services = service.classes.flatMap((c) => c.instances.flatMap((i) => i.services.map((s) => ({
  key: `${c.id}.${i.id}.${s.id}`, transitions: s.transitions ?? {} }))));
const entered = new Set(services.flatMap((s) => (s.transitions.Security ?? []).filter(([from, to]) => from !== to)
  .map(([, to]) => to)));
const unreachable = security.states.map((s) => s.id).filter((id) => id !== security.states[0].id && !entered.has(id));
assert.deepEqual(unreachable, ['Seed3', 'Level3']);

const browser = await launchBrowser();
let server = null;
let step = 'start';
try {
  server = await startServe(lumivar, [file], { ...process.env, TMPDIR: temp });
  const { url } = server;
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  const page = await context.newPage();
  page.on('pageerror', (error) => { throw error; });

  step = 'findings';
  await page.goto(`${url}?variant=EngineService&group=Security`);
  await page.waitForSelector('#review-findings li');
  const findings = await page.$$eval('#review-findings button.finding', (buttons) =>
    buttons.map((b) => ({ rule: b.querySelector('code').textContent, states: b.dataset.states })));
  const unreachableFound = findings.filter((f) => f.rule === 'unreachable-state').map((f) => f.states);
  assert.deepEqual(unreachableFound, unreachable);
  const first = page.locator('#review-findings button.finding', { hasText: 'unreachable-state' }).first();
  await first.click();
  const outlined = await page.$$eval('#chart g.node.lv-finding', (nodes) =>
    nodes.map((n) => n.querySelector(':scope > title').textContent));
  assert.deepEqual(outlined, [nameOf(unreachable[0])]);
  const stroke = await page.$eval('#chart g.node.lv-finding ellipse, #chart g.node.lv-finding polygon',
    (shape) => getComputedStyle(shape).stroke);
  assert.equal(stroke, 'rgb(221, 34, 34)');
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'review-findings.png') });

  step = 'matrix';
  await page.click('#review-matrix-tab summary');
  const rows = await page.$$eval('#review-matrix tbody tr td.key', (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(rows, services.map((s) => s.key));
  const link = page.locator('#review-matrix tbody tr', { hasText: 'SecurityAccess.Level1.SendKey' })
    .locator('td a').nth(5);  // Session's four states, then Security's first two
  const href = await link.getAttribute('href');
  assert.match(href, /group=Security/);
  assert.match(href, /highlight=SecurityAccess.Level1.SendKey/);
  // The sticky service column may cover the cell in the narrow panel.
  await link.dispatchEvent('click');
  await page.waitForFunction(() => document.getElementById('highlight').value === 'SecurityAccess.Level1.SendKey');
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'review-matrix.png') });

  step = 'path to here';
  await page.goto(`${url}?variant=EngineDiesel&group=Security`);
  await page.waitForSelector('#review-path-button');
  await page.selectOption('#states', 'Level3');
  await page.click('#review-path-button');
  await page.waitForSelector('#review-path-steps li');
  const steps = await page.$$eval('#review-path-steps li code:first-child', (codes) => codes.map((c) => c.textContent));
  // Worked out by hand from the file: Programming only from Extended, level 3
  // only in Programming or Safety, by its seed and then its key.
  assert.deepEqual(steps, ['SessionCtrl.ExtendedSession.Start', 'SessionCtrl.ProgrammingSession.Start',
    'SecurityAccess.Level3.RequestSeed', 'SecurityAccess.Level3.SendKey']);
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'review-path.png') });
  console.log('review browser test passed');
} catch (error) {
  console.error(`review browser test failed at: ${step}`);
  throw error;
} finally {
  await browser.close();
  if (server) await stopServes([server]);
  fs.rmSync(temp, { recursive: true, force: true });
}
