// The browser interface as a person uses it, from the first visit to a sent
// payment, in headless Chromium against a real node and service; then the
// same service started with an API token, signed in through its page. The
// steps of each part share one wallet and run in order.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Stack, seriousViolations } from './harness.js';

const screenshots = join(dirname(fileURLToPath(import.meta.url)), 'screenshots');
const COINBASE_MATURITY = 100;

describe('browser interface', () => {
  const stack = new Stack();
  let page;
  let address;
  let txid;

  before(async () => {
    await stack.start();
    page = stack.page;
    mkdirSync(screenshots, { recursive: true });
  });
  after(async () => { await stack.stop(); });

  async function shoot(name) {
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 900 });
      await page.screenshot({ path: join(screenshots, `${name}-${width}.png`), fullPage: true });
    }
    await page.setViewportSize({ width: 1280, height: 900 });
  }

  test('first run shows the set-up steps and creates a wallet', async () => {
    const res = await page.goto(stack.url + '/');
    assert.equal(res.status(), 200);
    await page.getByRole('heading', { name: 'Set up Veltrium Wallet' }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Choose a node endpoint' }).count(), 1);
    assert.equal(await page.getByRole('heading', { name: 'Create or restore wallet' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Use This Endpoint' }).count(), 1);
    assert.equal(await page.getByRole('navigation', { name: 'Wallet sections' }).count(), 0);
    assert.deepEqual(await seriousViolations(page), []);
    await shoot('first-run');

    await page.getByRole('button', { name: 'Create Wallet' }).click();
    await page.waitForURL(/\/\?notice=Wallet\+created\.$/);
    assert.equal((await page.getByRole('status').first().textContent()).trim(), 'Wallet created.');
    assert.equal(await page.getByRole('navigation', { name: 'Wallet sections' }).count(), 1);
    address = (await page.locator('#receive .receive-panel dd.mono').first().textContent()).trim();
    assert.match(address, /^S[1-9A-HJ-NP-Za-km-z]{33}$/);
    const qr = await page.locator('#receive img').evaluate((img) => [img.complete, img.naturalWidth]);
    assert.deepEqual(qr, [true, 240]);
  });

  test('mined coins show up in the balance', async () => {
    await stack.mine(COINBASE_MATURITY + 2, address);
    await page.goto(stack.url + '/');
    const spendable = await page.locator('.metric', { hasText: 'Spendable' }).locator('.metric-value').textContent();
    const immature = await page.locator('.metric', { hasText: 'Immature' }).locator('.metric-value').textContent();
    assert.match(spendable, /^[1-9]\d*\.\d{8} VLT$/);
    assert.match(immature, /^[1-9]\d*\.\d{8} VLT$/);
    assert.ok(await page.locator('#activity table').first().locator('tbody tr').count() >= COINBASE_MATURITY);
  });

  test('a payment is sent and its transaction page opens', async () => {
    await page.locator('#receive').getByLabel('Label').fill('savings');
    await page.getByRole('button', { name: 'New Address' }).click();
    await page.waitForURL(/notice=New\+receive\+address\+created\./);
    const savings = (await page.locator('#receive tbody tr', { hasText: 'savings' }).locator('a').textContent()).trim();

    await page.getByLabel('Destination').fill(savings);
    await page.getByLabel('Amount (VLT)').fill('1.25');
    assert.equal(await page.getByLabel('Fee (VLT)').inputValue(), '0.0001');
    await page.getByRole('button', { name: 'Send VLT' }).click();
    await page.waitForURL(/notice=Transaction\+sent/);
    const notice = (await page.getByRole('status').first().textContent()).trim();
    const match = notice.match(/^Transaction sent: ([0-9a-f]{64})$/);
    assert.ok(match, notice);
    txid = match[1];

    await page.locator(`#activity a[title="${txid}"]`).first().click();
    await page.waitForURL(`**/tx/${txid}`);
    assert.equal(await page.title(), `Transaction ${txid.slice(0, 8)}...${txid.slice(-8)}`);
    assert.equal((await page.locator('.metric', { hasText: 'Status' }).locator('.metric-value').textContent()).trim(), 'Pending');
    assert.ok(await page.getByText(txid, { exact: true }).count() >= 1);
    assert.deepEqual(await seriousViolations(page), []);
    await shoot('transaction');
  });

  test('the history filter and search narrow the list', async () => {
    await page.goto(stack.url + '/');
    const all = await page.locator('[aria-label="Wallet history"] tbody tr').count();

    await page.getByLabel('Show').selectOption('pending');
    await page.getByRole('button', { name: 'Filter' }).click();
    await page.waitForURL(/history=pending/);
    const pending = await page.locator('[aria-label="Wallet history"] tbody tr').allTextContents();
    assert.ok(pending.length >= 1 && pending.length < all, `${pending.length} of ${all}`);
    for (const row of pending) assert.match(row, /Pending/);
    assert.match(await page.locator('#activity .chip').first().textContent(), new RegExp(`^${pending.length} shown$`));

    await page.getByLabel('Show').selectOption('all');
    await page.getByLabel('Search').fill(txid.slice(20, 32).toUpperCase());
    await page.getByRole('button', { name: 'Filter' }).click();
    await page.waitForURL(/q=/);
    const found = await page.locator('[aria-label="Wallet history"] tbody tr a').evaluateAll(
      (links) => links.map((a) => a.title));
    assert.ok(found.length >= 1);
    for (const hash of found) assert.equal(hash, txid);
  });

  test('a failed form shows the error banner', async () => {
    await page.goto(stack.url + '/');
    await page.getByLabel('Destination').fill(address);
    await page.getByLabel('Amount (VLT)').fill('lots');
    const [response] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith('/send')),
      page.getByRole('button', { name: 'Send VLT' }).click(),
    ]);
    assert.equal(response.status(), 400);
    const alert = (await page.getByRole('alert').textContent()).trim();
    assert.match(alert, /^send failed: amount: /);
  });

  test('the multisig form previews an address from pasted export lines', async () => {
    await page.goto(stack.url + '/');
    const exported = await page.getByLabel('Public key export').inputValue();
    assert.equal(exported.trim().split('\n').length, 2);
    await page.getByLabel('Required signatures').fill('2');
    await page.getByLabel('Public keys, one per line').fill(exported);
    await page.getByRole('button', { name: 'Preview Multisig' }).click();
    await page.waitForURL(/\/multisig\/preview#multisig$/);
    const preview = page.locator('.preview');
    await preview.waitFor();
    assert.match(await preview.textContent(), /2 of 2/);
    assert.match(await preview.locator('dd.mono').first().textContent(), /^[1-9A-HJ-NP-Za-km-z]{34}$/);
    assert.equal(await page.getByLabel('Public keys, one per line').inputValue(), exported.trim());
  });

  test('the wallet page has no serious accessibility problems and looks right', async () => {
    await page.goto(stack.url + '/');
    assert.deepEqual(await seriousViolations(page), []);
    await shoot('home');
  });

  test('pages, images and downloads are neither cached, sniffed nor embeddable elsewhere', async () => {
    const qr = page.waitForResponse((r) => r.url().includes('/receive/qr/'));
    const home = await page.goto(stack.url + '/');
    const replies = { home: home.headers(), qr: (await qr).headers() };
    replies.download = await page.evaluate(async () => {
      const res = await fetch('/download/wallet');
      return Object.fromEntries(res.headers.entries());
    });
    for (const [name, headers] of Object.entries(replies)) {
      assert.equal(headers['cache-control'], 'no-store', name);
      assert.equal(headers['x-content-type-options'], 'nosniff', name);
      assert.equal(headers['cross-origin-resource-policy'], 'same-origin', name);
    }
  });

  test('another site can link to the wallet but cannot probe it', async () => {
    // The service as another site reaches it: a different host name for the
    // same loopback address.
    const service = `http://localhost:${stack.port}`;
    const site = await stack.otherSite(`<!doctype html><title>elsewhere</title>
      <img id="icon" src="${service}/static/branding/veltrium-icon-32.png" alt="">
      <img id="qr" src="${service}/receive/qr/${address}" alt="">
      <a id="link" href="${service}/">wallet</a>`);
    await page.goto(site);
    const loaded = await page.evaluate(() => Promise.all(['icon', 'qr'].map((id) => new Promise((done) => {
      const img = document.getElementById(id);
      if (img.complete) done(img.naturalWidth > 0 ? 'loaded' : 'failed');
      img.onload = () => done('loaded');
      img.onerror = () => done('failed');
    }))));
    assert.deepEqual(loaded, ['failed', 'failed']);
    // That the service itself answers such loads with 403 (so that neither a
    // 200 nor a 404 tells the page anything) is checked by the server tests,
    // which send the browser's Sec-Fetch headers directly.

    const [navigation] = await Promise.all([
      page.waitForResponse((r) => r.url() === `${service}/`),
      page.click('#link'),
    ]);
    assert.equal(navigation.status(), 200);
    await page.getByRole('heading', { name: 'Overview' }).waitFor();
  });
});

describe('browser interface with an API token', () => {
  const stack = new Stack();
  const token = 'browser-test-token';
  let page;

  before(async () => {
    await stack.start({ token });
    page = stack.page;
    mkdirSync(screenshots, { recursive: true });
  });
  after(async () => { await stack.stop(); });

  test('the pages ask for the token once, then a session cookie opens everything', async () => {
    const first = await page.goto(stack.url + '/?history=pending');
    assert.equal(first.status(), 401);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Set up Veltrium Wallet' }).count(), 0);
    assert.deepEqual(await seriousViolations(page), []);
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 900 });
      await page.screenshot({ path: join(screenshots, `signin-${width}.png`), fullPage: true });
    }
    await page.setViewportSize({ width: 1280, height: 900 });

    await page.getByLabel('API token').fill('not-the-token');
    await page.getByRole('button', { name: 'Sign In' }).click();
    await page.getByRole('alert').waitFor();
    assert.equal((await page.getByRole('alert').textContent()).trim(), 'sign-in failed: wrong token');
    assert.deepEqual(await stack.context.cookies(stack.url), []);

    await page.getByLabel('API token').fill(token);
    await page.getByRole('button', { name: 'Sign In' }).click();
    // Back to the page first asked for.
    await page.waitForURL(`${stack.url}/?history=pending`);
    await page.getByRole('heading', { name: 'Set up Veltrium Wallet' }).waitFor();
    const cookies = await stack.context.cookies(stack.url);
    assert.equal(cookies.length, 1);
    assert.equal(cookies[0].name, 'vltwallet_session');
    assert.match(cookies[0].value, /^[0-9a-f]{64}$/);
    assert.equal(cookies[0].httpOnly, true);
    assert.equal(cookies[0].sameSite, 'Strict');
    assert.notEqual(cookies[0].value, token);
    assert.equal(await page.evaluate(() => document.cookie), '', 'scripts cannot read the session');

    // Forms, the QR image and the downloads work with the session alone.
    await page.getByRole('button', { name: 'Create Wallet' }).click();
    await page.waitForURL(/\/\?notice=Wallet\+created\.$/);
    const qr = await page.locator('#receive img').evaluate((img) => [img.complete, img.naturalWidth]);
    assert.deepEqual(qr, [true, 240]);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('link', { name: 'Download wallet.json' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'wallet.json');
    assert.match(readFileSync(await download.path(), 'utf8'), /"keys"/);
  });

  test('signing out ends the session', async () => {
    await page.goto(stack.url + '/');
    const old = (await stack.context.cookies(stack.url))[0].value;
    await page.getByRole('button', { name: 'Sign Out' }).click();
    await page.waitForURL(`${stack.url}/signin`);
    assert.deepEqual(await stack.context.cookies(stack.url), []);
    // The old id is worthless now, even when a browser sends it back.
    await stack.context.addCookies([{ name: 'vltwallet_session', value: old, url: stack.url }]);
    const again = await page.goto(stack.url + '/');
    assert.equal(again.status(), 401);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  });
});
