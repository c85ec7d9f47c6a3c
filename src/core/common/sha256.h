// SHA-256 (FIPS 180-4) over bytes fed in any number of pieces, for the checksum lists that let
// anyone verify the files of a run with a standard tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumora {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
  // The code that computes the blocks: the processor's SHA instructions where it has them (x86
  // SHA extensions), otherwise plain C++; Plain always takes the plain code, so that both can be
  // compared on any machine.
  enum class Code { Fastest, Plain };

  explicit Sha256(Code code = Code::Fastest) : code_(code) { Reset(); }

  // Starts a new message.
  void Reset();
  // Appends bytes to the message.
  void Update(const void *data, std::size_t size);
  // The digest of the message fed since the last Reset; the object is then reset.
  Sha256Digest Finish();

  static Sha256Digest Of(const void *data, std::size_t size);

private:
  void Blocks(const unsigned char *data, std::size_t count);

  std::array<std::uint32_t, 8> state_{};
  std::array<unsigned char, 64> pending_{}; // the start of an incomplete block
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0; // bytes fed
  Code code_;
};

// The digest as 64 lower-case hexadecimal digits.
std::string HexDigits(const Sha256Digest &digest);

} // namespace lumora
