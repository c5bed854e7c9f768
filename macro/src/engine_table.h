// The engine's routine table and its character step.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "macro/engine.h"
#include "macro/opcodes.h"

const std::array<MacroEngineWindow::Routine, kMacroOpcodeCount>& macroRoutines();
// The bytes of the character at `at`: 2 for a Shift-JIS lead byte followed
// by a byte, else 1.
std::size_t macroCharLength(std::string_view text, std::size_t at);
// True for the instructions whose last operand is an inline text (the _L
// forms); their _S twins take a slot there.
bool macroInlineVariant(uint8_t opcode);
// Positions an open file at an offset of the read or write file; false
// when it cannot be (beyond what a LONG offset reaches, or refused).
bool macroSeekFile(HFILE file, uint32_t offset);
// True when the path names a plain file or nothing: a pipe, a device or a
// folder is never opened as the read or the write file (a pipe's opening
// would wait for its other end).
bool macroOpenableFile(const std::string& path);
