// The part of a source that an import into a destination writes, and which the scan and the run
// must therefore keep out of what they read.
#pragma once

#include <string>

namespace lumora {

// The part of a source that an import into `destination` writes, and which a scan of the source
// must therefore not take pictures from: the destination with everything under it when it lies
// inside the source, only the run folders in it when it is the source itself, nothing when it
// lies elsewhere. Paths are compared in their normal form, whole components at a time, and
// without case on Windows, as its file systems compare names.
class DestinationArea {
public:
  DestinationArea() = default; // holds nothing
  DestinationArea(const std::string &source, const std::string &destination);

  bool Holds(const std::string &path) const;
  // True for what the import reads: the source and everything below it, outside the area.
  bool InSource(const std::string &path) const;

private:
  std::string currentFolder_;
  std::string source_; // the source's normal form; empty when there is none
  std::string folder_; // the destination's normal form; empty when the area holds nothing
  bool runFoldersOnly_ = false;
};

} // namespace lumora
