// orlamek_syntax: writes the editor files into the folder it is given:
// vim/syntax/orlamek.vim, vim/ftdetect/orlamek.vim and
// orlamek.tmLanguage.json. Run at build time, so the files always match the
// interpreter that is built with them.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "editor/syntax_files.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orlamek_syntax <output folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const orlamek::ScriptWords words = orlamek::CollectScriptWords();
  const bool ok = WriteFile(folder / "vim" / "syntax" / "orlamek.vim", orlamek::VimSyntax(words)) &&
                  WriteFile(folder / "vim" / "ftdetect" / "orlamek.vim", orlamek::VimFileTypeDetection()) &&
                  WriteFile(folder / "orlamek.tmLanguage.json", orlamek::TextMateGrammar(words));
  if (!ok) std::cerr << "orlamek_syntax: cannot write into " << folder << "\n";
  return ok ? 0 : 1;
}
