// The printer model keeps only what the commands move: the head's column, the
// paper's position and the line spacing. Dots outside the first sheet are
// counted, not drawn, so a stream of any length is safe to play.
#include "print/printed_page.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>


namespace print {

namespace {

// Formats a byte for the error messages as "0x" and two upper-case hex digits; 65 gives "0x41",
// which needs 5 of the 8 chars.
std::string hex_byte(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

}  // namespace

bool parse_paper(std::string_view name, Paper* paper) {
  std::string lower;
  // The cast to unsigned char keeps tolower defined for bytes above 127, so "A4" and "LETTER"
  // match just as the lower-case names do.
  for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "letter") {
    *paper = Paper::kLetter;
  } else if (lower == "a4") {
    *paper = Paper::kA4;
  } else {
    // *paper is left as it was when the name is not known.
    return false;
  }
  return true;
}

// The head, paper and spacing are locals, so each call starts at the left margin, the sheet's top
// and 1/6-inch spacing, whatever an earlier stream did.
bool play_printer_stream(std::string_view bytes, PrintedPage* page, base::Error* error) {
  long col = kLeftMargin_dots;  // head position, 1/120 inch
  long row = 0;                 // top pin's row, 1/72 inch from the top of the sheet
  long spacing = kDefaultLineSpacing_72nds;
  int sheet = 0;                // form feeds so far
  const size_t n = bytes.size();
  auto byte_at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  auto fail = [&](size_t offset, std::string message) {
    *error = base::Error{{}, 0, {}, std::move(message), static_cast<long>(offset)};
    return false;
  };
  size_t i = 0;
  while (i < n) {
    const uint8_t b = byte_at(i);
    if (b == '\r') {
      col = kLeftMargin_dots;
      ++i;
    } else if (b == '\n') {
      // LF moves the paper but not the head, so a new line at the margin needs CR as well.
      row += spacing;
      ++i;
    } else if (b == 0x0C) {
      // After any form feed, each dot is only counted in dots_on_later_pages; the sheet number
      // itself is not kept.
      ++sheet;
      row = 0;
      ++i;
    } else if (b == 0x1B) {
      // A lone ESC at the end fails at the ESC's own offset.
      if (i + 1 >= n) return fail(i, "unexpected end of file");
      const uint8_t command = byte_at(i + 1);
      if (command == 'A') {
        if (i + 2 >= n) return fail(i, "unexpected end of file");
        // The spacing is in 72nds. With ESC A 8, successive 8-pin bands touch without a gap or an
        // overlap.
        spacing = byte_at(i + 2);
        i += 3;
      } else if (command == 'L') {
        if (i + 3 >= n) return fail(i, "unexpected end of file");
        // For example, nL 0xE0 and nH 0x03 give 224 + 768 = 992 columns.
        const size_t count = byte_at(i + 2) + 256u * byte_at(i + 3);
        // Since i + 3 < n here, n - (i + 4) cannot wrap. The check is written this way so that no
        // sum can overflow either.
        if (n - (i + 4) < count) return fail(i, "unexpected end of file");
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data()) + i + 4;
        for (size_t k = 0; k < count; ++k, ++col) {
          for (int pin = 0; pin < 8; ++pin) {
            // The top pin is the high bit: 0x80 marks row + 0 and 0x01 marks row + 7.
            if ((data[k] & (0x80 >> pin)) == 0) continue;
            const long dot_row = row + pin;
            if (sheet > 0) {
              ++page->dots_on_later_pages;
            } else if (col >= page->width_dots || dot_row >= page->height_dots) {
              ++page->dots_off_page;
            } else {
              page->dots[static_cast<size_t>(dot_row) * page->width_dots + col] = 1;
            }
          }
        }
        // The head stays where the data ended, so the next ESC L continues to the right.
        i += 4 + count;
      } else {
        // The offset is that of the unknown command byte, not of the ESC before it.
        return fail(i + 1, "unexpected byte " + hex_byte(command));
      }
    } else {
      return fail(i, "unexpected byte " + hex_byte(b));
    }
  }
  return true;
}

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

}  // namespace

bool encode_page_png(const PrintedPage& page, int dpi, std::string* bytes, base::Error* error) {
  bytes->clear();
  const int dot_w = dpi / kDotsPerInchAcross;
  const int dot_h = dpi / kDotsPerInchDown;
  if (dpi <= 0 || dpi % 360 != 0) {
    *error = base::error_of(base::ErrorKind::option, {},
                              "resolution not a multiple of 360: " + std::to_string(dpi) + " dpi");
    return false;
  }
  // At 360 dpi a letter sheet is 1020 x 3 = 3060 by 792 x 5 = 3960 pixels.
  const int width_px = page.width_dots * dpi / kDotsPerInchAcross;
  const int height_px = page.height_dots * dpi / kDotsPerInchDown;

  // One packed 1-bit row per dot row (bit 1 = white), repeated dot_h times.
  std::vector<std::vector<png_byte>> rows(page.height_dots,
                                          std::vector<png_byte>((width_px + 7) / 8, 0xFF));
  for (int r = 0; r < page.height_dots; ++r) {
    for (int c = 0; c < page.width_dots; ++c) {
      if (!page.at(c, r)) continue;
      for (int x = c * dot_w; x < (c + 1) * dot_w && x < width_px; ++x) {
        // The bits are packed high bit first, so pixel x clears bit 7 - x % 8 of byte x / 8.
        rows[r][x / 8] &= static_cast<png_byte>(~(0x80 >> (x % 8)));
      }
    }
  }
  std::vector<png_bytep> row_pointers(height_px);
  // Each of the dot_h pixel rows of a dot row points at that row's one buffer, so memory grows
  // with dot rows, not pixel rows.
  for (int y = 0; y < height_px; ++y) row_pointers[y] = rows[std::min(y / dot_h, page.height_dots - 1)].data();

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Any later libpng error jumps back here, and it is reported as a memory fault.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = base::error_of(base::ErrorKind::resource, {}, "no memory for the PNG");
    return false;
  }
  png_set_write_fn(png, bytes, append_bytes, no_flush);
  png_set_IHDR(png, info, width_px, height_px, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The pHYs chunk is in pixels per metre: 360 / 0.0254 rounds to 14173.
  const png_uint_32 dots_per_metre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
  png_set_pHYs(png, info, dots_per_metre, dots_per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace print
