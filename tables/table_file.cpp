// Little-endian field codecs and the stdio file underneath table files.
// C stdio is used so that a read error (EISDIR for a directory) is told apart
// from the end of the file, and a failed final flush is seen at Close.
#include "tables/table_file.h"

namespace orlamek {

void RecordWriter::UInt16(std::uint16_t value) {
  UInt8(static_cast<std::uint8_t>(value & 0xFF));
  UInt8(static_cast<std::uint8_t>(value >> 8));
}

void RecordWriter::UInt32(std::uint32_t value) {
  UInt16(static_cast<std::uint16_t>(value & 0xFFFF));
  UInt16(static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t RecordReader::UInt16() {
  const std::uint16_t low = UInt8();
  const std::uint16_t high = UInt8();
  return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint32_t RecordReader::UInt32() {
  const std::uint32_t low = UInt16();
  const std::uint32_t high = UInt16();
  return low | (high << 16);
}

Real RecordReader::RealValue() {
  Real value;
  std::memcpy(&value, Image.data() + Pos, sizeof value);
  Pos += sizeof value;
  return value;
}

bool TableFile::Create(const std::string& name) {
  File.reset(std::fopen(name.c_str(), "wb"));
  return File != nullptr;
}

bool TableFile::Open(const std::string& name) {
  File.reset(std::fopen(name.c_str(), "rb"));
  return File != nullptr;
}

bool TableFile::Write(std::span<const std::uint8_t> image) {
  return std::fwrite(image.data(), 1, image.size(), File.get()) == image.size();
}

TableFile::ReadResult TableFile::Read(std::span<std::uint8_t> image) {
  const std::size_t got = std::fread(image.data(), 1, image.size(), File.get());
  if (got == image.size()) return ReadResult::kRecord;
  if (got == 0 && std::feof(File.get()) && !std::ferror(File.get())) return ReadResult::kEnd;
  return ReadResult::kFailure;
}

bool TableFile::Close() {
  if (!File) return false;
  return std::fclose(File.release()) == 0;
}

}  // namespace orlamek
