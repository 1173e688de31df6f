#!/bin/sh
# Builds the .deb of a build tree with CPack, checks that it holds what a
# user needs (the command, its man page, the guide, the examples and the
# editor files), then installs into a scratch prefix and runs an installed
# example there, comparing its output with the example's expected output.
# usage: check_package.sh <build dir> <source dir>
set -eu
build=$1
source=$2
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "check_package: $tool is missing (apt-get install dpkg-dev cmake)"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cd "$build"
cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/deb/orlamek_*.deb)
dpkg-deb -c "$deb" >"$scratch/contents"
status=0
for file in ./usr/bin/orlamek ./usr/share/man/man1/orlamek.1 ./usr/share/doc/orlamek/language.md \
            ./usr/share/doc/orlamek/examples/recursion.olk ./usr/share/orlamek/orlamek.tmLanguage.json \
            ./usr/share/orlamek/vim/syntax/orlamek.vim ./usr/share/orlamek/vim/ftdetect/orlamek.vim; do
  if ! grep -q " $file\$" "$scratch/contents"; then
    echo "the package lacks $file"
    status=1
  fi
done
[ "$(dpkg-deb -f "$deb" Package)" = orlamek ] || { echo "the package is not named orlamek"; status=1; }

prefix="$scratch/p"
cmake --install . --prefix "$prefix" >/dev/null
example="$prefix/share/doc/orlamek/examples/recursion.olk"
"$prefix/bin/orlamek" "$example" </dev/null | sed '1,/^Interpreting /d' >"$scratch/got"
sed '1,/^Interpreting /d' "$source/examples/recursion.out" >"$scratch/wanted"
if ! cmp -s "$scratch/got" "$scratch/wanted"; then
  echo "the installed example's output differs:"
  diff "$scratch/wanted" "$scratch/got" || true
  status=1
fi
exit $status
