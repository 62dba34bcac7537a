#include "platform/output_file.h"

#include "platform/folder.h"
#include "platform/stop_cleanup.h"

namespace strewgen {

namespace {

constexpr char kPartEnding[] = ".strewgen-part";

// Whether a part at `path` is left over from a run that no longer writes
// it (stopped by SIGKILL, or by a power cut): a live run holds its part.
// Such a part is removed. Returns false, with the reason, when a live run
// holds it.
bool clearLeftOverPart(const std::string& path, std::string* error) {
  if (pathKind(path) != PathKind::kFile) return true;
  File left;
  if (!left.openForWrite(path, {}, error, nullptr, WriteOpen::kKeep)) return false;
  std::string ignored;
  left.close(&ignored);
  removeFile(path, &ignored);
  return true;
}

}  // namespace

std::string partPathOf(const std::string& output) {
  const size_t slash = output.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  return pathBeside(output, "." + name + kPartEnding);
}

bool OutputFile::open(const std::string& path, std::span<const FileId> mustDiffer,
                      std::string* error, size_t* sameAs) {
  abandon();
  // The output as it is: held at once, so that what keeps it from being
  // written in place keeps it from being replaced too.
  std::string openError;
  if (!target_.openForWrite(path, mustDiffer, &openError, sameAs, WriteOpen::kKeep)) {
    place_ = followLinks(path);
    if (pathKind(place_) != PathKind::kMissing) {
      *error = openError;
      return false;
    }
  } else if (!target_.isRegular()) {
    return true;  // a device or a pipe: written as it goes
  } else {
    place_ = followLinks(path);
  }

  partPath_ = partPathOf(place_);
  std::string partError;
  if (!clearLeftOverPart(partPath_, &partError)) {
    // Another run writes this output now.
    *error = partError;
    target_.close(&partError);
    return false;
  }
  if (!part_.openForWrite(partPath_, {}, &partError, nullptr, WriteOpen::kNew)) {
    partPath_.clear();
    // A folder open to changing its files but not to adding one: the
    // output is written in place, as it always could be. Any other fault
    // (a full disk, say) is told, the output left as it is.
    if (!target_.isOpen() || partError != "Permission denied") {
      *error = partError;
      target_.close(&partError);
      return false;
    }
    if (!target_.empty(error)) {
      target_.close(&partError);
      return false;
    }
    return true;
  }
  stopTicket_ = removeOnStop(partPath_);
  if (target_.isOpen()) target_.sharePermissionsWith(part_);
  return true;
}

bool OutputFile::finishPart(std::string* error) {
  return !part_.isOpen() || part_.close(error);
}

bool OutputFile::commit(std::string* error) {
  if (partPath_.empty()) return target_.close(error);
  const bool whole = (!part_.isOpen() || part_.close(error)) &&
                     replaceFile(partPath_, place_, &target_, error);
  std::string ignored;
  if (!whole) {
    target_.close(&ignored);
    removeFile(partPath_, &ignored);
  }
  forgetOnStop(stopTicket_);
  stopTicket_ = -1;
  partPath_.clear();
  return whole;
}

void OutputFile::abandon() {
  std::string ignored;
  if (!partPath_.empty()) {
    if (part_.isOpen()) part_.close(&ignored);
    removeFile(partPath_, &ignored);
  }
  forgetOnStop(stopTicket_);
  stopTicket_ = -1;
  partPath_.clear();
  target_.close(&ignored);
}

}  // namespace strewgen
