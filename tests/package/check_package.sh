#!/bin/sh
# Builds the .deb of a build tree with CPack, checks that it holds what a
# user needs (the command, its man page, the guide, the examples and the
# editor files, and where the build makes them the libraries for embedding
# hosts with their headers, CMake package, pkg-config file and the shlibs
# and ldconfig entries), then installs into a scratch prefix, checks the
# libraries' files there too and runs an installed example, comparing its
# output with the example's expected output.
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
# The embedding libraries' files, relative to the prefix, where the build
# makes them.
embedded=
if grep -qx 'ORLAMEK_EMBEDDING:INTERNAL=ON' CMakeCache.txt; then
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' CMakeCache.txt)
  embedded="$libdir/liborlamek.so.1.0.0 $libdir/liborlamek.so.1 $libdir/liborlamek.so $libdir/liborlamek.a
            include/orlamek/orlamek.h include/orlamek/orlamek_c.h $libdir/cmake/orlamek/orlamekConfig.cmake
            $libdir/cmake/orlamek/orlamekConfigVersion.cmake $libdir/cmake/orlamek/orlamekTargets.cmake
            $libdir/pkgconfig/orlamek.pc share/doc/orlamek/examples/embed/CMakeLists.txt"
fi
cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/deb/orlamek_*.deb)
dpkg-deb -c "$deb" >"$scratch/contents"
status=0
for file in ./usr/bin/orlamek ./usr/bin/orlamek-check ./usr/bin/orlamek-lsp ./usr/share/man/man1/orlamek.1 \
            ./usr/share/doc/orlamek/language.md ./usr/share/doc/orlamek/editors.md \
            ./usr/share/doc/orlamek/examples/recursion.olk ./usr/share/orlamek/orlamek.tmLanguage.json \
            ./usr/share/orlamek/vim/syntax/orlamek.vim ./usr/share/orlamek/vim/ftdetect/orlamek.vim \
            ./usr/share/orlamek/vscode/package.json ./usr/share/orlamek/vscode/syntaxes/orlamek.tmLanguage.json \
            $(for file in $embedded; do echo "./usr/$file"; done); do
  # a symbolic link is listed as "name -> target"
  if ! grep -q " $file\( -> .*\)\?\$" "$scratch/contents"; then
    echo "the package lacks $file"
    status=1
  fi
done
[ "$(dpkg-deb -f "$deb" Package)" = orlamek ] || { echo "the package is not named orlamek"; status=1; }
# The shared library is known to dpkg-shlibdeps and ldconfig runs after the
# package is installed; the pkg-config file names the package's prefix.
if [ -n "$embedded" ]; then
  dpkg-deb -I "$deb" shlibs | grep -q '^liborlamek 1 orlamek (>= ' || { echo "the package has no shlibs entry"; status=1; }
  dpkg-deb -I "$deb" postinst | grep -q 'ldconfig' || { echo "the package does not run ldconfig"; status=1; }
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/$libdir/pkgconfig/orlamek.pc" | grep -qx 'prefix=/usr' ||
    { echo "the package's orlamek.pc does not name the prefix /usr"; status=1; }
fi

prefix="$scratch/p"
cmake --install . --prefix "$prefix" >/dev/null
for file in $embedded; do
  [ -e "$prefix/$file" ] || { echo "the scratch install lacks $file"; status=1; }
done
if [ -n "$embedded" ] && ! grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/orlamek.pc"; then
  echo "the scratch install's orlamek.pc does not name its prefix"
  status=1
fi
example="$prefix/share/doc/orlamek/examples/recursion.olk"
"$prefix/bin/orlamek" "$example" </dev/null | sed '1,/^Interpreting /d' >"$scratch/got"
sed '1,/^Interpreting /d' "$source/examples/recursion.out" >"$scratch/wanted"
if ! cmp -s "$scratch/got" "$scratch/wanted"; then
  echo "the installed example's output differs:"
  diff "$scratch/wanted" "$scratch/got" || true
  status=1
fi
exit $status
