#!/bin/sh
# The embedding library as a host meets it: installs a build tree into a
# scratch prefix, checks that liborlamek.so exports exactly the public API,
# builds the installed example hosts against the CMake package (and host.c
# once more with pkg-config), runs them and the Python host, and compares
# what each prints with its expected output. Exits 77, skipped, for a build
# that makes no libraries (the sanitizer and fuzz builds).
# usage: check_embed.sh <build dir> <source dir>
set -eu
build=$1
source=$2
cache="$build/CMakeCache.txt"
if ! grep -qx 'ORLAMEK_EMBEDDING:INTERNAL=ON' "$cache"; then
  echo "check_embed: this build makes no libraries for embedding hosts"
  exit 77
fi
for tool in cc pkg-config python3 readelf nm c++filt; do
  command -v "$tool" >/dev/null || { echo "check_embed: $tool is missing (apt-get install gcc pkg-config python3)"; exit 1; }
done
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/p"
cmake --install "$build" --prefix "$prefix" >/dev/null
lib="$prefix/$(setting CMAKE_INSTALL_LIBDIR)"
examples="$prefix/share/doc/orlamek/examples/embed"
wanted="$source/examples/embed"
status=0

# The exports: the soname, and exactly the symbols of the static library's
# objects that the public headers make visible (ORLAMEK_API, orlamek_* and
# orlamek::), none of the standard library's template code and none of the
# private State; and every function orlamek_c.h declares is among them.
[ "$(readelf -d "$lib/liborlamek.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = liborlamek.so.1 ] ||
  { echo "liborlamek.so.1 does not carry the soname liborlamek.so.1"; status=1; }
readelf -sW "$lib/liborlamek.a" | awk '$5 != "LOCAL" && $6 == "DEFAULT" && $7 != "UND" {print $8}' |
  sort -u >"$scratch/visible"
c++filt <"$scratch/visible" | paste "$scratch/visible" - |
  awk -F '\t' '$2 ~ /^orlamek(_|::)/ && $2 !~ /::State::/ {print $1}' >"$scratch/public"
nm -D --defined-only "$lib/liborlamek.so.1" | awk '{print $3}' | sort -u >"$scratch/exported"
if ! cmp -s "$scratch/public" "$scratch/exported"; then
  echo "liborlamek.so exports other than the public API (< public, > exported):"
  diff "$scratch/public" "$scratch/exported" | c++filt || true
  status=1
fi
sed -n 's/^ORLAMEK_API [^(]*[ *]\(orlamek_[a-z_]*\)(.*/\1/p' "$source/include/orlamek/orlamek_c.h" | sort -u |
  comm -23 - "$scratch/exported" >"$scratch/missing"
if [ -s "$scratch/missing" ]; then
  echo "liborlamek.so lacks these functions of orlamek_c.h:"
  cat "$scratch/missing"
  status=1
fi

# Runs a host (the prefix's library first on the loader's path) and
# compares what it prints with an expected file.
check() {  # name, expected file, command...
  name=$1 expected=$2
  shift 2
  if ! LD_LIBRARY_PATH="$lib" "$@" >"$scratch/got" 2>&1; then
    echo "$name ended with a failure"
    status=1
  fi
  if ! cmp -s "$expected" "$scratch/got"; then
    echo "$name printed other than $(basename "$expected"):"
    diff "$expected" "$scratch/got" || true
    status=1
  fi
}

# The installed examples build as they stand, without a warning.
cmake -G "$(setting CMAKE_GENERATOR)" -S "$examples" -B "$scratch/hosts" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
      -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Wconversion -Werror" >"$scratch/hosts.log" 2>&1 &&
  cmake --build "$scratch/hosts" >>"$scratch/hosts.log" 2>&1 || { cat "$scratch/hosts.log"; exit 1; }
check host_cpp "$wanted/host.out" "$scratch/hosts/host_cpp"
check host_c "$wanted/host.out" "$scratch/hosts/host_c"
check host_c_static "$wanted/host.out" "$scratch/hosts/host_c_static"
if readelf -d "$scratch/hosts/host_c_static" | grep -q 'liborlamek\.so'; then
  echo "host_c_static needs liborlamek.so"
  status=1
fi

# host.c by the pkg-config file alone.
flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs orlamek)
# $flags unquoted: its words are the compiler's arguments.
cc -Wall -Wextra -Wpedantic -Werror "$examples/host.c" $flags -o "$scratch/host_pc"
check "host.c built with pkg-config" "$wanted/host.out" "$scratch/host_pc"

check host.py "$wanted/host.py.out" python3 "$examples/host.py" "$prefix"
exit $status
