#ifndef STREWGEN_OUTPUT_WORLD_ITEM_FORMAT_H_
#define STREWGEN_OUTPUT_WORLD_ITEM_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace strewgen {

// The most bytes one record can take (every number at its longest).
inline constexpr size_t kMaxWorldItemBytes = 160;

// Formats one world item record, ten CR LF lines:
//
//   SECTION WORLDITEM <serial>
//   {
//   SERIAL <serial, zero-filled to six characters>
//   ID <itemId>
//   X <x>
//   Y <y>
//   Z <z>
//   TYPE 255
//   COLOR <colour>
//   }
//
// into `out`, which has room for kMaxWorldItemBytes. Returns the length.
size_t formatWorldItem(char* out, int32_t x, int32_t y, int32_t z,
                       int32_t itemId, int32_t colour, int32_t serial);

// A serial's digits, kept from record to record: a writer's serials count
// up one by one, and the next one's digits are the last's with one added
// in place.
class SerialText {
 public:
  void set(int32_t serial);
  int32_t value() const { return serial_; }
  std::string_view digits() const { return {digits_, static_cast<size_t>(length_)}; }

 private:
  int32_t serial_ = 0;
  int length_ = 0;  // none yet
  char digits_[16];  // "%i", with room for appendNumber's whole copies
};

// The same with the serial's digits given.
size_t formatWorldItem(char* out, int32_t x, int32_t y, int32_t z,
                       int32_t itemId, int32_t colour, const SerialText& serial);

// What a record takes without its numbers: the keywords and line ends.
inline constexpr size_t kWorldItemTextBytes = 70;

// The length of a number as a record writes it ("%i").
size_t numberBytes(int32_t value);
// The length of a serial, written twice, once zero-filled to six
// characters.
size_t serialBytes(int32_t serial);
// The length of the record formatWorldItem writes, without writing it.
size_t worldItemBytes(int32_t x, int32_t y, int32_t z, int32_t itemId,
                      int32_t colour, int32_t serial);

}  // namespace strewgen

#endif  // STREWGEN_OUTPUT_WORLD_ITEM_FORMAT_H_
