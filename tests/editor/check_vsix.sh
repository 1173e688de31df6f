#!/bin/sh
# Packages the VS Code extension with the build's orlamek_vscode target and
# checks the .vsix: the manifest names the language, the grammar and the
# server settings with the project's version; the grammar is the one the
# build writes; the language configuration's remarks and indentation rules
# work as JavaScript regular expressions; the runtime packages are inside
# and the lock, the packager and tests are not. Then extension.js from the
# .vsix runs under a stand-in for VS Code and its language client: it starts
# the configured server over stdio, starts it again when the settings change
# and stops it on deactivation. The shipped language client also loads.
# Exit 77 (skipped) where the build found no npm or node.
# usage: check_vsix.sh <cmake> <build dir> <project version> <npm> <node> <python3>
set -eu
cmake=$1
build=$2
version=$3
npm=$4
node=$5
python=$6
case "$npm:$node" in
  :* | *: | *-NOTFOUND*) echo "check_vsix: the build found no npm or node; skipped"; exit 77 ;;
esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$cmake" --build "$build" --target orlamek_vscode >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; echo "check_vsix: the orlamek_vscode target failed"; exit 1; }
vsix="$build/editor/orlamek-$version.vsix"
[ -f "$vsix" ] || { echo "check_vsix: $vsix was not written"; exit 1; }

"$python" - "$vsix" "$version" "$build/editor/files/orlamek.tmLanguage.json" "$scratch/x" <<'PY'
import json, sys, zipfile
vsix, version, grammar_path, out = sys.argv[1:]
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
with zipfile.ZipFile(vsix) as z:
    names = z.namelist()
    def read(name):
        return z.read("extension/" + name)
    for name in ("package.json", "extension.js", "language-configuration.json",
                 "syntaxes/orlamek.tmLanguage.json", "node_modules/vscode-languageclient/package.json"):
        check("extension/" + name in names, "the .vsix lacks extension/" + name)
    if failures:
        sys.exit("\n".join(failures))
    manifest = json.loads(read("package.json"))
    check(manifest["name"] == "orlamek", "the extension is not named orlamek")
    check(manifest["version"] == version, f"the extension's version {manifest['version']} is not {version}")
    check(manifest["main"] == "./extension.js", "main is not ./extension.js")
    check("onLanguage:orlamek" in manifest["activationEvents"], "no activation on the language")
    check(manifest["contributes"]["languages"] == [{
        "id": "orlamek", "aliases": ["ORLAMEK", "orlamek"], "extensions": [".olk"],
        "configuration": "./language-configuration.json"}], "the language contribution differs")
    grammar_bytes = open(grammar_path, "rb").read()
    check(manifest["contributes"]["grammars"] == [{
        "language": "orlamek", "scopeName": json.loads(grammar_bytes)["scopeName"],
        "path": "./syntaxes/orlamek.tmLanguage.json"}], "the grammar contribution differs")
    settings = manifest["contributes"]["configuration"]["properties"]
    check(settings["orlamek.server.path"]["default"] == "orlamek-lsp", "orlamek.server.path's default")
    check(settings["orlamek.server.args"]["default"] == [], "orlamek.server.args's default")
    check(read("syntaxes/orlamek.tmLanguage.json") == grammar_bytes, "the grammar is not the build's")
    configuration = json.loads(read("language-configuration.json"))
    check(configuration["comments"] == {"blockComment": ["{", "}"]}, "remarks are not { }")
    # Only runtime packages: no lock, no packager, nothing of tests.
    check("extension/package-lock.json" not in names, "the .vsix holds package-lock.json")
    check(not any(n.startswith("extension/node_modules/@vscode/") for n in names), "the .vsix holds vsce")
    noise = [n for n in names if "/test/" in n or "/tests/" in n or n.endswith((".ts", ".map"))]
    check(not noise, "the .vsix holds tests or sources: " + ", ".join(noise[:5]))
    z.extractall(out)
if failures:
    sys.exit("\n".join(failures))
PY

cd "$scratch/x/extension"
"$node" - <<'JS'
'use strict';
const assert = require('assert');
const Module = require('module');
const path = require('path');

// The language configuration's indentation rules, as VS Code compiles them.
const rules = require('./language-configuration.json').indentationRules;
const increase = new RegExp(rules.increaseIndentPattern.pattern, rules.increaseIndentPattern.flags);
const decrease = new RegExp(rules.decreaseIndentPattern.pattern, rules.decreaseIndentPattern.flags);
for (const line of ['PROCEDURE Main', '  if (a > b)', 'Else', 'while (x)', 'FOR i := 1 TO 3', 'repeat',
                    'LOCAL', 'FUNCTION F(x : INTEGER) : REAL'])
  assert(increase.test(line), `no indent after "${line}"`);
for (const line of ['IF (a) WRITELN(1) ENDIF', 'LOCAL x : INTEGER ENDVAR', 'x := 1', 'Ending := 2', 'REPEAT x := x + 1 UNTIL (x > 3)'])
  assert(!increase.test(line), `an indent after "${line}"`);
for (const line of ['ENDPROC', '  endif', 'ELSE', 'WEND', 'UNTIL (x)', 'EndVar', 'ENDFUNC', 'ENDFOR'])
  assert(decrease.test(line), `"${line}" is not unindented`);
for (const line of ['Ending := 2', 'x := 1', 'ELSEWHERE := 1'])
  assert(!decrease.test(line), `"${line}" is unindented`);

// A stand-in for VS Code: settings, the configuration event, commands.
const settings = { path: '/opt/olk/bin/orlamek-lsp', args: ['--log', 'x'] };
const listeners = [];
const vscode = {
  workspace: {
    getConfiguration: (section) => {
      assert.strictEqual(section, 'orlamek.server');
      return { get: (key) => settings[key] };
    },
    onDidChangeConfiguration: (listener) => { listeners.push(listener); return { dispose() {} }; },
  },
  commands: { registerCommand: (name, run) => ({ name, run, dispose() {} }) },
  window: { showErrorMessage: (text) => { throw new Error('unexpected error message: ' + text); } },
};
// A stand-in for the language client that records what it is asked.
const clients = [];
class LanguageClient {
  constructor(id, name, serverOptions, clientOptions) {
    Object.assign(this, { id, name, serverOptions, clientOptions, state: 'new' });
    clients.push(this);
  }
  start() { this.state = 'running'; return Promise.resolve(); }
  stop() { this.state = 'stopped'; return Promise.resolve(); }
}
const client = { LanguageClient, TransportKind: { stdio: 'stdio-kind', ipc: 'ipc-kind' } };
const load = Module._load;
Module._load = function (request, parent, isMain) {
  if (request === 'vscode') return vscode;
  if (request === 'vscode-languageclient/node') return client;
  return load.call(this, request, parent, isMain);
};

(async () => {
  const extension = require('./extension.js');
  const context = { subscriptions: [] };
  await extension.activate(context);
  assert.strictEqual(clients.length, 1);
  const [first] = clients;
  assert.strictEqual(first.state, 'running');
  assert.deepStrictEqual(first.serverOptions.run,
                         { command: '/opt/olk/bin/orlamek-lsp', args: ['--log', 'x'], transport: 'stdio-kind' });
  assert.deepStrictEqual(first.clientOptions.documentSelector, [{ language: 'orlamek' }]);
  const restart = context.subscriptions.find((s) => s.name === 'orlamek.restartServer');
  assert(restart, 'no restart command');

  // Other settings leave the server alone; its own start it again.
  listeners.forEach((l) => l({ affectsConfiguration: (s) => s === 'editor' }));
  settings.path = undefined;
  settings.args = [];
  listeners.forEach((l) => l({ affectsConfiguration: (s) => s === 'orlamek.server' || s === 'orlamek' }));
  await new Promise((resolve) => setImmediate(resolve));
  assert.strictEqual(clients.length, 2, 'the settings change did not start one new server');
  assert.strictEqual(first.state, 'stopped', 'the old server still runs');
  assert.strictEqual(clients[1].state, 'running');
  assert.deepStrictEqual(clients[1].serverOptions.run, { command: 'orlamek-lsp', args: [], transport: 'stdio-kind' });
  await extension.deactivate();
  assert.strictEqual(clients[1].state, 'stopped', 'deactivate left the server running');

  // The shipped language client loads with all it needs, under a VS Code
  // that answers every name with something callable.
  const anything = new Proxy(function () {}, {
    get: (target, key) => (key === 'prototype' ? {} : key === Symbol.toPrimitive ? () => '' : anything),
    apply: () => anything,
    construct: () => ({}),
  });
  Module._load = function (request, parent, isMain) {
    if (request === 'vscode') return anything;
    return load.call(this, request, parent, isMain);
  };
  const real = require(path.resolve('node_modules/vscode-languageclient/node'));
  assert.strictEqual(typeof real.LanguageClient, 'function');
  assert.strictEqual(real.TransportKind.stdio, 0);
})().catch((error) => { console.error(error); process.exit(1); });
JS
echo "check_vsix: $vsix is complete and its extension starts the configured server"
