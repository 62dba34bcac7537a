#ifndef STREWGEN_MASKS_PNG_READER_H_
#define STREWGEN_MASKS_PNG_READER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace strewgen {

// What a PNG file's header says of its picture.
struct PngHeader {
  int64_t width = 0;
  int64_t height = 0;
  int depth = 0;       // bits a sample: 1, 2, 4, 8 or 16
  int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;
};

// The most pixels a picture has on a side: a row of the widest kind then
// takes 512 KiB.
inline constexpr int64_t kMaxPngSide = 65536;

// The number of bytes a PNG file's header takes: the signature and the
// IHDR chunk.
inline constexpr size_t kPngHeaderBytes = 8 + 12 + 13;

// Reads the header at the start of a PNG file's bytes (kPngHeaderBytes of
// them suffice): the signature, then the IHDR chunk whole, matching its
// checksum, of a size and kind PNG has and of at most kMaxPngSide pixels a
// side.
// Returns false with the reason in *error.
bool readPngHeader(std::string_view bytes, PngHeader* header, std::string* error);

// Takes the decoded pixels of a picture a row (or, interlaced, a row of a
// pass) at a time.
class PngRowSink {
 public:
  virtual ~PngRowSink() = default;
  // `count` pixels of row y, at x0, x0 + step, …, `channels` samples each
  // (0 to 255, or to 65535 for a 16-bit picture).
  virtual void row(int64_t y, int64_t x0, int64_t step, const uint16_t* samples,
                   int64_t count) = 0;
  // Whether it looks at row y at all: a row it does not want is inflated
  // and checked, but not turned into samples.
  virtual bool wants(int64_t y) const = 0;
};

// A PNG file read row by row. open() walks and checks its chunks without
// inflating a byte of its pixels: each chunk whole and matching its
// checksum, the header first and sound, the palette and transparency where
// they belong, no chunk it cannot read. decode() then inflates and
// unfilters the pixels a row at a time, so that reading any picture holds
// two rows, whatever its size. Every fault is refused with its reason.
class PngReader {
 public:
  // `bytes` must outlive the reader.
  bool open(std::string_view bytes, std::string* error);
  const PngHeader& header() const { return header_; }
  // The samples a decoded pixel has: 1 grey, 2 grey and alpha, 3 RGB, 4
  // RGBA. A palette gives RGB (RGBA with transparency); a grey or RGB
  // picture with a transparent colour gains alpha, 0 at that colour.
  int channels() const { return channels_; }
  // Decodes every row into `sink`, in the order the file holds them.
  bool decode(PngRowSink* sink, std::string* error) const;

 private:
  // Turns a row of the file's bytes into `width` pixels of samples.
  bool expandRow(const uint8_t* in, uint16_t* out, int64_t width, std::string* error) const;

  std::string_view bytes_;
  PngHeader header_;
  int channels_ = 0;
  int fileChannels_ = 0;  // the samples a pixel has in the file
  // The palette, expanded to RGBA, and how many colours it has.
  uint8_t palette_[256][4] = {};
  int paletteSize_ = 0;
  // A grey or RGB picture's transparent colour, as decoded samples.
  bool keyed_ = false;
  uint16_t key_[3] = {};
  // Where the compressed pixels lie: the first IDAT chunk to the last.
  size_t idatBegin_ = 0;
  size_t idatEnd_ = 0;
};

}  // namespace strewgen

#endif  // STREWGEN_MASKS_PNG_READER_H_
