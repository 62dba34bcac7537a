#include "preview/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <thread>

namespace strewgen {

namespace {

constexpr int kWindow = 32768;
constexpr int kMinMatch = 4;  // the hash covers 4 bytes
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 16;
// How hard matches are looked for: a small input, quick to compress in any
// case, tries more earlier places and hashes more of the places inside a
// match than a large one.
struct Effort {
  int maxChain;
  int insertWithin;  // places inside longer matches are not hashed
};
constexpr Effort kSmallInputEffort{32, 32};
constexpr Effort kLargeInputEffort{1, 8};
constexpr size_t kBlockSymbols = size_t{1} << 16;
constexpr size_t kTwoPartBytes = size_t{4} << 20;

constexpr int kEndOfBlock = 256;
constexpr int kLitLenCodes = 286;
constexpr int kDistCodes = 30;
constexpr int kCodeLengthCodes = 19;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                      15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,     5,     7,    9,    13,
                                    17,   25,   33,   49,    65,    97,   129,  193,
                                    257,  385,  513,  769,   1025,  1537, 2049, 3073,
                                    4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code of each match length (3 ... 258) and distance (1 ... 32768).
struct CodeTables {
  std::array<uint8_t, kMaxMatch + 1> lengthCode{};
  std::array<uint8_t, kWindow + 1> distCode{};
  CodeTables() {
    for (int code = 0; code < 29; ++code) {
      const int last = code == 28 ? kMaxMatch : kLengthBase[code + 1] - 1;
      for (int length = kLengthBase[code]; length <= last; ++length)
        lengthCode[length] = static_cast<uint8_t>(code);
    }
    lengthCode[kMaxMatch] = 28;  // 258 has a code of its own
    for (int code = 0; code < 30; ++code) {
      const int last = code == 29 ? kWindow : kDistBase[code + 1] - 1;
      for (int dist = kDistBase[code]; dist <= last; ++dist)
        distCode[dist] = static_cast<uint8_t>(code);
    }
  }
};
const CodeTables& codeTables() {
  static const CodeTables tables;
  return tables;
}

// Bits to bytes, least significant bit first, as deflate packs them. Room
// for the bytes is made beforehand (reserve()), so that writing a code is a
// shift and, now and then, a store of four bytes.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out), used_(out->size()) {}
  ~BitWriter() { out_->resize(used_); }

  // Makes room for at least `bytes` more bytes.
  void reserve(size_t bytes) {
    if (out_->size() < used_ + bytes + 8) out_->resize(std::max(out_->size() * 2, used_ + bytes + 8));
  }
  void put(uint32_t value, int count) {
    bits_ |= uint64_t{value} << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const uint32_t word = static_cast<uint32_t>(bits_);
      uint8_t* at = out_->data() + used_;
      at[0] = static_cast<uint8_t>(word);
      at[1] = static_cast<uint8_t>(word >> 8);
      at[2] = static_cast<uint8_t>(word >> 16);
      at[3] = static_cast<uint8_t>(word >> 24);
      used_ += 4;
      bits_ >>= 32;
      filled_ -= 32;
    }
  }
  // Pads to a whole byte.
  void flush() {
    reserve(8);
    while (filled_ > 0) {
      (*out_)[used_++] = static_cast<uint8_t>(bits_);
      bits_ >>= 8;
      filled_ -= std::min(filled_, 8);
    }
    bits_ = 0;
  }
  // Appends whole bytes, after flush().
  void append(std::initializer_list<uint8_t> bytes) {
    reserve(bytes.size());
    for (const uint8_t byte : bytes) (*out_)[used_++] = byte;
  }

 private:
  std::vector<uint8_t>* out_;
  size_t used_;
  uint64_t bits_ = 0;
  int filled_ = 0;
};

// Code lengths of a Huffman code for the frequencies, none longer than
// `limit`. Symbols of frequency 0 get no code. While the code comes out
// too deep the frequencies are halved (keeping every used one above 0),
// which flattens the tree.
void huffmanLengths(const uint32_t* frequencies, int count, int limit,
                    uint8_t* lengths) {
  std::fill(lengths, lengths + count, 0);
  std::vector<int> used;
  for (int s = 0; s < count; ++s)
    if (frequencies[s] > 0) used.push_back(s);
  if (used.empty()) return;
  if (used.size() == 1) {
    // A lone symbol still needs a complete code: give it a partner.
    lengths[used[0]] = 1;
    lengths[used[0] == 0 ? 1 : 0] = 1;
    return;
  }
  std::vector<uint64_t> weight(used.size());
  for (size_t i = 0; i < used.size(); ++i) weight[i] = frequencies[used[i]];
  for (;;) {
    // Two queues: the leaves by weight, and the joined nodes in the order
    // they are made, which is by weight as well.
    const size_t leaves = used.size();
    std::vector<size_t> order(leaves);
    for (size_t i = 0; i < leaves; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return weight[a] < weight[b]; });
    std::vector<uint64_t> nodeWeight(2 * leaves - 1);
    std::vector<size_t> parent(2 * leaves - 1, 0);
    for (size_t i = 0; i < leaves; ++i) nodeWeight[i] = weight[order[i]];
    size_t nextLeaf = 0, nextNode = leaves, made = leaves;
    auto takeLightest = [&] {
      if (nextLeaf < leaves &&
          (nextNode == made || nodeWeight[nextLeaf] <= nodeWeight[nextNode])) {
        return nextLeaf++;
      }
      return nextNode++;
    };
    while (made < 2 * leaves - 1) {
      const size_t a = takeLightest();
      const size_t b = takeLightest();
      nodeWeight[made] = nodeWeight[a] + nodeWeight[b];
      parent[a] = parent[b] = made;
      ++made;
    }
    // Depths from the root down: a node's parent is made after it.
    std::vector<int> depth(2 * leaves - 1, 0);
    int deepest = 0;
    for (size_t node = 2 * leaves - 1; node-- > 0;) {
      if (node + 1 < 2 * leaves - 1) depth[node] = depth[parent[node]] + 1;
      deepest = std::max(deepest, depth[node]);
    }
    if (deepest <= limit) {
      for (size_t i = 0; i < leaves; ++i)
        lengths[used[order[i]]] = static_cast<uint8_t>(depth[i]);
      return;
    }
    for (uint64_t& w : weight) w = (w + 1) / 2;
  }
}

// Canonical codes for the lengths, bit-reversed for writing.
void canonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int perLength[16] = {};
  for (int s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int bits = lengths[s];
    if (bits == 0) continue;
    const int value = next[bits]++;
    int reversed = 0;
    for (int b = 0; b < bits; ++b) reversed |= ((value >> b) & 1) << (bits - 1 - b);
    codes[s] = static_cast<uint16_t>(reversed);
  }
}

// A literal (dist 0) or a match of `value` bytes at `dist` back.
struct Symbol {
  uint16_t value;
  uint16_t dist;
};

// Writes one block with Huffman codes made for its symbols.
void writeBlock(const std::vector<Symbol>& symbols, bool last, BitWriter* out) {
  const CodeTables& tables = codeTables();
  uint32_t litLenFreq[kLitLenCodes] = {};
  uint32_t distFreq[kDistCodes] = {};
  for (const Symbol& symbol : symbols) {
    if (symbol.dist == 0) {
      ++litLenFreq[symbol.value];
    } else {
      ++litLenFreq[257 + tables.lengthCode[symbol.value]];
      ++distFreq[tables.distCode[symbol.dist]];
    }
  }
  litLenFreq[kEndOfBlock] = 1;
  uint8_t litLenLengths[kLitLenCodes];
  uint8_t distLengths[kDistCodes];
  huffmanLengths(litLenFreq, kLitLenCodes, 15, litLenLengths);
  huffmanLengths(distFreq, kDistCodes, 15, distLengths);
  if (std::all_of(distLengths, distLengths + kDistCodes, [](uint8_t l) { return l == 0; }))
    distLengths[0] = distLengths[1] = 1;  // a block without matches
  int litLenCount = kLitLenCodes;
  while (litLenCount > 257 && litLenLengths[litLenCount - 1] == 0) --litLenCount;
  int distCount = kDistCodes;
  while (distCount > 1 && distLengths[distCount - 1] == 0) --distCount;
  // Both codes' lengths are sent as one sequence.
  uint8_t lengths[kLitLenCodes + kDistCodes];
  std::copy(litLenLengths, litLenLengths + litLenCount, lengths);
  std::copy(distLengths, distLengths + distCount, lengths + litLenCount);
  const int total = litLenCount + distCount;

  // The code lengths, run-length coded: 16 repeats the last length 3 ... 6
  // times, 17 and 18 give 3 ... 10 and 11 ... 138 zeros.
  struct LengthSymbol {
    uint8_t symbol, extra, extraBits;
  };
  std::vector<LengthSymbol> runs;
  for (int i = 0; i < total;) {
    const uint8_t length = lengths[i];
    int run = 1;
    while (i + run < total && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      while (run >= 11) {
        const int take = std::min(run, 138);
        runs.push_back({18, static_cast<uint8_t>(take - 11), 7});
        run -= take;
      }
      if (run >= 3) {
        runs.push_back({17, static_cast<uint8_t>(run - 3), 3});
        run = 0;
      }
    } else {
      runs.push_back({length, 0, 0});
      --run;
      while (run >= 3) {
        const int take = std::min(run, 6);
        runs.push_back({16, static_cast<uint8_t>(take - 3), 2});
        run -= take;
      }
    }
    for (; run > 0; --run) runs.push_back({length, 0, 0});
  }
  uint32_t lengthFreq[kCodeLengthCodes] = {};
  for (const LengthSymbol& run : runs) ++lengthFreq[run.symbol];
  uint8_t lengthLengths[kCodeLengthCodes];
  huffmanLengths(lengthFreq, kCodeLengthCodes, 7, lengthLengths);
  uint16_t lengthCodes[kCodeLengthCodes] = {};
  canonicalCodes(lengthLengths, kCodeLengthCodes, lengthCodes);
  int lengthCount = kCodeLengthCodes;
  while (lengthCount > 4 && lengthLengths[kCodeLengthOrder[lengthCount - 1]] == 0)
    --lengthCount;

  uint16_t litLenCodes[kLitLenCodes] = {};
  uint16_t distCodes[kDistCodes] = {};
  canonicalCodes(litLenLengths, kLitLenCodes, litLenCodes);
  canonicalCodes(distLengths, kDistCodes, distCodes);

  // A symbol takes at most 15 + 5 + 15 + 13 bits; the code tables less
  // than 320 bytes.
  out->reserve(symbols.size() * 6 + 320);
  out->put(last ? 1 : 0, 1);
  out->put(2, 2);  // Huffman codes of the block's own
  out->put(static_cast<uint32_t>(litLenCount - 257), 5);
  out->put(static_cast<uint32_t>(distCount - 1), 5);
  out->put(static_cast<uint32_t>(lengthCount - 4), 4);
  for (int i = 0; i < lengthCount; ++i) out->put(lengthLengths[kCodeLengthOrder[i]], 3);
  for (const LengthSymbol& run : runs) {
    out->put(lengthCodes[run.symbol], lengthLengths[run.symbol]);
    if (run.extraBits > 0) out->put(run.extra, run.extraBits);
  }
  for (const Symbol& symbol : symbols) {
    if (symbol.dist == 0) {
      out->put(litLenCodes[symbol.value], litLenLengths[symbol.value]);
      continue;
    }
    const int lengthCode = tables.lengthCode[symbol.value];
    out->put(litLenCodes[257 + lengthCode], litLenLengths[257 + lengthCode]);
    out->put(static_cast<uint32_t>(symbol.value - kLengthBase[lengthCode]), kLengthExtra[lengthCode]);
    const int distCode = tables.distCode[symbol.dist];
    out->put(distCodes[distCode], distLengths[distCode]);
    out->put(static_cast<uint32_t>(symbol.dist - kDistBase[distCode]), kDistExtra[distCode]);
  }
  out->put(litLenCodes[kEndOfBlock], litLenLengths[kEndOfBlock]);
}

uint32_t load32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

uint32_t hashAt(const uint8_t* at) {
  return (load32(at) * 0x9E3779B1u) >> (32 - kHashBits);
}

// How many bytes from `a` and `b` agree, up to `limit`.
int matchLength(const uint8_t* a, const uint8_t* b, int limit) {
  int length = 0;
  while (length + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + std::countr_zero(x ^ y) / 8;
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

}  // namespace

// The Adler-32 of two pieces one after the other, from the checksum of
// each and the length of the second: the first piece's sums carry over
// the second's bytes.
uint32_t adler32Joined(uint32_t first, uint32_t second, size_t secondLength) {
  constexpr uint64_t kBase = 65521;
  const uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
  const uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
  const uint64_t length = secondLength % kBase;
  // a = a1 + a2 - 1; b = b1 + b2 + length * (a1 - 1), all modulo kBase.
  const uint64_t a = (a1 + a2 + kBase - 1) % kBase;
  const uint64_t b = (b1 + b2 + length * ((a1 + kBase - 1) % kBase)) % kBase;
  return static_cast<uint32_t>(b << 16 | a);
}

uint32_t adler32(std::span<const uint8_t> data) {
  uint32_t a = 1, b = 0;
  size_t i = 0;
  while (i < data.size()) {
    // 5552 bytes is the most that cannot overflow before the remainder.
    const size_t end = std::min(data.size(), i + 5552);
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return b << 16 | a;
}

namespace {

// Compresses `data` as deflate blocks that refer to nothing before it. The
// last part ends the stream; any other ends with an empty stored block,
// which brings it to a whole byte, so that the next part can follow it.
void deflatePart(std::span<const uint8_t> data, bool last, const Effort& effort,
                 std::vector<uint8_t>* out) {
  BitWriter bits(out);
  std::vector<int32_t> head(size_t{1} << kHashBits, -1);
  std::vector<int32_t> previous(kWindow, -1);
  std::vector<Symbol> symbols;
  symbols.reserve(kBlockSymbols);
  const uint8_t* bytes = data.data();
  const size_t size = data.size();
  auto insert = [&](size_t at) {
    const uint32_t h = hashAt(bytes + at);
    previous[at & (kWindow - 1)] = head[h];
    head[h] = static_cast<int32_t>(at);
  };
  // Positions are held as int32: a picture is far smaller than 2 GiB.
  size_t at = 0;
  while (at < size) {
    int bestLength = 0, bestDist = 0;
    if (at + kMinMatch <= size) {
      const int limit = static_cast<int>(std::min<size_t>(kMaxMatch, size - at));
      int32_t candidate = head[hashAt(bytes + at)];
      for (int chain = 0; chain < effort.maxChain && candidate >= 0; ++chain) {
        const size_t dist = at - static_cast<size_t>(candidate);
        if (dist > kWindow) break;
        if (bytes[candidate + bestLength] == bytes[at + bestLength]) {
          const int length = matchLength(bytes + candidate, bytes + at, limit);
          if (length > bestLength) {
            bestLength = length;
            bestDist = static_cast<int>(dist);
            if (length == limit) break;
          }
        }
        const int32_t older = previous[candidate & (kWindow - 1)];
        if (older >= candidate) break;  // the slot was reused since
        candidate = older;
      }
      insert(at);
    }
    if (bestLength >= kMinMatch) {
      symbols.push_back({static_cast<uint16_t>(bestLength), static_cast<uint16_t>(bestDist)});
      if (bestLength <= effort.insertWithin) {
        for (size_t k = at + 1; k < at + bestLength && k + kMinMatch <= size; ++k) insert(k);
      }
      at += static_cast<size_t>(bestLength);
    } else {
      symbols.push_back({bytes[at], 0});
      ++at;
    }
    if (symbols.size() == kBlockSymbols) {
      writeBlock(symbols, false, &bits);
      symbols.clear();
    }
  }
  writeBlock(symbols, last, &bits);
  if (!last) {
    bits.put(0, 3);  // not the last block, stored
    bits.flush();
    bits.append({0x00, 0x00, 0xFF, 0xFF});  // of 0 bytes
  }
  bits.flush();
}

}  // namespace

std::vector<uint8_t> zlibCompress(std::span<const uint8_t> data) {
  std::vector<uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window
  // A large input is cut in two halves compressed side by side. The cut
  // depends on the size alone, so the stream is the same on any machine.
  uint32_t check = 0;
  if (data.size() >= kTwoPartBytes) {
    const size_t half = data.size() / 2;
    std::vector<uint8_t> second;
    uint32_t secondCheck = 0;
    std::thread worker([&] {
      deflatePart(data.subspan(half), true, kLargeInputEffort, &second);
      secondCheck = adler32(data.subspan(half));
    });
    deflatePart(data.first(half), false, kLargeInputEffort, &out);
    const uint32_t firstCheck = adler32(data.first(half));
    worker.join();
    out.insert(out.end(), second.begin(), second.end());
    check = adler32Joined(firstCheck, secondCheck, data.size() - half);
  } else {
    deflatePart(data, true, kSmallInputEffort, &out);
    check = adler32(data);
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(check >> shift));
  return out;
}

}  // namespace strewgen
