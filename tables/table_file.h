// Table files: headerless runs of fixed-size record images. In an image,
// integers are little-endian, a string is its length byte and its full width
// with unused bytes zero, a real is its six bytes, a reference is four zero
// bytes and a column is one byte (256 as 0). RecordWriter and RecordReader
// walk one image field by field; TableFile moves whole images to and from a
// file and reports every failure to open, read, write or close it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "values/bounded_string.h"
#include "values/real48.h"

namespace orlamek {

static_assert(std::is_trivially_copyable_v<Real> && sizeof(Real) == 6, "a Real is its six file bytes");

class RecordWriter {
 public:
  explicit RecordWriter(std::span<std::uint8_t> image) : Image(image) {}

  void UInt8(std::uint8_t value) { Image[Pos++] = value; }
  void UInt16(std::uint16_t value);
  void Int16(std::int16_t value) { UInt16(static_cast<std::uint16_t>(value)); }
  void UInt32(std::uint32_t value);
  void Int32(std::int32_t value) { UInt32(static_cast<std::uint32_t>(value)); }
  void Column(std::uint16_t column) { UInt8(static_cast<std::uint8_t>(column & 0xFF)); }
  void RealValue(const Real& value) { Put(&value, sizeof value); }
  void Reference() { UInt32(0); }  // an address means nothing outside the run

  template <std::size_t N>
  void String(const BoundedString<N>& text) {
    UInt8(text.Length);
    Put(text.Chars.data(), N);
  }

  std::size_t Position() const { return Pos; }

 private:
  void Put(const void* bytes, std::size_t size) {
    std::memcpy(Image.data() + Pos, bytes, size);
    Pos += size;
  }

  std::span<std::uint8_t> Image;
  std::size_t Pos = 0;
};

class RecordReader {
 public:
  explicit RecordReader(std::span<const std::uint8_t> image) : Image(image) {}

  std::uint8_t UInt8() { return Image[Pos++]; }
  std::uint16_t UInt16();
  std::int16_t Int16() { return static_cast<std::int16_t>(UInt16()); }
  std::uint32_t UInt32();
  std::int32_t Int32() { return static_cast<std::int32_t>(UInt32()); }
  std::uint16_t Column() { return UInt8(); }  // a stored 0 stays 0
  Real RealValue();
  void Reference() { Pos += 4; }  // read back as no reference

  // Unused bytes past the length are cleared, whatever the file held there.
  template <std::size_t N>
  BoundedString<N> String() {
    const std::uint8_t length = UInt8();
    BoundedString<N> text;
    text =
        std::string_view(reinterpret_cast<const char*>(Image.data() + Pos), std::min<std::size_t>(length, N));
    Pos += N;
    return text;
  }

  std::size_t Position() const { return Pos; }

 private:
  std::span<const std::uint8_t> Image;
  std::size_t Pos = 0;
};

// One table file, open for reading or for writing; closed when destroyed.
class TableFile {
 public:
  enum class ReadResult { kRecord, kEnd, kFailure };

  bool Create(const std::string& name);  // replaces a file of that name
  bool Open(const std::string& name);
  bool Write(std::span<const std::uint8_t> image);
  ReadResult Read(std::span<std::uint8_t> image);  // a partial image is a failure
  bool Close();                                    // false when buffered data could not be written

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> File;
};

}  // namespace orlamek
