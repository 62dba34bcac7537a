#ifndef STREWGEN_PREVIEW_PAGE_BLOCK_LEADS_H_
#define STREWGEN_PREVIEW_PAGE_BLOCK_LEADS_H_

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

#include "preview/page/page_blocks.h"

namespace strewgen {

// The deflated leads of a page's blocks, kept from one page of an area to
// the next. A block's lead is what its cells show before their items (tile
// ids or terrains, shades, what the shadings keep): most of its bytes and
// of the time spent deflating them, and, while the map stays as it is, the
// same bytes page after page. So a block whose lead is the same as the
// last page's deflates only the rest. Several threads write at once, each
// its own blocks.
class BlockLeads {
 public:
  // The script of the block at (level, column, row) whose first `lead`
  // bytes are its lead: what blockScript() makes of `bytes`, the lead
  // deflated again only when it differs from the last page's.
  std::string script(int level, int column, int row, std::span<const uint8_t> bytes,
                     size_t lead, int deflateLevel, std::string out = {});

 private:
  struct Kept {
    uint64_t check = 0;  // of the lead's bytes
    DeflatedLead deflated;
  };
  std::mutex mutex_;  // over the map; each entry is its block's writer's
  std::unordered_map<uint64_t, Kept> kept_;
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PAGE_BLOCK_LEADS_H_
