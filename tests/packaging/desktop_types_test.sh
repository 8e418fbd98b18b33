#!/usr/bin/env bash
# The desktop's file types as the program's package installs them, into a
# scratch root: file(1) names a document with the magic entry, a private
# shared-mime-info database built from the XML types it by content, and
# (with `thumbnails`) the thumbnailer's command writes a PNG of the size asked.
# usage: desktop_types_test.sh BUILD_DIR SOURCE_DIR [thumbnails]
set -euo pipefail
build=$(cd "$1" && pwd)
wordmarc=$build/bin/wordmarc
skip() {
  if [ "${WORDMARC_CI:-}" = 1 ]; then echo "FAIL: $1 is not installed, and CI installs $2"; exit 1; fi
  echo "skipped: $1 is not installed (apt-get install $2)"
  exit 77
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
check() { # description, then the command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}

cmake --install "$build" --component program --prefix "$scratch/usr" >/dev/null
share=$scratch/usr/share
docs=$scratch/docs
mkdir "$docs"
cp "$build/samples/memo.wm" "$docs/memo.wm"
cp "$docs/memo.wm" "$docs/memo_copy"
printf 'A letter.\n{page}\n{indent 2}Second page.\n' >"$docs/letter.wms"
"$wordmarc" make "$docs/letter.wms" -o "$docs/letter"
printf '\211PNG\r\n\032\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\10\6\0\0\0\37\25\304\211' >"$docs/picture"
printf 'Plain notes, no document.\n' >"$docs/notes"

if [ "${3:-}" = thumbnails ]; then
  thumbnailer=$share/thumbnailers/wordmarc.thumbnailer
  check "the thumbnailer is installed for application/x-wordmarc" grep -qx 'MimeType=application/x-wordmarc;' "$thumbnailer"
  if ! "$wordmarc" png --help >/dev/null 2>&1; then
    echo "skipped: this wordmarc has no png command yet; the thumbnailer runs it"
    exit 77
  fi
  command -v python3 >/dev/null || skip python3 python3
  exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
  for size in 128 256; do
    out=$scratch/thumb-$size.png
    # The file manager's substitutions: %s the size, %o the output, %i the input.
    command=${exec_line//%s/$size}
    command=${command//%o/$out}
    command=${command//%i/$docs/memo_copy}
    (PATH=$build/bin:$PATH && eval "$command")
    width=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(struct.unpack(">I", d[16:20])[0])' "$out")
    check "the thumbnailer writes a PNG $size pixels wide ($width)" [ "$width" = "$size" ]
  done
  exit $fail
fi

command -v file >/dev/null || skip file file
command -v update-mime-database >/dev/null || skip update-mime-database shared-mime-info
command -v gio >/dev/null || skip gio libglib2.0-bin

magic=$share/wordmarc/wordmarc.magic
for doc in memo.wm memo_copy letter; do
  check "file -m names $doc" grep -q ': WordMARC document$' <<<"$(file -m "$magic" "$docs/$doc")"
  check "file --mime-type of $doc" [ "$(file -b --mime-type -m "$magic" "$docs/$doc")" = application/x-wordmarc ]
done
for other in picture notes; do
  check "file -m leaves $other alone" [ "$(file -b --mime-type -m "$magic" "$docs/$other")" != application/x-wordmarc ]
done

# A private MIME database: the system's types and the installed XML.
data=$scratch/data
mkdir -p "$data/mime/packages"
cp "$share/mime/packages/wordmarc.xml" "$data/mime/packages/"
update-mime-database "$data/mime"
type_of() {
  XDG_DATA_HOME=$data XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
check "the MIME database types memo.wm" [ "$(type_of "$docs/memo.wm")" = application/x-wordmarc ]
for doc in memo_copy letter; do
  check "the MIME database types $doc, without an extension, by content" [ "$(type_of "$docs/$doc")" = application/x-wordmarc ]
done
for other in picture notes; do
  check "the MIME database does not take $other ($(type_of "$docs/$other"))" [ "$(type_of "$docs/$other")" != application/x-wordmarc ]
done
check "the MIME type has its comment" grep -q '<comment>WordMARC document</comment>' "$data/mime/application/x-wordmarc.xml"
exit $fail
