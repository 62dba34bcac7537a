#ifndef STREWGEN_SERVE_PAGE_FILES_H_
#define STREWGEN_SERVE_PAGE_FILES_H_

#include <string>
#include <string_view>

#include "serve/http_server.h"

namespace strewgen {

// The path of a request's target (what precedes "?"), percent-decoded
// once, as the segments of a file under a page's folder: "/" is
// "index.html". Returns false for anything that could name a file
// elsewhere or a folder: an encoding that does not decode, a segment that
// is empty, "." or "..", a NUL, a backslash or a colon (a drive), an
// encoded slash, or a path ending in "/". Sets *relative to the path
// inside the folder, with "/" between segments.
bool pagePathOf(std::string_view target, std::string* relative);

// Answers a GET of the page's own files from `folder`: 404 for a path
// pagePathOf() refuses, for a file that is not there, for a folder, and
// for one reached through a link that leads out of the folder.
HttpReply pageFile(const std::string& folder, std::string_view target);

// The query's value of `name` ("x" in "/why?x=3&y=4"), decoded; false when
// it is not there.
bool queryValue(std::string_view target, std::string_view name, std::string* value);

}  // namespace strewgen

#endif  // STREWGEN_SERVE_PAGE_FILES_H_
