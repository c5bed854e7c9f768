// Loading a compiled macro (.mbc) into a MacroImage: the name and its load
// arguments, the file search, the header check and the local area.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "macro/image.h"

// The file header (file offsets; numbers little-endian).
inline constexpr std::size_t kMacroHeaderBytes = 47;
inline constexpr std::size_t kMacroMinimumFile = 33;  // shorter files cannot be read
inline constexpr std::size_t kMacroEntryField = 0;
inline constexpr std::size_t kMacroHeaderTextField = 4;
inline constexpr std::size_t kMacroFormatField = 31;
inline constexpr std::size_t kMacroLoadMarkField = 33;
inline constexpr std::size_t kMacroLocalDescriptorField = 45;
inline constexpr std::string_view kMacroHeaderText{"Parvolin Macro Binary Code\0", 27};
inline constexpr uint16_t kMacroExtendedFormat = 0xFF01;
// The name-and-arguments line is read into a 128-byte buffer.
inline constexpr std::size_t kMacroLoadLineMax = 127;

enum class MacroLoadError {
  None,
  CannotOpen,  // IDS_CANNOT_OPEN_FILE followed by the name
  CannotRead,  // IDS_CANNOT_READ_FILE
  NotMacro,    // IDS_NOT_MATCH_MACRO_ID
};

// The resource string of a load error's message (0 for None).
unsigned macroLoadMessageId(MacroLoadError error);

struct MacroLoadLine {
  std::string name;
  std::vector<std::string> arguments;
};

// Splits "name arg arg ..." (cut to kMacroLoadLineMax bytes): the name
// ends at the first blank outside double quotes (which are dropped: a name
// with blanks is written in quotes), each later blank ends one argument
// (two blanks give an empty one), and a trailing blank adds none.
MacroLoadLine splitMacroLoadLine(std::string_view line);
// Stores arguments into global slots 0, 1, 2 ... (at most 64, each cut to
// 127 bytes); the slots after the last keep their contents.
void storeMacroArguments(MacroImage& image, const std::vector<std::string>& arguments);

// The platform has one drive, C:, as its folder lists show it: a path on
// it is the path without its drive ("C:\tmp" is "\tmp", "c:" alone the
// current folder); a path on another drive names no file (nullopt).  A
// path without a drive is returned as it is.
std::optional<std::string> macroDrivePath(std::string_view path);

// The paths tried for a macro name, in order.  A bare name (no folder part)
// is looked for in the macro folder first (name, name.mbc), then in the
// current folder; a name with a folder part is tried as given and with
// ".mbc", then, when it is relative, under the macro folder the same two
// ways.  A name on the one drive loses its drive; a name on another drive
// gives no path.  macroFolder ends with a separator or is empty.
std::vector<std::string> macroFileCandidates(std::string_view name, std::string_view macroFolder);

struct MacroLoadResult {
  MacroLoadError error = MacroLoadError::None;
  uint16_t entry = 0;    // image offset of the first instruction
  std::string path;      // the file opened (or the name when none opened)
  std::size_t size = 0;  // the bytes put into the image at 0x1C00
};

// Puts the bytes of a file into the image at 0x1C00 (at most 58,367 of
// them; the image beyond them keeps its bytes), then checks the header,
// marks an extended-format file as loaded and takes its local area.
MacroLoadResult loadMacroBytes(MacroImage& image, std::span<const uint8_t> file);

// The whole load: the line (or the plain file name when line is empty)
// gives the name and the arguments, which are stored first; then the file
// is found, read and checked.
MacroLoadResult loadMacro(MacroImage& image, std::string_view fileName, std::string_view line,
                          std::string_view macroFolder);
