#!/bin/sh
# Runs Neovim headless against the language server:
#   run_nvim.sh ORLAMEK_LSP DIRECTORY_OF_THIS_SCRIPT
# and shows what it saw. Exit 77 (skipped) where nvim is not installed; a
# Neovim that hangs is stopped after 60 seconds.
server=$1
here=$2
command -v nvim >/dev/null 2>&1 || { echo "nvim is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/sample.olk" "$work/sample.olk"
# Neovim's own files (its LSP log, shada) go to the scratch directory.
ORLAMEK_LSP=$server ORLAMEK_SCRIPT=$work/sample.olk ORLAMEK_RESULT=$work/result.txt \
  XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work XDG_CACHE_HOME=$work \
  timeout 60 nvim --headless --clean -u "$here/init.lua" </dev/null >"$work/nvim.out" 2>&1
status=$?
cat "$work/result.txt" 2>/dev/null || { echo "Neovim wrote no result:"; cat "$work/nvim.out"; }
[ "$status" -eq 0 ] && exit 0
echo "Neovim ended with $status"
[ -f "$work/nvim/lsp.log" ] && tail -20 "$work/nvim/lsp.log"
exit 1
