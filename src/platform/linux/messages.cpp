// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/messages.h"

#include <libintl.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/messages.h"

namespace vastrel {

namespace {

constexpr const char* kTextDomain = "vastrel";

const char* translated(const char* text) { return ::dgettext(kTextDomain, text); }

}  // namespace

void startMessages() {
  // Only the language of messages and the character set they are shown in;
  // numbers, dates and the screen stay as they are in every locale.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // PREFIX/share/locale beside PREFIX/bin and PREFIX/sbin, whatever prefix
  // the programs were installed under (also a DESTDIR); share/locale in the
  // program's own folder for the programs at the top of the build folder;
  // else the configured one.
  std::filesystem::path catalogues = VASTREL_LOCALE_DIR;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& beside : {folder / VASTREL_LOCALE_DIR_FROM_PROGRAM, folder / "share/locale"}) {
      if (std::filesystem::is_directory(beside, error)) {
        catalogues = beside.lexically_normal();
        break;
      }
    }
  }
  ::bindtextdomain(kTextDomain, catalogues.c_str());
  messageTranslation() = translated;
}

std::string systemWords(std::uint32_t systemError) { return std::strerror(static_cast<int>(systemError)); }

}  // namespace vastrel
