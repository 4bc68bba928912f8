// The parts of velmora-print.so behind its one factory.
#pragma once

#include <string>
#include <string_view>

#include "engine/error.h"
#include "print/preview.h"

namespace print::module {

bool render_pdf(const PrintedPage& page, std::string* pdf, engine::Error* error);
bool submit_to_cups(std::string_view pdf, const std::string& queue, engine::Error* error);

}  // namespace print::module
