// Test harness: the simnet node and `vltwallet serve` as child processes on
// free loopback ports, and headless Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);
const buildDir = resolve(process.env.VLT_BUILD_DIR || '../../build/test');
const binary = (name) => join(buildDir, 'bin', name);

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// Starts a program and resolves once its standard output matches `ready`.
function startProgram(path, args, ready, env = {}) {
  return new Promise((resolveStart, reject) => {
    const child = spawn(path, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`${path} did not start: ${out}${err}`)), 20000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = out.match(ready);
      if (match) {
        clearTimeout(timer);
        resolveStart({ child, match, output: () => out });
      }
    });
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${path} exited with ${code}: ${out}${err}`));
    });
  });
}

function stopProgram(child) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) return done();
    child.once('exit', () => done());
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 3000).unref();
  });
}

// A wallet service over a fresh wallet folder, talking to its own node.
// With `token`, the service is started with that API token.
export class Stack {
  async start({ token = '' } = {}) {
    this.dir = mkdtempSync(join(tmpdir(), 'vlt-browser-'));
    const node = await startProgram(binary('vltsimd'), ['-listen', '127.0.0.1:0'],
      /vltsimd listening on (http:\/\/\S+)\n/);
    this.node = node.child;
    this.nodeURL = node.match[1];
    const port = await freePort();
    const serve = await startProgram(binary('vltwallet'),
      ['serve', '-walletdir', join(this.dir, 'wallets'), '-rpc', this.nodeURL,
        '-listen', `127.0.0.1:${port}`],
      /upstream vltd: .*\n/, { HOME: this.dir, VLTWALLET_API_TOKEN: token });
    this.serve = serve.child;
    this.port = port;
    this.url = `http://127.0.0.1:${port}`;
    // The listener binds after the start-up lines; wait until it answers.
    for (let i = 0; i < 100; i++) {
      try {
        const res = await fetch(`${this.url}/healthz`);
        if (res.ok) break;
      } catch { /* not listening yet */ }
      await new Promise((r) => setTimeout(r, 100));
    }
    this.context = await chromium.launchPersistentContext(join(this.dir, 'chromium'), {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--no-first-run'],
      viewport: { width: 1280, height: 900 },
    });
    this.page = this.context.pages()[0] || await this.context.newPage();
    return this;
  }

  async stop() {
    if (this.context) await this.context.close();
    if (this.site) await new Promise((done) => this.site.close(done));
    if (this.serve) await stopProgram(this.serve);
    if (this.node) await stopProgram(this.node);
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }

  // Serves `html` as the only page of another web site, on 127.0.0.1 at a
  // port of its own, and returns its URL. The service, reached from there
  // as http://localhost:PORT, is then on a different site.
  otherSite(html) {
    return new Promise((resolveSite, reject) => {
      this.site = createHttpServer((req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        res.end(html);
      });
      this.site.once('error', reject);
      this.site.listen(0, '127.0.0.1', () => resolveSite(`http://127.0.0.1:${this.site.address().port}/`));
    });
  }

  // Mines `blocks` blocks paying `address` on the node.
  async mine(blocks, address) {
    const res = await fetch(`${this.nodeURL}/admin/mine`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ blocks, address }),
    });
    if (!res.ok) throw new Error(`mining failed: ${res.status} ${await res.text()}`);
  }
}

// Runs axe-core in the page and returns the serious and critical violations.
export async function seriousViolations(page) {
  await page.addScriptTag({ content: readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8') });
  const result = await page.evaluate(async () => window.axe.run(document));
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}
