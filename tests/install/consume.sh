#!/bin/sh
# consume.sh CMAKE BUILD_DIR CONSUMER_SOURCE GENERATOR [FLAGS]
# FLAGS are added to every consumer's compile and link (a sanitized library
# needs the sanitizer runtimes in the program).
set -eu
cmake=$1
build=$2
source=$3
generator=$4
flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

echo "== .NET declarations beside their library"
net=$(find "$prefix" -name libtarveknativenet.so)
test -n "$net"
test -s "$(dirname "$net")/TarvekNative.cs"

echo "== find_package(Tarvek)"
"$cmake" -S "$source" -B "$work/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
"$cmake" --build "$work/build" >/dev/null
"$work/build/consumer_c"
"$work/build/consumer_cpp"

echo "== pkg-config"
export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name tarvek.pc)")"
libdir=$(pkg-config --variable=libdir tarvek)
cc -std=c99 -Wall -Wextra -Werror $flags "$source/consumer.c" -o "$work/pc_c" $(pkg-config --cflags --libs tarvek) -Wl,-rpath,"$libdir"
c++ -std=c++17 -Wall -Wextra -Werror $flags "$source/consumer.cpp" -o "$work/pc_cpp" $(pkg-config --cflags --libs tarvek) -Wl,-rpath,"$libdir"
"$work/pc_c"
"$work/pc_cpp"
