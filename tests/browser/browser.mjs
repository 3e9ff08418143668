// What the browser tests share: their options and the Chromium they drive.
import fs from 'node:fs';
import path from 'node:path';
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
