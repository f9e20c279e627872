#!/bin/sh
# installed.sh CMAKE BUILD_DIR PYTHON
# Installs the project into a temporary prefix and imports both modules from
# there alone: they must find the installed libtarvek.so through their rpath.
set -eu
cmake=$1
build=$2
python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work" >/dev/null
module=$(find "$work" -name tarvek.so)
test -n "$module"
env -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$module")" PYTHONDONTWRITEBYTECODE=1 "$python" - "$work" <<'PY'
import sys
import tarvek
import tarvekblackbox
prefix = sys.argv[1]
for module in (tarvek, tarvekblackbox):
    assert module.__file__.startswith(prefix), module.__file__
tarvek.Tarvek().delete()
tarvekblackbox.TarvekBlackBox().delete()
libraries = set(line.split()[-1] for line in open('/proc/self/maps') if 'libtarvek.so' in line)
assert libraries and all(path.startswith(prefix) for path in libraries), libraries
print 'installed modules import from %s' % prefix
PY
