// Build-time tool: turns two gzipped PC Screen Font files (an 8x8 and an 8x16
// font, psf1 or psf2, with a Unicode table) into the glyph tables the display
// draws text with. Byte b of the tables is the glyph of Unicode code point b
// (Latin-1), for b = 32..126 and 160..255; the other bytes stay blank.
//
// Usage: make_font_tables <8x8.psf.gz> <8x16.psf.gz> <out.cpp>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct PsfFont {
  int height = 0;
  int width = 0;
  std::vector<std::vector<uint8_t>> glyphs;  // one byte a row, leftmost pixel in the top bit
  std::map<uint32_t, size_t> glyph_of;       // Unicode code point -> glyph
};

bool read_gz(const char* path, std::vector<uint8_t>* bytes) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  uint8_t buf[4096];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Decodes one UTF-8 sequence at b[*at]; advances *at.
uint32_t utf8_next(const std::vector<uint8_t>& b, size_t* at) {
  uint8_t c = b[(*at)++];
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
  for (int i = 0; i < more && *at < b.size(); ++i) cp = (cp << 6) | (b[(*at)++] & 0x3F);
  return cp;
}

bool parse_psf(const std::vector<uint8_t>& b, PsfFont* font, std::string* error) {
  size_t count = 0, glyph_bytes = 0, at = 0;
  bool has_table = false, psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    count = (b[2] & 1) ? 512 : 256;
    has_table = (b[2] & 6) != 0;
    font->height = b[3];
    font->width = 8;
    glyph_bytes = font->height;
    at = 4;
  } else if (b.size() >= 32 && le32(b, 0) == 0x864ab572) {
    psf2 = true;
    at = le32(b, 8);
    has_table = le32(b, 12) & 1;
    count = le32(b, 16);
    glyph_bytes = le32(b, 20);
    font->height = static_cast<int>(le32(b, 24));
    font->width = static_cast<int>(le32(b, 28));
  } else {
    *error = "not a PC Screen Font";
    return false;
  }
  if (font->width != 8 || glyph_bytes != static_cast<size_t>(font->height) ||
      at + count * glyph_bytes > b.size()) {
    *error = "not an 8-pixel-wide font, or cut short";
    return false;
  }
  for (size_t g = 0; g < count; ++g, at += glyph_bytes)
    font->glyphs.emplace_back(b.begin() + at, b.begin() + at + glyph_bytes);
  if (!has_table) {  // no table: glyph positions are the code points
    for (size_t g = 0; g < count; ++g) font->glyph_of[static_cast<uint32_t>(g)] = g;
    return true;
  }
  for (size_t g = 0; g < count && at < b.size(); ++g) {
    bool in_sequence = false;  // sequences of combining characters are skipped
    while (at < b.size()) {
      if (psf2) {
        uint8_t c = b[at];
        if (c == 0xFF) { ++at; break; }
        if (c == 0xFE) { ++at; in_sequence = true; continue; }
        uint32_t cp = utf8_next(b, &at);
        if (!in_sequence) font->glyph_of.emplace(cp, g);
      } else {
        if (at + 1 >= b.size()) { at = b.size(); break; }
        uint32_t u = b[at] | (b[at + 1] << 8);
        at += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) { in_sequence = true; continue; }
        if (!in_sequence) font->glyph_of.emplace(u, g);
      }
    }
  }
  return true;
}

bool load(const char* path, int height, PsfFont* font) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_gz(path, &bytes)) error = "cannot read the file";
  else if (parse_psf(bytes, font, &error) && font->height != height)
    error = "glyphs are " + std::to_string(font->height) + " rows high, not " + std::to_string(height);
  if (!error.empty()) {
    std::fprintf(stderr, "make_font_tables: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

void write_table(FILE* out, const char* name, const PsfFont& font) {
  std::fprintf(out, "const uint8_t %s[256][%d] = {\n", name, font.height);
  for (uint32_t b = 0; b < 256; ++b) {
    std::fprintf(out, "  {");
    auto it = font.glyph_of.find(b);
    bool drawn = ((b >= 32 && b <= 126) || b >= 160) && it != font.glyph_of.end();
    for (int row = 0; row < font.height; ++row)
      std::fprintf(out, "%s0x%02x", row ? "," : "", drawn ? font.glyphs[it->second][row] : 0);
    std::fprintf(out, "},  // %u\n", b);
  }
  std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_font_tables <8x8.psf.gz> <8x16.psf.gz> <out.cpp>\n");
    return 2;
  }
  PsfFont small, tall;
  if (!load(argv[1], 8, &small) || !load(argv[2], 16, &tall)) return 1;
  for (uint32_t cp = 32; cp <= 126; ++cp) {
    if (!small.glyph_of.count(cp) || !tall.glyph_of.count(cp)) {
      std::fprintf(stderr, "make_font_tables: no glyph for character %u\n", cp);
      return 1;
    }
  }
  FILE* out = std::fopen(argv[3], "w");
  if (!out) {
    std::fprintf(stderr, "make_font_tables: cannot write %s\n", argv[3]);
    return 1;
  }
  std::fprintf(out, "// Generated by display/fonts/make_font_tables (see display/fonts/README) from\n//   %s\n//   %s\n"
               "// Do not edit.\n#include \"display/font.h\"\n\nnamespace display {\n\n", argv[1], argv[2]);
  write_table(out, "kFont8x8", small);
  write_table(out, "kFont8x16", tall);
  std::fprintf(out, "}  // namespace display\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
