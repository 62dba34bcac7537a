#include "preview/page/block_leads.h"

#include <zlib.h>

namespace strewgen {

namespace {

// A lead's bytes checked by two sums of zlib's that differ in kind,
// CRC-32 and Adler-32: with the count, a change of a lead that keeps all
// three does not come by chance.
uint64_t checkOf(std::span<const uint8_t> bytes) {
  const auto n = static_cast<uInt>(bytes.size());
  return uint64_t{crc32(0, bytes.data(), n)} << 32 | adler32(1, bytes.data(), n);
}

}  // namespace

std::string BlockLeads::script(int level, int column, int row, std::span<const uint8_t> bytes,
                               size_t lead, int deflateLevel, std::string out) {
  const std::span<const uint8_t> leading = bytes.first(lead);
  const uint64_t check = checkOf(leading);
  const uint64_t key = uint64_t(level) << 48 | uint64_t(uint32_t(column)) << 24 | uint32_t(row);
  Kept* kept;
  {
    std::lock_guard lock(mutex_);
    kept = &kept_[key];  // an unordered_map's entries stay where they are
  }
  if (kept->deflated.deflated.empty() || kept->check != check || kept->deflated.size != lead) {
    kept->check = check;
    kept->deflated = deflatedLead(leading, deflateLevel);
  }
  return blockScriptAfter(level, column, row, kept->deflated, bytes.subspan(lead), deflateLevel,
                          std::move(out));
}

}  // namespace strewgen
