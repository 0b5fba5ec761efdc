#!/usr/bin/env bash
# Runs the browser tests against a built tree:  tests/browser/run.sh <builddir>
# Installs the locked npm packages (playwright-core, axe-core), then drives
# Debian's /usr/bin/chromium headless. Screenshots land in
# tests/browser/screenshots/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/test}" && pwd)
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
VLT_BUILD_DIR="$build" node --test --test-concurrency=1
