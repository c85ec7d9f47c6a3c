// The HEIC, WebP and TIFF pictures of the benchmark: corpus pictures written by the formats' own
// encoders, once, for lumora-cli --more-formats against the formats' decoders and vipsthumbnail.
#pragma once

#include "child_process.h"
#include "corpus.h"

#include <string>
#include <vector>

namespace lumora::bench {

struct MoreFormat {
  std::string name;      // "HEIC", "WebP", "TIFF"
  std::string extension; // ".heic" ...
  std::vector<std::string> tools;
  // The decoder to a file lumora-cli reads, with IN and OUT; empty where the format's tools
  // write nothing lumora-cli reads (libtiff's write TIFF only).
  Command decode;
  std::string decodedExtension;
};

const std::vector<MoreFormat> &MoreFormats();

// The first `count` pictures of `source` in the format under `folder`, made unless they are
// there already. Throws LumoraError when an encoder fails.
CorpusSet EnsureMoreFormatSet(const MoreFormat &format, const CorpusSet &source,
                              const std::string &folder, int count);

} // namespace lumora::bench
