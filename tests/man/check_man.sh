#!/bin/sh
# Renders a man page with groff and fails on any formatter warning, on a
# missing section heading or on a byte outside printable ASCII. When mandoc
# is installed its lint check must pass too (it is optional: groff is the
# formatter CI installs).
# usage: check_man.sh <page>
set -u
page=${1:?usage: check_man.sh <page>}
[ -r "$page" ] || { echo "check_man: cannot read $page"; exit 1; }
command -v groff >/dev/null 2>&1 || {
  echo "check_man: groff is missing (Debian: apt-get install groff-base)"
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# Every warning groff knows (-ww); -z formats without writing the result.
if ! groff -man -Tutf8 -ww -z "$page" 2>"$scratch/groff.err"; then
  echo "check_man: groff failed on $page"
  status=1
fi
if [ -s "$scratch/groff.err" ]; then
  echo "check_man: groff warnings for $page:"
  cat "$scratch/groff.err"
  status=1
fi

# The sections the page must have, each as a .SH line (quoted or not).
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "THE LANGUAGE IN BRIEF" "EXIT STATUS" FILES LIMITS \
               EXAMPLES "SEE ALSO"; do
  if ! grep -Eq "^\.SH +(\"$heading\"|$heading) *\$" "$page"; then
    echo "check_man: $page lacks the section $heading"
    status=1
  fi
done

# Plain ASCII keeps the page portable between formatters (use roff escapes).
if LC_ALL=C grep -n '[^	 -~]' "$page" >"$scratch/nonascii"; then
  echo "check_man: $page holds bytes outside printable ASCII:"
  cat "$scratch/nonascii"
  status=1
fi

if command -v mandoc >/dev/null 2>&1; then
  if ! mandoc -T lint -W warning "$page" >"$scratch/mandoc.out" 2>&1 || [ -s "$scratch/mandoc.out" ]; then
    echo "check_man: mandoc lint for $page:"
    cat "$scratch/mandoc.out"
    status=1
  fi
fi

[ $status -eq 0 ] && echo "check_man: $page renders without warnings"
exit $status
