// The screen as PNG bytes: indexed colour, 4 bits a pixel, the palette
// kPalette in index order, so each pixel's index is kept exactly. Reading
// accepts only such pictures (640x480, that palette), for tests and checks.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "display/graphics.h"

namespace display {

namespace {

// Where libpng's complaint goes before it jumps back.
struct PngErrors {
  // Holds the last libpng error text, cut to 199 characters by snprintf, for the Error that the
  // caller's setjmp branch builds.
  char message[200] = "";
};

// Never returns: it copies the message into the PngErrors given at creation, then longjmps back to
// the setjmp in encode_png or read_png, which frees the structs.
void on_png_error(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the work.
void on_png_warning(png_structp, png_const_charp) {}

// Fills *error only when one is asked for, and always returns false, so a caller can end with
// `return fail(...)`.
bool fail(base::Error* error, const std::string& path, const char* what,
          base::ErrorKind kind = base::ErrorKind::parse) {
  if (error) *error = base::error_of(kind, path, what);
  return false;
}

}  // namespace

namespace {

// Writes the picture through `png`, whose output is set up; libpng's errors
// jump back to the caller's setjmp.
void write_picture(png_structp png, png_infop info, const Screen& screen) {
  // Two 4-bit pixels share a byte, so a 640-pixel row packs into 320 bytes.
  static png_byte row[kWidth / 2];
  png_set_IHDR(png, info, kWidth, kHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    // Splits 0xRRGGBB: for 0xAA5500 the casts keep the low byte of each shift, giving red 0xAA,
    // green 0x55 and blue 0x00.
    palette[i].red = static_cast<png_byte>(kPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(kPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(kPalette[i]);
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += 2)
      row[x / 2] = static_cast<png_byte>(((screen.at(x, y) & 15) << 4) | (screen.at(x + 1, y) & 15));
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

}  // namespace

// The string is emptied first; if libpng fails midway it may hold part of a picture.
bool encode_png(const Screen& screen, std::string* bytes, base::Error* error) {
  bytes->clear();
  PngErrors errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail(error, "", "out of memory", base::ErrorKind::resource);
  }
  // setjmp returns non-zero only when on_png_error jumps back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail(error, "", errors.message, base::ErrorKind::resource);
  }
  // Bytes go straight into the string through append_bytes; there is nothing to flush.
  png_set_write_fn(png, bytes, append_bytes, no_flush);
  write_picture(png, info, screen);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool read_png(const std::string& path, Screen* screen, base::Error* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(error, path, std::strerror(errno), base::ErrorKind::read);
  PngErrors errors;
  // Set by any failed check; the last check to fail gives the message.
  const char* wrong = nullptr;  // a picture of another kind
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(f);
    return fail(error, path, "out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return fail(error, path, errors.message);
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_colorp palette = nullptr;
  int colors = 0;
  // Reads into palette and colors only when the picture has a palette.
  png_get_PLTE(png, info, &palette, &colors);
  const int depth = png_get_bit_depth(png, info);
  // 8-bit indexed pictures are accepted too, so their pixels are checked against 15 after reading.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || (depth != 4 && depth != 8) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    wrong = "not a 4- or 8-bit indexed-colour picture";
  } else if (png_get_image_width(png, info) != kWidth || png_get_image_height(png, info) != kHeight) {
    wrong = "not 640x480 pixels";
  } else if (colors != 16) {
    wrong = "palette is not the 16 screen colours";
  } else {
    for (int i = 0; i < 16; ++i) {
      // Only reached with colors == 16, so all 16 entries exist.
      uint32_t rgb = (palette[i].red << 16) | (palette[i].green << 8) | palette[i].blue;
      if (rgb != kPalette[i]) wrong = "palette is not the 16 screen colours";
    }
  }
  if (!wrong) {
    // Unpacks 4-bit rows to one byte a pixel, so each row is read straight into the screen, kWidth
    // bytes from &at(0, y).
    png_set_packing(png);  // one byte a pixel
    png_read_update_info(png, info);
    for (int y = 0; y < kHeight; ++y) png_read_row(png, &screen->at(0, y), nullptr);
    png_read_end(png, nullptr);
    // An 8-bit picture can hold indices 16 to 255 even with a 16-entry palette.
    for (uint8_t index : screen->px)
      if (index > 15) wrong = "a pixel outside the 16 screen colours";
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  // A rejected pixel check leaves the screen already overwritten.
  return wrong ? fail(error, path, wrong) : true;
}

}  // namespace display
