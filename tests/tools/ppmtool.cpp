// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-ppmtool: small checks on screenshots of the program's window.
//
//   vastrel-ppmtool diff ACTUAL.ppm EXPECTED.ppm DIFF.ppm
//       Prints the number of pixels that differ and, when any do, writes
//       DIFF.ppm: the expected image dimmed, differing pixels in magenta.
//       Exit status 0 when the images are equal, 1 when they differ.
//   vastrel-ppmtool cell IMAGE.ppm ROW COLUMN
//       Prints the distinct colours (#RRGGBB, sorted) of the 8x16 cell at
//       ROW, COLUMN (1-based), one per line.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads a binary PPM (P6) with maxval 255 or 65535.
std::optional<Image> readPpm(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  const std::string data{std::istreambuf_iterator<char>(file), {}};
  std::size_t at = 0;
  std::vector<long> fields;
  std::string magic;
  // Header: magic, width, height, maxval, separated by whitespace and comments.
  while (fields.size() < 3 || magic.empty()) {
    while (at < data.size() && (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    const std::size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    if (start == at) {
      error = path + ": truncated header";
      return std::nullopt;
    }
    const std::string word = data.substr(start, at - start);
    if (magic.empty()) {
      magic = word;
      if (magic != "P6") {
        error = path + ": not a binary PPM (P6)";
        return std::nullopt;
      }
    } else {
      fields.push_back(std::stol(word));
    }
  }
  ++at;  // the single whitespace after maxval
  Image image;
  image.width = static_cast<int>(fields[0]);
  image.height = static_cast<int>(fields[1]);
  const long maxval = fields[2];
  const int bytesPerSample = maxval > 255 ? 2 : 1;
  const std::size_t needed = static_cast<std::size_t>(image.width) * image.height * 3 * bytesPerSample;
  if (data.size() - at < needed) {
    error = path + ": truncated pixel data";
    return std::nullopt;
  }
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  const auto sample = [&](std::size_t i) -> std::uint32_t {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data() + at);
    long value = bytesPerSample == 2 ? (bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
    return static_cast<std::uint32_t>((value * 255 + maxval / 2) / maxval);
  };
  for (std::size_t p = 0; p < static_cast<std::size_t>(image.width) * image.height; ++p) {
    image.pixels.push_back(sample(3 * p) << 16 | sample(3 * p + 1) << 8 | sample(3 * p + 2));
  }
  return image;
}

bool writePpm(const std::string& path, const Image& image) {
  std::ostringstream out;
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  for (const std::uint32_t pixel : image.pixels) {
    out.put(static_cast<char>(pixel >> 16)).put(static_cast<char>(pixel >> 8)).put(static_cast<char>(pixel));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out.str();
  return static_cast<bool>(file.flush());
}

int diff(const std::string& actualPath, const std::string& expectedPath, const std::string& diffPath) {
  std::string error;
  const auto actual = readPpm(actualPath, error);
  const auto expected = actual ? readPpm(expectedPath, error) : std::nullopt;
  if (!actual || !expected) {
    std::cerr << "vastrel-ppmtool: " << error << '\n';
    return 2;
  }
  if (actual->width != expected->width || actual->height != expected->height) {
    std::cout << "size " << actual->width << "x" << actual->height << " instead of " << expected->width << "x"
              << expected->height << '\n';
    return 1;
  }
  Image picture = *expected;
  long differing = 0;
  for (std::size_t p = 0; p < picture.pixels.size(); ++p) {
    if (actual->pixels[p] != expected->pixels[p]) {
      ++differing;
      picture.pixels[p] = 0xFF00FF;
    } else {
      picture.pixels[p] = (expected->pixels[p] >> 2) & 0x3F3F3F;
    }
  }
  std::cout << differing << '\n';
  if (differing == 0) return 0;
  if (!writePpm(diffPath, picture)) std::cerr << "vastrel-ppmtool: cannot write " << diffPath << '\n';
  return 1;
}

int cell(const std::string& path, int row, int column) {
  std::string error;
  const auto image = readPpm(path, error);
  if (!image) {
    std::cerr << "vastrel-ppmtool: " << error << '\n';
    return 2;
  }
  const int left = (column - 1) * 8, top = (row - 1) * 16;
  if (row < 1 || column < 1 || left + 8 > image->width || top + 16 > image->height) {
    std::cerr << "vastrel-ppmtool: cell " << row << "," << column << " lies outside the image\n";
    return 2;
  }
  std::set<std::uint32_t> colours;
  for (int y = top; y < top + 16; ++y) {
    for (int x = left; x < left + 8; ++x) colours.insert(image->at(x, y));
  }
  for (const std::uint32_t colour : colours) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", colour);
    std::cout << text << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "diff") return diff(args[1], args[2], args[3]);
  if (args.size() == 4 && args[0] == "cell") return cell(args[1], std::stoi(args[2]), std::stoi(args[3]));
  std::cerr << "usage: vastrel-ppmtool diff ACTUAL.ppm EXPECTED.ppm DIFF.ppm\n"
               "       vastrel-ppmtool cell IMAGE.ppm ROW COLUMN\n";
  return 2;
}
