#!/usr/bin/env bash
# Renders the branding images served under /static/branding/ from the one
# drawing src/web/static/branding/veltrium-mark.svg: the PNG icons, the
# multi-size .ico and the 1200x630 social card. The results are committed;
# run this again only after changing the drawing.
#
# Needs rsvg-convert (librsvg2-bin) and ImageMagick; installs them from the
# Debian archive when they are missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/src/web/static/branding"
mark="$dir/veltrium-mark.svg"

need=()
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
[[ -x /usr/bin/convert ]] || need+=(imagemagick)
if ((${#need[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 32 48 64 180 192 512; do
  rsvg-convert -w "$size" -h "$size" "$mark" -o "$dir/veltrium-icon-$size.png"
done

# The .ico carries the sizes Windows asks for, 16 to 256 pixels.
ico_parts=()
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" "$mark" -o "$work/ico-$size.png"
  ico_parts+=("$work/ico-$size.png")
done
/usr/bin/convert "${ico_parts[@]}" "$dir/veltrium-icon.ico"

# The social card places the same drawing, nested, beside the product name.
nested=$(sed -e '1s|<svg [^>]*>|<svg x="120" y="165" width="300" height="300" viewBox="0 0 512 512">|' "$mark")
cat >"$work/card.svg" <<CARD
<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="630" viewBox="0 0 1200 630">
  <defs>
    <linearGradient id="card-page" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#f2f6f9"/>
      <stop offset="1" stop-color="#dde7ee"/>
    </linearGradient>
  </defs>
  <rect width="1200" height="630" fill="url(#card-page)"/>
  <rect x="60" y="60" width="1080" height="510" rx="36" fill="#ffffff" stroke="#d3dde5" stroke-width="2"/>
  $nested
  <text x="478" y="286" font-family="DejaVu Sans, sans-serif" font-weight="bold" font-size="66" fill="#14222e">Veltrium Wallet</text>
  <rect x="484" y="322" width="128" height="8" rx="4" fill="#0f7a55"/>
  <text x="482" y="392" font-family="DejaVu Sans, sans-serif" font-size="34" fill="#435463">A light wallet for VLT,</text>
  <text x="482" y="440" font-family="DejaVu Sans, sans-serif" font-size="34" fill="#435463">kept on your own computer.</text>
</svg>
CARD
rsvg-convert -w 1200 -h 630 "$work/card.svg" -o "$dir/veltrium-social-card-1200x630.png"

echo "make-icons: wrote $(cd "$dir" && ls veltrium-icon* veltrium-social-card* | tr '\n' ' ')"

# The desktop client's window icon and its Windows icon group.
rsvg-convert -w 256 -h 256 "$mark" -o "$root/desktop/resources/veltrium-icon-256.png"
cp "$dir/veltrium-icon.ico" "$root/desktop/resources/vltwallet-qt.ico"
