#ifndef STREWGEN_PREVIEW_PAGE_PAGE_ASSETS_H_
#define STREWGEN_PREVIEW_PAGE_PAGE_ASSETS_H_

#include <cstddef>
#include <span>

namespace strewgen {

// The files every world page holds, built into the program: its page,
// script and style (preview/page/web/), and Leaflet with its licence, as
// the build found them.
struct PageAsset {
  const char* path;  // in the page's folder
  const unsigned char* bytes;
  size_t size;
};
std::span<const PageAsset> pageAssets();

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PAGE_PAGE_ASSETS_H_
