// The archives hostile cases start from, each named so that a case can be
// given again: "corpus/<file>" (tests/corpus/libarchive), "fuzz/<file>" (the
// seeds of fuzz_extract_archive), "seeds/<file>" (zipfile's output, made by
// seeds/make_seeds.py) and "built/<name>" (made here with ZipBuilder).
#pragma once
#include <string>
#include <vector>

#include "engine/zip_builder.h"

namespace hostile {

struct Input {
  std::string name;
  Bytes bytes;
};

// Every input, in a fixed order; a file whose bytes an earlier input has
// already is left out.
std::vector<Input> LoadInputs(const std::string& sourceDir);
const Input* FindInput(const std::vector<Input>& inputs, const std::string& name);

// Raw Deflate of count zero bytes, and their CRC-32, each made once per count.
const Bytes& ZeroStream(size_t count);
uint32_t ZeroCrc(size_t count);

}  // namespace hostile
