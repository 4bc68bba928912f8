// Fuzz target: a generation's record, which undo follows to bring files back
// and remove others. A record it takes names only plain names (nothing that
// leads out of the generation or the folder), and its text as the program
// writes it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/generation_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  store::GenerationRecord record;
  base::Error error;
  if (!store::parse_generation_record(text, "generation.txt", &record, &error)) {
    if (error.message().rfind("generation.txt", 0) != 0) abort();
    return 0;
  }
  for (const auto* names : {&record.present, &record.absent}) {
    for (const std::string& name : *names) {
      if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") abort();
    }
  }
  store::GenerationRecord back;
  const std::string again = store::format_generation_record(record);
  if (!store::parse_generation_record(again, "generation.txt", &back, &error) || back.command != record.command ||
      back.present != record.present || back.absent != record.absent || back.serial != record.serial) {
    abort();
  }
  return 0;
}
