// The ORLAMEK extension's running part: the language client. Highlighting
// and the editing rules are declared in package.json; this starts the
// language server (the orlamek.server.path command, orlamek-lsp by default)
// over stdio for ORLAMEK documents, starts it again when its settings change
// or on the restart command, and stops it when the extension is deactivated.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;
// Starts and stops run one after another, so that a quick series of
// settings changes never leaves two servers running.
let pending = Promise.resolve();

function serverCommand() {
  const settings = vscode.workspace.getConfiguration('orlamek.server');
  const command = settings.get('path') || 'orlamek-lsp';
  const args = settings.get('args');
  return { command, args: Array.isArray(args) ? args.map(String) : [], transport: TransportKind.stdio };
}

async function startClient() {
  const server = serverCommand();
  client = new LanguageClient(
    'orlamek',
    'ORLAMEK Language Server',
    { run: server, debug: server },
    { documentSelector: [{ language: 'orlamek' }] });
  try {
    await client.start();
  } catch (error) {
    const reason = error && error.message ? error.message : String(error);
    vscode.window.showErrorMessage(
      `ORLAMEK: the language server "${server.command}" did not start (${reason}). ` +
      'Set orlamek.server.path to the orlamek-lsp program.');
  }
}

async function stopClient() {
  const running = client;
  client = undefined;
  if (!running) return;
  try {
    await running.stop();
  } catch {
    // A server that never started has nothing to stop.
  }
}

function queue(step) {
  pending = pending.then(step, step);
  return pending;
}

function restart() {
  return queue(async () => {
    await stopClient();
    await startClient();
  });
}

function activate(context) {
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('orlamek.server')) restart();
    }),
    vscode.commands.registerCommand('orlamek.restartServer', restart));
  return queue(startClient);
}

function deactivate() {
  return queue(stopClient);
}

module.exports = { activate, deactivate };
