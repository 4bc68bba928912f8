// The forecast stream file maph30.prd: one "%f" forecast per line, CR LF,
// line k for day k.
#pragma once

#include <string>
#include <string_view>

#include "engine/dos_text.h"
#include "engine/state.h"

namespace engine {

inline constexpr char kPrdFile[] = "maph30.prd";

// Stores the values of `content` into pred[0], pred[1], ...; later entries
// keep what they held, and the arrays grow to hold a longer stream. Fails on
// text that is not a number, leaving `days` as it was.
bool parse_prd(std::string_view content, const std::string& file_name, DayArrays& days,
               base::Error* error);

// The file's text: pred[0..nod], each "%f" followed by CR LF.
std::string format_prd(const DayArrays& days);

}  // namespace engine
