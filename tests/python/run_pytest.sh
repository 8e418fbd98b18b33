#!/usr/bin/env bash
# Runs pytest files against the package as a user has it: installed from this
# tree, with the libraries of BUILD_DIR, into a virtual environment of
# Debian's own Python (made again, under a lock, whenever the package's
# sources or the libraries change).
# usage: run_pytest.sh BUILD_DIR TEST_FILE... [pytest options]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
package=$(cd "$(dirname "$0")/../../python" && pwd)
python=/usr/bin/python3

# Without Debian's Python packages the tests cannot run: that is a failure in
# CI, which installs them, and a visible skip (ctest status 77) by hand.
skip() {
  if [ -n "${CI:-}${WORDMARC_CI:-}" ]; then
    echo "FAIL: $* (scripts/deps.sh installs it)" >&2
    exit 1
  fi
  echo "SKIP: $* (bash scripts/deps.sh installs it)"
  exit 77
}
[ -x "$python" ] || skip "Debian's $python is missing"
for module in venv ensurepip setuptools wheel pytest dask distributed; do
  "$python" -c "import $module" 2>/dev/null || skip "$python cannot import $module"
done

libraries=(libwordmarc-host.so libwordmarc.so libhost_memory.so libhost_options.so)
venv=$build/python-venv
stamp=$(
  cd "$package"
  sha1sum pyproject.toml setup.py wordmarc/*.py wordmarc/*.c wordmarc/*.pyi
  cd "$build/bin"
  sha1sum "${libraries[@]}"
)
stamp=$(sha1sum <<<"$stamp")
(
  flock 9
  if [ "$(cat "$venv/.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$venv"
    "$python" -m venv --system-site-packages "$venv"
    # Built from a copy, so that the source tree gets no build folders.
    copy=$(mktemp -d)
    trap 'rm -rf "$copy"' EXIT
    cp -r "$package/pyproject.toml" "$package/setup.py" "$package/wordmarc" "$copy/"
    WORDMARC_BUILD_BIN=$build/bin "$venv/bin/pip" install --quiet --no-build-isolation --no-deps --disable-pip-version-check \
      --no-index "$copy" >"$build/python-install.log" 2>&1 || {
      cat "$build/python-install.log" >&2
      exit 1
    }
    echo "$stamp" >"$venv/.stamp"
  fi
) 9>"$build/python-venv.lock"

args=()
for arg in "$@"; do
  if [ -e "$arg" ]; then args+=("$(realpath "$arg")"); else args+=("$arg"); fi
done
export WORDMARC_BUILD_DIR=$build
# Away from the source tree, so that `import wordmarc` finds the installed copy.
cd "$build"
exec "$venv/bin/python" -m pytest -p no:cacheprovider -q -rs "${args[@]}"
