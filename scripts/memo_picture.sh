#!/usr/bin/env bash
# Makes docs/images/memo-odt.png: the memo's first ODT page as LibreOffice
# renders it, beside its `wordmarc text --expand-tabs`.
# usage: scripts/memo_picture.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wordmarc=$build/bin/wordmarc
"$wordmarc" make "$root/samples/memo.wms" -o "$work/memo.wm"
"$wordmarc" odt "$work/memo.wm" -o "$work/memo.odt"
HOME=$work soffice --headless --convert-to pdf --outdir "$work" "$work/memo.odt" >/dev/null
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/memo.pdf" "$work/page"
text=$("$wordmarc" text --expand-tabs "$work/memo.wm" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/\f//g')
cat >"$work/side.html" <<HTML
<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { margin: 0; display: flex; gap: 16px; padding: 16px; background: #e8e8e8;
       font: 13px sans-serif; }
figure { margin: 0; } figcaption { margin-bottom: 6px; color: #333; }
img { box-shadow: 0 1px 4px #888; display: block; }
pre { margin: 0; padding: 12px; background: #fff; font: 11px "Liberation Mono", monospace;
      width: 64ch; white-space: pre-wrap;
      box-shadow: 0 1px 4px #888; }
</style></head><body>
<figure><figcaption>wordmarc odt, opened in LibreOffice</figcaption><img src="page.png"></figure>
<figure><figcaption>wordmarc text --expand-tabs (its long lines wrapped here)</figcaption><pre>$text</pre></figure>
</body></html>
HTML
chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" \
  --hide-scrollbars --window-size=1220,760 --screenshot="$root/docs/images/memo-odt.png" \
  "file://$work/side.html" 2>/dev/null
echo "wrote docs/images/memo-odt.png"
