#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the project.
set -euo pipefail
need=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have g++ || need+=(g++)
have clang++ || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
have valgrind || need+=(valgrind)
# The checks of formatting and of the Python package's types.
have clang-format || need+=(clang-format)
# Packaging: pkg-config for the install test; the Debian source package
# (debhelper, fakeroot), its checks (lintian, hardening-check from
# devscripts, abidiff from abigail-tools) and the clean root it is
# installed into (debootstrap).
have pkg-config || need+=(pkg-config)
have dpkg-shlibdeps || need+=(dpkg-dev)
have file || need+=(file)
have dh || need+=(debhelper)
have fakeroot || need+=(fakeroot)
have lintian || need+=(lintian)
have hardening-check || need+=(devscripts)
have abidiff || need+=(abigail-tools)
have debootstrap || need+=(debootstrap)
# The exporters: zip containers through minizip, the tests' XML through libxml2.
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/minizip/zip.h ] || need+=(libminizip-dev)
[ -f /usr/include/libxml2/libxml/parser.h ] || need+=(libxml2-dev)
# The page renderer: Pango and Cairo, the face it embeds, and the tests'
# readers of PDF (Poppler's tools, qpdf, and Poppler's library for the
# render fuzz target and the C interface's tests).
[ -f /usr/include/pango-1.0/pango/pangocairo.h ] || need+=(libpango1.0-dev)
[ -f /usr/include/cairo/cairo-pdf.h ] || need+=(libcairo2-dev)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need+=(fonts-dejavu-core)
have pdftotext || need+=(poppler-utils)
have qpdf || need+=(qpdf)
[ -f /usr/include/poppler/glib/poppler.h ] || need+=(libpoppler-glib-dev)
have python3 || need+=(python3)
# The Python package and its tests use Debian's own interpreter and packages.
py_has() { /usr/bin/python3 -c "import $1" >/dev/null 2>&1; }
py_has venv && py_has ensurepip || need+=(python3-venv)
py_has setuptools || need+=(python3-setuptools)
py_has wheel || need+=(python3-wheel)
# Python's headers: the package's maker of paragraphs and runs in C.
[ -f "$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_paths()["include"])' 2>/dev/null)/Python.h" ] ||
  need+=(python3-dev)
py_has pytest || need+=(python3-pytest)
py_has dask || need+=(python3-dask)
py_has distributed || need+=(python3-distributed)
py_has mypy || need+=(mypy)
if [ "${WORDMARC_BROWSER_TESTS:-1}" = 1 ]; then have chromium || need+=(chromium); fi
# The page (web/): its WebAssembly build, and the Debian sources it compiles.
if [ "${WORDMARC_WEB:-0}" = 1 ]; then
  have emcc || need+=(emscripten)
  have dpkg-source || need+=(dpkg-dev)
fi
if [ "${WORDMARC_OFFICE_TESTS:-1}" = 1 ]; then
  have soffice || need+=(libreoffice-writer-nogui)
  have pandoc || need+=(pandoc)
  have pdftotext || need+=(poppler-utils)
  # The LibreOffice extension: Debian's Python bridge and LibreOffice's Python loader.
  /usr/bin/python3 -c "import uno" >/dev/null 2>&1 || need+=(python3-uno)
  [ -f /usr/lib/libreoffice/program/pythonloader.py ] || need+=(libreoffice-script-provider-python)
  # The exports' face, so that their columns are what they are written for.
  [ -f /usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf ] || need+=(fonts-liberation)
  # The ODF 1.3 schema (compact syntax) ships with Emacs; jing reads it.
  have jing || need+=(jing)
  ls /usr/share/emacs/*/etc/schema/OpenDocument-schema-v1.3.rnc >/dev/null 2>&1 || need+=(emacs-common)
fi
# The desktop's file types: a private MIME database and gio to ask it.
have update-mime-database || need+=(shared-mime-info)
have gio || need+=(libglib2.0-bin)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "installing: ${need[*]}" >&2
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# The tests that play a second user of the machine (a hostile neighbour in a
# shared folder) take the uid of this unprivileged account.
if [ "$(id -u)" -eq 0 ] && ! getent passwd wordmarc-test >/dev/null; then
  useradd --system --no-create-home --shell /usr/sbin/nologin wordmarc-test
fi
