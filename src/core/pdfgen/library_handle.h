// An owning pointer to an object of a C library (HarfBuzz, fontconfig), released by that
// library's own destroy function: LibraryHandle<hb_blob_t, hb_blob_destroy>.
#pragma once

#include <memory>

namespace lumora {

template <class T, auto Destroy> struct LibraryReleaser {
  void operator()(T *p) const { Destroy(p); }
};

template <class T, auto Destroy>
using LibraryHandle = std::unique_ptr<T, LibraryReleaser<T, Destroy>>;

} // namespace lumora
