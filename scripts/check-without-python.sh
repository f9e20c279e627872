#!/usr/bin/env bash
# Builds the library and the program on a machine without Python 2.7, as far
# as CMake can tell: the Python root points nowhere and no pyenv is on the
# path. Configure must report the two modules skipped, and the program must
# build and solve the main example. The tree is build/nopython.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/nopython
rm -rf "$dir"
log=$(env PATH=/usr/local/bin:/usr/bin:/bin PYENV_ROOT=/nonexistent HOME=/nonexistent \
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEK_TESTS=OFF \
  -DTARVEK_PYTHON2_ROOT=/nonexistent/python2.7 2>&1)
echo "$log" | grep "Python modules"
echo "$log" | grep -q "Python modules tarvek and tarvekblackbox: skipped" || {
  echo "check-without-python: configure did not report the Python modules skipped" >&2
  exit 1
}
cmake --build "$dir" -j "${TARVEK_JOBS:-$(nproc)}" --target tarvek tarvek_program >/dev/null
test ! -e "$dir/wrappers/python/tarvek.so"
"$dir/bin/tarvek" examples/knapsack.qzp qzTimeLimit=1 qzVerbosity=0 | tail -n 3
echo "check-without-python: the library and the program build without Python 2.7"
