// What the browser tests share: their options and the Chromium they drive.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

// The value after `name` on the command line, else `fallback`.
export function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

// LUMIVAR_CHROMIUM, else the first of chromium, chromium-browser,
// google-chrome on PATH.
export function findBrowser() {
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

// Headless Chromium without what would reach the network.
export function launchBrowser() {
  return chromium.launch({
    executablePath: findBrowser(),
    // Chromium's sandbox does not start as root; everyone else keeps it.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// `lumivar serve` with `args` (the port is chosen by the system), once it has
// printed its URL, its first line: { url, server, exited }, where `exited`
// settles with its exit status. A server that ends before it prints one
// rejects with that status.
export async function startServe(lumivar, args, environment) {
  const server = spawn(lumivar, ['serve', ...args, '--port', '0'], { env: environment, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => server.once('exit', (code) => resolve(code)));
  const lines = readline.createInterface({ input: server.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    exited.then((code) => reject(new Error(`lumivar serve ended with status ${code}`)));
  });
  lines.on('line', () => {}); // anything it prints later
  return { url, server, exited };
}

// Asks each server to end, as a user's Ctrl+C would; their exit statuses.
export function stopServes(served) {
  for (const { server } of served) server.kill('SIGTERM');
  return Promise.all(served.map(({ exited }) => exited));
}
