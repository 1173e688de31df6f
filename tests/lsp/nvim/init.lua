-- A headless Neovim (0.7 or later) as an editor of ORLAMEK scripts: it
-- starts the language server, opens the script, waits for its diagnostic,
-- asks for the outline, a definition and hovers, writes what it saw to
-- $ORLAMEK_RESULT and quits with 0 only if every answer was the expected one.
local server = os.getenv('ORLAMEK_LSP')
local script = os.getenv('ORLAMEK_SCRIPT')
local result = os.getenv('ORLAMEK_RESULT')
local timeout = 10000

local report = {}
local failures = 0

local function expect(what, ok, seen)
  table.insert(report, (ok and 'ok   ' or 'FAIL ') .. what .. (seen ~= nil and (': ' .. vim.inspect(seen, { newline = ' ', indent = '' })) or ''))
  if not ok then failures = failures + 1 end
  return ok
end

local function request(bufnr, client_id, method, params)
  local answers = vim.lsp.buf_request_sync(bufnr, method, params, timeout)
  local answer = answers and answers[client_id]
  if not expect(method .. ' is answered', answer ~= nil and answer.err == nil and answer.error == nil,
                answer and (answer.err or answer.error)) then
    return nil
  end
  return answer.result
end

local function at(bufnr, line, character)
  return { textDocument = vim.lsp.util.make_text_document_params(bufnr),
           position = { line = line, character = character } }
end

local function hover_text(answer)
  if type(answer) ~= 'table' or type(answer.contents) ~= 'table' then return '' end
  return answer.contents.value or ''
end

local function run()
  vim.cmd('edit ' .. vim.fn.fnameescape(script))
  local bufnr = vim.api.nvim_get_current_buf()
  local client_id = vim.lsp.start_client({
    name = 'orlamek',
    cmd = { server },
    root_dir = vim.fn.fnamemodify(script, ':h'),
  })
  if not expect('the server starts', client_id ~= nil) then return end
  vim.lsp.buf_attach_client(bufnr, client_id)

  -- The diagnostic arrives once the server is initialized and has the text.
  local arrived = vim.wait(timeout, function() return #vim.diagnostic.get(bufnr) > 0 end, 20)
  if expect('a diagnostic arrives', arrived) then
    local d = vim.diagnostic.get(bufnr)[1]
    expect('it is an error at FOO', d.lnum == 8 and d.col == 2 and d.severity == vim.diagnostic.severity.ERROR,
           { d.lnum, d.col, d.severity })
    expect('it is the interpreter\'s message', d.message:find('Illegal Statement', 1, true) ~= nil, d.message)
  end

  local symbols = request(bufnr, client_id, 'textDocument/documentSymbol',
                          { textDocument = vim.lsp.util.make_text_document_params(bufnr) })
  local names = {}
  for _, symbol in ipairs(symbols or {}) do names[string.upper(symbol.name)] = symbol end
  expect('the outline holds Twice, MAIN and Total', names.TWICE and names.MAIN and names.TOTAL,
         vim.tbl_keys(names))
  expect('Twice spans its lines', names.TWICE ~= nil and names.TWICE.range.start.line == 1
         and names.TWICE.range['end'].line == 3, names.TWICE and names.TWICE.range)

  local definition = request(bufnr, client_id, 'textDocument/definition', at(bufnr, 7, 12))
  local location = type(definition) == 'table' and (definition.uri and definition or definition[1]) or nil
  expect('Twice leads to its header', location ~= nil and location.range.start.line == 1
         and location.range.start.character == 9, location)

  local builtin = hover_text(request(bufnr, client_id, 'textDocument/hover', at(bufnr, 9, 11)))
  expect('sqrt shows its signature', builtin:find('sqrt(X: REAL): REAL', 1, true) ~= nil, builtin)
  local variable = hover_text(request(bufnr, client_id, 'textDocument/hover', at(bufnr, 7, 3)))
  expect('Total shows its type', variable:upper():find('TOTAL: REAL', 1, true) ~= nil, variable)

  vim.lsp.stop_client(client_id)
  vim.wait(timeout, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20)
end

vim.api.nvim_create_autocmd('VimEnter', {
  callback = function()
    local ok, problem = pcall(run)
    expect('the test runs to its end', ok, problem)
    vim.fn.writefile(report, result)
    if failures == 0 then vim.cmd('qall!') else vim.cmd('cquit 1') end
  end,
})
